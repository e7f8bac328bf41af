// ns::Invocation: a stored call of a selector on a target, run by invoke().
//
//   auto* inv = ns::Invocation::invocationWithTarget(controller, NS_SEL(GameController::step));
//   button->setInvocation(inv);   // the button retains the invocation
//   ...
//   inv->invoke();
//
// Like the platform's invocations, the target and the argument are NOT
// retained unless retainArguments() is called; whoever stores an invocation
// must keep its target alive (or retain the arguments). invoke() holds the
// target (and argument) for the length of the call, so a call that releases
// its own target is safe. A call without a target does nothing.
#pragma once

#include <functional>
#include <utility>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

namespace ns {

class Invocation : public Object {
public:
    // Autoreleased (+0) invocations.
    static Invocation* invocationWithTarget(Object* target, SEL selector);
    static Invocation* invocationWithTarget(Object* target, SEL_O selector, Object* argument);
    // A call of a plain callable with the target as its argument (target may be null).
    static Invocation* invocationWithTarget(Object* target, std::function<void(Object*)> call);

    Object* target() const { return target_; }
    void setTarget(Object* target);
    SEL selector() const { return sel_; }
    SEL_O objectSelector() const { return selO_; }
    Object* argument() const { return argument_; }
    void setArgument(Object* argument);

    // From now on the invocation retains its target and argument (as are set
    // later); cannot be undone.
    void retainArguments();
    bool argumentsRetained() const { return retained_; }

    void invoke();
    void invokeWithTarget(Object* target);

    std::string description() const override;

private:
    Invocation() = default;
    ~Invocation() override;
    void setHeld(Object*& field, Object* value);

    Object* target_ = nullptr;    // retained only after retainArguments()
    Object* argument_ = nullptr;  // likewise
    SEL sel_ = nullptr;
    SEL_O selO_ = nullptr;
    std::function<void(Object*)> call_;
    bool retained_ = false;
};

}  // namespace ns
