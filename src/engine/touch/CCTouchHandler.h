// CCTouchHandler: one registration with the touch dispatcher: the delegate
// (retained), its priority (lower numbers are asked first) and the phases it
// takes. CCStandardTouchHandler wraps a CCStandardTouchDelegate;
// CCTargetedTouchHandler a CCTargetedTouchDelegate, with whether it swallows
// the touches it claims and the set of touches it has claimed.
#pragma once

#include <vector>

#include "engine/touch/CCTouchDelegateProtocol.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCTouchHandler : public ns::Object {
public:
    // The delegate object (the one the dispatcher compares and retains).
    ns::Object* delegate() const { return delegate_.get(); }
    int priority() const { return priority_; }
    void setPriority(int priority) { priority_ = priority; }
    // The phase bits (kCCTouchBeganBit...) the delegate is called for.
    int enabledSelectors() const { return enabledSelectors_; }
    void setEnabledSelectors(int bits) { enabledSelectors_ = bits; }

    std::string description() const override;

protected:
    // Fails "Touch delegate may not be nil" for a null delegate.
    bool initWithDelegate(ns::Object* delegate, int priority);

    ns::Ref<ns::Object> delegate_;
    int priority_ = 0;
    int enabledSelectors_ = 0;
};

class CCStandardTouchHandler : public CCTouchHandler {
public:
    // Autoreleased. The delegate must be an ns::Object.
    static CCStandardTouchHandler* handlerWithDelegate(CCStandardTouchDelegate* delegate, int priority);
    bool init(CCStandardTouchDelegate* delegate, int priority);

    CCStandardTouchDelegate* standardDelegate() const { return standard_; }

private:
    CCStandardTouchDelegate* standard_ = nullptr;  // the same object as delegate()
};

class CCTargetedTouchHandler : public CCTouchHandler {
public:
    // Autoreleased. The delegate must be an ns::Object.
    static CCTargetedTouchHandler* handlerWithDelegate(CCTargetedTouchDelegate* delegate, int priority,
                                                       bool swallowsTouches);
    bool init(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches);

    CCTargetedTouchDelegate* targetedDelegate() const { return targeted_; }
    bool swallowsTouches() const { return swallowsTouches_; }
    void setSwallowsTouches(bool swallows) { swallowsTouches_ = swallows; }

    // The touches this handler claimed and that have not ended yet (retained).
    bool hasClaimed(UITouch* touch) const;
    void claim(UITouch* touch);
    void unclaim(UITouch* touch);
    std::size_t claimedTouchCount() const { return claimedTouches_.size(); }

private:
    CCTargetedTouchDelegate* targeted_ = nullptr;  // the same object as delegate()
    bool swallowsTouches_ = false;
    std::vector<ns::Ref<UITouch>> claimedTouches_;
};
