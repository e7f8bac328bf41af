// The more-games screen over a scripted page engine: pushed by the test
// switch with the layout of the device, its page loaded, its back button
// (tapped where SDL's events enter) popping it, and no call reaching it once
// it has gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScriptedWebEngines.h"
#include "UIKitTestSupport.h"
#include "game/moregames/MoreGamesViewController.h"
#include "game/moregames/TestSwitches.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/webkit/FakeWebEngine.h"

inline bool operator==(CGPoint a, CGPoint b) { return CGPointEqualToPoint(a, b); }
inline bool operator==(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

namespace {

class MoreGames : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        MoreGamesViewController::registerClasses();
        ns::Bundle::setMainBundlePath(std::string(VELMORA_BUILD_DIR) + "/Resources");
        uikit_test::useScriptedEngines(engines_);
    }
    void TearDown() override {
        navigation_ = nullptr;
        menu_ = nullptr;
        uikit::UIWebView::setEngineFactory(nullptr);
        UIKitTest::TearDown();
        ns::Bundle::setMainBundlePath("");
    }
    // A menu screen in a navigation controller filling the landscape root.
    void makeNavigation() {
        ASSERT_TRUE(makeWindow());
        uikit::UIView* root = makeLandscapeRoot();
        menu_ = ns::adopt(ns::make<uikit::UIViewController>());
        navigation_ = ns::adopt(ns::make<uikit::UINavigationController>(menu_.get()));
        navigation_->setNavigationBarHidden(true);
        navigation_->view()->setFrame(root->bounds());
        root->addSubview(navigation_->view());
        advance(1);
    }
    MoreGamesViewController* shown() const {
        return dynamic_cast<MoreGamesViewController*>(navigation_->topViewController());
    }
    static void settle() { ns::RunLoop::main().runUntilIdle(); }

    std::vector<web::FakeWebEngine*> engines_;
    ns::Ref<uikit::UIViewController> menu_;
    ns::Ref<uikit::UINavigationController> navigation_;
};

struct DeviceCase {
    const char* device;
    const char* layout;
    CGSize size;
    CGPoint back;  // the back button's centre, landscape points
};

class MoreGamesOnDevice : public MoreGames, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(MoreGamesOnDevice, TheSwitchPushesThePageAndBackPopsIt) {
    const DeviceCase& c = GetParam();
    ns::DeviceProfile::setCurrent(*ns::DeviceProfile::named(c.device));
    makeNavigation();
    ASSERT_TRUE(applyTestSwitch(navigation_.get(), "moregames:https://example.com/games"));
    advance(1);
    settle();
    MoreGamesViewController* screen = shown();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->nibName(), c.layout);
    EXPECT_EQ(screen->url(), "https://example.com/games");
    ASSERT_NE(screen->webView(), nullptr);
    EXPECT_EQ(screen->webView()->bounds(), CGRectMake(0, 0, c.size.width, c.size.height));
    ASSERT_EQ(engines_.size(), 1u);
    EXPECT_EQ(engines_[0]->loads(), std::vector<std::string>{"https://example.com/games"});
    EXPECT_EQ(engines_[0]->width(), int(c.size.width));
    EXPECT_EQ(engines_[0]->height(), int(c.size.height));

    draw();
    tap(c.back.x, c.back.y);
    advance(1);
    EXPECT_EQ(navigation_->topViewController(), menu_.get());
}

INSTANTIATE_TEST_SUITE_P(Devices, MoreGamesOnDevice,
                         ::testing::Values(DeviceCase{"pad", "MoreGames-iPad", CGSizeMake(1024, 768), CGPointMake(60, 736)},
                                           DeviceCase{"phone", "MoreGames", CGSizeMake(480, 320), CGPointMake(50, 288)}),
                         [](const auto& info) { return std::string(info.param.device); });

TEST_F(MoreGames, ALoadEndingAfterTheScreenWentReachesNobody) {
    makeNavigation();
    ns::Ref<uikit::UIWebView> page;
    {
        ns::AutoreleasePool pool;
        auto screen = ns::adopt(ns::make<MoreGamesViewController>());
        screen->setUrl("https://example.com/slow");
        navigation_->pushViewController(screen.get(), false);
        ASSERT_EQ(engines_.size(), 1u);
        web::FakeWebEngine* engine = engines_[0];
        engine->script("https://example.com/slow", uikit_test::redirectPage("https://example.com/next"));
        page = screen->webView();
        ns::RunLoop::main().runOnce(0);  // started; the redirect and the end are on the way
        screen->back();
        advance(1);
    }
    EXPECT_EQ(navigation_->topViewController(), menu_.get());
    EXPECT_EQ(page->delegate(), nullptr);  // the screen is gone and let go of its page
    // The page went with the screen (its engine, and with it its process),
    // though the web view is still held here.
    EXPECT_TRUE(page->pageReleased());
    EXPECT_EQ(web::FakeWebEngine::liveCount(), 0);
    settle(); // would reach the freed screen (AddressSanitizer) if a call were on its way
}

TEST_F(MoreGames, OnlyWebPagesLoad) {
    makeNavigation();
    ASSERT_TRUE(applyTestSwitch(navigation_.get(), "moregames:file:///etc/passwd"));
    advance(1);
    settle();
    ASSERT_NE(shown(), nullptr);
    web::FakeWebEngine* engine = engines_.at(0);
    for (const char* url : {"javascript:alert(1)", "data:text/html,x", "mailto:a@example.com"})
        engine->pageNavigates(url);
    engine->pageNavigates("https://example.com/ok");
    settle();
    EXPECT_EQ(engine->loads(), std::vector<std::string>{"https://example.com/ok"});
}

TEST_F(MoreGames, TheSwitchIsReadFromTheEnvironmentInTestBuilds) {
    makeNavigation();
    ::setenv("VELMORA_TEST_SWITCH", "moregames:https://example.com/env", 1);
    EXPECT_TRUE(startTestSwitches(navigation_.get()));
    ::setenv("VELMORA_TEST_SWITCH", "teleport:x", 1);
    EXPECT_FALSE(startTestSwitches(navigation_.get()));
    ::unsetenv("VELMORA_TEST_SWITCH");
    EXPECT_FALSE(startTestSwitches(navigation_.get()));
    EXPECT_FALSE(applyTestSwitch(nullptr, "moregames:https://example.com/"));
    advance(1);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->url(), "https://example.com/env");
}

}  // namespace
