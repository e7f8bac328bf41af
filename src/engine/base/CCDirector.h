// CCDirector: the engine's process-wide director. It owns the OpenGL ES view
// and the stack of scenes, runs the frame loop, drives time (frame delta,
// pause at 4 frames a second, resume), sets up the projection for the
// window's size, orientation and content scale, and converts between view
// coordinates (y down) and OpenGL ES coordinates (y up).
//
// The frame source is chosen once, before the director exists, with
// setDirectorType(): a repeating run-loop timer (CCTimerDirector, type 0),
// a loop that draws as fast as it can on the main thread (CCFastDirector, 1)
// or from a second thread (CCThreadedFastDirector, 2), or the display link
// (CCDisplayLinkDirector, 3); they are in CCDirectorFrameSources.h.
// sharedDirector() without a type makes the timer director. Every frame source
// is driven by the main thread's ns::RunLoop and never blocks it; starting the
// animation while it runs keeps the one frame source that exists.
//
// Sizes: `screenSize` is the view's bounds in points, `surfaceSize` the same
// times the content scale (pixels). `winSize` is the surface size with width
// and height exchanged in the landscape orientations (3 and 4).
//
// Scene changes (run, push, replace, pop) take effect at the start of the
// next frame's drawing. Without a view the frame loop still ticks the
// scheduler and switches scenes, but draws nothing.
#pragma once

#include <memory>
#include <vector>

#include "engine/nodes/CCScene.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class EAGLView;
class CCLabelAtlas;

enum ccDeviceOrientation {
    kCCDeviceOrientationPortrait = 1,
    kCCDeviceOrientationPortraitUpsideDown = 2,
    kCCDeviceOrientationLandscapeLeft = 3,
    kCCDeviceOrientationLandscapeRight = 4,
};

enum ccDirectorType {
    kCCDirectorTypeNSTimer = 0,
    kCCDirectorTypeMainLoop = 1,
    kCCDirectorTypeThreadMainLoop = 2,
    kCCDirectorTypeDisplayLink = 3,
};

enum ccDirectorProjection { kCCDirectorProjection2D = 0, kCCDirectorProjection3D = 1 };

enum ccPixelFormat { kCCPixelFormatRGB565 = 0, kCCPixelFormatRGBA8 = 1 };

enum ccDepthBufferFormat { kCCDepthBufferNone = 0, kCCDepthBuffer16 = 1, kCCDepthBuffer24 = 2 };

// The frame rate of a paused director: 4 frames a second.
inline constexpr double kCCDirectorPausedInterval = 0.25;

class CCDirector : public ns::Object {
public:
    // Use sharedDirector() / setDirectorType(); a second live instance fails
    // "Attempted to allocate a second instance of a singleton.".
    CCDirector();

    // Creates the shared director of the given type (0-3) and returns true.
    // Fails "A Director was alloced. setDirectorType must be the first call to
    // Director" when one exists, and "Unknown director type" for other types.
    // Type 3 needs system version 3.1 or later; on an older system it returns
    // false and creates nothing.
    static bool setDirectorType(int type);
    // The director; a timer director is made when none exists.
    static CCDirector* sharedDirector();
    // Ends and destroys the shared director, so that the next call makes a
    // new one (tests and tools; the program keeps its director for good).
    static void resetSharedDirector();
    bool init();

    // ---- the view --------------------------------------------------------------
    EAGLView* openGLView() const { return openGLView_.get(); }
    // Fails "EAGView must be non-nil". Takes the view's bounds as the screen
    // size, hands it the content scale, makes the touch dispatcher its touch
    // delegate and sets the GL defaults.
    void setOpenGLView(EAGLView* view);
    // Called by the view after its layout: sizes from its bounds, then the
    // current projection again.
    void recalculateProjectionAndEAGLViewSize();

    // Only before a view is set ("Can't change the pixel format after the
    // director was initialized" / "... depth buffer format ...").
    int pixelFormat() const { return pixelFormat_; }
    void setPixelFormat(int format);
    int depthBufferFormat() const { return depthBufferFormat_; }
    void setDepthBufferFormat(int format);

    // ---- sizes -------------------------------------------------------------------
    CGSize winSize() const;
    CGSize displaySize() const { return surfaceSize_; }
    CGSize screenSize() const { return screenSize_; }
    // surfaceSize.height / 1.1566: the eye distance at which the plane z = 0
    // fills the window.
    float getZEye() const { return surfaceSize_.height / 1.1566f; }
    // Sets the screen size directly (the view's bounds), without GL work.
    // For code and tests that run without a view.
    void setScreenSize(CGSize size);

    // ---- GL state ------------------------------------------------------------------
    // Fails "openGLView_ must be initialized" without a view: blending on,
    // depth test on, the 3D projection, black clear colour.
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    int projection() const { return projection_; }
    // 0 = 2D (orthographic, one unit a pixel), 1 = 3D (60° perspective whose
    // plane z = 0 fills the surface). Other values are stored only. The GL
    // state is changed only while a view is set.
    void setProjection(int projection);

    // ---- content scale -------------------------------------------------------------
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float scale);
    // Whether the view takes the content scale itself (then view points
    // convert to pixels in convertToGL).
    bool isContentScaleSupported() const { return isContentScaleSupported_; }
    void setContentScaleSupported(bool supported) { isContentScaleSupported_ = supported; }

    // ---- orientation -------------------------------------------------------------------
    int deviceOrientation() const { return deviceOrientation_; }
    // An unknown value is stored and logged ("Director: Unknown device orientation").
    void setDeviceOrientation(int orientation);

    // ---- coordinates ----------------------------------------------------------------------
    CGPoint convertToGL(CGPoint viewPoint) const;
    CGPoint convertToUI(CGPoint glPoint) const;

    // ---- scenes ------------------------------------------------------------------------------
    CCScene* runningScene() const { return runningScene_.get(); }
    // The scene that takes over at the next frame (null when none).
    CCScene* nextScene() const { return nextScene_; }
    bool sendCleanupToScene() const { return sendCleanupToScene_; }
    std::size_t sceneStackDepth() const { return scenesStack_.size(); }
    // Pushes the first scene and starts the animation. Fails "Argument must be
    // non-nil" and, while a scene runs or is about to, "You can't run an scene
    // if another Scene is running. Use replaceScene or pushScene instead".
    void runWithScene(CCScene* scene);
    // Puts the scene over the running one, which keeps its actions (paused).
    void pushScene(CCScene* scene);
    // Replaces the top of the stack; the old scene is cleaned up. Fails "There
    // is no scene to replace. Use runWithScene instead" on an empty stack.
    void replaceScene(CCScene* scene);
    // Removes the top scene (cleaned up); the one below runs again. With one
    // scene on the stack the director ends. Nothing without a running scene.
    void popScene();
    // Ends the running scene, empties the stack, drops every touch handler,
    // stops the animation and purges the engine's shared caches (scheduler,
    // action manager, ...). The view stays; a later runWithScene starts over.
    void end();
    // Memory warning: purges the caches that can be rebuilt.
    void purgeCachedData();

    // ---- time ----------------------------------------------------------------------------------
    // The frame source (each director type has its own).
    virtual void startAnimation() {}
    virtual void stopAnimation() {}
    // Whether a frame source runs.
    virtual bool isAnimating() const { return false; }
    double animationInterval() const { return animationInterval_; }
    virtual void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    // Slows the frame source to 4 frames a second and stops ticking the
    // scheduler (frames are still drawn). Nothing when paused already.
    void pause();
    // Back to the interval before pause(); the first frame after it has delta
    // 0. Nothing when not paused.
    void resume();
    bool isPaused() const { return isPaused_; }
    // The next frame gets delta 0 (after a jump of the clock).
    bool nextDeltaTimeZero() const { return nextDeltaTimeZero_; }
    void setNextDeltaTimeZero(bool zero) { nextDeltaTimeZero_ = zero; }
    // The delta of the current frame in seconds.
    float frameDelta() const { return dt_; }

    // One frame: delta time, scheduler tick, scene switch, the scene drawn and
    // presented. The frame sources call it. When the view is in a window the
    // window composes the frame (its views and the scene) and presents it.
    void drawScene();
    // The running scene (and the frame counter) drawn into the current
    // frame, in the engine's GL state; no clear, no present.
    void drawSceneContent();

    // ---- frames-per-second counter ------------------------------------------------------------
    bool displayFPS() const { return displayFPS_; }
    void setDisplayFPS(bool display) { displayFPS_ = display; }
    // The last measured rate (updated at most every 0.1 s of frame time).
    float frameRate() const { return frameRate_; }

    std::string description() const override;

protected:
    ~CCDirector() override;

    // The clock frame deltas are measured on (the main run loop's clock).
    static double now();
    double lastUpdate_ = 0;

private:
    void calculateDeltaTime();
    void setNextScene();
    void applyOrientation();
    void updateContentScaleFactor();
    void showFPS();
    void createFPSLabel();

    ns::Ref<EAGLView> openGLView_;
    double animationInterval_ = 1.0 / 60;
    double oldAnimationInterval_ = 1.0 / 60;
    int pixelFormat_ = kCCPixelFormatRGB565;
    int depthBufferFormat_ = kCCDepthBufferNone;
    int deviceOrientation_ = kCCDeviceOrientationPortrait;
    bool displayFPS_ = false;
    int frames_ = 0;
    float accumDt_ = 0;
    float frameRate_ = 0;
    // The counter's label; null when its character map could not be loaded.
    ns::Ref<CCLabelAtlas> FPSLabel_;
    bool isPaused_ = false;
    bool firstFrameAfterResume_ = false;
    ns::Ref<CCScene> runningScene_;
    CCScene* nextScene_ = nullptr;  // not retained: the stack keeps it
    bool sendCleanupToScene_ = false;
    std::vector<ns::Ref<CCScene>> scenesStack_;
    float dt_ = 0;
    bool nextDeltaTimeZero_ = false;
    int projection_ = kCCDirectorProjection2D;
    CGSize screenSize_;
    CGSize surfaceSize_;
    float contentScaleFactor_ = 1;
    bool isContentScaleSupported_ = false;
};
