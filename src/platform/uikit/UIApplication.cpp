/*
 * Runs the application singleton. It routes touches and keys, tracks the first responder and the
 * windows, and keeps alerts in a dimmed layer on top of the key window. It also fires the
 * life-cycle callbacks and notifications and drives frames. A display link calls displayTick,
 * which steps animations, prunes spinners that left the screen and composes a frame through the
 * key window. The link pauses when nothing is pending and restarts through setNeedsDisplay.
 * Several static helpers read the global pointer directly, so they do nothing, rather than create
 * an application, when none exists.
 */
#include "platform/uikit/UIApplication.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/eagl/DisplayLink.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Spawn.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIWindow.h"

namespace uikit {
namespace {

UIApplication* gApplication = nullptr;
// Set by setNeedsDisplay and cleared by frameComposed; gComposedFrames counts every frame
// composed.
bool gNeedsDisplay = false;
unsigned gComposedFrames = 0;

// Lies over the key window while alerts are up: dims what is below, takes
// every touch, and holds the alerts, turned like the status bar.
class AlertLayer : public UIView {
public:
    bool init() {
        if (!UIView::init()) return false;
        setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
        return true;
    }
};

}  // namespace

UIApplication* UIApplication::sharedApplication() {
    // Created on first use and kept until resetSharedApplication.
    if (!gApplication) gApplication = ns::make<UIApplication>();
    return gApplication;
}

bool UIApplication::init() { return true; }

UIApplication::~UIApplication() = default;

void UIApplication::resetSharedApplication() {
    UIApplication* app = gApplication;
    if (!app) return;
    app->tracked_.clear();
    // The alerts are moved out first, so the application's list is already empty while the layer
    // is removed and the alerts are dropped.
    std::vector<ns::Ref<UIAlertView>> alerts = std::move(app->alerts_);
    app->alerts_.clear();
    if (app->alertLayer_) app->alertLayer_->removeFromSuperview();
    app->alertLayer_ = nullptr;
    alerts.clear();
    // The link is invalidated before it is dropped.
    if (app->link_) app->link_->invalidate();
    app->link_ = nullptr;
    AnimationEngine::reset();
    app->windows_.clear();
    app->keyWindow_ = nullptr;
    app->firstResponder_ = nullptr;
    app->continuous_.clear();
    gNeedsDisplay = false;
    // Cleared before the release, so the next sharedApplication call builds a fresh application,
    // and the static helpers see none in the meantime.
    gApplication = nullptr;
    app->release();
}

void UIApplication::setStatusBarOrientation(int orientation) {
    if (orientation == statusBarOrientation_) return;
    // The will-change notification carries the new orientation, and the did-change one the old
    // orientation.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationWillChangeStatusBarOrientationNotification, this,
        {{"UIApplicationStatusBarOrientationUserInfoKey", orientation}});
    const int old = statusBarOrientation_;
    statusBarOrientation_ = orientation;
    // The alert layer is turned between the two notifications.
    placeAlertLayer();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidChangeStatusBarOrientationNotification, this,
        {{"UIApplicationStatusBarOrientationUserInfoKey", old}});
}

// ---- windows --------------------------------------------------------------------------------

void UIApplication::windowCreated(UIWindow* window) { windows_.push_back(window); }

void UIApplication::windowGone(UIWindow* window) {
    UIApplication* app = gApplication;
    if (!app) return;
    auto& list = app->windows_;
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    // The key window is cleared only if it was the departing one.
    if (app->keyWindow_ == window) app->keyWindow_ = nullptr;
}

void UIApplication::setKeyWindow(UIWindow* window) {
    keyWindow_ = window;
    // Moves the alert layer, if any, to the new key window.
    placeAlertLayer();
    setNeedsDisplay();
}

void UIApplication::windowDidAddSubview(UIWindow* window, UIView* subview) {
    // The alerts stay in front of whatever is added later.
    if (alertLayer_ && subview != alertLayer_.get() && alertLayer_->superview() == window)
        window->bringSubviewToFront(alertLayer_);
}

// ---- first responder ---------------------------------------------------------------------------

UIResponder* UIApplication::currentFirstResponder() { return gApplication ? gApplication->firstResponder_ : nullptr; }

bool UIApplication::setFirstResponder(UIResponder* responder) {
    if (responder == firstResponder_) return true;
    // The slot is cleared before firstResponderRoleEnded, so the old responder is no longer first
    // when notified. The hold keeps it alive through the call.
    if (UIResponder* old = firstResponder_) {
        ns::Ref<ns::Object> hold(old);
        firstResponder_ = nullptr;
        old->firstResponderRoleEnded();
    }
    // This always succeeds and returns true; a null responder clears the slot.
    firstResponder_ = responder;
    return true;
}

void UIApplication::responderGone(UIResponder* responder) {
    if (gApplication && gApplication->firstResponder_ == responder) gApplication->firstResponder_ = nullptr;
}

void UIApplication::viewLeavingWindow(UIView* view) {
    UIApplication* app = gApplication;
    if (!app) return;
    // The first responder and any spinners in the subtree leaving the window lose their status, so
    // no stale pointers remain to views that are off the window.
    if (auto* v = dynamic_cast<UIView*>(app->firstResponder_); v && v->isDescendantOfView(view))
        app->setFirstResponder(nullptr);
    auto& c = app->continuous_;
    c.erase(std::remove_if(c.begin(), c.end(), [&](UIView* v) { return v->isDescendantOfView(view); }), c.end());
}

void UIApplication::viewHidden(UIView* view) {
    UIApplication* app = gApplication;
    if (!app) return;
    if (auto* v = dynamic_cast<UIView*>(app->firstResponder_); v && v->isDescendantOfView(view))
        app->setFirstResponder(nullptr);
}

// ---- input -------------------------------------------------------------------------------------------

UIView* UIApplication::routeTouch(UITouch* touch, UIEvent* event) {
    UIWindow* window = keyWindow_;
    if (!window || window->isHidden()) return nullptr;
    const CGPoint p = CGPointMake(touch->locationInView().x, touch->locationInView().y);
    UIView* hit = window->hitTest(p, event);
    // When the hit test finds nothing, the window itself gets the touch; with no visible key
    // window the touch is dropped.
    return hit ? hit : window;
}

void UIApplication::deliver(int phase, const TouchSet& touches, UIEvent* event) {
    // Phases: 0 began, 1 moved, 2 ended, 3 cancelled.
    for (UITouch* touch : touches) {
        ns::Ref<UITouch> holdTouch(touch);
        ns::Ref<UIView> view;
        if (phase == 0) {
            // A new touch is refused while events are ignored or when the touch is already
            // tracked.
            if (ignoring_ > 0 || tracked_.count(touch)) continue;
            view = routeTouch(touch, event);
            if (!view) continue;
            touch->view_ = view.get();
            // The view that got the touch's start keeps receiving it until it ends, even after the
            // finger moves off that view.
            tracked_[touch] = {ns::Ref<UITouch>(touch), view};
        } else {
            auto it = tracked_.find(touch);
            // Touches that were never tracked, such as one refused at its start, are skipped in
            // later phases.
            if (it == tracked_.end()) continue;
            view = it->second.second;
            // Ending and cancelling drop the entry, which also drops the map's references; the
            // local refs keep the touch and the view alive through the handler.
            if (phase >= 2) tracked_.erase(it);
        }
        const TouchSet one{touch};
        switch (phase) {
        case 0: view->touchesBegan(one, event); break;
        case 1: view->touchesMoved(one, event); break;
        case 2: view->touchesEnded(one, event); break;
        default: view->touchesCancelled(one, event); break;
        }
        if (phase >= 2) touch->view_ = nullptr;
    }
}

void UIApplication::touchesBegan(const TouchSet& touches, UIEvent* event) { deliver(0, touches, event); }
void UIApplication::touchesMoved(const TouchSet& touches, UIEvent* event) { deliver(1, touches, event); }
void UIApplication::touchesEnded(const TouchSet& touches, UIEvent* event) { deliver(2, touches, event); }
void UIApplication::touchesCancelled(const TouchSet& touches, UIEvent* event) { deliver(3, touches, event); }

void UIApplication::cancelAllTouches() {
    if (tracked_.empty()) return;
    // An empty event is made just for the cancel delivery.
    auto event = ns::adopt(ns::make<UIEvent>());
    TouchSet touches;
    // The pointers are copied first, because deliver erases entries from tracked_ while it runs.
    for (auto& [touch, entry] : tracked_) touches.push_back(touch);
    std::vector<ns::Ref<UITouch>> hold;
    for (UITouch* t : touches) hold.emplace_back(t);
    deliver(3, touches, event);
}

void UIApplication::scrollWheel(ViewPoint location, double dx, double dy, double) {
    UIWindow* window = keyWindow_;
    // The wheel is ignored while events are ignored, while any alert is up, and when there is no
    // visible key window.
    if (ignoring_ > 0 || !alerts_.empty() || !window || window->isHidden()) return;
    const CGPoint p = CGPointMake(location.x, location.y);
    ns::Ref<UIView> hit(window->hitTest(p, nullptr));
    // The point comes in window coordinates and is converted into the hit view's own coordinates.
    if (hit) hit->scrollWheel(hit->convertPointFromView(p, nullptr), dx, dy);
}

void UIApplication::insertText(const std::string& text) {
    // Typing never reaches views under an alert.
    if (!alerts_.empty() || !firstResponder_) return;
    ns::Ref<ns::Object> hold(firstResponder_);
    firstResponder_->insertText(text);
}

void UIApplication::deleteBackward() {
    if (!alerts_.empty() || !firstResponder_) return;
    ns::Ref<ns::Object> hold(firstResponder_);
    firstResponder_->deleteBackward();
}

void UIApplication::insertNewline() {
    if (!alerts_.empty()) {
        // While alerts are up, Return presses the front alert's default button instead.
        pressFrontAlert(false);
        return;
    }
    if (!firstResponder_) return;
    ns::Ref<ns::Object> hold(firstResponder_);
    firstResponder_->insertNewline();
}

void UIApplication::cancelOperation() {
    // Escape does something only when an alert is up.
    if (!alerts_.empty()) pressFrontAlert(true);
}

void UIApplication::pressFrontAlert(bool backOut) {
    // As a touch could not press it while a screen change runs.
    if (ignoring_ > 0) return;
    // The last alert is the newest, the one in front; the ref keeps it alive through its own
    // dismissal.
    ns::Ref<UIAlertView> alert = alerts_.back();
    // An index of -1 makes pressButtonAtIndex do nothing.
    alert->pressButtonAtIndex(backOut ? alert->backOutButtonIndex() : alert->defaultButtonIndex());
}

void UIApplication::paste(const std::string& text) {
    if (!alerts_.empty() || !firstResponder_) return;
    ns::Ref<ns::Object> hold(firstResponder_);
    firstResponder_->paste(text);
}

void UIApplication::beginIgnoringInteractionEvents() { ++ignoring_; }
void UIApplication::endIgnoringInteractionEvents() {
    // The count stays at zero or above, so an extra end is harmless.
    if (ignoring_ > 0) --ignoring_;
}

// ---- addresses ----------------------------------------------------------------------------------------

bool UIApplication::openURL(const std::string& url) {
    if (url.empty()) return false;
    // An installed urlOpener_ replaces the launch entirely.
    if (urlOpener_) return urlOpener_(url);
    // No shell: the address is one argument of xdg-open, whatever it holds.
    const ns::Spawned child = ns::spawnProgram({"xdg-open", url}, true);
    if (child.error) {
        // Only a failed launch returns false; true means xdg-open started, not that the address
        // opened.
        ns::Log("Cannot open %@", url);
        return false;
    }
    const pid_t pid = child.pid;
    // Reap it without waiting here.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// ---- alerts -------------------------------------------------------------------------------------------------

void UIApplication::showAlert(UIAlertView* alert) {
    if (!alert) return;
    // An alert that is already shown is not added twice.
    for (auto& a : alerts_)
        if (a.get() == alert) return;
    alerts_.emplace_back(alert);
    // The layer is made on the first alert and kept for later ones.
    if (!alertLayer_) alertLayer_ = ns::adopt(static_cast<UIView*>(ns::make<AlertLayer>()));
    alertLayer_->addSubview(alert);
    placeAlertLayer();
    cancelAllTouches();  // what was being touched below lost its touch
    setNeedsDisplay();
}

void UIApplication::removeAlert(UIAlertView* alert) {
    auto it = std::find_if(alerts_.begin(), alerts_.end(), [&](const auto& a) { return a.get() == alert; });
    if (it == alerts_.end()) return;
    // The hold keeps the alert alive after erase drops the list's reference, while it is removed
    // from its superview.
    ns::Ref<UIAlertView> hold = *it;
    alerts_.erase(it);
    alert->removeFromSuperview();
    // Taking the last alert away takes the layer off the window.
    placeAlertLayer();
    setNeedsDisplay();
}

void UIApplication::placeAlertLayer() {
    if (!alertLayer_) return;
    if (alerts_.empty() || !keyWindow_) {
        alertLayer_->removeFromSuperview();
        return;
    }
    UIWindow* window = keyWindow_;
    const CGRect wb = window->bounds();
    // Orientations 3 and 4 swap the layer's width and height. Example: a 320 x 480 window in
    // orientation 3 gives a 480 x 320 layer centred at (160, 240), turned 90 degrees so it covers
    // the window.
    const bool landscape = statusBarOrientation_ == 3 || statusBarOrientation_ == 4;
    const float w = landscape ? wb.size.height : wb.size.width;
    const float h = landscape ? wb.size.width : wb.size.height;
    // The old rotation is reset before bounds and centre are set, and a new one is applied only if
    // needed.
    alertLayer_->setTransform(CGAffineTransformIdentity);
    alertLayer_->setBounds(CGRectMake(0, 0, w, h));
    alertLayer_->setCenter(CGPointMake(wb.origin.x + wb.size.width / 2, wb.origin.y + wb.size.height / 2));
    const float pi = 3.14159265358979f;
    float angle = 0;
    if (statusBarOrientation_ == 3) angle = pi / 2;
    else if (statusBarOrientation_ == 4) angle = -pi / 2;
    else if (statusBarOrientation_ == 2) angle = pi;
    if (angle != 0) {
        CGAffineTransform t = CGAffineTransformMakeRotation(angle);
        // Exact right angles: no stray 1e-8 terms in the matrix.
        t.a = std::round(t.a), t.b = std::round(t.b), t.c = std::round(t.c), t.d = std::round(t.d);
        alertLayer_->setTransform(t);
    }
    // Each alert is laid out in the layer's own unrotated bounds.
    for (const auto& a : alerts_) a->layoutInLayer(alertLayer_->bounds());
    // Either adds the layer to the key window or brings it to the front again.
    if (alertLayer_->superview() != window) window->addSubview(alertLayer_);
    else window->bringSubviewToFront(alertLayer_);
}

// ---- life cycle -----------------------------------------------------------------------------------------------

namespace {
void post(const char* name, UIApplication* app) { NSNotificationCenter::defaultCenter()->postNotificationName(name, app); }
}  // namespace

void UIApplication::finishLaunching() {
    ns::Ref<UIApplication> self(this);
    // Each life-cycle step tells the delegate first, then posts the matching notification; the
    // self ref keeps the application alive through both.
    if (delegate_) delegate_->applicationDidFinishLaunching(this);
    post(UIApplicationDidFinishLaunchingNotification, this);
}
void UIApplication::resignActive() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationWillResignActive(this);
    post(UIApplicationWillResignActiveNotification, this);
}
void UIApplication::becomeActive() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationDidBecomeActive(this);
    post(UIApplicationDidBecomeActiveNotification, this);
}
void UIApplication::enterBackground() {
    ns::Ref<UIApplication> self(this);
    // Touches are cancelled before the delegate hears of the move to the background.
    cancelAllTouches();
    if (delegate_) delegate_->applicationDidEnterBackground(this);
    post(UIApplicationDidEnterBackgroundNotification, this);
}
void UIApplication::enterForeground() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationWillEnterForeground(this);
    post(UIApplicationWillEnterForegroundNotification, this);
}
void UIApplication::receiveMemoryWarning() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(this);
    post(UIApplicationDidReceiveMemoryWarningNotification, this);
}
void UIApplication::significantTimeChange() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationSignificantTimeChange(this);
    post(UIApplicationSignificantTimeChangeNotification, this);
}
void UIApplication::terminate() {
    ns::Ref<UIApplication> self(this);
    if (delegate_) delegate_->applicationWillTerminate(this);
    post(UIApplicationWillTerminateNotification, this);
}

// ---- frames -----------------------------------------------------------------------------------------------------

void UIApplication::setNeedsDisplay() {
    gNeedsDisplay = true;
    // Marks a frame as pending and makes sure a running, unpaused link will deliver it.
    ensureDisplayDriver();
}

bool UIApplication::needsDisplay() { return gNeedsDisplay; }

unsigned UIApplication::composedFrameCount() { return gComposedFrames; }

void UIApplication::frameComposed() {
    gNeedsDisplay = false;
    ++gComposedFrames;
}

void UIApplication::ensureDisplayDriver() {
    UIApplication* app = sharedApplication();
    if (app->link_ && app->link_->isValid()) {
        // A paused link is resumed rather than replaced.
        if (app->link_->isPaused()) app->link_->setPaused(false);
        return;
    }
    // Synced to the current count, so the new link's first tick can compose.
    app->seenFrames_ = gComposedFrames;
    app->link_ = ns::adopt(eagl::DisplayLink::make(app, NS_SEL(UIApplication::tick)));
    app->link_->addToRunLoop(ns::RunLoop::main());
}

bool UIApplication::isDisplayDriverRunning() const { return link_ && link_->isValid() && !link_->isPaused(); }

void UIApplication::tick(ns::Object*) { displayTick(); }

bool UIApplication::displayTick() {
    ns::Ref<UIApplication> self(this);
    const double t = ns::RunLoop::main().now();
    // Something that animated up to now needs this frame too (its last one
    // shows the end values).
    const bool animating = AnimationEngine::isBusy();
    AnimationEngine::step(t);
    // Spinners that left the screen stop asking for frames.
    continuous_.erase(std::remove_if(continuous_.begin(), continuous_.end(),
                                     [](UIView* v) { return !v->window() || v->isHidden(); }),
                      continuous_.end());
    // Animations and spinners on screen force a frame on every tick.
    if (animating || !continuous_.empty()) gNeedsDisplay = true;
    bool composed = false;
    // A frame is composed only if none was counted since the previous tick; a frame composed
    // elsewhere in between makes this tick skip and resync.
    if (gNeedsDisplay && gComposedFrames == seenFrames_ && keyWindow_) composed = keyWindow_->displayFrame();
    seenFrames_ = gComposedFrames;
    // The link pauses only when no frame, animation or spinner is pending.
    if (!gNeedsDisplay && !AnimationEngine::isBusy() && continuous_.empty() && link_) link_->setPaused(true);
    return composed;
}

void UIApplication::addContinuousAnimator(UIView* view) {
    UIApplication* app = sharedApplication();
    // A view is listed once however often it is added.
    if (std::find(app->continuous_.begin(), app->continuous_.end(), view) == app->continuous_.end())
        app->continuous_.push_back(view);
    // Starts or resumes the display driver.
    setNeedsDisplay();
}

void UIApplication::removeContinuousAnimator(UIView* view) {
    UIApplication* app = gApplication;
    // With no application there is nothing to remove, and none is created.
    if (!app) return;
    auto& c = app->continuous_;
    c.erase(std::remove(c.begin(), c.end(), view), c.end());
}

std::string UIApplication::description() const {
    return ns::format("<%@ = %@ | windows = %i | alerts = %i>", className(), addressString(), int(windows_.size()),
                      int(alerts_.size()));
}

}  // namespace uikit
