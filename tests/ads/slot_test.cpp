// The banner slot: first ad, refreshes (the 12-second rule, the server's
// interval), focus, the swap, sizes, and a publisher that frees the slot
// from its callbacks (as the game screen does).
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispView.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "support/LifetimeProbe.h"

namespace {

// Builds the ad server's JSON reply for a text ad whose click goes to clickURL. `extra` is spliced
// in just before the closing brace, so it must begin with a comma, as `,"refreshInterval":30`
// does, or the reply is not valid JSON.
std::string textAd(const std::string& clickURL, const std::string& extra = "") {
    return R"({"jsonp_url":")" + clickURL + R"(","6":"app","text":"Fly more","204":"/static/iphone/img/tile.png")" +
           extra + "}";
}

// The game screen's banner routine: keeps the slot, drops it on failure.
class SlotPublisher : public TestPublisher {
public:
    // The publisher's own strong reference to the slot. removeAdWispAd clears it, which is how the
    // last test lets the slot be destroyed from inside a callback.
    ns::Ref<AdWispView> slot;
    // A 1024x768 host that each received slot is added to; its hold is the second of the two
    // references the first test expects.
    ns::Ref<uikit::UIView> host = ns::makeRef<uikit::UIView>(CGRect{CGPoint{0, 0}, CGSize{1024, 768}});
    // When set, a received ad frees the slot instead of showing it.
    bool removeOnLoad = false;

    // The slot from requestAdOfSize is wrapped in a Ref so the publisher keeps a reference of its
    // own. The creation's reference is expected to go once a pool drains on a loop pass.
    void showAd(CGSize size) { slot = ns::Ref<AdWispView>(AdWispView::requestAdOfSize(size, this)); }
    // Does nothing when no slot is held, so TearDown and each size case may call it without
    // checking.
    void removeAdWispAd() {
        if (!slot) return;
        // Steps go delegate, superview, then the reference. The last step may destroy the slot, so
        // both calls on it must come before it.
        slot->setDelegate(nullptr);
        slot->removeFromSuperview();
        slot = nullptr;
    }
    // Records the callback through the base first, so `heard` is filled even when the slot is
    // freed while its own callback is still running.
    bool didReceiveAd(AdWispView* view) override {
        TestPublisher::didReceiveAd(view);
        if (removeOnLoad) {
            removeAdWispAd();
        } else {
            host->addSubview(view);
        }
        return true;
    }
    // Every failure frees the slot, again from inside the slot's own callback.
    bool didFailToReceiveAd(AdWispView* view) override {
        TestPublisher::didFailToReceiveAd(view);
        removeAdWispAd();
        return true;
    }
};

// Each test starts with a zeroed request count and a text ad as the default reply. Helpers filter
// the server's log down to ad GETs and find the ad view shown in the slot.
class SlotTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        AdWispAd::resetRequestCountForTesting();
        routes_->setAdReply(textAd(adURL("/click/1")));
    }
    // The slot is freed before the loop runs 50 ms to finish pending work. Only after that is the
    // fake clock dropped, then the base torn down.
    void TearDown() override {
        publisher_.removeAdWispAd();
        runMainFor(0.05);
        fakeClock_.reset();
        AdsTest::TearDown();
    }
    // A fake monotonic clock starting at 1000 s. Tests that step the 12 s gap or the refresh timer
    // with advance() install it first.
    void useFakeClock() { fakeClock_.emplace(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(1000.0)); }
    // Only GETs of /ad_source.php count; POSTs to the same path are left out.
    std::vector<Request> adRequests() const {
        std::vector<Request> out;
        for (const auto& r : server_->requests())
            if (r.path == "/ad_source.php" && r.method == "GET") out.push_back(r);
        return out;
    }
    // False if runMainUntil gives up before n ad requests have reached the server.
    bool waitForRequests(std::size_t n) {
        return runMainUntil([&] { return adRequests().size() >= n; });
    }
    // The shown ad is the slot's subview tagged 1. Returns null with no slot, no tagged subview,
    // or a tagged one of another type.
    AdWispSingleAdView* adView() const {
        if (!publisher_.slot) return nullptr;
        for (const auto& v : publisher_.slot->subviews())
            if (v->tag() == 1) return dynamic_cast<AdWispSingleAdView*>(v.get());
        return nullptr;
    }
    // Waits for exactly one didReceiveAd, so a doubled callback keeps the condition false and the
    // wait fails.
    bool firstAdShown() {
        return runMainUntil([&] { return publisher_.count("didReceiveAd") == 1 && adView(); });
    }
    // Moves the main run loop's time by `seconds`; the timing tests pair it with the fake clock.
    static void advance(double seconds) { ns::RunLoop::main().advance(seconds); }

    SlotPublisher publisher_;
    std::optional<ns::ScopedClock> fakeClock_;
};

}  // namespace

// Each size picks the ad_type and optional dim sent in the ad GET. 320x48 asks for "bar" with no
// dim at all. Every other size asks for "view" with its own WxH as dim. Every case must also end
// with two references: the publisher's and the host view's.
TEST_F(SlotTest, TheSizeChoosesTheFormatAndTheFirstAdIsShownOnce) {
    struct Case {
        CGSize size;
        std::string type;
        std::optional<std::string> dim;
    } cases[] = {
        {{320, 48}, "bar", std::nullopt},
        {{748, 110}, "view", "748x110"},
        {{1024, 90}, "view", "1024x90"},
        {{320, 50}, "view", "320x50"},
    };
    // The server's log is never cleared between cases, so the k-th case expects k ad requests in
    // all.
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.dim.value_or(""));
        // Drops the previous case's slot and callbacks so firstAdShown again waits for a count of
        // one.
        publisher_.removeAdWispAd();
        publisher_.heard.clear();
        publisher_.showAd(c.size);
        ASSERT_TRUE(firstAdShown());
        ASSERT_EQ(adRequests().size(), ++n);
        EXPECT_EQ(adRequests().back().param("ad_type"), c.type);
        EXPECT_EQ(adRequests().back().find("dim"), c.dim);
        EXPECT_EQ(publisher_.slot->superview(), publisher_.host.get());
        // The pool that held the creation's reference is drained by a pass of the loop.
        EXPECT_TRUE(runMainUntil([&] { return publisher_.slot->retainCount() <= 2u; }));
        EXPECT_EQ(publisher_.slot->retainCount(), 2u) << "the publisher and the host view; the creation one is gone";
    }
}

// On the fake clock the first requestFreshAd at 0 s is sent. The one at 5 s is refused and logged.
// The one at 13 s is sent.
TEST_F(SlotTest, FreshAdsAreAtLeast12SecondsApart) {
    useFakeClock();
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    ns::LogCapture log;
    publisher_.slot->requestFreshAd();  // 0 s: goes
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(runMainUntil([&] { return publisher_.count("didReceiveRefreshedAd") == 1; }));
    advance(5);
    publisher_.slot->requestFreshAd();  // 5 s: dropped, not stamped
    EXPECT_TRUE(log.contains("<AdWisp> Ad requests must be 12.000000 seconds apart.  Ignoring this request."));
    runMainFor(0.2);  // nothing is sent
    EXPECT_EQ(adRequests().size(), 2u);
    // Had the refused 5 s request been stamped, 13 s would be only 8 s after it and be refused
    // too.
    advance(8);
    publisher_.slot->requestFreshAd();  // 13 s: goes
    ASSERT_TRUE(waitForRequests(3));
}

// With refreshInterval 30 in the reply, the publisher's requestFreshAd is not sent. The slot then
// asks by itself at 30 s and again at 60 s.
TEST_F(SlotTest, TheServerIntervalRefreshesAndOverridesThePublisher) {
    useFakeClock();
    routes_->setAdReply(textAd(adURL("/click/1"), R"(,"refreshInterval":30)"));
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    publisher_.slot->requestFreshAd();
    runMainFor(0.2);  // nothing is sent
    EXPECT_EQ(adRequests().size(), 1u) << "the publisher's request is not passed on";
    advance(30);
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(runMainUntil([&] { return publisher_.count("didReceiveRefreshedAd") == 1; }));
    advance(30);
    ASSERT_TRUE(waitForRequests(3));
}

// After the second request goes out, a second requestFreshAd comes 13 s later.
TEST_F(SlotTest, ARefreshWhileOneLoadsStartsNoSecond) {
    useFakeClock();
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    routes_->setAdReply(textAd(adURL("/click/1")), 200, 1.0);
    publisher_.slot->requestFreshAd();
    ASSERT_TRUE(waitForRequests(2));
    // 13 s clears the 12 s gap, so only the refresh still loading can keep the second call from
    // sending a request.
    advance(13);
    publisher_.slot->requestFreshAd();
    ASSERT_TRUE(runMainUntil([&] { return publisher_.count("didReceiveRefreshedAd") == 1; }));
    runMainFor(0.2);  // and no second request is sent
    EXPECT_EQ(adRequests().size(), 2u);
}

// While resigned, 40 s pass with no request, although the 30 s interval has run out. The timer
// only starts again on the return.
TEST_F(SlotTest, NoRefreshWhileInactiveAndTheTimerIsSetAgainOnReturn) {
    useFakeClock();
    routes_->setAdReply(textAd(adURL("/click/1"), R"(,"refreshInterval":30)"));
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    auto* center = uikit::NSNotificationCenter::defaultCenter();
    center->postNotificationName(uikit::UIApplicationWillResignActiveNotification, nullptr);
    advance(40);
    runMainFor(0.2);  // nothing is sent
    EXPECT_EQ(adRequests().size(), 1u);
    center->postNotificationName(uikit::UIApplicationDidBecomeActiveNotification, nullptr);
    // Counting from the return: 29 s is short of 30, and 29 + 1.5 = 30.5 s is past it.
    advance(29);
    runMainFor(0.1);  // nothing is sent yet
    EXPECT_EQ(adRequests().size(), 1u);
    advance(1.5);
    ASSERT_TRUE(waitForRequests(2));
}

// After the swap the old view has lost touches, its superview and its ad. The new view stays
// untouchable for about 0.7 s of fake time: still off at 0.69 s, on at 0.71 s.
TEST_F(SlotTest, TouchesAreOffForTheSwapAndTheNewAdTakesThemAfter) {
    useFakeClock();
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    // Held by a Ref so the old view outlives its removal and can still be inspected after the
    // swap.
    ns::Ref<AdWispSingleAdView> first(adView());
    EXPECT_TRUE(first->isUserInteractionEnabled());
    publisher_.slot->requestFreshAd();
    ASSERT_TRUE(runMainUntil([&] { return publisher_.count("didReceiveRefreshedAd") == 1; }));
    AdWispSingleAdView* second = adView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_FALSE(second->isUserInteractionEnabled());
    EXPECT_FALSE(first->isUserInteractionEnabled());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(first->ad(), nullptr);
    advance(0.69);
    EXPECT_FALSE(second->isUserInteractionEnabled());
    advance(0.02);
    EXPECT_TRUE(second->isUserInteractionEnabled());
}

// At 300x48, below the 320x48 minimum, the ad is hidden and a line is logged. At 400x60 it shows
// again, centred: (400-320)/2 = 40 and (60-48)/2 = 6.
TEST_F(SlotTest, AFrameTooSmallHidesTheAdUntilItFitsAgain) {
    publisher_.showAd({320, 48});
    ASSERT_TRUE(firstAdShown());
    ns::LogCapture log;
    publisher_.slot->setFrame(CGRect{CGPoint{0, 0}, CGSize{300, 48}});
    EXPECT_TRUE(adView()->isHidden());
    EXPECT_TRUE(log.contains("<AdWisp> Ad must be at least 320x48 (it is 300x48 pixels)."));
    publisher_.slot->setFrame(CGRect{CGPoint{0, 0}, CGSize{400, 60}});
    EXPECT_FALSE(adView()->isHidden());
    // Laid out directly so the new origin is checked without waiting for a layout pass.
    publisher_.slot->layoutSubviews();
    EXPECT_EQ(adView()->frame().origin.x, 40);
    EXPECT_EQ(adView()->frame().origin.y, 6);
}

// Runs for both a load and a failure. The publisher frees the slot inside its callback. The test
// then checks that the slot is actually destroyed and that exactly one callback is heard.
TEST_F(SlotTest, APublisherMayFreeTheSlotInItsCallbacks) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "success");
        // An empty reply makes the request fail, sending the publisher to didFailToReceiveAd.
        routes_->setAdReply(fails ? "" : textAd(adURL("/click/1")));
        publisher_.heard.clear();
        publisher_.removeOnLoad = true;
        publisher_.showAd({320, 48});
        bool gone = false;
        // The probe sets `gone` when it is destroyed.
        auto* probe = ns::make<testsupport::LifetimeProbe<uikit::UIView>>();
        probe->destroyed = &gone;
        publisher_.slot->addSubview(probe);
        // The probe's own reference is released, so the slot's hold is the last one. `gone` can
        // only turn true once the slot itself lets its subviews go.
        probe->release();
        ASSERT_TRUE(runMainUntil([&] { return !publisher_.heard.empty(); }));
        EXPECT_EQ(publisher_.slot, nullptr);
        ASSERT_TRUE(runMainUntil([&] { return gone; })) << "the slot is freed";
        runMainFor(0.1);  // and nothing more is heard
        EXPECT_EQ(publisher_.heard.size(), 1u);
    }
}
