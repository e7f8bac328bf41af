/*
 * Implements DisplayLink's pacing. start fixes the base time, nextDueTime reports the due frame to
 * the run loop, and fire moves the schedule along a grid of interval steps before it sends the
 * selector to the target. Pausing, a new frame interval and invalidation each rewrite nextDue_, so
 * the loop sees the change the next time it asks nextDueTime. Local Refs keep the link alive
 * wherever a callback or a source removal may drop the last outside reference.
 */
#include "platform/eagl/DisplayLink.h"

#include <cmath>

#include "platform/foundation/Format.h"

namespace eagl {

DisplayLink* DisplayLink::make(ns::Object* target, ns::SEL_O selector) {
    return ns::make<DisplayLink>(target, selector);
}

DisplayLink* DisplayLink::create(ns::Object* target, ns::SEL_O selector) {
    return ns::autoreleased(make(target, selector));
}

bool DisplayLink::init(ns::Object* target, ns::SEL_O selector) {
    if (!target || !selector) return false;
    target_ = target;
    selector_ = selector;
    return true;
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::setFrameInterval(int refreshes) {
    if (refreshes < 1 || refreshes == frameInterval_) return;
    frameInterval_ = refreshes;
    // This recounts from the last frame. With base 1.0 and the interval going from 1 to 15
    // refreshes, the next frame becomes due at 1.25.
    if (started_ && !paused_ && valid_) nextDue_ = base_ + interval();
}

void DisplayLink::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        nextDue_ = kNever;
    } else if (started_ && valid_) {
        // Without a loop there is no clock to read, so the schedule restarts from the old base.
        double now = loop_ ? loop_->now() : base_;
        base_ = now;
        nextDue_ = now + interval();
    }
}

void DisplayLink::start(double now) {
    if (!valid_ || started_) return;
    started_ = true;
    base_ = now;
    nextDue_ = paused_ ? kNever : now + interval();
}

double DisplayLink::nextDueTime() const { return valid_ && started_ && !paused_ ? nextDue_ : kNever; }

bool DisplayLink::fire(double now) {
    double due = nextDueTime();
    // The negated test also returns false when a time is NaN.
    if (!(due <= now)) return false;
    // The next frame on the grid after `now`: missed frames are skipped.
    double step = interval();
    // Example at 15 refreshes (step 0.25): due 1.0 and now 1.6 give missed = 2, so base becomes
    // 1.5 and the next frame is due at 1.75.
    double missed = std::floor((now - due) / step);
    base_ = due + missed * step;
    nextDue_ = due + (missed + 1) * step;
    timestamp_ = now;
    ns::Ref<DisplayLink> self(this);  // the callback may invalidate and release us
    ns::Ref<ns::Object> target = target_;
    if (target) (target.get()->*selector_)(this);
    return true;
}

void DisplayLink::addToRunLoop(ns::RunLoop& loop) {
    if (!valid_ || loop_) return;
    loop_ = &loop;
    start(loop.now());
    // The closures capture this Ref, so the link lives as long as the loop keeps the source.
    ns::Ref<DisplayLink> self(this);  // the loop's reference, dropped with the source
    source_ = loop.addFrameDriver([self] { return self->nextDueTime(); },
                                  [self] {
                                      if (self->loop_) self->fire(self->loop_->now());
                                  });
}

void DisplayLink::invalidate() {
    if (!valid_) return;
    valid_ = false;
    nextDue_ = kNever;
    ns::Ref<DisplayLink> self(this);
    // Moving target_ into a local releases the target when this method returns. Meanwhile self
    // keeps the link alive while removeSource drops the loop's closures and their references.
    ns::Ref<ns::Object> target = std::move(target_);
    if (loop_) {
        ns::RunLoop* loop = loop_;
        loop_ = nullptr;
        loop->removeSource(source_);
        source_ = 0;
    }
}

std::string DisplayLink::description() const {
    return ns::format("<%@ = %@ | frameInterval = %i | paused = %i | valid = %i>", className(), addressString(),
                      frameInterval_, int(paused_), int(valid_));
}

}  // namespace eagl
