// Velmora's entry point. The application shell (menus, levels, games) is not
// built yet: for now the program opens the game's window with the engine's
// director running an empty scene of one colour layer, on the device's
// 768 x 1024 surface turned to landscape. Closing the window quits.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/view/EAGLView.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/EventPump.h"
#include "platform/webkit/WebPlatform.h"

namespace {

// Pumps the window's events between frames.
class EventTicker : public ns::Object {
public:
    bool init(uikit::EventPump* pump) {
        pump_ = pump;
        return true;
    }
    void tick() { pump_->pumpEvents(); }

private:
    uikit::EventPump* pump_ = nullptr;  // not owned
};

// Opens SDL's video; false (with the reason) when there is no display to show
// a window on. SDL falls back to its invisible "offscreen" and "dummy"
// drivers by itself; those count as no display unless asked for by name.
bool openDisplay(std::string* reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *reason = SDL_GetError();
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        *reason = "no display found (SDL chose its \"" + driver + "\" driver)";
        return false;
    }
    return true;
}

void noDisplay(const std::string& reason) {
    std::fprintf(stderr,
                 "velmora: cannot open the game window: %s.\n"
                 "Velmora needs a graphical desktop session (X11 or Wayland) with OpenGL ES 1.1.\n",
                 reason.c_str());
}

int run() {
    ns::AutoreleasePool pool;
    std::string reason;
    if (!openDisplay(&reason)) {
        noDisplay(reason);
        return 1;
    }
    const auto orientation = eagl::Orientation::LandscapeLeft;

    if (!CCDirector::setDirectorType(kCCDirectorTypeDisplayLink)) CCDirector::setDirectorType(kCCDirectorTypeNSTimer);
    CCDirector* director = CCDirector::sharedDirector();
    director->setDeviceOrientation(int(orientation));
    director->setAnimationInterval(1.0 / 60);

    EAGLDrawable drawable;
    drawable.windowed = true;
    drawable.window.title = "Velmora";
    drawable.window.screen.orientation = orientation;
    EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 768, 1024), kEAGLColorFormatRGBA8,
                                             GL_DEPTH_COMPONENT16_OES, false, drawable);
    if (!view) {
        noDisplay(SDL_GetError());
        CCDirector::resetSharedDirector();
        return 1;
    }
    view->setMultipleTouchEnabled(true);
    director->setOpenGLView(view);
    director->setProjection(kCCDirectorProjection2D);
    view->layoutSubviews();

    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(28, 64, 96, 255)));
    director->runWithScene(scene);

    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(view->context()->window(), &windowWidth, &windowHeight);
    uikit::EventPump pump(drawable.window.screen, windowWidth, windowHeight);
    pump.setTouchReceiver(view);
    pump.callbacks().onQuit = [] { ns::RunLoop::main().stop(); };
    pump.callbacks().onBackground = [director] { director->stopAnimation(); };
    pump.callbacks().onForeground = [director] { director->startAnimation(); };

    ns::Ref<EventTicker> ticker = ns::adopt(ns::make<EventTicker>(&pump));
    ns::Timer* events = ns::Timer::scheduledTimer(1.0 / 120, ticker.get(), NS_SEL(EventTicker::tick), nullptr, true);
    ns::RunLoop::main().run();

    events->invalidate();
    pump.setTouchReceiver(nullptr);
    CCDirector::resetSharedDirector();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the web view's environment.
    web::prepareEnvironment();
    return run();
}
