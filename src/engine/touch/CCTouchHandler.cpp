/*
 * Builds and initializes the dispatcher's touch handlers. The factories check the delegate before
 * anything is created. init then stores the retained delegate object and the priority, and masks
 * the delegate's reported operations with kCCTouchAllBits to get the phases it is called for.
 * Targeted handlers also record whether they swallow touches, and keep a list of claimed touches
 * that is searched by pointer identity, so each touch is held at most once.
 */
#include "engine/touch/CCTouchHandler.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

namespace {
// Turns a protocol pointer into its ns::Object with dynamic_cast, asserting first that the pointer
// is non-null and then that the delegate really derives from ns::Object; the handler retains and
// compares that object, not the protocol pointer.
template <class Protocol> ns::Object* objectOf(Protocol* delegate) {
    NS_ASSERT(delegate != nullptr, "Touch delegate may not be nil");
    auto* object = dynamic_cast<ns::Object*>(delegate);
    NS_ASSERT(object != nullptr, "Touch delegate must be an object");
    return object;
}
}  // namespace

bool CCTouchHandler::initWithDelegate(ns::Object* delegate, int priority) {
    NS_ASSERT(delegate != nullptr, "Touch delegate may not be nil");
    delegate_ = delegate;
    priority_ = priority;
    enabledSelectors_ = 0;
    return true;
}

std::string CCTouchHandler::description() const {
    return ns::format("<%@ = %@ | priority = %i>", className(), addressString(), priority_);
}

CCStandardTouchHandler* CCStandardTouchHandler::handlerWithDelegate(CCStandardTouchDelegate* delegate,
                                                                    int priority) {
    objectOf(delegate);  // fail before anything is made
    return ns::create<CCStandardTouchHandler>(delegate, priority);
}

bool CCStandardTouchHandler::init(CCStandardTouchDelegate* delegate, int priority) {
    if (!initWithDelegate(objectOf(delegate), priority)) return false;
    standard_ = delegate;
    // Any bits the delegate reports outside kCCTouchAllBits are dropped, so enabledSelectors holds
    // only phase bits.
    enabledSelectors_ = delegate->standardTouchOperations() & kCCTouchAllBits;
    return true;
}

CCTargetedTouchHandler* CCTargetedTouchHandler::handlerWithDelegate(CCTargetedTouchDelegate* delegate,
                                                                    int priority, bool swallowsTouches) {
    objectOf(delegate);  // fail before anything is made
    return ns::create<CCTargetedTouchHandler>(delegate, priority, swallowsTouches);
}

bool CCTargetedTouchHandler::init(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!initWithDelegate(objectOf(delegate), priority)) return false;
    targeted_ = delegate;
    swallowsTouches_ = swallowsTouches;
    claimedTouches_.reserve(2);
    enabledSelectors_ = delegate->targetedTouchOperations() & kCCTouchAllBits;
    return true;
}

bool CCTargetedTouchHandler::hasClaimed(UITouch* touch) const {
    return std::any_of(claimedTouches_.begin(), claimedTouches_.end(),
                       [touch](const ns::Ref<UITouch>& t) { return t.get() == touch; });
}

void CCTargetedTouchHandler::claim(UITouch* touch) {
    // Claiming the same touch twice keeps a single entry, so one unclaim releases it.
    if (!hasClaimed(touch)) claimedTouches_.emplace_back(touch);
}

void CCTargetedTouchHandler::unclaim(UITouch* touch) {
    // Removes every entry for this touch; unclaiming a touch that was never claimed changes
    // nothing.
    std::erase_if(claimedTouches_, [touch](const ns::Ref<UITouch>& t) { return t.get() == touch; });
}
