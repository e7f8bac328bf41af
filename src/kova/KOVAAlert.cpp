/*
 * Wraps a platform alert view and acts as its delegate. Every added button appends one slot to
 * buttonInvocations_, null for a close-only button, so a pressed index picks its slot directly.
 * show() retains the alert and the targets and arguments of the slots. A click runs the slot and
 * then autoreleases all of those holds.
 */
#include "kova/KOVAAlert.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

ns::Invocation* KOVAInvocation::invocationWithTarget(ns::Object* target, ns::SEL selector) {
    return ns::Invocation::invocationWithTarget(target, selector);
}

ns::Invocation* KOVAInvocation::invocationWithTarget(ns::Object* target, ns::SEL_O selector, ns::Object* object) {
    return ns::Invocation::invocationWithTarget(target, selector, object);
}

KOVAAlert* KOVAAlert::alertWithTitle(const std::string& title, const std::string& message) {
    return ns::create<KOVAAlert>(title, message);
}

bool KOVAAlert::init() { return init(std::string(), std::string()); }

bool KOVAAlert::init(const std::string& title, const std::string& message) {
    // The view gets this alert as its delegate; init fails when no view could be made.
    alertView_ = ns::adopt(ns::make<uikit::UIAlertView>(title, message, this));
    return alertView_ != nullptr;
}

KOVAAlert::~KOVAAlert() {
    // The delegate is cleared only if it still points here, so a view that outlives the alert
    // never calls back into freed memory.
    if (alertView_ && alertView_->delegate() == this) alertView_->setDelegate(nullptr);
}

int KOVAAlert::addButtonWithLabel(const std::string& label) {
    const int index = alertView_->addButtonWithTitle(label);
    // The slot is pushed in step with the view's button, so "Cancel" then "Quit" get indices 0 and
    // 1 and slots 0 and 1.
    buttonInvocations_.emplace_back(nullptr);
    return index;
}

int KOVAAlert::addButtonWithLabel(const std::string& label, ns::Object* target, ns::SEL action) {
    return addButtonWithLabel(label, KOVAInvocation::invocationWithTarget(target, action));
}

int KOVAAlert::addButtonWithLabel(const std::string& label, ns::Invocation* invocation) {
    if (!invocation) throw ns::Exception("Invalid method call", "A button needs an invocation");
    const int index = alertView_->addButtonWithTitle(label);
    buttonInvocations_.emplace_back(invocation);
    // A button added after show() is kept alive at once, because show's loop has already run.
    if (selfRetained_) keepAlive(invocation);
    return index;
}

void KOVAAlert::keepAlive(ns::Invocation* invocation) {
    if (!invocation) return;
    if (ns::Object* t = invocation->target()) keptAlive_.emplace_back(t);
    if (ns::Object* a = invocation->argument()) keptAlive_.emplace_back(a);
}

void KOVAAlert::show() {
    // A second show() neither retains again nor holds the targets twice.
    if (!selfRetained_) {
        retain();
        selfRetained_ = true;
        for (const auto& inv : buttonInvocations_) keepAlive(inv);
    }
    alertView_->show();
}

void KOVAAlert::alertViewClickedButtonAtIndex(uikit::UIAlertView*, int index) {
    // Holds the alert while the invocation runs, in case that call drops the last other reference.
    ns::Ref<KOVAAlert> self(this);
    // An index outside the slots, such as -1, runs nothing but still lets go below.
    if (index >= 0 && std::size_t(index) < buttonInvocations_.size()) {
        if (ns::Ref<ns::Invocation> invocation = buttonInvocations_[std::size_t(index)]) invocation->invoke();
    }
    if (selfRetained_) {
        // Let go at the end of this run-loop pass, with what the buttons call.
        selfRetained_ = false;
        for (auto& kept : keptAlive_) kept.detach()->autorelease();
        keptAlive_.clear();
        autorelease();
    }
}

std::string KOVAAlert::description() const {
    return ns::format("<%@ = %@ | title = %@ | buttons = %i>", className(), addressString(), title(),
                      int(buttonInvocations_.size()));
}
