// The result screens' tests: the score server fixture (local HTTPS server,
// the score queue's delays on a fake-clock loop of their own) plus a
// headless window on the pad profile with the build's bundle, a navigation
// controller whose root stands for the main menu, and input fed where SDL's
// events enter. The main loop runs on the real clock (the network thread
// needs it); screen changes are waited for.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "ScoreTestSupport.h"
#include "game/results/GameOverViewController.h"
#include "game/results/HighScoresViewController.h"
#include "game/results/ResultsClasses.h"
#include "game/results/ScoreCell.h"
#include "kova/KOVAAlert.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/eagl/GLSurface.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

// The screen the game-over screen is pushed from (the game screen's part):
// its dismiss action goes back to the menu.
class GameStandIn : public uikit::UIViewController {
public:
    bool init() { return UIViewController::init(); }
    void loadView() override { setView(ns::create<uikit::UIView>(CGRect{{0, 0}, {1024, 768}})); }
    void dismissGame(ns::Object* sender) {
        ++dismissed;
        lastSender = sender;
        if (navigationController()) navigationController()->popToRootViewControllerAnimated(false);
    }
    int dismissed = 0;
    ns::Object* lastSender = nullptr;
};

class ResultsTest : public ScoreServerTest {
protected:
    void SetUp() override {
        ScoreServerTest::SetUp();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        ns::Bundle::setMainBundlePath(std::string(VELMORA_BUILD_DIR) + "/Resources");
        results::registerResultsClasses();
    }
    void TearDown() override {
        waitForScreens();
        // The screens leave first: a list still on its way must not arrive
        // after the bundle is gone.
        if (nav_) {
            nav_->popToRootViewControllerAnimated(false);
            waitForScreens();
        }
        ScoreQueue::resetSharedInstanceForTesting();
        pumpFor(0.05);
        nav_ = nullptr;
        pump_.reset();
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        uikit::UIImage::purgeNamedImageCache();
        window_ = nullptr;
        surface_.reset();
        ns::Bundle::setMainBundlePath("");
        ns::DeviceProfile::resetCurrent();
        ScoreServerTest::TearDown();
    }

    // The window with the navigation view, the menu as its root.
    bool showMenu() {
        const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
        eagl::SurfaceOptions options;
        options.width = int(screen.size.width);
        options.height = int(screen.size.height);
        std::string error;
        surface_ = eagl::GLSurface::createHeadless(options, &error);
        EXPECT_TRUE(surface_) << "no headless OpenGL ES context: " << error;
        if (!surface_) return false;
        surface_->makeCurrent();
        window_ = ns::adopt(ns::make<uikit::UIWindow>(screen));
        window_->setDrawingSurface(surface_.get());
        window_->makeKeyAndVisible();
        menu_ = ns::create<GameStandIn>();
        nav_ = ns::adopt(ns::make<uikit::UINavigationController>(menu_));
        nav_->setNavigationBarHidden(true);
        uikit::UIView* v = nav_->view();
        v->setBounds(CGRectMake(0, 0, 1024, 768));
        v->setCenter(CGPointMake(384, 512));
        v->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(v);
        return true;
    }

    // A game ends: the game screen pushes the game-over screen as the game does.
    GameOverViewController* endGame(int score, int cash, int level, bool adventure = false) {
        game_ = ns::create<GameStandIn>();
        nav_->pushViewController(game_, false);
        GameOverViewController* over = GameOverViewController::gameOverViewController();
        over->setScore(score);
        over->setCash(cash);
        over->setLevelNumber(level);
        over->setDismissTarget(game_, NS_SEL(GameStandIn::dismissGame));
        over->setAdventure(adventure);
        over->setModalTransitionStyle(2);
        nav_->pushViewController(over, true);
        waitForScreens();
        return over;
    }

    // Runs what was posted to the main loop (a completion that changes the
    // screen, a screen's hand-over), then waits until no screen change runs.
    void waitForScreens() {
        ns::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(pumpUntil([] { return !uikit::UIViewController::isTransitionRunning(); }))
            << "a screen change never ended";
        ns::RunLoop::main().runUntilIdle();
    }

    HighScoresViewController* highScores() const {
        return nav_ ? dynamic_cast<HighScoresViewController*>(nav_->topViewController()) : nullptr;
    }

    // The newest alert, or null.
    uikit::UIAlertView* alert() const {
        auto& alerts = uikit::UIApplication::sharedApplication()->alerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
    // Presses an alert's button as the player does.
    void pressAlertButton(const std::string& title) {
        uikit::UIAlertView* a = alert();
        ASSERT_NE(a, nullptr);
        for (int i = 0; i < a->numberOfButtons(); ++i)
            if (a->buttonTitleAtIndex(i) == title) {
                a->buttonAtIndex(i)->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
                pumpFor(0.02);
                return;
            }
        FAIL() << "no button " << title;
    }

    // ---- input where SDL's events enter (landscape points) ----
    uikit::EventPump& pump() {
        if (!pump_) {
            eagl::DeviceScreen s;
            const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
            s.portraitWidth = int(screen.size.width);
            s.portraitHeight = int(screen.size.height);
            pump_ = std::make_unique<uikit::EventPump>(s, s.shownWidth(), s.shownHeight());
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
            pump_->setKeyReceiver(uikit::UIApplication::sharedApplication());
        }
        return *pump_;
    }
    void mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.button.timestamp = ms_;
        e.button.x = int(x);
        e.button.y = int(y);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        ms_ += 16;
        pump().handleEvent(e);
    }
    void tap(float x, float y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
        pumpFor(0.02);
    }
    // Taps the centre of a view.
    void tap(uikit::UIView* v) {
        ASSERT_NE(v, nullptr);
        CGRect f = v->frame();
        CGPoint c = v->superview()->convertPointToView(
            CGPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nav_->view());
        tap(c.x, c.y);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        pump().handleEvent(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        pump().handleEvent(e);
    }

    GameStandIn* menu_ = nullptr;  // held by the navigation controller
    GameStandIn* game_ = nullptr;
    ns::Ref<uikit::UINavigationController> nav_;
    ns::Ref<uikit::UIWindow> window_;
    std::unique_ptr<eagl::GLSurface> surface_;
    std::unique_ptr<uikit::EventPump> pump_;
    Uint32 ms_ = 1000;
};
