// The more-games flow on WebKitGTK (a private broadway display) against the
// local promoter server: the page's own script continues the client's hash
// chain, the charts page comes up and its button dismisses it; with the
// promoter unreachable, the built-in error page comes up instead and its
// "Back To Game" closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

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
// time-out, WebKit's memory limit for a page's processes, whichever comes
// first): the promoter's reply stops being read and the player gets the
// error page, in a page of its own (the launch's page may have been ended
// with its process). The next opening, the promoter answering as it
// should, shows its page.
TEST_F(PromoPage, ALaunchPageThatNeverEndsIsCutOff) {
    velmora::test::TestServer server;
    velmora::test::PromoRoutes routes(server);
    routes.setControls({.endlessLaunch = true});
    PTResources::setAPIBaseURLForTesting("http://127.0.0.1:" + std::to_string(server.httpPort()) + "/api/v2");
    Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
    page_ = view();
    Portalis::loadChartsWithDelegate(delegate_, std::nullopt);
    ASSERT_TRUE(until(
        [&] { return (view()->data()->errorBootstrapped() && dismissBound()) || delegate_->get().size() == 2; }, 600))
        << "the request never ended";
    ASSERT_EQ(delegate_->get(), std::vector<std::string>{"load"}) << "no error page";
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
