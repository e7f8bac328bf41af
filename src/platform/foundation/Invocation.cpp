/*
 * Stores a call and runs it later. The call is either a no-argument member selector, a one-object
 * selector, or a std::function. It is run on the stored target or on one passed in. Until
 * retainArguments() is called, the target and argument are plain pointers. After it, setHeld() and
 * the destructor keep their reference counts balanced. invokeWithTarget() holds references to
 * itself, the target and the argument for the whole call.
 */
#include "platform/foundation/Invocation.h"

#include "platform/foundation/Format.h"

namespace ns {

Invocation* Invocation::invocationWithTarget(Object* target, SEL selector) {
    auto* inv = new Invocation();
    inv->target_ = target;
    inv->sel_ = selector;
    return autoreleased(inv);
}

Invocation* Invocation::invocationWithTarget(Object* target, SEL_O selector, Object* argument) {
    auto* inv = new Invocation();
    inv->target_ = target;
    inv->selO_ = selector;
    inv->argument_ = argument;
    return autoreleased(inv);
}

Invocation* Invocation::invocationWithTarget(Object* target, std::function<void(Object*)> call) {
    auto* inv = new Invocation();
    inv->target_ = target;
    inv->call_ = std::move(call);
    return autoreleased(inv);
}

// Releases the target and argument only if they were retained, which matches what
// retainArguments() and setHeld() took.
Invocation::~Invocation() {
    if (retained_) {
        if (target_) target_->release();
        if (argument_) argument_->release();
    }
}

// Retains the new value before releasing the old one. This way, setting the same object again
// never drops its count to zero in between.
void Invocation::setHeld(Object*& field, Object* value) {
    if (retained_ && value) value->retain();
    Object* old = std::exchange(field, value);
    if (retained_ && old) old->release();
}

void Invocation::setTarget(Object* target) { setHeld(target_, target); }

void Invocation::setArgument(Object* argument) { setHeld(argument_, argument); }

void Invocation::retainArguments() {
    // Repeated calls do nothing, so each object is retained once.
    if (retained_) return;
    retained_ = true;
    if (target_) target_->retain();
    if (argument_) argument_->retain();
}

void Invocation::invoke() { invokeWithTarget(target_); }

void Invocation::invokeWithTarget(Object* target) {
    // Hold everything the call touches: the call may release its own target,
    // the invocation's owner, and with it this invocation.
    Ref<Invocation> self(this);
    Ref<Object> t(target);
    Ref<Object> a(argument_);
    // A stored callable takes priority and runs even with a null target. Otherwise a null target
    // means nothing is called, and sel_ is tried before selO_.
    if (call_) {
        call_(t.get());
    } else if (!t) {
        return;
    } else if (sel_) {
        (t.get()->*sel_)();
    } else if (selO_) {
        (t.get()->*selO_)(a.get());
    }
}

std::string Invocation::description() const {
    return format("<%@ = %@ | target:%@ retained:%d>", className(), addressString(),
                  target_ ? target_->className() : std::string("(null)"), retained_ ? 1 : 0);
}

}  // namespace ns
