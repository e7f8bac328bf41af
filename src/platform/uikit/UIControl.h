// UIControl: a view with a state (highlighted, selected, disabled) that
// sends actions to targets on events.
//
//   button->addTarget(screen, NS_SEL(MenuScreen::play), uikit::UIControlEventTouchUpInside);  // play(sender)
//   button->addTarget(screen, NS_SEL(MenuScreen::credits), uikit::UIControlEventTouchUpInside); // credits()
//
// Targets are not retained (a target removes itself before it goes). A
// touch that begins on an enabled control is tracked by it: highlighted
// while the finger is inside the bounds (drag out and back in), touch-up-
// inside when it is lifted inside, touch-up-outside otherwise. A disabled
// control takes touches and does nothing with them.
#pragma once

#include <functional>
#include <vector>

#include "platform/foundation/Selector.h"
#include "platform/uikit/UIView.h"

namespace uikit {

class UIControl : public UIView {
public:
    bool init();
    bool init(CGRect frame);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // UIControlState bits of the above.
    unsigned state() const;

    // `action` gets the control as its argument.
    void addTarget(ns::Object* target, ns::SEL_O action, unsigned events);
    void addTarget(ns::Object* target, ns::SEL action, unsigned events);
    // A callable with the control as the sender (code that has no selector).
    void addHandler(unsigned events, std::function<void(UIControl*)> handler);
    // Removes the target's actions for these events (null target: every target).
    void removeTarget(ns::Object* target, unsigned events = UIControlEventAllEvents);
    void sendActionsForControlEvents(unsigned events);
    std::size_t actionCount() const { return actions_.size(); }

    bool isTracking() const { return tracking_ != nullptr; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

protected:
    // The state changed (to redraw or re-lay out).
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    struct Action {
        ns::Object* target = nullptr;  // not retained
        ns::SEL plain = nullptr;
        ns::SEL_O withSender = nullptr;
        std::function<void(UIControl*)> handler;
        unsigned events = 0;
    };
    std::vector<Action> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    UITouch* tracking_ = nullptr;  // not retained: the application holds it while it lasts
    bool touchInside_ = false;
};

}  // namespace uikit
