// Flex web views on the scripted page engine and the fake clock: the
// "adwisp:" commands, the ready handshake and its 10-second wait, events to
// the page, and links that are refused.
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispFlexWebView.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/webkit/FakeWebEngine.h"

using ns::plist::Dictionary;

namespace {

// Records each delegate callback as a string in arrival order, so a test can compare the whole
// sequence and a second, unwanted outcome shows up as an extra entry.
class FlexOwner : public AdWispFlexAdDelegate {
public:
    std::vector<std::string> outcomes;
    void flexAdDidLoad(AdWispFlexAd*) override { outcomes.push_back("loaded"); }
    void flexAdDidFailLoad(AdWispFlexAd*) override { outcomes.push_back("failed"); }
};

class FlexWebViewTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // Every UIWebView made during a test gets a scripted FakeWebEngine, which is what lets
        // engine() downcast without checking.
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
    }
    void TearDown() override {
        // Runs the main loop and moves time forward in 0.01 s steps for the requested span, so 0.5
        // s means about 50 iterations.
        closeLandingPages([this](double s) {
            for (double t = 0; t < s; t += 0.01) {
                ns::RunLoop::main().runOnce(0);
                advance(0.01);
            }
        });
        // The ad is released before the pool is drained, and the engine factory is cleared
        // afterwards so later tests do not inherit the fake engine.
        flex_ = ns::Ref<AdWispFlexAd>();
        pool_.reset();
        uikit::UIWebView::setEngineFactory({});
        AdsTest::TearDown();
    }
    void build(const std::string& markup) {
        auto v = KJSONDeserializer().deserialize(markup);
        ASSERT_TRUE(v && v->isDictionary()) << markup;
        // Replaces any earlier ad, which drops it; the table test relies on this to start each
        // case fresh. The owner is the delegate, and the frame is 320 by 48 points.
        flex_ = ns::adopt(ns::makeWith<AdWispFlexAd>([&](AdWispFlexAd* f) {
            return f->initWithDictionary(v->asDictionary(), &owner_, nullptr, CGRectMake(0, 0, 320, 48));
        }));
    }
    std::vector<AdWispFlexWebView*> pages() const {
        std::vector<AdWispFlexWebView*> out;
        // Only direct subviews of the container that are flex web views count, so a view that
        // could not be made is simply absent.
        for (const auto& v : flex_->containerView()->subviews())
            if (auto* w = dynamic_cast<AdWispFlexWebView*>(v.get())) out.push_back(w);
        return out;
    }
    static web::FakeWebEngine& engine(AdWispFlexWebView* page) {
        // A reference dynamic_cast throws std::bad_cast if the engine is not the fake, rather than
        // returning null.
        return dynamic_cast<web::FakeWebEngine&>(page->engine());
    }
    static int evaluatedCount(AdWispFlexWebView* page, const std::string& prefix) {
        int n = 0;
        // rfind with position 0 only matches at the start, so this counts evaluated scripts that
        // begin with the prefix.
        for (const auto& s : engine(page).evaluated()) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    void advance(double s) { ns::RunLoop::main().advance(s); }
    // Until every page of the ad has loaded.
    bool pagesLoaded() const {
        // Yields false if runMainUntil gives up; with no pages at all the loop is empty and the
        // condition holds at once.
        return runMainUntil([&] {
            for (auto* page : pages())
                if (!page->webViewHasLoaded()) return false;
            return true;
        });
    }

    // clock_ is declared before scopedClock_, so it exists before the scoped clock installs it as
    // the monotonic clock.
    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    FlexOwner owner_;
    ns::Ref<AdWispFlexAd> flex_;
};

// One web view with page data; the first test expects this data to be passed as the first argument
// of adwisp.init, with null as the second.
const char* kPageWithData = R"({"v":[{"t":"wv","f":[0,0,320,48],"u":"http://page.test/ad.html","d":{"title":"Tower"}}]})";

}  // namespace

// The scheme is matched without regard to case, the name is lowercased, query values are
// percent-decoded, and a key with no value maps to "". Path and fragment are dropped, and a bare
// "adwisp:" is a command with an empty name. A host named adwisp under another scheme is not a
// command.
TEST(FlexWebViewCommands, CommandsAreParsedFromAdwispURLs) {
    struct Case {
        const char* url;
        bool command;
        const char* name;
        std::map<std::string, std::string> query;
    } cases[] = {
        {"adwisp://ready?success=true", true, "ready", {{"success", "true"}}},
        {"ADWISP://Movie?action=new&url=http%3A%2F%2Fa.test%2Fm.mp4&remove", true, "movie",
         {{"action", "new"}, {"url", "http://a.test/m.mp4"}, {"remove", ""}}},
        {"adwisp://launch", true, "launch", {}},
        {"adwisp://open/x?vars=a#frag", true, "open", {{"vars", "a"}}},
        {"adwisp:", true, "", {}},
        {"http://adwisp/ready", false, "", {}},
        {"adwispx://ready", false, "", {}},
        {"", false, "", {}},
    };
    for (const auto& c : cases) {
        auto got = AdWispFlexWebView::commandFromURL(c.url);
        ASSERT_EQ(got.has_value(), c.command) << c.url;
        if (!got) continue;
        EXPECT_EQ(got->name, c.name) << c.url;
        EXPECT_EQ(got->query, c.query) << c.url;
    }
}

TEST_F(FlexWebViewTest, APageWithDataIsReadyWhenItSaysSo) {
    build(kPageWithData);
    ASSERT_EQ(pages().size(), 1u);
    AdWispFlexWebView* page = pages()[0];
    // Waits for both the load and the init script, since init is only evaluated after the page has
    // loaded.
    ASSERT_TRUE(runMainUntil([&] { return page->webViewHasLoaded() && evaluatedCount(page, "adwisp.init(") > 0; }));
    EXPECT_EQ(evaluatedCount(page, "adwisp.onEvent('loaded', {"), 1);
    ASSERT_EQ(evaluatedCount(page, "adwisp.init({\"title\":\"Tower\"}, null)"), 1) << "page data, no client data";
    // Five seconds is inside the 10-second ready wait, so no outcome may have been reported yet.
    advance(5);
    EXPECT_TRUE(owner_.outcomes.empty());
    engine(page).pageNavigates("adwisp://ready?success=true");
    ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }));
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(page->dataProcessed());
    // After the ready command, 11 s takes the clock past where the wait would have ended; a
    // "failed" entry here would mean the wait still fired.
    advance(11);
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"}) << "the wait was cancelled";
    EXPECT_EQ(engine(page).loads(), std::vector<std::string>{"http://page.test/ad.html"}) << "commands never load";
}

TEST_F(FlexWebViewTest, APageThatNeverAnswersFailsTenSecondsAfterInit) {
    build(kPageWithData);
    ASSERT_TRUE(runMainUntil([&] { return evaluatedCount(pages()[0], "adwisp.init(") > 0; }));
    ASSERT_EQ(evaluatedCount(pages()[0], "adwisp.init("), 1);
    // Time is counted from init: at 9.9 s there is still nothing, and the extra 0.2 s crosses 10 s
    // and yields "failed".
    advance(9.9);
    EXPECT_TRUE(owner_.outcomes.empty());
    advance(0.2);
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"failed"});
    // A late ready must not add a second outcome once the wait has failed the ad.
    navigatePage(engine(pages()[0]), "adwisp://ready?success=true");
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"failed"}) << "one outcome";
}

TEST_F(FlexWebViewTest, OutcomesOfPagesTable) {
    struct Case {
        const char* name;
        std::string markup;
        std::string navigate;  // what the page asks for once loaded ("" nothing)
        // 0.5 s is far below the 10-second wait, so every "failed" here comes from the page or its
        // address, not from the timeout.
        const char* outcome;   // after 0.5 s
    } cases[] = {
        {"ready false", kPageWithData, "adwisp://ready?success=false", "failed"},
        {"ready without success", kPageWithData, "adwisp://ready", "failed"},
        {"no data: ready once loaded", R"({"v":[{"t":"wv","u":"https://page.test/a"}]})", "", "loaded"},
        {"html with a file base", R"({"v":[{"t":"wv","html":"<p>hi</p>","base":"file:///etc/"}]})", "", "loaded"},
        {"not a web address", R"({"v":[{"t":"wv","u":"file:///etc/passwd"}]})", "", "failed"},
        {"non-string u: no view", R"({"v":[{"t":"wv","u":3}]})", "", "loaded"},
        {"no u, no html: no view", R"({"v":[{"t":"wv","base":"http://a.test/"}]})", "", "loaded"},
    };
    for (const auto& c : cases) {
        owner_.outcomes.clear();
        build(c.markup);
        if (!c.navigate.empty()) {
            ASSERT_TRUE(pagesLoaded()) << c.name;
            navigatePage(engine(pages().at(0)), c.navigate);
        }
        advance(0.5);
        EXPECT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); })) << c.name;
        EXPECT_EQ(owner_.outcomes, std::vector<std::string>{c.outcome}) << c.name;
        // An html page with a file base, or a refused file address, must never lead the engine to
        // load anything starting with "file:".
        for (auto* page : pages())
            for (const auto& load : engine(page).loads())
                EXPECT_EQ(load.rfind("file:", 0), std::string::npos) << c.name << ": " << load;
    }
}

TEST_F(FlexWebViewTest, LinksAreRefusedOpeningCommandsRunUnlessAPageIsUpAndMovieEventsReachEveryPage) {
    build(R"({"v":[{"t":"wv","u":"http://page.test/a"},{"t":"wv","html":"<p>b</p>","base":"http://page.test/"}]})");
    ASSERT_EQ(pages().size(), 2u);
    ASSERT_TRUE(pagesLoaded());
    AdWispFlexWebView* page = pages()[0];
    const std::string launch = "adwisp://launch?url=http%3A%2F%2Fshop.test%2Fapp";
    // "launch" and "open" are commands and run, while the phone and file links are refused;
    // together with the clicked link this makes three refusals.
    for (const char* url : {launch.c_str(), "adwisp://open?vars=x", "tel:123", "file:///etc/passwd"})
        navigatePage(engine(page), url);
    navigatePage(engine(page), "http://elsewhere.test/", web::NavigationType::LinkClicked);
    // Without a movie view, film commands do nothing; "log" is accepted.
    navigatePage(engine(page), "adwisp://movie?action=pause");
    navigatePage(engine(page), "adwisp://log?string=hello");
    EXPECT_EQ(page->refused().size(), 3u) << "the phone link, the file and the followed link";
    // existingOpener returns the opener made for that exact command string; pagesOf lists the
    // pages it has shown.
    auto shown = pagesOf(page->existingOpener(launch));
    ASSERT_EQ(shown.size(), 1u) << "\"launch\" shows its page in the browser";
    EXPECT_EQ(shown[0].url, "http://shop.test/app");
    EXPECT_EQ(engine(page).loads(), std::vector<std::string>{"http://page.test/a"}) << "nothing else loaded";
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"});

    // With clicks prevented, the same launch is refused: the count rises to four and the opener
    // still has one page.
    page->setPreventClicks(true);
    navigatePage(engine(page), launch);
    EXPECT_EQ(pagesOf(page->existingOpener(launch)).size(), 1u) << "refused while a landing page is up";
    EXPECT_EQ(page->refused().size(), 4u);

    // A movie event is evaluated on each page with null as its data.
    flex_->notifyOfMovieEvent("movie.started");
    for (auto* p : pages()) EXPECT_EQ(evaluatedCount(p, "adwisp.onEvent('movie.started', null)"), 1);
    // Sends onScreen to each page; the exact count of one is expected.
    flex_->containerView()->recordFirstRenderIfNecessary();
    for (auto* p : pages()) EXPECT_EQ(evaluatedCount(p, "adwisp.onEvent('onScreen', null)"), 1);
}
