// Clicks: the slot's tap, the opener's actions, the pixels, the system open
// after the opener's downloads, store and affiliate links, call prompts.
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Tests ad clicks against the fake server. A slot's controller click posts once and opens the
// redirect in a recorded page. Openers built straight from dictionaries are checked for the
// actions they accept, the options they read, their accounting pixels, when the system open
// happens, store versus affiliate links, and call prompts. KOVAURLOpener is replaced by a
// recorder, so opened_ lists every URL handed to the system. opener builds an AdWispOpener through
// wrapper_, which forwards to publisher_, and it yields null when initWithDictionary refuses the
// dictionary.
class ClickTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        wrapper_ = ns::makeRef<AdWispDelegateWrapper>(&publisher_, nullptr);
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
    }
    void TearDown() override {
        // Closing animations of any open landing pages run on the real main loop.
        closeLandingPages([](double s) { runMainFor(s); });
        uikit::UIWebView::setEngineFactory({});
        // The delegate is cleared so that no callback reaches publisher_ once the slot is dropped.
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        runMainFor(0.05);
        KOVAURLOpener::setOpener({});
        AdsTest::TearDown();
    }
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }
    ns::Ref<AdWispOpener> opener(const ns::plist::Dictionary& d) {
        return ns::adopt(
            ns::makeWith<AdWispOpener>([&](AdWispOpener* o) { return o->initWithDictionary(d, wrapper_.get()); }));
    }
    AdWispSingleAdView* showSlot() {
        // The slot is never added to a view; the tests click it through its controller.
        slot_ = ns::Ref<AdWispView>(AdWispView::requestAdWithDelegate(&publisher_));
        AdWispSingleAdView* view = waitForAdView(slot_.get());
        return view;
    }

    TestPublisher publisher_;
    RecordingPages pages_;
    ns::Ref<AdWispDelegateWrapper> wrapper_;
    ns::Ref<AdWispView> slot_;
    std::vector<std::string> opened_;
};

}  // namespace

TEST_F(ClickTest, ATapPostsOnceOpensTheRedirectAndReplaysLater) {
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/77") +
                        R"(","6":"url","text":"Fly","204":"/static/iphone/img/t.png","cpm_url":")" +
                        adURL("/pixel/cpm") + "\"}");
    routes_->setClickReply(R"({"redirect_url":"http://landing.test/page"})");
    AdWispSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    // The interactions entry stands in for touch records that a view would send with the click.
    slot_->controller()->click(view, ns::plist::Dictionary{{"interactions", ns::plist::Array{"1,3,4,0.5"}}});
    // Interaction is off from the click until its feedback ends.
    EXPECT_FALSE(view->isUserInteractionEnabled()) << "off while the click resolves";
    ASSERT_TRUE(runMainUntil([&] { return pagesOf(view->ad()->opener()).size() == 1; }));
    EXPECT_EQ(pagesOf(view->ad()->opener())[0].kind, RecordingPages::Kind::Browser);
    EXPECT_EQ(pagesOf(view->ad()->opener())[0].url, "http://landing.test/page");
    EXPECT_TRUE(runMainUntil([&] { return view->isUserInteractionEnabled(); }))
        << "back once the click feedback has ended";
    // A second click on the same ad reuses the first reply: it opens a second page without another
    // post.
    slot_->controller()->click(view);
    ASSERT_TRUE(runMainUntil([&] { return pagesOf(view->ad()->opener()).size() == 2; }));
    EXPECT_EQ(hits("/click/77"), 1);

    view->ad()->loadAccountingPixel();
    // Asking for the accounting pixel twice still sends a single request.
    view->ad()->loadAccountingPixel();
    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/cpm") == 1; }));
    runMainFor(0.1);  // and no second one comes
    EXPECT_EQ(hits("/pixel/cpm"), 1);
}

TEST_F(ClickTest, ASecondTapWhileTheFirstIsOnItsWayDoesNotLoseTheReply) {
    routes_->setAdReply(R"({"jsonp_url":")" + adURL("/click/slow") +
                        R"(","6":"url","text":"Fly","204":"/static/iphone/img/t.png"})");
    // The click reply is held back by 0.4 s.
    routes_->setClickReply(R"({"redirect_url":"http://landing.test/slow"})", 200, 0.4);
    AdWispSingleAdView* view = showSlot();
    ASSERT_NE(view, nullptr);
    slot_->controller()->click(view);
    // Comes before the reply, yet only one post is made and one page opens.
    view->ad()->click();  // a second tap before the reply
    ASSERT_TRUE(runMainUntil([&] { return pagesOf(view->ad()->opener()).size() == 1; }));
    runMainFor(0.2);  // and no second page comes
    EXPECT_EQ(pagesOf(view->ad()->opener()).size(), 1u);
    EXPECT_EQ(pagesOf(view->ad()->opener())[0].url, "http://landing.test/slow");
    EXPECT_EQ(hits("/click/slow"), 1);
}

TEST_F(ClickTest, AClickReplyWithoutAUsableRedirectOpensNothing) {
    int ads = 0;
    for (std::string reply : {std::string("{}"), std::string(R"({"redirect_url":"javascript alert"})"),
                              std::string(R"({"redirect_url":42})")}) {
        SCOPED_TRACE(reply);
        // Each case has its own click path, so hits counts only that case's posts.
        std::string click = "/click/" + std::to_string(++ads);
        routes_->setAdReply(R"({"jsonp_url":")" + adURL(click) +
                            R"(","6":"url","text":"Fly","204":"/static/iphone/img/t.png"})");
        routes_->setClickReply(reply);
        // Detaches the previous case's slot before a new one replaces it.
        if (slot_) slot_->setDelegate(nullptr);
        AdWispSingleAdView* view = showSlot();
        ASSERT_NE(view, nullptr);
        for (int tap = 0; tap < 2; ++tap) {
            slot_->controller()->click(view);
            // Waits for the reply and the end of the feedback before tapping again.
            ASSERT_TRUE(runMainUntil([&] { return hits(click) == 1 && view->isUserInteractionEnabled(); }));
            runMainFor(0.05);  // nothing opens after the reply
        }
        EXPECT_EQ(hits(click), 1) << "the second tap replays the reply";
        EXPECT_TRUE(pagesOf(view->ad()->opener()).empty());
        EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
        EXPECT_TRUE(opened_.empty());
    }
}

TEST_F(ClickTest, OpenersAcceptWhatTheyCanDoAndReadTheirOptions) {
    // "url" without a "u" is refused, and so is an unknown action.
    EXPECT_EQ(opener({{"a", "url"}}), nullptr);
    EXPECT_EQ(opener({{"a", "dance"}, {"u", "http://x.test/"}}), nullptr);
    auto contact = opener({{"a", "contact"}, {"u", "http://x.test/"}, {"au", adURL("/pixel/a1")}});
    ASSERT_NE(contact, nullptr);
    // A contact opener fires its "au" pixel but opens neither a page nor a system URL.
    contact->open();
    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/a1") == 1; }));
    EXPECT_TRUE(pagesOf(contact.get()).empty());
    EXPECT_TRUE(opened_.empty());

    using ns::plist::Array;
    auto o = opener({{"a", "screen"},
                     {"u", "http://x.test/1"},
                     {"ua", Array{"http://x.test/2", "not a url", 3}},
                     {"or", "p"},
                     {"fss", Array{-5, 300}},
                     {"co", Array{-5, 10}},
                     {"cs", Array{1.0 / 0.0, 7}},
                     {"mps", "f"}});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->urlArray(), (std::vector<std::string>{"http://x.test/1", "http://x.test/2"}));
    EXPECT_EQ(o->allowedOrientations(), 0);
    // A negative sheet width becomes 0, while a negative close-button x is kept.
    EXPECT_EQ(o->formSheetModalSize().width, 0);
    EXPECT_EQ(o->formSheetModalSize().height, 300);
    EXPECT_EQ(o->closeButtonOrigin().x, -5);
    EXPECT_EQ(o->closeButtonOrigin().y, 10);
    EXPECT_EQ(o->contentSize().width, 0) << "a non-finite size is no size";
    EXPECT_EQ(o->modalPresentationStyle(), 2);
}

TEST_F(ClickTest, PixelsFireOnceAndTheSystemOpenWaitsForTheDownloads) {
    // Each pixel is answered after 0.6 s.
    routes_->setPixelDelay(0.6);
    auto o = opener(
        {{"a", "app"}, {"u", "http://games.example/app"}, {"au", adURL("/pixel/au")}, {"tu", adURL("/pixel/tu")}});
    ASSERT_NE(o, nullptr);
    o->open();
    // 0.3 s is shorter than the pixels' 0.6 s delay, so nothing has opened yet.
    runMainFor(0.3);  // shorter than the pixels' delay: nothing opens yet
    EXPECT_TRUE(opened_.empty()) << "the accounting post is still on its way";
    EXPECT_EQ(publisher_.count("applicationWillTerminate"), 0);
    ASSERT_TRUE(runMainUntil([&] { return opened_.size() == 1; }));
    EXPECT_EQ(opened_[0], "http://games.example/app");
    // The publisher hears applicationWillTerminate once, together with the system open.
    EXPECT_EQ(publisher_.count("applicationWillTerminate"), 1);
    routes_->setPixelDelay(0);
    // The second open goes to the system again, but its pixels are not fired twice.
    o->open();
    ASSERT_TRUE(runMainUntil([&] { return opened_.size() == 2; }));
    runMainFor(0.1);  // and the pixels are not fired again
    EXPECT_EQ(hits("/pixel/au"), 1);
    EXPECT_EQ(hits("/pixel/tu"), 1);
}

TEST_F(ClickTest, StoreLinksOpenAtOnceAndAffiliateLinksAfterTheirRedirect) {
    std::string port = std::to_string(server_->httpPort());
    std::string store = "http://itunes.store.test:" + port + "/store/app";
    auto direct = opener({{"a", "itunes"}, {"u", store}});
    direct->open();
    // A store host opens at once, with no request to the server.
    ASSERT_EQ(opened_.size(), 1u) << "a store host needs no download";
    EXPECT_EQ(opened_[0], store);
    EXPECT_EQ(server_->requestCount(), 0u);

    std::string affiliate = "http://click.affiliate.test:" + port + "/affiliate/game";
    auto viaAffiliate = opener({{"a", "itunes"}, {"u", affiliate}});
    viaAffiliate->open();
    ASSERT_TRUE(runMainUntil([&] { return opened_.size() == 2; }));
    EXPECT_EQ(opened_[1], affiliate) << "the last URL that answered with a redirect";
    EXPECT_EQ(hits("/affiliate/game"), 1);
    // The affiliate link is followed to the store once before the system open.
    EXPECT_EQ(hits("/store/app"), 1);

    ns::LogCapture log;
    auto scheme = opener({{"a", "itunes"}, {"u", "itms://elsewhere.test/app"}});
    scheme->open();
    ASSERT_TRUE(runMainUntil([&] { return log.contains("itms://elsewhere.test/app"); }));
    // An itms URL is only logged.
    EXPECT_EQ(opened_.size(), 2u) << "the store scheme is not opened here";
}

TEST_F(ClickTest, CallsAskFirstUnlessToldNotTo) {
    struct Case {
        std::optional<std::string> prompt;
        std::optional<bool> answer;
        bool asks;
        bool calls;
    } cases[] = {
        {"1", true, true, true},
        {"1", false, true, false},
        {std::nullopt, true, true, true},
        {"0", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt.value_or("(none)"));
        pages_.prompts.clear();
        pages_.promptAnswer = c.answer;
        server_->clearLog();
        ns::plist::Dictionary d{{"a", "call"}, {"u", "tel:5551234"}, {"acquisition_url", adURL("/pixel/acq")}};
        if (c.prompt) d["p"] = *c.prompt;
        ns::LogCapture log;
        auto o = opener(d);
        // The acquisition URL is given both in the dictionary and through the setter.
        o->setAcquisitionURL(adURL("/pixel/acq"));
        o->open();
        // The call is placed (its post reaches the server), or, refused at the
        // prompt, nothing follows.
        EXPECT_TRUE(runMainUntil(
            [&] { return c.calls ? hits("/pixel/acq") > 0 && log.contains("tel:5551234") : !pages_.prompts.empty(); }));
        runMainFor(0.1);  // and nothing more comes
        ASSERT_EQ(pages_.prompts.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            // The prompt is recorded as title, cancel button and call button, joined by "|".
            EXPECT_EQ(pages_.prompts[0], "Call 5551234?|Cancel|Call");
        }
        EXPECT_EQ(hits("/pixel/acq"), c.calls ? 1 : 0);
        EXPECT_EQ(log.contains("tel:5551234"), c.calls) << "the dialler is not opened here, only logged";
        EXPECT_TRUE(opened_.empty());
    }
}

TEST_F(ClickTest, ACallTitleUsesOnlyATranslationWithOneNumberPlace) {
    fs::path dir = caches() / "adwisp/localization_cache/20101108";
    fs::create_directories(dir);
    struct Case {
        std::string translation, title;
    } cases[] = {
        {"Anrufen: %@?", "Anrufen: 5551234?"},
        {"Call %@ %s %n?", "Call 5551234?"},
        {"Call %@ and %@?", "Call 5551234?"},
        {"Call now", "Call 5551234?"},
        {"%d%%@", "Call 5551234?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.translation);
        std::string plist = "<plist><dict><key>Call %@?</key><string>" + c.translation + "</string></dict></plist>";
        ns::plist::writeFileAtomically(dir / "en.strings", std::vector<std::uint8_t>(plist.begin(), plist.end()));
        // Makes the localizer read the rewritten file again.
        AdWispLocalizer::sharedLocalizer()->reset();
        EXPECT_EQ(AdWispClickToCallAlert::title("5551234"), c.title);
    }
    EXPECT_EQ(AdWispClickToCallAlert::phoneNumber(std::string("tel://")), std::nullopt);
    EXPECT_EQ(AdWispClickToCallAlert::phoneNumber(std::nullopt), std::nullopt);
}
