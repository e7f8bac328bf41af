// ns::Timer: a one-shot or repeating timer on a run loop.
//
//   stepTimer_ = ns::Timer::scheduledTimer(1.0 / 30, this, NS_SEL(GameController::step), nullptr, true);
//   ...
//   stepTimer_->invalidate();
//
// - A timer retains its target and its user info until it is invalidated (a
//   one-shot timer invalidates itself after firing). A scheduled timer is
//   retained by its run loop until then too, so a caller need not keep it.
// - Intervals of 0 or less are taken as 0.1 ms, as the platform does.
// - Fire dates are on the run loop's monotonic clock (RunLoop::now()). A timer
//   made with timerWithInterval gets its first fire date (now + interval) when
//   it is added to a loop, unless setFireDate() gave it one before.
// - A repeating timer that fell behind (its next date already passed) fires
//   once and is rescheduled one interval from now; missed firings are dropped.
// - The selector forms: SEL is called without argument; SEL_O receives the
//   timer itself.
// - Timers belong to the thread that runs their loop: fire, invalidate and
//   change them there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

namespace ns {

class RunLoop;

class Timer : public Object {
public:
    using Block = std::function<void(Timer*)>;

    // Not scheduled yet (+0): hand them to RunLoop::addTimer().
    static Timer* timerWithInterval(double seconds, Object* target, SEL selector, Object* userInfo, bool repeats);
    static Timer* timerWithInterval(double seconds, Object* target, SEL_O selector, Object* userInfo, bool repeats);
    static Timer* timerWithInterval(double seconds, Block block, bool repeats);

    // Made and added to the current thread's run loop (+0; the loop holds them).
    static Timer* scheduledTimer(double seconds, Object* target, SEL selector, Object* userInfo, bool repeats);
    static Timer* scheduledTimer(double seconds, Object* target, SEL_O selector, Object* userInfo, bool repeats);
    static Timer* scheduledTimer(double seconds, Block block, bool repeats);

    // Runs the action now. A repeating timer keeps its schedule; a one-shot
    // timer is invalidated afterwards. Does nothing on an invalid timer.
    void fire();
    // Stops the timer for good: removes it from its loop and releases its
    // target and user info. Safe from inside its own action.
    void invalidate();
    bool isValid() const { return valid_; }

    double fireDate() const { return fireDate_; }
    void setFireDate(double date);
    // The interval of a repeating timer; 0 for a one-shot timer.
    double timeInterval() const { return repeats_ ? interval_ : 0.0; }
    bool repeats() const { return repeats_; }
    Object* userInfo() const { return userInfo_.get(); }
    Object* target() const { return target_.get(); }

    std::string description() const override;

private:
    friend class RunLoop;
    Timer() = default;
    ~Timer() override;
    static Timer* make(double seconds, bool repeats);
    void callAction();
    void fireFromLoop(double now);

    RunLoop* loop_ = nullptr;  // not retained: the loop the timer is scheduled on
    Ref<Object> target_;
    Ref<Object> userInfo_;
    Ref<Object> argument_;  // a delayed perform's argument
    SEL sel_ = nullptr;
    SEL_O selO_ = nullptr;
    // Shared with a call under way, which runs this block itself (not a
    // copy, so that what a mutable block keeps from one firing to the next
    // stays) and keeps it alive if the call invalidates the timer.
    std::shared_ptr<Block> block_;
    double interval_ = 0.0;
    double fireDate_ = 0.0;
    std::uint64_t order_ = 0;  // breaks ties between equal fire dates
    bool fireDateSet_ = false;
    bool repeats_ = false;
    bool valid_ = true;
    bool performRequest_ = false;  // made by RunLoop::performSelector
};

}  // namespace ns
