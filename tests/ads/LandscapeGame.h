// Ad tests in a headless landscape game on the fake clock: a GL surface the
// size of the main screen, a key window drawing into it and the game (a
// navigation controller with its bar hidden, holding a landscape-only screen,
// its view turned a quarter turn), the frame read back as the player sees it,
// and mouse input entering where SDL's events do.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "../platform/uikit/UIKitTestSupport.h"
#include "AdsTestSupport.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIWindow.h"

// A colour as the 8-bit pixel it is drawn as.
inline RGBA rgba(uikit::UIColor c) {
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
            int(std::lround(c.a * 255))};
}

// The game's screen: landscape only.
class GameScreen : public uikit::UIViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(int o) const override { return o == 3 || o == 4; }
};

class LandscapeGameTest : public AdsTest {
protected:
    // How `advance` moves the fake clock.
    enum class Steps {
        Small,         // 10 ms at a time, as the display driver steps animations
        SmallRunMain,  // the same, running the main loop before each step
        Whole,         // in one go
    };

    // A fresh surface and the key window on it, painted `windowColour` where
    // one is given. False (with the test failed) when no surface can be made.
    bool openWindow(std::optional<uikit::UIColor> windowColour) {
        std::string error;
        surface_ = screenSurface(&error);
        if (!surface_) {
            ADD_FAILURE() << error;
            return false;
        }
        window_ = keyWindowOn(surface_.get(), windowColour);
        return true;
    }
    // The window, then the game turned to landscape in it holding `screen`
    // (a new GameScreen when none is given), its view painted `gameColour`
    // where one is given.
    bool openGame(std::optional<uikit::UIColor> windowColour, std::optional<uikit::UIColor> gameColour,
                  uikit::UIViewController* screen = nullptr) {
        if (!openWindow(windowColour)) return false;
        game_ = screen ? ns::Ref<uikit::UIViewController>(screen) : ns::adopt<uikit::UIViewController>(ns::make<GameScreen>());
        nav_ = ns::adopt(ns::make<uikit::UINavigationController>(game_.get()));
        nav_->setNavigationBarHidden(true);
        uikit::UIView* v = nav_->view();
        turnToLandscape(v);
        if (gameColour) v->setBackgroundColor(*gameColour);
        window_->addSubview(v);
        return true;
    }
    // Lets go of the game (the caller has let go of its own references to
    // the screen), drains the pool, resets the application, the screen
    // changes and the main loop's queued work, then lets go of the window
    // and the surface. The pool is made afresh.
    void closeGame() {
        nav_ = nullptr;
        game_ = nullptr;
        pool_.reset();
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        ns::RunLoop::main().discardAll();
        window_ = nullptr;
        surface_.reset();
        pool_ = std::make_unique<ns::AutoreleasePool>();
    }

    void advance(double s) {
        if (steps_ == Steps::Whole) {
            ns::RunLoop::main().advance(s);
            return;
        }
        for (double t = 0; t < s - 1e-9; t += 0.01) {
            if (steps_ == Steps::SmallRunMain) ns::RunLoop::main().runOnce(0);
            ns::RunLoop::main().advance(std::min(0.01, s - t));
        }
    }

    eagl::DeviceScreen screen() const { return screenOfDevice(); }
    // The next frame as the player sees it.
    Picture draw() {
        EXPECT_TRUE(window_->displayFrame());
        return Picture(surface_.get(), screen());
    }
    // The same, also written into the build tree for a person to look at.
    Picture draw(const std::string& name) {
        Picture p = draw();
        cg::Image image;
        image.width = 1024, image.height = 768;
        image.alphaInfo = cg::AlphaInfo::Last;
        image.pixels.resize(std::size_t(1024) * 768 * 4);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                RGBA c = p.at(float(x), float(y));
                std::uint8_t* o = image.pixels.data() + (std::size_t(y) * 1024 + std::size_t(x)) * 4;
                o[0] = std::uint8_t(c[0]), o[1] = std::uint8_t(c[1]), o[2] = std::uint8_t(c[2]), o[3] = 255;
            }
        std::filesystem::create_directories("ad-view-pictures");
        cg::writePNGFile("ad-view-pictures/" + name + ".png", image);
        return p;
    }

    // Input to the application, made on first use.
    uikit::EventPump& pump() {
        if (!pump_) {
            const eagl::DeviceScreen s = screen();
            pump_ = std::make_unique<uikit::EventPump>(s, s.shownWidth(), s.shownHeight());
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
            if (keys_) pump_->setKeyReceiver(uikit::UIApplication::sharedApplication());
        }
        return *pump_;
    }
    // A mouse event at a landscape point.
    void mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.timestamp = ms_, e.motion.x = int(x), e.motion.y = int(y);
        } else {
            e.button.timestamp = ms_, e.button.x = int(x), e.button.y = int(y);
            e.button.button = SDL_BUTTON_LEFT, e.button.clicks = 1;
        }
        ms_ += 16;
        pump().handleEvent(e);
    }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIViewController> game_;  // the game's screen
    ns::Ref<uikit::UINavigationController> nav_;
    Steps steps_ = Steps::Small;
    bool keys_ = false;  // whether the pump also hands keys to the application
    std::unique_ptr<uikit::EventPump> pump_;
    Uint32 ms_ = 1;
};
