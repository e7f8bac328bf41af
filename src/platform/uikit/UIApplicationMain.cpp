// The application loop: a desktop window shows the device, its input
// becomes touches and keys, the main run loop runs (asleep while nothing
// happens) until the window is closed.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/bundle/Device.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"

namespace uikit {

// The video subsystem's own failure returns false with the reason it filled in; a driver name SDL
// does not report becomes the empty string, which is not a fallback name and so counts as a
// display.
bool openDesktopDisplay(std::string* reason) {
    if (!eagl::startVideoSubsystem(reason)) return false;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // SDL's fallback drivers are refused unless SDL_VIDEODRIVER names exactly the driver SDL
    // chose: with SDL_VIDEODRIVER=dummy and driver "dummy" it passes, but with the variable unset
    // and driver "offscreen" it fails.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        *reason = "no display found (SDL chose its \"" + driver + "\" driver)";
        return false;
    }
    return true;
}

void reportNoDisplay(const std::string& reason) {
    std::fprintf(stderr,
                 "velmora: cannot open the game window: %s.\n"
                 "Velmora needs a graphical desktop session (X11 or Wayland) with OpenGL ES 1.1.\n",
                 reason.c_str());
}

int UIApplicationMain(int argc, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName) {
    // The pool spans the whole run, so objects autoreleased during launch and the main loop are
    // released no later than the return.
    ns::AutoreleasePool pool;
    std::string reason;
    if (!openDesktopDisplay(&reason)) {
        reportNoDisplay(reason);
        return 1;
    }
    UIApplication* app = UIApplication::sharedApplication();

    // The device turned to landscape in a window of the device's size (a
    // phone's at twice its points).
    const ns::DeviceProfile profile = ns::DeviceProfile::current();
    eagl::DeviceScreen screen;
    screen.portraitWidth = int(profile.portraitScreenSize().width);
    screen.portraitHeight = int(profile.portraitScreenSize().height);
    // Orientation 4 turns the device to LandscapeRight; any other value, including the default 3,
    // gives LandscapeLeft.
    screen.orientation = app->statusBarOrientation() == 4 ? eagl::Orientation::LandscapeRight
                                                          : eagl::Orientation::LandscapeLeft;
    // Short screens get a doubled window: a screen shown at 480 by 320 opens a 960 by 640 window.
    const int zoom = screen.shownHeight() < 600 ? 2 : 1;
    eagl::DefaultPresentation& presentation = eagl::defaultPresentation();
    presentation.windowed = true;
    presentation.window.title = "Velmora";
    presentation.window.screen = screen;
    presentation.window.windowWidth = screen.shownWidth() * zoom;
    presentation.window.windowHeight = screen.shownHeight() * zoom;

    // The application does not retain its delegate, so this reference is what keeps the delegate
    // alive until the function returns.
    ns::Ref<ns::Object> delegateObject = ns::adopt(ClassRegistry::make(delegateClassName));
    auto* delegate = dynamic_cast<UIApplicationDelegate*>(delegateObject.get());
    // A null result and an object that is not a UIApplicationDelegate both end here.
    if (!delegate) {
        std::fprintf(stderr, "velmora: no application delegate class \"%s\".\n", delegateClassName.c_str());
        return 1;
    }
    app->setDelegate(delegate);
    app->finishLaunching();
    app->becomeActive();

    UIWindow* window = app->keyWindow();
    eagl::GLSurface* surface = window ? window->drawingSurface() : nullptr;
    // Input is pumped from the key window's SDL window, so launching has to leave a key window
    // with a drawing surface; otherwise SDL's last error is reported.
    if (!surface || !surface->window()) {
        reportNoDisplay(SDL_GetError());
        // The delegate is cleared before delegateObject's reference goes away, so the application
        // never keeps a pointer to a released delegate.
        app->setDelegate(nullptr);
        return 1;
    }
    int windowWidth = 0, windowHeight = 0;
    // The size SDL actually gave, not the one asked for, is what the pump maps into screen points.
    SDL_GetWindowSize(surface->window(), &windowWidth, &windowHeight);
    EventPump pump(screen, windowWidth, windowHeight);
    pump.setWindowID(SDL_GetWindowID(surface->window()));
    pump.setTouchReceiver(app);
    pump.setKeyReceiver(app);
    pump.setWheelReceiver(app);
    // Closing the window stops the main run loop, which makes run() below return.
    pump.callbacks().onQuit = [] { ns::RunLoop::main().stop(); };
    // Going to the background resigns before entering the background, and returning enters the
    // foreground before becoming active again.
    pump.callbacks().onBackground = [app] {
        app->resignActive();
        app->enterBackground();
    };
    pump.callbacks().onForeground = [app] {
        app->enterForeground();
        app->becomeActive();
    };
    pump.callbacks().onResize = [](int, int) { UIApplication::setNeedsDisplay(); };
    SDL_StartTextInput();

    pump.attach(ns::RunLoop::main(), surface->window());
    // Asks for a first frame so the window is composed before any input arrives.
    UIApplication::setNeedsDisplay();
    ns::RunLoop::main().run();

    // Input stops reaching the application before terminate runs.
    pump.detach();
    pump.setTouchReceiver(nullptr);
    pump.setKeyReceiver(nullptr);
    pump.setWheelReceiver(nullptr);
    app->terminate();
    app->setDelegate(nullptr);
    return 0;
}

}  // namespace uikit
