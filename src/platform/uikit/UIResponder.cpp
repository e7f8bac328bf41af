/*
 * Keeps a responder's named outlets and actions in small lists searched by name, and implements
 * first-responder changes and default touch forwarding. Becoming or resigning first asks the
 * responder itself (canBecome/canResign), then lets the shared application make the switch.
 * Whether this one is first is read back from the application each time, so no flag is kept here.
 * Each touch method hands the same touches and event to nextResponder() and stops where that is
 * null.
 */
#include "platform/uikit/UIResponder.h"

#include "platform/uikit/UIApplication.h"

namespace uikit {

// ---- NibBindings -----------------------------------------------------------------------------

const NibBindings::Outlet* NibBindings::findOutlet(const std::string& name) const {
    // Linear search by name. The returned pointer points into the vector, so a later add that
    // appends can invalidate it.
    for (const Outlet& o : outlets_)
        if (o.name == name) return &o;
    return nullptr;
}

const NibBindings::Action* NibBindings::findAction(const std::string& name) const {
    for (const Action& a : actions_)
        if (a.name == name) return &a;
    return nullptr;
}

void NibBindings::add(Outlet outlet) {
    // A name already present is replaced in place, so names stay unique and the entry keeps its
    // position.
    for (Outlet& o : outlets_)
        if (o.name == outlet.name) {
            o = std::move(outlet);
            return;
        }
    outlets_.push_back(std::move(outlet));
}

void NibBindings::add(Action action) {
    for (Action& a : actions_)
        if (a.name == action.name) {
            a = std::move(action);
            return;
        }
    actions_.push_back(std::move(action));
}

// ---- UIResponder -----------------------------------------------------------------------------

UIResponder::~UIResponder() { UIApplication::responderGone(this); }

bool UIResponder::becomeFirstResponder() {
    // Already first: succeeds without asking canBecomeFirstResponder or the application.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    return UIApplication::sharedApplication()->setFirstResponder(this);
}

bool UIResponder::resignFirstResponder() {
    // Not first, so there is nothing to give up and it counts as success.
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    // Null clears the role; the application's answer is returned as it is.
    return UIApplication::sharedApplication()->setFirstResponder(nullptr);
}

bool UIResponder::isFirstResponder() const { return UIApplication::currentFirstResponder() == this; }

void UIResponder::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const TouchSet& touches, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace uikit
