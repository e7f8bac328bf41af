// Interstitials: one request at a time, show once, time-outs of the reply
// and of the page, nothing kept alive.
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispLandingPages.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"

namespace {

// Counters rather than flags, so a repeated callback is caught.
class RecordingInterstitialDelegate : public AdWispInterstitialDelegate {
public:
    int received = 0, failed = 0;
    void didReceiveInterstitial(AdWispInterstitialAd*) override { ++received; }
    void didFailToReceiveInterstitial(AdWispInterstitialAd*) override { ++failed; }
};

class InterstitialTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // A fresh fake clock for each test, held in an optional so TearDown can remove it before
        // the base class tears down.
        clock_.emplace(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(500.0));
        // Snapshot taken so TearDown can check that no interstitial outlived the test.
        liveBefore_ = AdWispInterstitialAd::liveCount();
        // Interstitial pages on the scripted engine: a stalled address never ends loading.
        uikit::UIWebView::setEngineFactory([this] {
            auto engine = std::make_unique<web::FakeWebEngine>();
            web::FakeWebEngine::Page stall;
            stall.outcome = web::FakeWebEngine::Stall;
            for (const auto& url : stalled_) engine->script(url, stall);
            if (engineFails_) {
                web::FakeWebEngine::Page fail;
                fail.outcome = web::FakeWebEngine::Fail;
                // A scripted load failure with an error code, used for the landing page only.
                fail.error = web::urlError(-1004, "");
                engine->script(adURL("/landing/1"), fail);
            }
            return engine;
        });
    }
    void TearDown() override {
        closeLandingPages([](double s) {
            for (double t = 0; t < s; t += 0.01) {
                ns::RunLoop::main().runOnce(0);
                ns::RunLoop::main().advance(0.01);
            }
        });
        uikit::UIWebView::setEngineFactory({});
        held_ = nullptr;
        // The count may fall only after the run loop releases the last references, hence the wait
        // before the exact check.
        EXPECT_TRUE(runMainUntil([&] { return AdWispInterstitialAd::liveCount() == liveBefore_; }));
        EXPECT_EQ(AdWispInterstitialAd::liveCount(), liveBefore_) << "an interstitial was kept alive";
        EXPECT_FALSE(AdWispInterstitialAd::requestInProgress());
        clock_.reset();
        AdsTest::TearDown();
    }
    // Builds, for example, {"a":"screen","u":"…/landing/1","au":"…/pixel/au","tu":"…/pixel/tu"};
    // extra goes before the closing brace and must begin with a comma, as in ,"timeout":8.
    std::string screenReply(const std::string& extra = "") {
        return R"({"a":"screen","u":")" + adURL("/landing/1") + R"(","au":")" + adURL("/pixel/au") + R"(","tu":")" +
               adURL("/pixel/tu") + "\"" + extra + "}";
    }
    AdWispInterstitialAd* request() {
        // The local pool drains the factory's autoreleased reference at scope exit, leaving held_
        // as the test's only owner.
        ns::AutoreleasePool pool;  // the factory's reference goes with it
        auto* i = AdWispInterstitialAd::requestInterstitialAt(7, &publisher_, &delegate_);
        // A null result means another request already holds the slot, so nothing is kept.
        if (i) held_ = ns::Ref<AdWispInterstitialAd>(i);
        return i;
    }
    int pixelHits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }

    TestPublisher publisher_;
    RecordingInterstitialDelegate delegate_;
    RecordingPages pages_;
    ns::Ref<AdWispInterstitialAd> held_;
    std::optional<ns::ScopedClock> clock_;
    int liveBefore_ = 0;
    std::vector<std::string> stalled_;
    bool engineFails_ = false;
};

}  // namespace

TEST_F(InterstitialTest, OneRequestAtATimeAndShownOnce) {
    routes_->setAdReply(screenReply());
    AdWispInterstitialAd* first = request();
    ASSERT_NE(first, nullptr);
    {
        ns::AutoreleasePool pool;
        // While the first request is pending, a second one is refused with null.
        EXPECT_EQ(AdWispInterstitialAd::requestInterstitialAt(8, &publisher_, &delegate_), nullptr);
    }
    ns::LogCapture log;
    // Showing before the ready callback only logs a message.
    first->show();
    EXPECT_TRUE(
        log.contains("<AdWisp> Cannot call -show on an interstitial that is not ready.  Wait for the "
                     "-didReceiveInterstitial: delegate notification."));
    ASSERT_TRUE(runMainUntil([&] { return delegate_.received == 1; }));
    auto requests = server_->requests();
    ASSERT_FALSE(requests.empty());
    const Request* get = nullptr;
    for (const auto& r : requests)
        if (r.path == "/ad_source.php") get = &r;
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->param("ad_type"), "full_screen");
    EXPECT_EQ(get->param("event"), "7");
    EXPECT_EQ(delegate_.received, 1) << "ready once its page has loaded";
    EXPECT_TRUE(first->ready());
    EXPECT_FALSE(AdWispInterstitialAd::requestInProgress());
    first->show();
    // Steps through 1 s, long enough for the modal page to take the screen.
    for (int i = 0; i < 100; ++i) {
        ns::RunLoop::main().runOnce(0);
        ns::RunLoop::main().advance(0.01);
    }
    auto* page = dynamic_cast<AdWispWebViewController*>(AdWispModalViewController::onScreenModalViewController());
    ASSERT_NE(page, nullptr) << "the page made ahead takes the screen";
    EXPECT_EQ(page->webView()->request().url, adURL("/landing/1"));
    EXPECT_EQ(page->interstitialAd(), first);
    // The page loaded before ready is reused, so the engine has loaded it only once.
    EXPECT_EQ(dynamic_cast<web::FakeWebEngine&>(page->webView()->engine()).loads().size(), 1u) << "no reload";
    first->show();
    EXPECT_TRUE(
        log.contains("<AdWisp> Cannot call -show again on the interstial.  Can only show once per "
                     "interstitial."));
    ASSERT_TRUE(runMainUntil([&] { return pixelHits("/pixel/au") == 1 && pixelHits("/pixel/tu") == 1; }));
}

TEST_F(InterstitialTest, ASlowReplyTimesOutAfterFiveSeconds) {
    // The reply comes after 0.5 s of loop time, but the 5.1 s jump passes the 5 s reply timeout
    // first.
    routes_->setAdReply(screenReply(), 200, 0.5);
    request();
    ASSERT_TRUE(runMainUntil([&] { return server_->requestCount() > 0; }));
    ns::RunLoop::main().advance(5.1);
    EXPECT_EQ(delegate_.failed, 1);
    EXPECT_FALSE(AdWispInterstitialAd::requestInProgress());
    // 0.8 s is past the reply's delay, so a reply that arrives late must not lead to a received
    // callback.
    runMainFor(0.8);  // longer than the reply's delay: it would have come
    EXPECT_EQ(delegate_.received, 0) << "the late reply prepares no page";
}

TEST_F(InterstitialTest, AStalledPageFailsFiveSecondsAfterTheRequest) {
    stalled_.push_back(adURL("/landing/1"));
    routes_->setAdReply(screenReply());
    request();
    ASSERT_TRUE(runMainUntil([&] { return server_->requestCount() > 0; }));
    // The reply has arrived, but the page never ends loading, so the request still holds the slot.
    runMainFor(0.3);  // the reply comes, the page stalls: no outcome
    EXPECT_TRUE(AdWispInterstitialAd::requestInProgress()) << "the page holds the one request slot";
    EXPECT_EQ(delegate_.received + delegate_.failed, 0);
    // The 5 s limit is counted from the request and also covers a stalled page.
    ns::RunLoop::main().advance(5.1);
    EXPECT_EQ(delegate_.failed, 1);
    EXPECT_FALSE(AdWispInterstitialAd::requestInProgress()) << "a slow page does not hold the slot";
    held_ = nullptr;
    runMainFor(0.1);  // and nothing comes later
    EXPECT_EQ(delegate_.received, 0);
}

TEST_F(InterstitialTest, APageThatFailsToLoadFailsTheInterstitialOnce) {
    engineFails_ = true;
    routes_->setAdReply(screenReply());
    request();
    ASSERT_TRUE(runMainUntil([&] { return delegate_.failed == 1; }));
    runMainFor(0.2);  // and no second outcome comes
    EXPECT_EQ(delegate_.failed, 1);
    EXPECT_EQ(delegate_.received, 0);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr) << "no alert, no page";
}

TEST_F(InterstitialTest, TheReplyTimeoutIsKeptAndUsedByLaterInterstitials) {
    routes_->setAdReply(screenReply(R"(,"timeout":8)"));
    request();
    ASSERT_TRUE(runMainUntil([&] { return delegate_.received == 1; }));
    // The reply's timeout is stored under this defaults key for later requests.
    EXPECT_EQ(ns::UserDefaults::standard().doubleForKey("AM_INT_TO"), 8.0);
    held_ = nullptr;  // ready, never shown: let go, page and all
    runMainFor(0.05);

    routes_->setAdReply(screenReply(), 200, 0.5);
    request();
    ASSERT_TRUE(runMainUntil([&] { return server_->requestCount() > 1; }));
    // Six seconds would have failed under the 5 s default; the extra 2.5 s crosses the stored 8 s.
    ns::RunLoop::main().advance(6);
    EXPECT_EQ(delegate_.failed, 0) << "8 s now";
    ns::RunLoop::main().advance(2.5);
    EXPECT_EQ(delegate_.failed, 1);
}

TEST_F(InterstitialTest, RepliesThatAreNoPageFail) {
    // A url reply, an empty reply, and a screen reply with no address each end in a single
    // failure.
    for (std::string reply :
         {std::string(R"({"a":"url","u":"http://x.test/"})"), std::string("{}"), std::string(R"({"a":"screen"})")}) {
        SCOPED_TRACE(reply);
        // The delegate is reset and held_ cleared in each iteration, so each reply is counted on
        // its own and TearDown's live-count check still holds.
        delegate_ = RecordingInterstitialDelegate();
        routes_->setAdReply(reply);
        ASSERT_NE(request(), nullptr);
        ASSERT_TRUE(runMainUntil([&] { return delegate_.failed == 1; }));
        held_ = nullptr;
        runMainFor(0.02);
    }
}
