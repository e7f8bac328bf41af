// Shared helpers of the UIKit tests: a fake clock, a headless surface with a
// key window drawing into it, a landscape root view like the game's
// navigation view, the frame read back turned to landscape, touches, the
// wheel and keys fed in where SDL's events enter (the event pump, a
// 1024 x 768 window that shows the device one to one), and images written
// into a scratch bundle.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

using RGBA = std::array<int, 4>;

inline std::string rgbText(const RGBA& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Whether two colours are within `tolerance` on each of r, g, b.
inline bool near(const RGBA& a, const RGBA& b, int tolerance = 6) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// A frame read back, looked at as the player sees it: landscape, 1024 x 768
// points (or the profile's size), origin top left.
struct Picture {
    Picture(eagl::GLSurface* surface, eagl::DeviceScreen screen) : screen_(screen) {
        width = surface->backingWidth();
        height = surface->backingHeight();
        pixels = surface->readPixels();
        scale = float(width) / float(screen.portraitWidth);
    }
    // The pixel at a landscape point (the centre of the point).
    RGBA at(float x, float y) const {
        const eagl::ScreenPoint v = screen_.shownToView({x + 0.5f, y + 0.5f});
        const int px = std::clamp(int(v.x * scale), 0, width - 1);
        const int py = std::clamp(int(v.y * scale), 0, height - 1);
        const std::uint8_t* p = pixels.data() + (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // How many points of a landscape rectangle are not the colour.
    int countNot(CGRect r, const RGBA& color, int tolerance = 6) const {
        int n = 0;
        for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
            for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x)
                if (!near(at(float(x), float(y)), color, tolerance)) ++n;
        return n;
    }
    // The bounding box of the points not of the colour inside a rectangle.
    CGRect inkBox(CGRect r, const RGBA& background, int tolerance = 30) const {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
        for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
            for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x)
                if (!near(at(float(x), float(y)), background, tolerance)) {
                    x0 = std::min(x0, float(x)), y0 = std::min(y0, float(y));
                    x1 = std::max(x1, float(x)), y1 = std::max(y1, float(y));
                }
        if (x1 < 0) return CGRectZero;
        return CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    int width = 0, height = 0;
    float scale = 1;
    std::vector<std::uint8_t> pixels;

private:
    eagl::DeviceScreen screen_;
};

// ---- the screen, a surface and a key window on it, shared by the toolkit's
// fixtures and the screens' ---------------------------------------------------------

// The device screen as the event pump and Picture take it.
inline eagl::DeviceScreen screenOfDevice() {
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    eagl::DeviceScreen s;
    s.portraitWidth = int(screen.size.width);
    s.portraitHeight = int(screen.size.height);
    return s;
}

// A headless surface of the screen's pixels (points times `scale`), made
// current. Null, with the reason in *error, when no OpenGL ES context can
// be made.
inline std::unique_ptr<eagl::GLSurface> screenSurface(std::string* error, float scale = 1) {
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    eagl::SurfaceOptions options;
    options.width = int(screen.size.width * scale);
    options.height = int(screen.size.height * scale);
    std::unique_ptr<eagl::GLSurface> surface = eagl::GLSurface::createHeadless(options, error);
    if (surface) surface->makeCurrent();
    return surface;
}

// A window of the screen drawing into `surface`, painted `background` where
// one is given, made key and visible.
inline ns::Ref<uikit::UIWindow> keyWindowOn(eagl::GLSurface* surface, std::optional<uikit::UIColor> background) {
    auto window = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->bounds()));
    window->setDrawingSurface(surface);
    if (background) window->setBackgroundColor(*background);
    window->makeKeyAndVisible();
    return window;
}

// A view filling the portrait screen turned a quarter turn, as the game's
// navigation view is: its bounds are the landscape screen.
inline void turnToLandscape(uikit::UIView* v) {
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    v->setBounds(CGRectMake(0, 0, screen.size.height, screen.size.width));
    v->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2));
    v->setTransform(CGAffineTransformMakeRotation(1.5707964f));
}

class UIKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_ = std::make_unique<ns::AutoreleasePool>();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    }

    void TearDown() override {
        pump_.reset();
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        ns::RunLoop::main().discardAll();
        uikit::UIImage::purgeNamedImageCache();
        root_ = nullptr;
        window_ = nullptr;
        pool_.reset();
        surface_.reset();
        if (!bundleDir_.empty()) {
            ns::Bundle::setMainBundlePath("");
            std::filesystem::remove_all(bundleDir_);
        }
        ns::DeviceProfile::resetCurrent();
    }

    // A headless surface of the screen's pixels and a key window drawing into
    // it. Null (and a failure) when no OpenGL ES context can be made.
    uikit::UIWindow* makeWindow() {
        std::string error;
        surface_ = screenSurface(&error, ns::device::screenScale());
        EXPECT_TRUE(surface_) << "no headless OpenGL ES context: " << error;
        if (!surface_) return nullptr;
        window_ = keyWindowOn(surface_.get(), uikit::UIColor::blackColor());
        return window_;
    }

    // A view like the game's navigation view: landscape bounds, turned by
    // pi/2 about the window's centre.
    uikit::UIView* makeLandscapeRoot() {
        root_ = ns::adopt(ns::make<uikit::UIView>(CGRectZero));
        turnToLandscape(root_);
        window_->addSubview(root_);
        return root_;
    }

    eagl::DeviceScreen deviceScreen() const { return screenOfDevice(); }

    // Composes a frame and reads it back.
    Picture draw() {
        EXPECT_TRUE(window_->displayFrame());
        return Picture(surface_.get(), deviceScreen());
    }

    void advance(double seconds) { ns::RunLoop::main().advance(seconds); }

    // ---- touches at landscape points, through the event pump -------------------------
    uikit::EventPump& pump() {
        if (!pump_) {
            const eagl::DeviceScreen s = deviceScreen();
            pump_ = std::make_unique<uikit::EventPump>(s, s.shownWidth(), s.shownHeight());
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
            pump_->setKeyReceiver(uikit::UIApplication::sharedApplication());
            pump_->setWheelReceiver(uikit::UIApplication::sharedApplication());
        }
        return *pump_;
    }
    void mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.timestamp = ms_;
            e.motion.x = int(x);
            e.motion.y = int(y);
        } else {
            e.button.timestamp = ms_;
            e.button.x = int(x);
            e.button.y = int(y);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
        }
        ms_ += 16;
        pump().handleEvent(e);
    }
    void press(float x, float y) { mouse(SDL_MOUSEBUTTONDOWN, x, y); }
    void drag(float x, float y) { mouse(SDL_MOUSEMOTION, x, y); }
    void release(float x, float y) { mouse(SDL_MOUSEBUTTONUP, x, y); }
    void tap(float x, float y) {
        press(x, y);
        release(x, y);
    }
    // The wheel turned at a landscape point, `steps` towards the user.
    void wheel(float x, float y, float steps) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.timestamp = ms_;
        e.wheel.mouseX = int(x);
        e.wheel.mouseY = int(y);
        e.wheel.y = -int(steps);
        e.wheel.preciseY = -steps;
        ms_ += 16;
        pump().handleEvent(e);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        pump().handleEvent(e);
    }
    void key(SDL_Keycode code, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        pump().handleEvent(e);
    }

    // ---- images in a scratch main bundle ----------------------------------------------
    // Writes a PNG of one colour (optionally with a border of another) into
    // the test's bundle and makes that bundle the main one.
    void writeImage(const std::string& name, int w, int h, RGBA fill, RGBA border = {-1, 0, 0, 0}) {
        if (bundleDir_.empty()) {
            bundleDir_ = std::filesystem::temp_directory_path() /
                         ("uikit-bundle-" + std::to_string(::getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(bundleDir_);
            ns::Bundle::setMainBundlePath(bundleDir_.string());
        }
        cg::Image image;
        image.width = std::uint32_t(w);
        image.height = std::uint32_t(h);
        image.alphaInfo = cg::AlphaInfo::Last;
        image.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool edge = border[0] >= 0 && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
                const RGBA& c = edge ? border : fill;
                std::uint8_t* p = image.pixels.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
                for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(c[std::size_t(i)]);
            }
        ASSERT_TRUE(cg::writePNGFile((bundleDir_ / name).string(), image));
    }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    std::unique_ptr<ns::AutoreleasePool> pool_;
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIView> root_;
    std::unique_ptr<uikit::EventPump> pump_;
    std::filesystem::path bundleDir_;
    Uint32 ms_ = 1;
};
