#include "app/DesktopLifecycle.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/bundle/Device.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"

void DesktopLifecycle::focusLost() {
    if (terminated_ || background_ || !active_) return;
    active_ = false;
    app_->resignActive();
}

void DesktopLifecycle::focusGained() {
    if (terminated_ || background_ || active_) return;
    active_ = true;
    app_->becomeActive();
}

void DesktopLifecycle::minimised() {
    if (terminated_ || background_) return;
    if (active_) {
        active_ = false;
        app_->resignActive();
    }
    background_ = true;
    app_->enterBackground();
}

void DesktopLifecycle::restored() {
    if (terminated_ || !background_) return;
    background_ = false;
    app_->enterForeground();
    active_ = true;
    app_->becomeActive();
}

void DesktopLifecycle::close() {
    if (terminated_) return;
    if (active_) {
        active_ = false;
        app_->resignActive();
    }
    if (!background_) {
        background_ = true;
        app_->enterBackground();
    }
    terminated_ = true;
    app_->terminate();
}

void DesktopLifecycle::memoryWarning() {
    if (!terminated_) app_->receiveMemoryWarning();
}

void DesktopLifecycle::timeChange() {
    if (!terminated_) app_->significantTimeChange();
}

// ---- the desktop application loop ------------------------------------------------------------------------------

namespace {

// How often, and how many times, the window's frame is asked for.
constexpr double kFrameAskInterval = 0.05;
constexpr int kFrameAsks = 40;

// SIGINT and SIGTERM write a byte here; the loop reads it and stops (the
// loop sleeps until something happens, so the signal must wake it).
int gSignalPipe[2] = {-1, -1};

void requestStop(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

// Focus changes reach the life cycle through SDL's event watch (the event
// pump itself only cancels the touches of a window that lost focus).
int watchFocus(void* userdata, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    auto* lifecycle = static_cast<DesktopLifecycle*>(userdata);
    if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) lifecycle->focusLost();
    if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) lifecycle->focusGained();
    return 0;
}

}  // namespace

void keepRunningPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

// Seconds since the process started (exec), from the kernel's record of its
// start (clock ticks since boot); -1 when it cannot be read.
double secondsSinceProcessStart() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The fields after the command name (which may hold blanks) in
    // parentheses; the start time is the 22nd field, the 20th after it.
    const char* p = std::strrchr(buf, ')');
    unsigned long long start = 0;
    for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
    if (!p || std::sscanf(p + 1, "%llu", &start) != 1) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(start) / double(sysconf(_SC_CLK_TCK));
}

// VELMORA_EXIT_AFTER_FIRST_FRAME=1, for timing the start: once the first
// frame has been presented, one line on standard error says how long after
// the process started and how much CPU time the main thread had used, and
// the process ends at once with 0 (nothing is saved, nothing torn down), so
// that a timer from outside sees the start alone.
void exitAfterFirstFrame(ns::RunLoop& loop, eagl::GLSurface* surface) {
    const char* asked = std::getenv("VELMORA_EXIT_AFTER_FIRST_FRAME");
    if (!asked || std::strcmp(asked, "1") != 0) return;
    // The pass after the one that presented.
    loop.addPrepareHook([surface] {
        if (surface->presentedFrames() == 0) return false;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::fprintf(stderr, "velmora: first frame presented %.3f s after the start; main thread CPU %.3f s\n",
                     secondsSinceProcessStart(), double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9);
        std::fflush(stderr);
        ::_exit(0);
    });
}

}  // namespace

int runDesktopApplication(int argc, char** argv, const char* delegateClassName) {
    ns::AutoreleasePool pool;
    // SIGINT and SIGTERM end the program as closing the window does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("velmora: pipe2");
        return 1;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    keepRunningPastFileSizeLimit();
    std::string reason;
    if (!uikit::openDesktopDisplay(&reason)) {
        uikit::reportNoDisplay(reason);
        return 1;
    }
    uikit::UIApplication* app = uikit::UIApplication::sharedApplication();

    const ns::DeviceProfile profile = ns::DeviceProfile::current();
    eagl::DeviceScreen screen;
    screen.portraitWidth = int(profile.portraitScreenSize().width);
    screen.portraitHeight = int(profile.portraitScreenSize().height);
    screen.orientation =
        app->statusBarOrientation() == 4 ? eagl::Orientation::LandscapeRight : eagl::Orientation::LandscapeLeft;
    const int zoom = screen.shownHeight() < 600 ? 2 : 1;
    eagl::DefaultPresentation& presentation = eagl::defaultPresentation();
    presentation.windowed = true;
    presentation.window.title = "Velmora";
    presentation.window.screen = screen;
    presentation.window.windowWidth = screen.shownWidth() * zoom;
    presentation.window.windowHeight = screen.shownHeight() * zoom;
    presentation.window.fitToDisplay = true;

    ns::Ref<ns::Object> delegateObject = ns::adopt(uikit::ClassRegistry::make(delegateClassName));
    auto* delegate = dynamic_cast<uikit::UIApplicationDelegate*>(delegateObject.get());
    if (!delegate) {
        std::fprintf(stderr, "velmora: no application delegate class \"%s\".\n", delegateClassName);
        return 1;
    }
    app->setDelegate(delegate);
    app->finishLaunching();
    app->becomeActive();

    uikit::UIWindow* window = app->keyWindow();
    eagl::GLSurface* surface = window ? window->drawingSurface() : nullptr;
    if (!surface || !surface->window()) {
        uikit::reportNoDisplay(SDL_GetError());
        app->setDelegate(nullptr);
        return 1;
    }
    // The window manager may tell the frame of the window a moment after
    // the window appears; without a window manager there is none.
    ns::Ref<ns::Timer> fitting;
    if (!surface->fitWindowToFrame()) {
        fitting = ns::Timer::scheduledTimer(
            kFrameAskInterval,
            [surface, asked = 0](ns::Timer* timer) mutable {
                if (surface->fitWindowToFrame() || ++asked >= kFrameAsks) timer->invalidate();
            },
            true);
    }
    DesktopLifecycle lifecycle(app);
    SDL_AddEventWatch(watchFocus, &lifecycle);
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(surface->window(), &windowWidth, &windowHeight);
    uikit::EventPump pump(screen, windowWidth, windowHeight);
    pump.setWindowID(SDL_GetWindowID(surface->window()));
    pump.setTouchReceiver(app);
    pump.setKeyReceiver(app);
    pump.setWheelReceiver(app);
    pump.callbacks().onQuit = [] { ns::RunLoop::main().stop(); };
    pump.callbacks().onBackground = [&lifecycle] { lifecycle.minimised(); };
    pump.callbacks().onForeground = [&lifecycle] { lifecycle.restored(); };
    pump.callbacks().onResize = [](int, int) { uikit::UIApplication::setNeedsDisplay(); };
    SDL_StartTextInput();

    // The loop sleeps until the display, a timer, a frame or a signal wakes it.
    ns::RunLoop& loop = ns::RunLoop::main();
    pump.attach(loop, surface->window());
    const ns::RunLoop::SourceId signals = loop.addReadSource(gSignalPipe[0], [&loop] {
        char bytes[16];
        while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {}
        loop.stop();
    });
    uikit::UIApplication::setNeedsDisplay();
    exitAfterFirstFrame(loop, surface);
    loop.run();

    loop.removeSource(signals);
    if (fitting) fitting->invalidate();
    pump.detach();
    SDL_DelEventWatch(watchFocus, &lifecycle);
    pump.setTouchReceiver(nullptr);
    pump.setKeyReceiver(nullptr);
    pump.setWheelReceiver(nullptr);
    lifecycle.close();
    app->setDelegate(nullptr);
    return 0;
}
