/*
 * Implements the shared director, a single instance made under a lock by setDirectorType or on
 * first use by sharedDirector, which owns the view, the scene stack and the GL projection. Run,
 * push, replace and pop only edit the stack and record nextScene_. drawScene, called by a frame
 * source each frame, measures the delta, ticks the scheduler, and then lets setNextScene make the
 * exit, cleanup and enter calls before drawing. Sizes come from the view's bounds times the
 * content scale. The orientation swaps winSize and rotates drawing in applyOrientation, and
 * convertToGL and convertToUI mirror it for points.
 */
#include "engine/base/CCDirector.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/actions/CCActionManager.h"
#include "engine/base/CCDirectorFrameSources.h"
#include "engine/base/CCScheduler.h"
#include "engine/labels/CCBitmapFontAtlas.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/sprites/CCSpriteFrameCache.h"
#include "engine/support/glu.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/transitions/CCTransitionScene.h"
#include "engine/view/EAGLView.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Set by setDirectorType and sharedDirector, and cleared by resetSharedDirector and by the
// director's destructor.
CCDirector* gSharedDirector = nullptr;
// Guards creation and lookup of gSharedDirector; std::mutex is not recursive, so nothing called
// while it is held may call sharedDirector.
std::mutex gSharedDirectorLock;

// Compares dotted version strings numerically ("3.10" is above "3.9").
int compareVersions(const std::string& a, const std::string& b) {
    // Each pass of the outer loop reads one dot-separated field from each string; a string that
    // has run out yields 0, so "3" equals "3.0" and "3.1" is above "3".
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        long x = 0, y = 0;
        while (i < a.size() && a[i] != '.') {
            // Characters other than digits are skipped, and a field stops growing at 1000000 so a
            // long digit run cannot overflow long.
            if (a[i] >= '0' && a[i] <= '9') x = std::min(x * 10 + (a[i] - '0'), 1000000L);
            ++i;
        }
        while (j < b.size() && b[j] != '.') {
            if (b[j] >= '0' && b[j] <= '9') y = std::min(y * 10 + (b[j] - '0'), 1000000L);
            ++j;
        }
        // Example: "3.10" against "3.9" gives 3 = 3 on the first pass, then 10 > 9 on the second,
        // so the result is 1.
        if (x != y) return x < y ? -1 : 1;
        // Steps over the dot; once past the end, the index only keeps the inner loops from
        // running.
        ++i;
        ++j;
    }
    return 0;
}
}  // namespace

// ---- creation -----------------------------------------------------------------------------

CCDirector::CCDirector() {
    NS_ASSERT(gSharedDirector == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCDirector::~CCDirector() {
    scenesStack_.clear();
    runningScene_ = nullptr;
    // The shared pointer is cleared only when this instance is the registered one.
    if (gSharedDirector == this) gSharedDirector = nullptr;
}

bool CCDirector::setDirectorType(int type) {
    std::lock_guard lock(gSharedDirectorLock);
    NS_ASSERT(gSharedDirector == nullptr, "A Director was alloced. setDirectorType must be the first call to Director");
    CCDirector* director = nullptr;
    switch (type) {
        case kCCDirectorTypeNSTimer: director = ns::make<CCTimerDirector>(); break;
        case kCCDirectorTypeMainLoop: director = ns::make<CCFastDirector>(); break;
        case kCCDirectorTypeThreadMainLoop: director = ns::make<CCThreadedFastDirector>(); break;
        case kCCDirectorTypeDisplayLink:
            // On a system below 3.1, for example "3.0", which compares as -1, nothing is made and
            // false comes back, so the caller can choose another type.
            if (compareVersions(ns::device::systemVersion(), "3.1") < 0) return false;
            director = ns::make<CCDisplayLinkDirector>();
            break;
        default: NS_ASSERT(false, "Unknown director type");
    }
    gSharedDirector = director;
    return true;
}

CCDirector* CCDirector::sharedDirector() {
    std::lock_guard lock(gSharedDirectorLock);
    // Without a prior setDirectorType, the timer director is made here, and a later
    // setDirectorType then fails its assertion.
    if (!gSharedDirector) gSharedDirector = ns::make<CCTimerDirector>();
    return gSharedDirector;
}

void CCDirector::resetSharedDirector() {
    CCDirector* director = nullptr;
    {
        std::lock_guard lock(gSharedDirectorLock);
        // Only the lookup is done under the lock; end() and stopAnimation() run without it, so
        // code they reach can call sharedDirector() and still get this director.
        director = gSharedDirector;
    }
    if (!director) return;
    director->end();
    director->stopAnimation();
    {
        std::lock_guard lock(gSharedDirectorLock);
        gSharedDirector = nullptr;
    }
    // The shared pointer is already null here, so the destructor's own check leaves it alone.
    director->release();
}

bool CCDirector::init() {
    // oldAnimationInterval_ is the value resume() restores; both start at 60 frames a second.
    animationInterval_ = oldAnimationInterval_ = 1.0 / 60;
    pixelFormat_ = kCCPixelFormatRGB565;
    depthBufferFormat_ = kCCDepthBufferNone;
    deviceOrientation_ = kCCDeviceOrientationPortrait;
    // Room for ten scenes before the vector grows; end() reserves the same again.
    scenesStack_.reserve(10);
    contentScaleFactor_ = 1;
    projection_ = kCCDirectorProjection2D;
    return true;
}

std::string CCDirector::description() const {
    return ns::format("<%@ = %@ | scenes = %i | paused = %i>", className(), addressString(),
                      int(scenesStack_.size()), int(isPaused_));
}

// ---- the view -----------------------------------------------------------------------------

void CCDirector::setOpenGLView(EAGLView* view) {
    NS_ASSERT(view != nullptr, "EAGView must be non-nil");
    // Setting the same view again returns at once, so the GL defaults and the touch delegate are
    // not redone.
    if (view == openGLView_.get()) return;
    openGLView_ = view;
    CGSize bounds = view->bounds().size;
    screenSize_ = bounds;
    // Example: bounds of 320 x 480 at content scale 2 give a surface of 640 x 960 pixels.
    surfaceSize_ = CGSizeMake(bounds.width * contentScaleFactor_, bounds.height * contentScaleFactor_);
    // At scale 1 the view is not given the factor, and isContentScaleSupported_ keeps its value.
    if (contentScaleFactor_ != 1) updateContentScaleFactor();
    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    view->setTouchDelegate(dispatcher);
    dispatcher->setDispatchEvents(true);
    // Needs openGLView_ set above, because setGLDefaultValues asserts it and the projection is
    // applied only with a view.
    setGLDefaultValues();
}

void CCDirector::recalculateProjectionAndEAGLViewSize() {
    if (!openGLView_) return;
    screenSize_ = openGLView_->bounds().size;
    surfaceSize_ = CGSizeMake(screenSize_.width * contentScaleFactor_, screenSize_.height * contentScaleFactor_);
    // Reapplies the stored projection so the viewport and matrices match the new surface size.
    setProjection(projection_);
}

void CCDirector::setPixelFormat(int format) {
    NS_ASSERT(!openGLView_, "Can't change the pixel format after the director was initialized");
    pixelFormat_ = format;
}

void CCDirector::setDepthBufferFormat(int format) {
    NS_ASSERT(!openGLView_, "Can't change the depth buffer format after the director was initialized");
    depthBufferFormat_ = format;
}

// ---- sizes ----------------------------------------------------------------------------------

CGSize CCDirector::winSize() const {
    // Example: a 640 x 960 surface reports 960 x 640 in landscape left or right.
    if (deviceOrientation_ == kCCDeviceOrientationLandscapeLeft ||
        deviceOrientation_ == kCCDeviceOrientationLandscapeRight)
        return CGSizeMake(surfaceSize_.height, surfaceSize_.width);
    return surfaceSize_;
}

void CCDirector::setScreenSize(CGSize size) {
    screenSize_ = size;
    surfaceSize_ = CGSizeMake(size.width * contentScaleFactor_, size.height * contentScaleFactor_);
}

// ---- GL state -------------------------------------------------------------------------------

void CCDirector::setGLDefaultValues() {
    NS_ASSERT(openGLView_, "openGLView_ must be initialized");
    // This leaves the 3D projection in place whatever projection_ held before, and makes the frame
    // counter label only if there is none.
    setAlphaBlending(true);
    setDepthTest(true);
    setProjection(kCCDirectorProjection3D);
    glClearColor(0, 0, 0, 1);
    if (!FPSLabel_) createFPSLabel();
}

void CCDirector::setAlphaBlending(bool on) {
    if (on) {
        glEnable(GL_BLEND);
        // A source factor of one expects colours already multiplied by their alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void CCDirector::setDepthTest(bool on) {
    if (on) {
        // Clearing depth to 1 with GL_LEQUAL lets a fragment at equal depth drawn later still
        // pass.
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCDirector::setProjection(int projection) {
    const float w = surfaceSize_.width, h = surfaceSize_.height;
    // Without a view there is no context of ours to change.
    if (openGLView_) {
        switch (projection) {
            case kCCDirectorProjection2D:
                glViewport(0, 0, GLsizei(w), GLsizei(h));
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                // One unit per pixel with the origin at the bottom left; nodes must keep z within
                // ±1024.
                glOrthof(0, w, 0, h, -1024, 1024);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                break;
            case kCCDirectorProjection3D:
                glViewport(0, 0, GLsizei(w), GLsizei(h));
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                // A zero height falls back to an aspect of 1, so w / h is never taken.
                gluPerspective(60, h > 0 ? w / h : 1, 0.5f, 1500.0f);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                // The eye sits above the surface centre at getZEye(), for example about 415 for a
                // height of 480, looking straight down the z axis.
                gluLookAt(w / 2, h / 2, getZEye(), w / 2, h / 2, 0, 0, 1, 0);
                break;
            default: break;
        }
    }
    // The value is stored even without a view or when unknown, and
    // recalculateProjectionAndEAGLViewSize reapplies it later.
    projection_ = projection;
}

// ---- content scale ----------------------------------------------------------------------------

void CCDirector::setContentScaleFactor(float scale) {
    // An equal scale returns early, skipping the resize and the projection reset.
    if (scale == contentScaleFactor_) return;
    contentScaleFactor_ = scale;
    // The surface is rebuilt from the screen size in points, so 320 x 480 at scale 2 becomes 640 x
    // 960.
    surfaceSize_ = CGSizeMake(screenSize_.width * scale, screenSize_.height * scale);
    if (openGLView_) updateContentScaleFactor();
    setProjection(projection_);
}

void CCDirector::updateContentScaleFactor() {
    // The view always takes the factor itself: its backing store is its
    // bounds times the factor at the next layout.
    openGLView_->setContentScaleFactor(contentScaleFactor_);
    // From here on, convertToGL scales view points by the factor.
    isContentScaleSupported_ = true;
}

// ---- orientation --------------------------------------------------------------------------------

void CCDirector::setDeviceOrientation(int orientation) {
    if (orientation == deviceOrientation_) return;
    // Only the field changes; winSize, applyOrientation and both conversions read it on their next
    // call.
    deviceOrientation_ = orientation;
    // An out-of-range value is still stored; every switch on it then takes its default branch, so
    // there is no rotation and both conversions return the zero point.
    if (orientation < kCCDeviceOrientationPortrait || orientation > kCCDeviceOrientationLandscapeRight)
        ns::Log("Director: Unknown device orientation");
}

void CCDirector::applyOrientation() {
    // Rotates the scene about the surface centre: the translations move the centre to the origin
    // and back.
    const float w2 = surfaceSize_.width / 2, h2 = surfaceSize_.height / 2;
    switch (deviceOrientation_) {
        case kCCDeviceOrientationPortraitUpsideDown:
            glTranslatef(w2, h2, 0);
            glRotatef(180, 0, 0, 1);
            glTranslatef(-w2, -h2, 0);
            break;
        case kCCDeviceOrientationLandscapeLeft:
            glTranslatef(w2, h2, 0);
            glRotatef(-90, 0, 0, 1);
            // After a quarter turn the content is h wide and w high, so it is shifted back by the
            // swapped half sizes, for example 240 and 160 on a 320 x 480 surface.
            glTranslatef(-h2, -w2, 0);
            break;
        case kCCDeviceOrientationLandscapeRight:
            glTranslatef(w2, h2, 0);
            glRotatef(90, 0, 0, 1);
            glTranslatef(-h2, -w2, 0);
            break;
        default: break;
    }
}

// ---- coordinates ----------------------------------------------------------------------------------

CGPoint CCDirector::convertToGL(CGPoint p) const {
    // Reads the screen size in points, because the input is a view point with y pointing down.
    const float w = screenSize_.width, h = screenSize_.height;
    CGPoint r;
    switch (deviceOrientation_) {
        // Example in portrait with a 480-high screen: view point (10, 30) becomes (10, 450).
        case kCCDeviceOrientationPortrait: r = CGPointMake(p.x, h - p.y); break;
        case kCCDeviceOrientationPortraitUpsideDown: r = CGPointMake(w - p.x, p.y); break;
        // Landscape left only exchanges the axes: (10, 30) becomes (30, 10).
        case kCCDeviceOrientationLandscapeLeft: r = CGPointMake(p.y, p.x); break;
        case kCCDeviceOrientationLandscapeRight: r = CGPointMake(h - p.y, w - p.x); break;
        default: return CGPointZero;
    }
    // Points are scaled to pixels only once the view has taken the factor; at scale 2, (10, 450)
    // becomes (20, 900).
    if (contentScaleFactor_ != 1 && isContentScaleSupported_)
        r = CGPointMake(r.x * contentScaleFactor_, r.y * contentScaleFactor_);
    return r;
}

CGPoint CCDirector::convertToUI(CGPoint p) const {
    // This direction reads the surface size in pixels and divides by the scale whether or not
    // isContentScaleSupported_ is set.
    const float w = surfaceSize_.width, h = surfaceSize_.height;
    CGPoint r;
    switch (deviceOrientation_) {
        // Only the portrait flips are truncated toward zero. Example: GL point (20, 900) on a
        // 960-high surface gives (20, 60), then (10, 30) at scale 2.
        case kCCDeviceOrientationPortrait: r = CGPointMake(p.x, std::trunc(h - p.y)); break;
        case kCCDeviceOrientationPortraitUpsideDown: r = CGPointMake(std::trunc(w - p.x), p.y); break;
        case kCCDeviceOrientationLandscapeLeft: r = CGPointMake(p.y, p.x); break;
        case kCCDeviceOrientationLandscapeRight: r = CGPointMake(w - p.y, h - p.x); break;
        default: return CGPointZero;
    }
    const float inv = 1.0f / contentScaleFactor_;
    return CGPointMake(r.x * inv, r.y * inv);
}

// ---- scenes -----------------------------------------------------------------------------------------

void CCDirector::runWithScene(CCScene* scene) {
    NS_ASSERT(scene != nullptr, "Argument must be non-nil");
    NS_ASSERT(!runningScene_ && !nextScene_,
              "You can't run an scene if another Scene is running. Use replaceScene or pushScene instead");  // sic
    // The scene becomes the running one only at the next drawScene; starting the animation makes
    // that frame come.
    pushScene(scene);
    startAnimation();
}

void CCDirector::pushScene(CCScene* scene) {
    NS_ASSERT(scene != nullptr, "Argument must be non-nil");
    // After a push, the covered scene gets onExit but no cleanup when it leaves in setNextScene,
    // so its actions and timers survive for a later pop.
    sendCleanupToScene_ = false;
    // The stack holds the reference; nextScene_ is a plain pointer to the same scene.
    scenesStack_.emplace_back(scene);
    nextScene_ = scene;
}

void CCDirector::replaceScene(CCScene* scene) {
    NS_ASSERT(scene != nullptr, "Argument must be non-nil");
    NS_ASSERT(!scenesStack_.empty(), "There is no scene to replace. Use runWithScene instead");
    sendCleanupToScene_ = true;
    // Overwriting the top drops the stack's reference to the old scene, but runningScene_ holds it
    // until setNextScene exits it and cleans it up.
    scenesStack_.back() = scene;
    nextScene_ = scene;
}

void CCDirector::popScene() {
    // Before the first frame has made a scene run, nothing is popped.
    if (!runningScene_) return;
    NS_ASSERT(!scenesStack_.empty(), "There is no scene to pop");
    // The popped scene is finished with: it is cleaned up when it leaves.
    sendCleanupToScene_ = true;
    // Held in a Ref so the scene stays alive through the checks and cleanup below once the stack
    // lets go.
    ns::Ref<CCScene> popped = scenesStack_.back();
    scenesStack_.pop_back();
    // A scene pushed and popped before it ever ran never leaves through
    // setNextScene: clean it up here so the scheduler and the action manager
    // let go of it.
    if (popped != runningScene_ &&
        std::find(scenesStack_.begin(), scenesStack_.end(), popped) == scenesStack_.end())
        popped->cleanup();
    if (scenesStack_.empty()) {
        // nextScene_ holds no reference, so it is cleared when it points at the scene the stack
        // just dropped.
        if (nextScene_ == popped.get()) nextScene_ = nullptr;
        // Popping the last scene ends the director, which exits and cleans up the running scene.
        end();
    } else {
        // The scene below becomes next; if it is already running, setNextScene leaves it
        // untouched.
        nextScene_ = scenesStack_.back().get();
    }
}

void CCDirector::setNextScene() {
    // next is retained because nextScene_ holds no reference, which keeps it alive while the
    // previous scene exits.
    ns::Ref<CCScene> next(nextScene_);
    ns::Ref<CCScene> previous = runningScene_;
    if (next == previous) {
        // Back to the scene that runs (a push undone by a pop before any
        // frame, or a replace by itself): it stays as it is, actions and
        // timers included.
        nextScene_ = nullptr;
        return;
    }
    // A transition has entered its incoming scene already; any other scene
    // that replaces a transition is entered as usual.
    auto* runningTransition = previous ? dynamic_cast<CCTransitionScene*>(previous.get()) : nullptr;
    // True when the running transition hands over its own incoming scene, which must not get
    // onEnter twice.
    const bool enteredByTransition = runningTransition && runningTransition->inScene() == next.get();
    const bool newIsTransition = next->isKindOf<CCTransitionScene>();

    // When a transition comes next, the previous scene gets no onExit or cleanup here.
    if (previous && !newIsTransition) {
        previous->onExit();
        // sendCleanupToScene_ is false after a push and true after a replace or pop, so covered
        // scenes keep their actions and finished ones release them.
        if (sendCleanupToScene_) previous->cleanup();
    }
    // Assigning drops the director's reference to previous; the local Ref keeps it alive until
    // this call returns.
    runningScene_ = next;
    nextScene_ = nullptr;
    if (!enteredByTransition) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

void CCDirector::end() {
    // Keeps the director alive while scenes and caches let go of it.
    ns::Ref<CCDirector> self(this);
    // runningScene_ is emptied before onExit, so anything that asks the director during the exit
    // sees no running scene.
    if (ns::Ref<CCScene> running = std::move(runningScene_)) {
        runningScene_ = nullptr;
        running->onExit();
        running->cleanup();
    }
    nextScene_ = nullptr;
    // The array is kept so that the director can run again.
    auto stack = std::move(scenesStack_);
    scenesStack_.clear();
    scenesStack_.reserve(10);
    stack.clear();

    CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    // stopAnimation is virtual, so this stops whichever frame source the director type uses.
    stopAnimation();
    // After this the counter draws nothing until setGLDefaultValues runs again, the only place
    // that makes the label.
    FPSLabel_ = nullptr;

    // The shared caches, made afresh on next use.
    CCBitmapFontAtlas::purgeCachedData();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCScheduler::purgeSharedScheduler();
    CCActionManager::purgeSharedManager();
    CCTextureCache::purgeSharedTextureCache();
}

void CCDirector::purgeCachedData() {
    // What can be rebuilt on demand: font configurations and textures.
    CCBitmapFontAtlas::purgeCachedData();
    CCTextureCache::purgeSharedTextureCache();
}

// ---- time -----------------------------------------------------------------------------------------------

double CCDirector::now() { return ns::RunLoop::main().now(); }

void CCDirector::pause() {
    if (isPaused_) return;
    // The interval in force is kept for resume(); a second pause returns early, so the saved value
    // is never overwritten with the paused one.
    oldAnimationInterval_ = animationInterval_;
    setAnimationInterval(kCCDirectorPausedInterval);
    isPaused_ = true;
}

void CCDirector::resume() {
    if (!isPaused_) return;
    setAnimationInterval(oldAnimationInterval_);
    // The clock restarts so the time spent paused is not counted in the next delta.
    lastUpdate_ = now();
    isPaused_ = false;
    dt_ = 0;
    // Together with dt_ = 0, this gives the first frame after a resume a delta of 0 even if the
    // frame source fires late.
    firstFrameAfterResume_ = true;
}

void CCDirector::calculateDeltaTime() {
    const double t = now();
    // An infinite or NaN clock value gives delta 0 and leaves lastUpdate_ unchanged.
    if (!std::isfinite(t)) {
        dt_ = 0;
        return;
    }
    if (nextDeltaTimeZero_ || firstFrameAfterResume_) {
        dt_ = 0;
        nextDeltaTimeZero_ = false;
        firstFrameAfterResume_ = false;
    } else {
        // Example: t = 10.5 after lastUpdate_ = 10.4833 gives a delta of about 0.0167 s.
        dt_ = float(t - lastUpdate_);
        // The negated test also catches NaN, so a clock that steps back gives delta 0 rather than
        // a negative step.
        if (!(dt_ >= 0)) dt_ = 0;
    }
    lastUpdate_ = t;
}

void CCDirector::drawScene() {
    // A Ref keeps the director alive for the whole frame, even if a scheduled callback or scene
    // change drops the last outside reference.
    ns::Ref<CCDirector> self(this);
    calculateDeltaTime();
    // While paused the scheduler is not ticked, but scene switches and drawing continue.
    if (!isPaused_) CCScheduler::sharedScheduler()->tick(dt_);

    // The switch comes after the tick, so scene changes asked for by scheduled callbacks show in
    // this same frame.
    if (nextScene_) setNextScene();
    ns::Ref<EAGLView> view = openGLView_;
    // Without a view the frame ends here, after the tick and the scene switch.
    if (!view) return;
    // In a window the frame is the window's: the views below the engine's,
    // the scene, then the views above; the window presents it.
    if (uikit::UIWindow* window = view->window()) {
        window->displayFrame();
        return;
    }
    // Outside a window the director clears, draws and presents the frame itself.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSceneContent();
    view->swapBuffers();
}

void CCDirector::drawSceneContent() {
    if (!openGLView_) return;
    // The orientation transform is pushed and popped each frame so it does not pile up from frame
    // to frame.
    glPushMatrix();
    applyOrientation();

    // Every node draws in this state and leaves it so.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);

    // The running scene is retained while it is visited.
    if (ns::Ref<CCScene> scene = runningScene_) scene->visit();
    // The counter is visited after the scene, under the same orientation transform.
    if (displayFPS_) showFPS();

    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

// ---- frames-per-second counter -----------------------------------------------------------------------

void CCDirector::createFPSLabel() {
    // The counter's digits are 16 x 24 cells of "./0123456789", kept in
    // RGBA4444 whatever the default format is. A missing image leaves the
    // label null: the rate is still measured, nothing is drawn.
    const int savedFormat = CCTexture2D::defaultAlphaPixelFormat();
    // The previous default format is restored right after, so only the label's texture is made in
    // RGBA4444.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    FPSLabel_ = CCLabelAtlas::labelAtlasWithString("00.0", "fps_images.png", 16, 24, '.');
    CCTexture2D::setDefaultAlphaPixelFormat(savedFormat);
    if (FPSLabel_) {
        FPSLabel_->setAnchorPoint(CGPointMake(0.5f, 0));
        FPSLabel_->setPosition(CGPointMake(120, 0));
    }
}

void CCDirector::showFPS() {
    // Example: seven frames of 1/60 s add up to about 0.117 s, which exceeds 0.1, so the rate
    // becomes 7 / 0.117 = 60.0 and both counters reset.
    ++frames_;
    // Frame deltas are summed rather than wall time, so a delta-0 frame after a resume or a clock
    // jump counts as a frame without adding time.
    accumDt_ += dt_;
    if (accumDt_ > 0.1f) {
        frameRate_ = float(frames_) / accumDt_;
        frames_ = 0;
        accumDt_ = 0;
        if (FPSLabel_) FPSLabel_->setString(ns::format("%.1f", frameRate_));
    }
    // The label is visited every frame, but its text changes only when the rate is recomputed.
    if (FPSLabel_) FPSLabel_->visit();
}
