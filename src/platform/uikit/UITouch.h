// The UIKit touch stand-ins.
//
// A UITouch is one finger (or the mouse) on the view: the same object from
// the press that begins it to the release that ends it (or the cancellation),
// with its location in the view's coordinates (portrait points, origin top
// left, y down), the location before the last move, its phase, the number of
// quick taps it belongs to and the time of its last change (seconds, on the
// event clock). A UIEvent carries the time of the event and every touch that
// is down during it. TouchReceiver is what the view implements to get them
// (the four operations of the engine's touch delegate); WheelReceiver and
// KeyReceiver get the wheel and the keys.
#pragma once

#include <vector>

#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/eagl/Screen.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace uikit {

using ViewPoint = eagl::ScreenPoint;

// The platform's phase numbers.
enum class UITouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class UIView;

class UITouch : public ns::Object {
public:
    bool init() { return true; }

    // In the window's points (the view coordinates of the device).
    ViewPoint locationInView() const { return location_; }
    ViewPoint previousLocationInView() const { return previous_; }
    // In a view's own points (null: the window's).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    // The view the touch began in (null before the application routed it).
    UIView* view() const { return view_; }
    UITouchPhase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }

    std::string description() const override;

private:
    friend class EventPump;
    friend class UIApplication;
    UIView* view_ = nullptr;  // not retained: the application holds it while the touch lasts
    ViewPoint location_;
    ViewPoint previous_;
    UITouchPhase phase_ = UITouchPhase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
};

// The touches of one callback, in the order they changed. The pump keeps
// them alive for the call; retain one to keep it longer.
using TouchSet = std::vector<UITouch*>;

class UIEvent : public ns::Object {
public:
    bool init() { return true; }
    double timestamp() const { return timestamp_; }
    // Every touch down during the event (those that just ended included).
    const TouchSet& allTouches() const { return allTouches_; }

private:
    friend class EventPump;
    void add(UITouch* touch) {
        retained_.emplace_back(touch);
        allTouches_.push_back(touch);
    }
    double timestamp_ = 0;
    TouchSet allTouches_;
    std::vector<ns::Ref<UITouch>> retained_;  // keeps allTouches_ alive with the event
};

class TouchReceiver {
public:
    virtual ~TouchReceiver() = default;
    virtual void touchesBegan(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, UIEvent* event) = 0;
};

// What gets the mouse wheel: where the pointer is (the window's points, as a
// touch's location) and the wheel's steps as the user sees the picture:
// positive dy towards the content's end (the wheel turned towards the user),
// positive dx towards its right; fractions from smooth-scrolling devices.
class WheelReceiver {
public:
    virtual ~WheelReceiver() = default;
    virtual void scrollWheel(ViewPoint location, double dx, double dy, double timestamp) = 0;
};

// What gets the window's keys: typed text (SDL's text input), Backspace,
// Return, and a paste as one piece of text.
class KeyReceiver {
public:
    virtual ~KeyReceiver() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void insertNewline() = 0;
    virtual void paste(const std::string& text) = 0;
    // Escape: the desktop's way of cancelling.
    virtual void cancelOperation() {}
};

}  // namespace uikit
