/*
 * Keeps a control's enabled, selected and highlighted flags and a list of actions, each held
 * either as a target with a selector or as a handler, and turns touches into control events. A
 * touch that begins on an enabled, untracked control is tracked. Moves, ends and cancels act only
 * on that touch: they update the inside and highlight flags, then call
 * sendActionsForControlEvents, which walks a copy of the action list. Each flag setter returns
 * early when the value is unchanged and otherwise calls stateDidChange.
 */
#include "platform/uikit/UIControl.h"

#include "platform/uikit/UINib.h"

namespace uikit {

bool UIControl::init() { return init(CGRectZero); }
bool UIControl::init(CGRect frame) { return UIView::init(frame); }

void UIControl::setEnabled(bool enabled) {
    // Disabling drops the tracked touch, so later moves and ends for it are ignored. It clears the
    // highlight directly, so stateDidChange runs only once.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        tracking_ = nullptr;
        highlighted_ = false;
    }
    stateDidChange();
}

void UIControl::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned UIControl::state() const {
    // Built by OR-ing onto UIControlStateNormal; a selected, disabled control gives
    // Normal|Disabled|Selected.
    unsigned s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::addTarget(ns::Object* target, ns::SEL_O action, unsigned events) {
    // A null action or an empty mask adds nothing. A target already registered with the same
    // selector gets the new events OR-ed in rather than a second entry.
    if (!action || !events) return;
    for (auto& a : actions_)
        if (a.target == target && a.withSender == action) {
            a.events |= events;
            return;
        }
    actions_.push_back(Action{target, nullptr, action, {}, events});
}

void UIControl::addTarget(ns::Object* target, ns::SEL action, unsigned events) {
    if (!action || !events) return;
    for (auto& a : actions_)
        if (a.target == target && a.plain == action) {
            a.events |= events;
            return;
        }
    actions_.push_back(Action{target, action, nullptr, {}, events});
}

void UIControl::addHandler(unsigned events, std::function<void(UIControl*)> handler) {
    // Handlers are never merged: each call adds an entry. Because their target is null,
    // removeTarget reaches them only when called with a null target.
    if (!handler || !events) return;
    actions_.push_back(Action{nullptr, nullptr, nullptr, std::move(handler), events});
}

void UIControl::removeTarget(ns::Object* target, unsigned events) {
    for (auto& a : actions_)
        if (!target || a.target == target) a.events &= ~events;
    // Entries left with no events are dropped; e.g. a target on TouchDown|TouchUpInside that loses
    // TouchDown keeps only TouchUpInside.
    std::erase_if(actions_, [](const Action& a) { return a.events == 0; });
}

namespace {

// Whether a target's action is still among `actions` for one of `events`.
template <class Actions, class Action>
bool stillSends(const Actions& actions, const Action& action, unsigned events) {
    // Matches the entry with the same target and selectors; since addTarget merges these, one
    // entry at most can match.
    for (const auto& a : actions)
        if (a.target == action.target && a.plain == action.plain && a.withSender == action.withSender)
            return (a.events & events) != 0;
    return false;
}

}  // namespace

void UIControl::sendActionsForControlEvents(unsigned events) {
    // The Ref keeps the control alive while the loop still uses it, even if an action releases it.
    ns::Ref<UIControl> self(this);
    // A copy: an action may add or remove actions, or remove the control.
    // A target's action removed meanwhile (the target may be gone) is not sent.
    const std::vector<Action> actions = actions_;
    for (const Action& a : actions) {
        if (!(a.events & events)) continue;
        // Handlers run from the copy even if they were removed meanwhile; only target actions are
        // checked against the live list.
        if (a.handler) {
            a.handler(this);
            continue;
        }
        if (!a.target || !stillSends(actions_, a, events)) continue;
        // The target is held for the duration of the call, since the action may release it.
        ns::Ref<ns::Object> keep(a.target);
        if (a.withSender) (a.target->*(a.withSender))(this);
        else (a.target->*(a.plain))();
    }
}

void UIControl::touchesBegan(const TouchSet& touches, UIEvent* event) {
    // Only the first touch of the set is taken, and only when nothing is tracked yet; a tap count
    // above one adds TouchDownRepeat.
    if (!enabled_ || tracking_ || touches.empty()) return;
    UITouch* touch = touches.front();
    tracking_ = touch;
    touchInside_ = true;
    setHighlighted(true);
    unsigned events = UIControlEventTouchDown;
    if (touch->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events);
}

void UIControl::touchesMoved(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches) {
        if (touch != tracking_) continue;
        const bool inside = pointInside(touch->locationInView(this), event);
        unsigned events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
        // Enter or Exit is added only when the inside flag flips; e.g. two moves outside send
        // DragExit|DragOutside, then DragOutside alone.
        if (inside != touchInside_) events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
        touchInside_ = inside;
        setHighlighted(inside);
        sendActionsForControlEvents(events);
    }
}

void UIControl::touchesEnded(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches) {
        if (touch != tracking_) continue;
        tracking_ = nullptr;
        // Where the touch ends picks TouchUpInside or TouchUpOutside, whatever the last move
        // reported.
        const bool inside = pointInside(touch->locationInView(this), event);
        touchInside_ = inside;
        setHighlighted(false);
        sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
    }
}

void UIControl::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    for (UITouch* touch : touches) {
        if (touch != tracking_) continue;
        tracking_ = nullptr;
        touchInside_ = false;
        setHighlighted(false);
        sendActionsForControlEvents(UIControlEventTouchCancel);
    }
}

bool UIControl::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    // Names this class does not know go to UIView; the known ones return true after being set.
    if (name == "enabled") setEnabled(ctx.parseBool(value));
    else if (name == "selected") setSelected(ctx.parseBool(value));
    else if (name == "highlighted") setHighlighted(ctx.parseBool(value));
    else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
