/*
 * Drives a CCProgressTimer's percentage by straight interpolation. startWithTarget checks the
 * target's type before the base start, and update sets from + (to − from)·t on target_, cast to a
 * timer. CCProgressTo reads its start value from the timer, while CCProgressFromTo keeps both ends
 * fixed.
 */
#include "engine/actions/CCProgressTimerActions.h"

#include "engine/nodes/CCProgressTimer.h"
#include "platform/foundation/Exception.h"

namespace {
// The assertion runs at start, and update's static_cast of target_ depends on it having passed.
CCProgressTimer* timerOf(CCNode* target) {
    auto* timer = dynamic_cast<CCProgressTimer*>(target);
    NS_ASSERT(timer, "Progress: target must be a CCProgressTimer");
    return timer;
}
}  // namespace

bool CCProgressTo::init(float duration, float percent) {
    if (!CCIntervalAction::init(duration)) return false;
    to_ = percent;
    return true;
}

void CCProgressTo::startWithTarget(CCNode* target) {
    CCProgressTimer* timer = timerOf(target);
    CCIntervalAction::startWithTarget(target);
    // Read after the base start. For example, a timer at 100 with percent 40 runs 0→40, and one at
    // 30 runs 30→40.
    from_ = timer->percentage();
    // A full timer starts again from empty.
    if (from_ == 100) from_ = 0;
}

void CCProgressTo::update(float t) { static_cast<CCProgressTimer*>(target_)->setPercentage(from_ + (to_ - from_) * t); }

CCProgressTo* CCProgressTo::copy() const { return ns::make<CCProgressTo>(duration_, to_); }

bool CCProgressFromTo::init(float duration, float from, float to) {
    if (!CCIntervalAction::init(duration)) return false;
    from_ = from;
    to_ = to;
    return true;
}

void CCProgressFromTo::startWithTarget(CCNode* target) {
    // Called only for its type check. The result is not needed, because update casts target_.
    timerOf(target);
    CCIntervalAction::startWithTarget(target);
}

void CCProgressFromTo::update(float t) {
    static_cast<CCProgressTimer*>(target_)->setPercentage(from_ + (to_ - from_) * t);
}

CCIntervalAction* CCProgressFromTo::reverse() { return actionWithDuration(duration_, to_, from_); }

CCProgressFromTo* CCProgressFromTo::copy() const { return ns::make<CCProgressFromTo>(duration_, from_, to_); }
