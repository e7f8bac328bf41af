// The more-games flow on WebKitGTK (a private broadway display) against the
// local promoter server: the page's own script continues the client's hash
// chain, the charts page comes up and its button dismisses it; with the
// promoter unreachable, the built-in error page comes up instead and its
// "Back To Game" closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "Broadway.h"
#include "PromoRoutes.h"
#include "TestServer.h"
#include "WebTestSupport.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIWindow.h"
#include "promo/PTResources.h"
#include "promo/PTTemplating.h"
#include "promo/client/Portalis.h"

namespace {

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

using velmora::test::runUntil;

struct WindowDelegate : PTRequestDelegate {
    std::mutex m;
    std::vector<std::string> events;
    uikit::UIWindow* window = nullptr;
    void add(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    }
    std::vector<std::string> get() {
        std::lock_guard lock(m);
        return events;
    }
    void portalisDidLoad(PTWebView* view, const std::optional<PTValue>&) override {
        window->addSubview(view);
        add("load");
    }
    void portalisWasDismissed(PTWebView* view, const std::optional<PTValue>&) override {
        view->removeFromSuperview();
        add("dismiss");
    }
    void portalisDidFail(PTWebView* view, const std::string& e, const std::optional<PTValue>&) override {
        view->removeFromSuperview();
        add("fail:" + e);
    }
};

class PromoPage : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/velmora-promo-page-XXXXXX";
        home_ = ::mkdtemp(dir);
        ::setenv("VELMORA_HOME", home_.c_str(), 1);
        window_ = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->bounds()));
        window_->makeKeyAndVisible();
        delegate_->window = window_.get();
    }
    void TearDown() override {
        Portalis::reset();
        // The queued main-thread work runs first; the page then ends here,
        // on a quiet loop, well before the display does.
        for (int i = 0; i < 50; ++i) ns::RunLoop::main().runOnce(0.01);
        page_ = nullptr;
        for (int i = 0; i < 20; ++i) ns::RunLoop::main().runOnce(0.01);
        window_ = nullptr;
        uikit::AnimationEngine::reset();
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().runUntilIdle();
        PTResources::setAPIBaseURLForTesting(std::nullopt);
        ::unsetenv("VELMORA_HOME");
        std::filesystem::remove_all(home_);
    }
    bool until(const std::function<bool()>& done, double seconds = velmora::test::kPageWait) {
        return runUntil(
            [&] {
                uikit::AnimationEngine::step(ns::RunLoop::main().now());
                return done();
            },
            seconds);
    }
    bool dismissBound() {
        return PTOperationController::currentController()->view()->dispatcher()->hasListenerForPath(
            "/services/dismiss");
    }
    PTWebView* view() { return PTOperationController::currentController()->view(); }

    std::filesystem::path home_;
    ns::AutoreleasePool pool_;
    ns::Ref<uikit::UIWindow> window_;
    std::shared_ptr<WindowDelegate> delegate_ = std::make_shared<WindowDelegate>();
    ns::Ref<PTWebView> page_;  // the shared view, ended in TearDown
};

TEST_F(PromoPage, ChartsComeUpAndTheirButtonDismisses) {
    velmora::test::TestServer server;
    velmora::test::PromoRoutes routes(server);
    PTResources::setAPIBaseURLForTesting("http://127.0.0.1:" + std::to_string(server.httpPort()) + "/api/v2");
    Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
    page_ = view();
    // The bootstrap waits for the first request: nothing loads before it.
    for (int i = 0; i < 20; ++i) ns::RunLoop::main().runOnce(0.01);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(view()->webView()->hasEngine());
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until([&] { return dismissBound(); })) << "the charts page never reported";
    ASSERT_TRUE(view()->data()->bootstrapped()) << "the page's chain values were not accepted";
    EXPECT_EQ(delegate_->get(), std::vector<std::string>{"load"});
    EXPECT_EQ(view()->superview(), window_.get());
    view()->stringByEvaluatingJavaScriptFromString(
        "document.getElementById('service').contentDocument.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 2; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss"}));
    EXPECT_EQ(view()->superview(), nullptr);
}

TEST_F(PromoPage, OfflineShowsTheErrorPageAndBackToGameCloses) {
    PTResources::setAPIBaseURLForTesting("http://127.0.0.1:1/api/v2");  // nothing listens
    Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
    page_ = view();
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until([&] { return dismissBound(); }));
    ASSERT_TRUE(view()->data()->errorBootstrapped());
    std::string text = view()->stringByEvaluatingJavaScriptFromString("document.body.innerText");
    EXPECT_NE(text.find("We couldn't reach Portalis. Please try again with an active internet connection."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Back To Game"), std::string::npos);
    view()->stringByEvaluatingJavaScriptFromString("document.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 2; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss"}));
}

// The built-in pages as WebKit draws them at each screen size: the loading
// page's bar and the error page reach every edge of the view (no margin
// left white); the loading screen's spinner turns until a frame (the
// service page) covers it, and the page is still from then on.
TEST_F(PromoPage, BuiltInPagesFillTheViewAndACoveredSpinnerStops) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{1024, 768}, Size{480, 320}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        velmora::test::Recorder rec;
        std::unique_ptr<web::Engine> engine = web::Engine::create();
        engine->setDelegate(&rec);
        engine->setSize(size.width, size.height);
        auto rgb = [&](int x, int y) {
            const web::Frame& f = engine->frame();
            const std::uint8_t* p = &f.pixels[(std::size_t(y) * f.width + x) * 4];
            return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        };
        auto show = [&](const std::string& html, const std::function<bool()>& drawn) {
            const int ends = rec.ends();
            engine->loadHTMLString(html, "http://127.0.0.1/");
            ASSERT_TRUE(until([&] { return rec.ends() > ends; }));
            ASSERT_TRUE(until([&] {
                engine->updateFrame();
                return engine->frame().width == size.width && drawn();
            })) << "the page never showed as expected";
        };
        const int w = size.width, h = size.height;
        const unsigned white = 0xffffff, errorGround = 0xececec;

        // The loading page: the bar from the very top, across the width.
        show(PTResources::renderBundlesHtmlTemplate("0"), [&] { return rgb(w / 2, 0) != white; });
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{w / 2, 20}})
            EXPECT_NE(rgb(x, y), white) << "the bar does not reach (" << x << ", " << y << ")";
        // Its spinner turns: new pictures keep coming.
        const std::uint64_t turning = engine->frame().serial;
        ASSERT_TRUE(until([&] {
            engine->updateFrame();
            return engine->frame().serial >= turning + 3;
        })) << "the spinner does not turn";
        // A frame over the page, as the service page comes: once drawn, no
        // paint follows.
        engine->evaluateScript(
            "var f=document.createElement('iframe');"
            "f.style.cssText='position:fixed;left:0;top:0;width:100%;height:100%;border:0;"
            "background:#2b2b2b';document.body.appendChild(f);");
        ASSERT_TRUE(until([&] {
            engine->updateFrame();
            return rgb(w / 2, h / 2) == 0x2b2b2b && !engine->pictureOutdated();
        }));
        const int paints = rec.changes;
        velmora::test::runFor(1.0);
        EXPECT_LE(rec.changes - paints, 1) << "the covered spinner goes on painting";

        // The error page, as the error bootstrap puts it into the page.
        const std::string error =
            PTTemplating::renderTemplate(PTResources::errorHtmlTemplate(),
                                         PTDictionary{{"error_message", PTValue("We couldn't reach Portalis.")}})
                .value_or("");
        show("<html><body>" + error + "</body></html>", [&] { return rgb(w / 2, h - 1) == errorGround; });
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h / 2}, std::pair{w - 1, h / 2}})
            EXPECT_NE(rgb(x, y), white) << "white at (" << x << ", " << y << ")";
        for (auto [x, y] : {std::pair{0, h - 1}, std::pair{w - 1, h - 1}, std::pair{0, h / 2}})
            EXPECT_EQ(rgb(x, y), errorGround) << "not the page's ground at (" << x << ", " << y << ")";
        engine->setDelegate(nullptr);
    }
}

// An offline start, then the promoter answers on its port: More Games
// shows the error page while it is away and its charts page once it is
// back, without a restart.
TEST_F(PromoPage, AfterAnOfflineStartTheChartsComeUpOnceThePromoterAnswers) {
    int port = 0;
    {
        velmora::test::TestServer probe;  // a free port, closed again
        port = probe.httpPort();
    }
    PTResources::setAPIBaseURLForTesting("http://127.0.0.1:" + std::to_string(port) + "/api/v2");
    Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
    page_ = view();

    // Away: the first request bootstraps and gets the error page.
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until([&] { return dismissBound(); }));
    ASSERT_TRUE(view()->data()->errorBootstrapped());
    EXPECT_NE(view()->stringByEvaluatingJavaScriptFromString("document.body.innerText").find("couldn't reach Portalis"),
              std::string::npos);
    view()->stringByEvaluatingJavaScriptFromString("document.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 2; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss"}));

    // Back on its port.
    velmora::test::TestServer::Options options;
    options.httpPort = port;
    velmora::test::TestServer server(options);
    velmora::test::PromoRoutes routes(server);
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 3 && dismissBound() && view()->data()->bootstrapped(); }))
        << "the charts page never reported";
    EXPECT_EQ(view()->superview(), window_.get());
    view()->stringByEvaluatingJavaScriptFromString(
        "document.getElementById('service').contentDocument.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 4; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss", "load", "dismiss"}));
}

// A launch page whose body never ends is cut off (the launch request's
// time-out, the memory limit for a page's processes, whichever comes
// first): the promoter's reply stops being read and the player gets the
// error page, in a page of its own, and by then the launch page's process
// is gone (whichever way the launch ended, it would otherwise go on
// building what it had read). The next opening, the promoter answering as
// it should, shows its page.
TEST_F(PromoPage, ALaunchPageThatNeverEndsIsCutOff) {
    velmora::test::TestServer server;
    velmora::test::PromoRoutes routes(server);
    routes.setControls({.endlessLaunch = true});
    PTResources::setAPIBaseURLForTesting("http://127.0.0.1:" + std::to_string(server.httpPort()) + "/api/v2");
    Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
    page_ = view();
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    // The launch page's process, while it reads.
    ASSERT_TRUE(until([&] { return server.endlessReplies().begun == 1; }));
    const std::vector<pid_t> launch = velmora::test::livePageProcesses();
    ASSERT_FALSE(launch.empty());
    ASSERT_TRUE(until(
        [&] { return (view()->data()->errorBootstrapped() && dismissBound()) || delegate_->get().size() == 2; }, 600))
        << "the request never ended";
    ASSERT_EQ(delegate_->get(), std::vector<std::string>{"load"}) << "no error page";
    const std::vector<pid_t> live = velmora::test::livePageProcesses();
    for (pid_t pid : launch)
        EXPECT_EQ(std::find(live.begin(), live.end(), pid), live.end()) << "the launch page's process goes on";
    ASSERT_TRUE(until([&] {
        auto replies = server.endlessReplies();
        return replies.begun >= 1 && replies.ended == replies.begun;
    })) << "the launch page is still being read";
    EXPECT_NE(view()->stringByEvaluatingJavaScriptFromString("document.body.innerText").find("couldn't reach Portalis"),
              std::string::npos);
    view()->stringByEvaluatingJavaScriptFromString("document.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 2; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss"}));
    EXPECT_EQ(view()->superview(), nullptr);

    routes.setControls({});
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 3 && dismissBound() && view()->data()->bootstrapped(); }))
        << "the charts page never reported";
    EXPECT_EQ(view()->superview(), window_.get());
    view()->stringByEvaluatingJavaScriptFromString(
        "document.getElementById('service').contentDocument.getElementById('dismiss_button').click()");
    ASSERT_TRUE(until([&] { return delegate_->get().size() == 4; }));
    EXPECT_EQ(delegate_->get(), (std::vector<std::string>{"load", "dismiss", "load", "dismiss"}));
}

}  // namespace
