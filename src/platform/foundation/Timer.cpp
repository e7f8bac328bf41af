/*
 * Builds timers, runs their actions and takes them off their run loop. The factories set interval,
 * repeat flag and target or block and return the timer autoreleased; scheduledTimer also hands it
 * to the current thread's loop. The loop calls fireFromLoop, which moves a repeating timer's date
 * before fire() runs callAction; a one-shot timer is invalidated after its action, and
 * invalidate() releases what the action used.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"

namespace ns {

namespace {
constexpr double kMinimumInterval = 0.0001;  // what an interval of 0 or less becomes
}

Timer* Timer::make(double seconds, bool repeats) {
    auto* t = new Timer();
    // Zero, negative and NaN intervals all fail this test and become 0.1 ms.
    t->interval_ = seconds > 0.0 ? seconds : kMinimumInterval;
    t->repeats_ = repeats;
    return t;
}

Timer* Timer::timerWithInterval(double seconds, Object* target, SEL selector, Object* userInfo, bool repeats) {
    Timer* t = make(seconds, repeats);
    t->target_ = target;
    t->sel_ = selector;
    t->userInfo_ = userInfo;
    return autoreleased(t);
}

Timer* Timer::timerWithInterval(double seconds, Object* target, SEL_O selector, Object* userInfo, bool repeats) {
    Timer* t = make(seconds, repeats);
    t->target_ = target;
    t->selO_ = selector;
    t->userInfo_ = userInfo;
    return autoreleased(t);
}

Timer* Timer::timerWithInterval(double seconds, Block block, bool repeats) {
    Timer* t = make(seconds, repeats);
    if (block) t->block_ = std::make_shared<Block>(std::move(block));
    return autoreleased(t);
}

Timer* Timer::scheduledTimer(double seconds, Object* target, SEL selector, Object* userInfo, bool repeats) {
    Timer* t = timerWithInterval(seconds, target, selector, userInfo, repeats);
    RunLoop::current().addTimer(t);
    return t;
}

Timer* Timer::scheduledTimer(double seconds, Object* target, SEL_O selector, Object* userInfo, bool repeats) {
    Timer* t = timerWithInterval(seconds, target, selector, userInfo, repeats);
    RunLoop::current().addTimer(t);
    return t;
}

Timer* Timer::scheduledTimer(double seconds, Block block, bool repeats) {
    Timer* t = timerWithInterval(seconds, std::move(block), repeats);
    RunLoop::current().addTimer(t);
    return t;
}

Timer::~Timer() = default;

void Timer::setFireDate(double date) {
    fireDate_ = date;
    fireDateSet_ = true;
}

void Timer::callAction() {
    // Hold what the call uses: the action may invalidate this timer (which
    // lets go of target, user info and argument) or release its own target.
    Ref<Timer> self(this);
    Ref<Object> target = target_;
    Ref<Object> argument = argument_;
    Ref<Object> info = userInfo_;
    // A block takes precedence over a selector; SEL_O receives the delayed perform's argument,
    // otherwise the timer itself.
    std::shared_ptr<Block> block = block_;
    if (block) {
        (*block)(this);
    } else if (target && sel_) {
        (target.get()->*sel_)();
    } else if (target && selO_) {
        (target.get()->*selO_)(performRequest_ ? argument.get() : this);
    }
}

void Timer::fire() {
    if (!valid_) return;
    Ref<Timer> self(this);
    if (repeats_) {
        callAction();
        return;
    }
    struct Invalidate {
        Timer* t;
        // In a destructor so the one-shot timer is invalidated even if its action throws; self
        // keeps it alive through that.
        ~Invalidate() { t->invalidate(); }
    } after{this};
    callAction();
}

void Timer::fireFromLoop(double now) {
    if (!valid_) return;
    if (repeats_) {
        // Set the next date before the call so that the action may move it.
        double next = fireDate_ + interval_;
        // Example: date 10.0, interval 0.5: at now 10.2 the next date is 10.5; at now 11.3 it
        // would be 10.5, already past, so it becomes 11.8 and the missed firings are dropped.
        fireDate_ = next > now ? next : now + interval_;
    }
    fire();
}

void Timer::invalidate() {
    if (!valid_) return;
    // Held because removeTimer may drop the loop's reference, possibly the last one.
    Ref<Timer> self(this);
    // Cleared first, so an invalidate reached again during removeTimer or a release returns at
    // once.
    valid_ = false;
    RunLoop* loop = std::exchange(loop_, nullptr);
    if (loop) loop->removeTimer(this);
    block_ = nullptr;
    target_ = nullptr;
    argument_ = nullptr;
    userInfo_ = nullptr;
}

std::string Timer::description() const {
    return format("<%@ = %@ | fireDate:%.3f interval:%g repeats:%d valid:%d>", className(), addressString(), fireDate_,
                  interval_, repeats_ ? 1 : 0, valid_ ? 1 : 0);
}

}  // namespace ns
