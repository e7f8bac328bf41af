/*
 * Exercises eagl::DisplayLink pacing: start(t) schedules frames on a grid of t plus multiples of
 * the interval, and fire(now) calls the target's selector only when a frame is due. Pausing or
 * invalidating the link makes nextDueTime() return kNever. Later tests drive the link through an
 * ns::RunLoop with a FakeClock beside an ordinary timer. The last test checks that invalidating
 * from inside the callback drops the link's hold on its target and removes it from the loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/eagl/DisplayLink.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

using eagl::DisplayLink;

// Target for the link: records the link's timestamp on every frame, then runs the optional onFrame
// hook, which lets a test act from inside the callback.
class FrameCounter : public ns::Object {
public:
    bool init() { return true; }
    void frame(ns::Object* sender) {
        auto* link = static_cast<DisplayLink*>(sender);
        times.push_back(link->timestamp());
        if (onFrame) onFrame(link);
    }
    std::vector<double> times;
    std::function<void(DisplayLink*)> onFrame;
};

TEST(EaglDisplayLink, FiresOnTheGridAndSkipsMissedFrames) {
    auto counter = ns::adopt(ns::make<FrameCounter>());
    auto link = ns::adopt(DisplayLink::make(counter, NS_SEL(FrameCounter::frame)));
    EXPECT_EQ(link->nextDueTime(), DisplayLink::kNever);  // not started
    link->start(10.0);
    EXPECT_DOUBLE_EQ(link->nextDueTime(), 10.0 + 1.0 / 60);
    EXPECT_FALSE(link->fire(10.01));  // not due yet
    EXPECT_TRUE(link->fire(10.0 + 1.0 / 60));
    EXPECT_DOUBLE_EQ(link->nextDueTime(), 10.0 + 2.0 / 60);
    // A stall of half a second: one frame, then back on the grid.
    EXPECT_TRUE(link->fire(10.5 + 0.001));
    EXPECT_FALSE(link->fire(10.5 + 0.002));
    EXPECT_NEAR(link->nextDueTime(), 10.0 + 31.0 / 60, 1e-9);
    EXPECT_EQ(counter->times.size(), 2u);
    EXPECT_DOUBLE_EQ(link->timestamp(), 10.501);
}

TEST(EaglDisplayLink, FrameIntervalAndPause) {
    auto counter = ns::adopt(ns::make<FrameCounter>());
    auto link = ns::adopt(DisplayLink::make(counter, NS_SEL(FrameCounter::frame)));
    link->setFrameInterval(15);  // 4 frames a second
    EXPECT_DOUBLE_EQ(link->interval(), 0.25);
    link->setFrameInterval(0);  // ignored
    EXPECT_EQ(link->frameInterval(), 15);
    link->start(0);
    EXPECT_DOUBLE_EQ(link->nextDueTime(), 0.25);
    link->setPaused(true);
    EXPECT_EQ(link->nextDueTime(), DisplayLink::kNever);
    EXPECT_FALSE(link->fire(1.0));
    // Changing the interval while paused must not reschedule the link.
    link->setFrameInterval(1);
    EXPECT_EQ(link->nextDueTime(), DisplayLink::kNever);
    // After invalidate, unpausing does not bring the link back.
    link->invalidate();
    link->setPaused(false);
    EXPECT_EQ(link->nextDueTime(), DisplayLink::kNever);
    EXPECT_TRUE(counter->times.empty());
}

// On a run loop with a fake clock: 60 frames in a second at interval 1,
// four at interval 15, and a one-shot timer in between is never held up.
TEST(EaglDisplayLink, PacedByTheRunLoopBesideTimers) {
    auto clock = std::make_shared<ns::FakeClock>(100.0);
    ns::RunLoop loop(clock);
    auto counter = ns::adopt(ns::make<FrameCounter>());
    {
        ns::AutoreleasePool pool;
        auto* link = DisplayLink::create(counter, NS_SEL(FrameCounter::frame));
        link->addToRunLoop(loop);
        double timerFiredAt = -1;
        loop.addTimer(ns::Timer::timerWithInterval(0.505, [&](ns::Timer*) { timerFiredAt = clock->now(); }, false));
        // Frames land at 100 + k/60 for k = 1 to 60. The timer due at 100.505 fires on time,
        // between frames 30 and 31.
        loop.advance(1.0);
        EXPECT_EQ(counter->times.size(), 60u);
        EXPECT_DOUBLE_EQ(timerFiredAt, 100.505);
        EXPECT_NEAR(counter->times.front(), 100.0 + 1.0 / 60, 1e-9);

        link->setFrameInterval(15);
        counter->times.clear();
        loop.advance(1.0);
        EXPECT_EQ(counter->times.size(), 4u);
        link->invalidate();
    }
    counter->times.clear();
    loop.advance(1.0);
    EXPECT_TRUE(counter->times.empty());
}

TEST(EaglDisplayLink, InvalidateFromItsOwnCallbackReleasesTargetAndLink) {
    auto clock = std::make_shared<ns::FakeClock>(0.0);
    ns::RunLoop loop(clock);
    auto counter = ns::adopt(ns::make<FrameCounter>());
    DisplayLink* raw = DisplayLink::make(counter, NS_SEL(FrameCounter::frame));
    raw->addToRunLoop(loop);
    raw->release();  // only the loop holds it now
    // One reference comes from adopt; the other is the link's hold on its target.
    EXPECT_EQ(counter->retainCount(), 2u);
    counter->onFrame = [](DisplayLink* link) {
        if (link->timestamp() > 0.05) link->invalidate();
    };
    loop.advance(1.0);
    EXPECT_EQ(counter->times.size(), 4u);  // 1/60, 2/60, 3/60 and the one past 0.05 that stops it
    EXPECT_EQ(counter->retainCount(), 1u);
    EXPECT_EQ(loop.timerCount(), 0u);
}

}  // namespace
