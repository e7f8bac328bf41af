// Helpers of the shell tests: the real program's delegate started headless
// in a scratch home on the build's bundle, a fake clock for the run loop,
// recorded outside services, and touches fed in where SDL's events enter.
#pragma once

#include "app/AppDelegate.h"
#include "engine/base/CCConfiguration.h"
#include "engine/base/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/view/EAGLView.h"
#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/GameLayer.h"
#include "game/shell/MainMenuViewController.h"
#include "game/shell/PlayViewController.h"
#include "game/shell/ShellServices.h"
#include "game/shell/ShellSupport.h"
#include "kova/KOVAPreferences.h"
#include "kova/KOVAStats.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIWindow.h"
#include "support/ScratchDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

namespace fs = std::filesystem;

inline fs::path buildResources() { return fs::path(VELMORA_BUILD_DIR) / "Resources"; }

// Services that record their calls (in order) into a shared log and do
// nothing else; the keychain answers `keychainStatus` and holds
// `installedCertificates` under every label.
struct Recorder {
    std::vector<std::string> calls;
    int keychainStatus = 0;
    std::vector<ns::plist::Data> installedCertificates;
    bool musicAllowed = true;
    bool gameCenter = false;

    AppServices services() {
        AppServices s;
        s.countLaunch = [this] { calls.push_back("countLaunch"); };
        s.countExit = [this] { calls.push_back("countExit"); };
        s.addCertificate = [this](ns::security::Certificate* c) {
            calls.push_back(std::string("addCertificate ") + (c ? "certificate" : "none"));
            return keychainStatus;
        };
        s.certificatesLabelled = [this](std::string const& label) {
            calls.push_back("certificatesLabelled " + label);
            return installedCertificates;
        };
        s.removeCertificates = [this](std::string const& label) {
            calls.push_back("removeCertificates " + label);
            return keychainStatus;
        };
        s.reportAppOpen = [this](KOVAAdWispClient*, std::string const& id) { calls.push_back("reportAppOpen " + id); };
        s.fetchMessage = [this](KOVAMessagingClient*, std::string const& app, std::string const& group) {
            calls.push_back("fetchMessage " + app + " " + group);
        };
        s.reportStatistics = [this](std::string const& app) { calls.push_back("reportStatistics " + app); };
        s.preloadPromotion = [this](std::string const& token, bool testing) {
            calls.push_back("preloadPromotion " + token + (testing ? " testing" : " live"));
        };
        s.musicAllowed = [this] {
            calls.push_back("audioSession");
            return musicAllowed;
        };
        s.postPendingScores = [this] { calls.push_back("postPendingScores"); };
        s.savePendingScores = [this] { calls.push_back("savePendingScores"); };
        s.gameCenterAvailable = [this] { return gameCenter; };
        s.saveUnsubmittedGameCenterScores = [this] { calls.push_back("saveUnsubmittedGameCenterScores"); };
        return s;
    }
};

// A scratch home (preferences, resume file, keychain) and the build's
// bundle, a pad, a fake run-loop clock, recorded services.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_ = std::make_unique<ns::AutoreleasePool>();
        home_ = std::make_unique<testsupport::ScopedEnv>("VELMORA_HOME", (scratch_.path() / "home").string());
        fs::create_directories(scratch_.path() / "home");
        KOVAPreferences::resetSharedInstanceForTesting();
        ns::home::resetSaveFailuresForTesting();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        ns::Bundle::setMainBundlePath(buildResources().string());
        shell::registerLayoutOwners();
        CCDirector::resetSharedDirector();
        savedServices_ = AppDelegate::services();
        AppDelegate::services() = recorder_.services();
    }

    void TearDown() override {
        pump_.reset();
        if (delegate_) uikit::UIApplication::sharedApplication()->setDelegate(nullptr);
        delegate_ = nullptr;
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        CCDirector::resetSharedDirector();
        CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
        ns::RunLoop::main().discardAll();
        uikit::UIImage::purgeNamedImageCache();
        BlueTooth::network()->setDelegate(nullptr);
        pool_.reset();
        AppDelegate::services() = savedServices_;
        ShellServices::shared() = savedShell_;
        KOVAPreferences::resetSharedInstanceForTesting();
        ns::home::resetSaveFailuresForTesting();
        ns::Bundle::setMainBundlePath("");
        ns::DeviceProfile::resetCurrent();
    }

    // The program's delegate, launched: the whole start-up sequence.
    AppDelegate* launch() {
        // The engine's configuration lives for the process and looks files
        // up in the main bundle it first saw; each test has a new one.
        static bool configurationMade = false;
        if (configurationMade) CCConfiguration::sharedConfiguration()->setLoadingBundle(ns::Bundle::mainBundle());
        configurationMade = true;
        delegate_ = ns::adopt(ns::make<AppDelegate>());
        uikit::UIApplication* app = uikit::UIApplication::sharedApplication();
        app->setDelegate(delegate_.get());
        app->finishLaunching();
        app->becomeActive();
        return delegate_.get();
    }

    KOVAPreferences* preferences() { return KOVAPreferences::instance(); }
    void advance(double seconds) { ns::RunLoop::main().advance(seconds); }

    // On the real clock (web pages): runs the loop, composing frames as the
    // application does, until `done` (false after `seconds`).
    bool drawUntil(std::function<bool()> const& done, double seconds) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ns::RunLoop::main().runOnce(0.01);
            uikit::AnimationEngine::step(ns::RunLoop::main().now());
            if (uikit::UIApplication::needsDisplay()) delegate_->window()->displayFrame();
        }
        return true;
    }
    void drawFor(double seconds) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        drawUntil([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
    }

    uikit::UINavigationController* navigation() { return delegate_ ? delegate_->navigationController() : nullptr; }
    uikit::UIViewController* top() { return navigation() ? navigation()->topViewController() : nullptr; }
    GameViewController* game() { return dynamic_cast<GameViewController*>(top()); }

    // Two arrivals at one spot of the running game: they collide on its next
    // step.
    void crashTwoArrivals() {
        GameModel& model = *game()->gameModel();
        for (int k = 0; k < 2; ++k) {
            auto a = std::make_shared<Aircraft>();
            a->spawnArriving(model.airport->runways[0]);
            model.addArrivingAircraft(a);
            AircraftNode* node = AircraftNode::node();
            node->setAircraft(a);
            game()->gameLayer()->addAircraftNode(node);
        }
    }

    // ---- the screen as the player sees it, and touches through the event pump ----
    eagl::DeviceScreen deviceScreen() const {
        CGRect const screen = uikit::UIScreen::mainScreen()->bounds();
        eagl::DeviceScreen s;
        s.portraitWidth = int(screen.size.width);
        s.portraitHeight = int(screen.size.height);
        return s;
    }
    uikit::EventPump& pump() {
        if (!pump_) {
            eagl::DeviceScreen const s = deviceScreen();
            pump_ = std::make_unique<uikit::EventPump>(s, s.shownWidth(), s.shownHeight());
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
            pump_->setKeyReceiver(uikit::UIApplication::sharedApplication());  // as the desktop loop does
        }
        return *pump_;
    }
    // A click at a landscape point of the screen.
    void tap(float x, float y) {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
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
    }
    // A click at the centre of a view (its frame in the landscape screen).
    void tapView(uikit::UIView* view) {
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->window(), nullptr) << "the view is not on screen";
        CGRect const r = view->convertRectToView(view->bounds(), view->window());
        // Window points are portrait; the pump takes landscape points.
        eagl::DeviceScreen const s = deviceScreen();
        CGPoint const c = CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        eagl::ScreenPoint const shown = s.viewToShown({c.x, c.y});
        tap(shown.x, shown.y);
    }

    // A key pressed, and text typed, where SDL's events enter.
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.timestamp = ms_;
        e.key.keysym.sym = code;
        pump().handleEvent(e);
        e.type = SDL_KEYUP;
        pump().handleEvent(e);
    }
    void type(std::string const& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        pump().handleEvent(e);
    }
    // Runs the loop in small steps for a while of loop time.
    void settle(double seconds = 0.5) {
        for (double t = 0; t < seconds; t += 0.05) advance(0.05);
    }

    testsupport::ScratchDir scratch_{"shell"};
    std::unique_ptr<testsupport::ScopedEnv> home_;
    Recorder recorder_;
    ns::Ref<AppDelegate> delegate_;
    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};

private:
    std::unique_ptr<ns::AutoreleasePool> pool_;
    std::unique_ptr<uikit::EventPump> pump_;
    AppServices savedServices_;
    ShellServices savedShell_ = ShellServices::shared();
    unsigned ms_ = 1000;
};

// The button inside `root` showing this image.
inline uikit::UIButton* buttonWithImage(uikit::UIView* root, std::string const& image) {
    for (auto const& sub : root->subviews()) {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->imageForState(uikit::UIControlStateNormal) == uikit::UIImage::imageNamed(image)) return b;
        if (uikit::UIButton* inner = buttonWithImage(sub.get(), image)) return inner;
    }
    return nullptr;
}

}  // namespace shelltest
