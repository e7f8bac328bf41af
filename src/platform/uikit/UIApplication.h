// UIApplication: the one application object. It routes input, keeps the
// windows, the first responder and the alerts on screen, drives frames of
// the view tree when no one else draws, and tells its delegate and the
// notification centre about its life cycle.
//
// Input: touches arrive from the event pump (the application is its touch
// and key receiver). A touch goes to the view the key window's hit-testing
// finds where it begins (alerts lie above everything and block what is
// below), and its later phases to the same view. The mouse wheel goes to
// the view hit-tested under the pointer (UIView::scrollWheel), unless alerts
// are up. Keys go to the first responder; while alerts are up, Return and
// Escape press the front alert's default button and the one that backs out
// (UIAlertView.h), and other keys go nowhere. While a transition runs,
// touches, the wheel and the alerts' keys are ignored.
//
// Frames: any change of a view in a window asks for one; the display driver
// (a display link on the main run loop, 60 a second, stopped while nothing
// changes or animates) steps the view animations and composes the key
// window unless a frame was composed since its last tick (the engine's
// director composes every frame while a scene runs).
//
// The status bar is hidden; its orientation is 3 (landscape) unless set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

namespace eagl {
class DisplayLink;
}

namespace uikit {

class UIApplication;
class UIWindow;
class UIView;
class UIAlertView;

// The application's delegate; every operation is optional.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(UIApplication* application) {}
    virtual void applicationWillResignActive(UIApplication* application) {}
    virtual void applicationDidBecomeActive(UIApplication* application) {}
    virtual void applicationDidEnterBackground(UIApplication* application) {}
    virtual void applicationWillEnterForeground(UIApplication* application) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication* application) {}
    virtual void applicationSignificantTimeChange(UIApplication* application) {}
    virtual void applicationWillTerminate(UIApplication* application) {}
};

class UIApplication : public UIResponder, public KeyReceiver, public WheelReceiver {
public:
    static UIApplication* sharedApplication();
    // Tears the application object down (windows forgotten, alerts closed,
    // touches dropped, the display driver stopped, animations dropped); the
    // next sharedApplication() makes a new one. Tests call it between cases.
    static void resetSharedApplication();
    bool init();

    // Not retained.
    UIApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(UIApplicationDelegate* delegate) { delegate_ = delegate; }

    int statusBarOrientation() const { return statusBarOrientation_; }
    // Posts the will-change notification first and the did-change one after
    // (its user info holds the old orientation).
    void setStatusBarOrientation(int orientation);
    bool isStatusBarHidden() const { return true; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    // ---- windows ---------------------------------------------------------------------
    UIWindow* keyWindow() const { return keyWindow_; }
    const std::vector<UIWindow*>& windows() const { return windows_; }

    // ---- input ------------------------------------------------------------------------
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    // Cancels every touch being tracked (a transition, going to the background).
    void cancelAllTouches();
    void scrollWheel(ViewPoint location, double dx, double dy, double timestamp) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // With alerts up, Return presses the front alert's default button and
    // Escape the button that backs out (UIAlertView.h); otherwise Return goes
    // to the first responder and Escape to nothing.
    void insertNewline() override;
    void cancelOperation() override;
    void paste(const std::string& text) override;
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    UIResponder* firstResponder() const { return firstResponder_; }

    // ---- opening addresses --------------------------------------------------------------------
    // Hands the address to the system (xdg-open); the handler replaces that
    // (tests). Returns whether it was handed over.
    bool openURL(const std::string& url);
    void setURLOpener(std::function<bool(const std::string&)> opener) { urlOpener_ = std::move(opener); }

    // ---- alerts ------------------------------------------------------------------------------------
    // The alerts on screen, the newest (in front, taking the touches) last.
    const std::vector<ns::Ref<UIAlertView>>& alerts() const { return alerts_; }

    // ---- life cycle (the application loop calls these) ------------------------------------------------
    void finishLaunching();
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void receiveMemoryWarning();
    void significantTimeChange();
    void terminate();

    // ---- frames -------------------------------------------------------------------------------------
    // Asks for a frame of the key window.
    static void setNeedsDisplay();
    static bool needsDisplay();
    // Starts the display driver when it is stopped.
    static void ensureDisplayDriver();
    // Composed frames since start (any composer).
    static unsigned composedFrameCount();
    // One tick of the display driver at the main loop's time (tests call it
    // when no link runs): steps animations, composes when wanted. Returns
    // whether a frame was composed.
    bool displayTick();
    bool isDisplayDriverRunning() const;
    // Views that animate by themselves while shown (spinners) keep the
    // driver ticking.
    static void addContinuousAnimator(UIView* view);
    static void removeContinuousAnimator(UIView* view);

    std::string description() const override;

    // ---- for the toolkit's classes ----------------------------------------------------------------
    void windowCreated(UIWindow* window);
    static void windowGone(UIWindow* window);
    void setKeyWindow(UIWindow* window);
    void windowDidAddSubview(UIWindow* window, UIView* subview);
    static UIResponder* currentFirstResponder();
    bool setFirstResponder(UIResponder* responder);
    static void responderGone(UIResponder* responder);
    static void viewLeavingWindow(UIView* view);
    static void viewHidden(UIView* view);
    static void frameComposed();
    void showAlert(UIAlertView* alert);
    void removeAlert(UIAlertView* alert);

protected:
    ~UIApplication() override;

private:
    void tick(ns::Object* link);
    void placeAlertLayer();
    UIView* routeTouch(UITouch* touch, UIEvent* event);
    void deliver(int phase, const TouchSet& touches, UIEvent* event);
    // A key's press of the alert in front: its cancel or its default button.
    void pressFrontAlert(bool backOut);

    UIApplicationDelegate* delegate_ = nullptr;  // not retained
    int statusBarOrientation_ = 3;
    bool idleTimerDisabled_ = false;
    std::vector<UIWindow*> windows_;  // not retained
    UIWindow* keyWindow_ = nullptr;   // not retained
    UIResponder* firstResponder_ = nullptr;  // not retained
    std::map<UITouch*, std::pair<ns::Ref<UITouch>, ns::Ref<UIView>>> tracked_;
    int ignoring_ = 0;
    std::vector<ns::Ref<UIAlertView>> alerts_;
    ns::Ref<UIView> alertLayer_;
    std::vector<UIView*> continuous_;  // not retained; they leave the list when hidden or out of the window
    ns::Ref<eagl::DisplayLink> link_;
    unsigned seenFrames_ = 0;
    std::function<bool(const std::string&)> urlOpener_;
};

// Runs the application: opens the window's display (SDL video) and makes the
// surfaces of GL views show in a desktop window, creates the delegate of the
// class registered under `delegateClassName` (ClassRegistry), sends it
// applicationDidFinishLaunching, then runs the main run loop with the window's
// input until the window is closed, and ends with applicationWillTerminate.
// Returns 0, or 1 when there is no display or no such delegate class.
int UIApplicationMain(int argc, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName);

// Opens SDL's video; false (with the reason) when there is no display to show
// a window on. SDL falls back to its invisible "offscreen" and "dummy"
// drivers by itself; those count as no display unless asked for by name.
bool openDesktopDisplay(std::string* reason);
// Tells the player on standard error that the game window cannot open.
void reportNoDisplay(const std::string& reason);

}  // namespace uikit
