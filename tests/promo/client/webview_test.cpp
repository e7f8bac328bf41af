// The promotion web view host over the scripted page engine: turning
// upright, the command bridge from page navigations to callbacks, the
// listener stack, the data and its dispatcher, and the slide and fade.
#include <chrono>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/webkit/FakeWebEngine.h"
#include "promo/client/PTWebView.h"

namespace {

// Shared with the rotation table and the turned-root test, where a quarter turn is kPi / 2.
constexpr double kPi = std::numbers::pi;

// Each test gets a fresh view on a scripted engine inside its own autorelease pool, and the shared
// platform state is reset afterwards.
class PromoWebView : public ::testing::Test {
protected:
    // The engine factory is installed before the view is made, so the web view inside it is built
    // on a FakeWebEngine; engine_ keeps only a raw pointer, and the web view owns the engine.
    void SetUp() override {
        pool_ = std::make_unique<ns::AutoreleasePool>();
        uikit::UIWebView::setEngineFactory([this] {
            auto e = std::make_unique<web::FakeWebEngine>();
            engine_ = e.get();
            return e;
        });
        view_ = ns::adopt(ns::make<PTWebView>());
        // Asking for the engine here runs the factory now, so engine_ is set before any test
        // scripts pages or reads what was evaluated.
        view_->webView()->engine();  // made now, to be scripted
        data_ = std::make_shared<PTOperationData>("pub", false);
        // The bundle token is set before setData, so a second data object built the same way
        // compares equal in EqualDataKeepsTheDispatcher.
        data_->setBundleToken("b");
        view_->setData(data_);
    }
    void TearDown() override {
        // Waits for queued animations to end before the view is dropped, and only then resets the
        // animation engine, the factory, the shared application and the main loop; the pool goes
        // last, after every reference to the view has been let go.
        pumpUntil([&] { return view_->animationQueue().operationCount() == 0; });
        view_ = nullptr;
        uikit::AnimationEngine::reset();
        uikit::UIWebView::setEngineFactory(nullptr);
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().discardAll();
        pool_.reset();
    }
    // Pumps the main loop and ends due animations until `done`.
    template <class F> bool pumpUntil(F done, double seconds = 120) {
        // The deadline is wall-clock time, while the animation clock below is the run loop's own
        // time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Each turn runs the main loop for at most 2 ms and then steps the animation engine 10
            // seconds past the loop's current time, so any running animation finishes in that same
            // turn; the result is false once the deadline passes.
            ns::RunLoop::main().runOnce(0.002);
            uikit::AnimationEngine::step(ns::RunLoop::main().now() + 10);
        }
        return true;
    }

    std::unique_ptr<ns::AutoreleasePool> pool_;
    // Not owned: set by the factory lambda in SetUp and valid only while view_ lives.
    web::FakeWebEngine* engine_ = nullptr;
    ns::Ref<PTWebView> view_;
    std::shared_ptr<PTOperationData> data_;
};

// angleForOrientation gives the target angle, and uprightRotation gives the turn to add from the
// current angle, taking the shorter way; for example, orientation 2 from -pi/2 needs -pi/2 (ending
// at -pi, the same as pi) rather than +3pi/2.
TEST_F(PromoWebView, UprightRotationTakesTheShorterWay) {
    struct Case {
        int orientation;
        double current, rotation;
    } cases[] = {
        {1, 0, 0},           {3, 0, kPi / 2},           {2, 0, kPi},
        {4, 0, -kPi / 2},    {1, kPi / 2, -kPi / 2},    {3, kPi / 2, 0},
        {4, -kPi / 2, 0},    {2, -kPi / 2, -kPi / 2},   {1, -kPi / 2, kPi / 2},
    };
    // The stream tail names the failing case, because the expectation alone shows only the
    // numbers.
    for (const Case& c : cases)
        EXPECT_NEAR(PTWebView::uprightRotation(PTWebView::angleForOrientation(c.orientation), c.current), c.rotation,
                    1e-6)
            << "orientation " << c.orientation << " from " << c.current;
}

TEST_F(PromoWebView, PlacedInATurnedRootStaysUprightAndCoversTheScreen) {
    CGRect screen = uikit::UIScreen::mainScreen()->applicationFrame();
    auto root = ns::adopt(ns::make<uikit::UIView>(screen));
    auto turned = ns::adopt(ns::make<uikit::UIView>(CGRectZero));
    // The bounds swap width and height and the view turns a quarter, like a root laid out for
    // landscape inside an upright screen.
    turned->setBounds(CGRectMake(0, 0, screen.size.height, screen.size.width));
    turned->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2));
    turned->setTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(kPi / 2)));
    root->addSubview(turned.get());

    // By the table above, orientation 3 asks for an angle of pi/2.
    uikit::UIApplication::sharedApplication()->setStatusBarOrientation(3);
    root->addSubview(view_.get());  // the window itself: a quarter turn
    CGAffineTransform t = view_->transform();
    // The rotation is read back from the transform as atan2(b, a), and the swapped bounds show
    // that the view covers the screen once turned.
    EXPECT_NEAR(std::atan2(t.b, t.a), kPi / 2, 1e-5);
    EXPECT_EQ(view_->bounds().size.width, screen.size.height);
    EXPECT_EQ(view_->bounds().size.height, screen.size.width);
    view_->removeFromSuperview();

    // The parent already carries pi/2, so the view needs no turn of its own.
    turned->addSubview(view_.get());  // already turned: nothing more
    t = view_->transform();
    EXPECT_NEAR(std::atan2(t.b, t.a), 0, 1e-5);
    view_->removeFromSuperview();

    uikit::UIApplication::sharedApplication()->setStatusBarOrientation(1);
    // Orientation 1 asks for 0, and from the parent's pi/2 the shorter way is -pi/2.
    turned->addSubview(view_.get());  // portrait inside the quarter turn: back the short way
    t = view_->transform();
    EXPECT_NEAR(std::atan2(t.b, t.a), -kPi / 2, 1e-5);
    view_->removeFromSuperview();
}

// Page navigations: ours are cancelled (run or refused), others load; a
// callback is evaluated in the page with the next chain value.
TEST_F(PromoWebView, NavigationsGoThroughTheBridge) {
    auto d = view_->dispatcher();
    d->setHandler("/ping", [](const PTDictionary& q) -> std::optional<PTValue> { return PTValue("pong"); });
    // h0 is the first chain value, which the accepted navigation uses; h1 is the next one, handed
    // to its callback.
    std::string h0 = d->hashAt(0), h1 = d->hashAt(1);
    // (The engine drops a navigation that a newer one replaces: one at a time.)
    for (const std::string& url : {"portalis+sdk://dispatch/ping?_client_hash=" + h0 + "&callback=page.cb",
                                   "portalis+sdk://dispatch/ping?_client_hash=" + h0,  // replay: refused
                                   "portalis+sdk://dispatch/unbound?_client_hash=" + d->hashAt(2)}) {
        // Each navigation is delivered and idled before the next one, so none replaces one that is
        // still pending.
        engine_->pageNavigates(url);
        ns::RunLoop::main().runUntilIdle();
    }
    // The callback is called with a null receiver, the next chain value and the result as JSON.
    std::string expected = "page.cb.call(null, \"" + h1 + "\", \"pong\")";
    auto evaluatedCallback = [&] {
        for (const auto& s : engine_->evaluated())
            if (s == expected) return true;
        return false;
    };
    ns::RunLoop::main().runUntilIdle();
    // The command runs on the dispatcher's queue and the evaluation comes back through the main
    // loop, so both have to be pumped; the stream tail dumps the engine's state if the wait times
    // out.
    ASSERT_TRUE(pumpUntil([&] { return d->dispatches().operationCount() == 0 && evaluatedCallback(); }))
        << engine_->evaluated().size() << " " << (engine_->evaluated().empty() ? "" : engine_->evaluated().back())
        << " asked " << engine_->asked().size() << " counter " << d->counter();
    // All three navigations were put to the bridge, none was loaded, and only the first moved the
    // counter: one value for the command and one for its callback, which gives 2.
    EXPECT_EQ(engine_->asked().size(), 3u);
    EXPECT_EQ(engine_->loads().size(), 0u) << "a portalis+sdk address was loaded";
    EXPECT_EQ(d->counter(), 2);
}

TEST_F(PromoWebView, EqualDataKeepsTheDispatcher) {
    auto d = view_->dispatcher();
    // Moves the counter to 1, so a later count shows whether the same dispatcher was kept.
    d->nextHash();
    auto same = std::make_shared<PTOperationData>("pub", false);
    same->setBundleToken("b");
    view_->setData(same);
    EXPECT_EQ(view_->dispatcher(), d);
    EXPECT_EQ(view_->dispatcher()->counter(), 1);
    auto other = std::make_shared<PTOperationData>("pub", false);  // no bundle token: never equal
    // Data that does not compare equal gets a fresh dispatcher, with its counter back at 0 and a
    // new client secret.
    view_->setData(other);
    EXPECT_NE(view_->dispatcher(), d);
    EXPECT_EQ(view_->dispatcher()->counter(), 0);
    EXPECT_NE(view_->dispatcher()->clientSecret(), d->clientSecret());
}

// Counts load events, so each test can see which listener on the stack received them.
struct Listener : PTWebViewLoadListener {
    int finished = 0, failed = 0;
    void webViewDidFinishLoad() override { ++finished; }
    void webViewDidFailLoadWithError(const web::Error&) override { ++failed; }
};

TEST_F(PromoWebView, LoadEventsGoToTheTopListener) {
    // Listeners are pushed as a stack; only the top one gets events, and popping b makes a the top
    // again.
    auto a = std::make_shared<Listener>(), b = std::make_shared<Listener>();
    view_->pushDelegate(a);
    view_->pushDelegate(b);
    view_->loadHTMLString("<p>x</p>", "");
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(a->finished, 0);
    view_->popDelegate();
    web::FakeWebEngine::Page failing;
    failing.outcome = web::FakeWebEngine::Fail;
    failing.error = web::urlError(-1004, "http://127.0.0.1:1/");
    // The scripted page makes the engine fail this address with the given error instead of loading
    // it.
    engine_->script("http://127.0.0.1:1/", failing);
    view_->loadRequest({.url = "http://127.0.0.1:1/"});
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(a->failed, 1);
    EXPECT_EQ(b->failed, 0);
}

// Placing slides the overlay up; the fade shows the page and the faded
// overlay takes no touches.
TEST_F(PromoWebView, SlideThenFadeThenTheOverlayIsOutOfTheWay) {
    CGRect screen = uikit::UIScreen::mainScreen()->applicationFrame();
    auto root = ns::adopt(ns::make<uikit::UIView>(screen));
    uikit::UIApplication::sharedApplication()->setStatusBarOrientation(1);
    root->addSubview(view_.get());
    CGRect b = view_->bounds();
    // The web view starts fully transparent when the view is placed, and the overlay slides in
    // above it.
    EXPECT_EQ(view_->webView()->alpha(), 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return view_->animationQueue().operationCount() == 0; }));
    // After the slide the overlay is centred vertically, rounded down: a height of 461 gives 230.
    EXPECT_FLOAT_EQ(view_->overlayView()->center().y, std::floor(b.size.height / 2));
    EXPECT_FLOAT_EQ(view_->overlayView()->alpha(), 0.5f);
    CGPoint middle = CGPointMake(b.size.width / 2, b.size.height / 2);
    EXPECT_EQ(view_->hitTest(middle, nullptr), view_->overlayView()) << "the overlay covers the page while loading";

    // Starts the fade; once it ends, the web view is opaque and touches in the middle reach it
    // instead of the overlay.
    view_->showWebView();
    ASSERT_TRUE(pumpUntil([&] { return view_->animationQueue().operationCount() == 0; }));
    EXPECT_FLOAT_EQ(view_->webView()->alpha(), 1.0f);
    EXPECT_NE(view_->hitTest(middle, nullptr), view_->overlayView());
    EXPECT_EQ(view_->hitTest(middle, nullptr), view_->webView());
    view_->removeFromSuperview();
}

}  // namespace
