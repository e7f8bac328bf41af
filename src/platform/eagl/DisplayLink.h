// The display-link stand-in: a frame source that calls its target once every
// `frameInterval` refreshes of a 60 Hz display, paced by the run loop's clock.
//
//   auto link = ns::adopt(eagl::DisplayLink::make(director, NS_SEL(Director::preMainLoop)));
//   link->setFrameInterval(1);                 // 60 frames a second; 15 gives 4
//   link->addToRunLoop(ns::RunLoop::main());   // the loop retains the link
//   ...
//   link->invalidate();                        // off the loop, target released
//
// The link never waits: the run loop asks nextDueTime() when it computes how
// long it may sleep, and calls fire() once the frame is due, among its timers
// in due order. Frames that were missed (a stall longer than the interval) are
// skipped rather than caught up: the next frame is the next one on the grid
// of intervals counted from the first frame, so a late frame never fires a
// burst and the pace does not drift.
//
// nextDueTime(now) and fire(now) are the whole interface a loop needs; the
// link can be driven by hand in tests.
#pragma once

#include <limits>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Selector.h"

namespace eagl {

class DisplayLink : public ns::Object {
public:
    static constexpr double kRefreshRate = 60.0;  // refreshes a second
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    // An owned (+1) link that sends `selector` to `target` with itself as the
    // argument on every frame. The target is retained until invalidate().
    static DisplayLink* make(ns::Object* target, ns::SEL_O selector);
    // The same, autoreleased.
    static DisplayLink* create(ns::Object* target, ns::SEL_O selector);

    // Refreshes per frame, 1 or more (values below 1 are ignored). The
    // interval between frames is frameInterval / 60 s.
    int frameInterval() const { return frameInterval_; }
    void setFrameInterval(int refreshes);
    double interval() const { return double(frameInterval_) / kRefreshRate; }

    // A paused link fires nothing; unpausing starts counting again from then.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    // The time of the last frame (the loop's clock), 0 before the first; and
    // the time between two refreshes.
    double timestamp() const { return timestamp_; }
    double duration() const { return 1.0 / kRefreshRate; }

    // Puts the link on a run loop (one at a time; the loop retains it). The
    // first frame is due one interval after now. Does nothing when the link
    // is on a loop already or was invalidated.
    void addToRunLoop(ns::RunLoop& loop);
    // Takes the link off its loop for good and releases the target. Safe
    // from inside the target's callback. Call it before the loop is destroyed.
    void invalidate();
    bool isValid() const { return valid_; }

    // --- the frame-source interface ---
    // Starts the schedule without a loop: the first frame is due at
    // now + interval (addToRunLoop does this with the loop's time).
    void start(double now);
    // When the next frame is due (kNever while paused, invalid or unstarted).
    double nextDueTime() const;
    // Calls the target when a frame is due at `now` and moves the schedule on;
    // does nothing when none is. Returns whether the target was called.
    bool fire(double now);

    std::string description() const override;

    bool init(ns::Object* target, ns::SEL_O selector);

protected:
    ~DisplayLink() override;

private:
    ns::Ref<ns::Object> target_;
    ns::SEL_O selector_ = nullptr;
    int frameInterval_ = 1;
    bool paused_ = false;
    bool valid_ = true;
    bool started_ = false;
    double base_ = 0;      // the time the schedule counts from (start or last frame)
    double nextDue_ = kNever;
    double timestamp_ = 0;
    ns::RunLoop* loop_ = nullptr;  // not retained: the link must leave it before it dies
    ns::RunLoop::SourceId source_ = 0;
};

}  // namespace eagl
