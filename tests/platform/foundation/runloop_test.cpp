#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Tracked.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"

using foundation_test::Journal;
using foundation_test::Probe;

namespace {

// A loop on its own fake clock, starting at t = 100.
struct RunLoopFakeClockTest : ::testing::Test {
    std::shared_ptr<ns::FakeClock> clock = std::make_shared<ns::FakeClock>(100.0);
    ns::RunLoop loop{clock};
    Journal j;

    double t() const { return clock->now() - 100.0; }
    // "name@0.250": what fired and when, relative to the start.
    void mark(const std::string& name) { j.add(ns::format("%@@%.3f", name, t())); }
    ns::Timer* timer(const std::string& name, double interval, bool repeats) {
        ns::Timer* tm = ns::Timer::timerWithInterval(interval, [this, name](ns::Timer*) { mark(name); }, repeats);
        loop.addTimer(tm);
        return tm;
    }
};

// A target whose timer callback can be told what to do.
class Ticker : public Probe {
public:
    using Probe::Probe;
    std::function<void(ns::Timer*)> onTick;
    void tick(ns::Object* timer) {
        journal_->add(name_ + ".tick");
        if (onTick) onTick(static_cast<ns::Timer*>(timer));
    }
};

}  // namespace

// --- timers ---

TEST_F(RunLoopFakeClockTest, TimersFireInDueOrderTiesInSchedulingOrder) {
    ns::AutoreleasePool pool;
    timer("once-0.3", 0.3, false);
    timer("every-0.1", 0.1, true);
    timer("once-0.1", 0.1, false);  // same date as the repeating timer's first: after it
    timer("once-0.25", 0.25, false);
    loop.advance(0.35);
    EXPECT_EQ(j.events, (std::vector<std::string>{"every-0.1@0.100", "once-0.1@0.100", "every-0.1@0.200",
                                                  "once-0.25@0.250", "every-0.1@0.300", "once-0.3@0.300"}));
    EXPECT_EQ(loop.timerCount(), 1u);  // one-shot timers are gone
    EXPECT_NEAR(t(), 0.35, 1e-9);
}

TEST_F(RunLoopFakeClockTest, RepeatingTimerThatFellBehindFiresOnceAndReschedulesFromNow) {
    ns::AutoreleasePool pool;
    ns::Timer* tm = timer("tick", 1.0, true);
    EXPECT_DOUBLE_EQ(tm->fireDate(), 101.0);
    clock->advance(3.5);  // the loop did not run for 3.5 s
    loop.runUntilIdle();
    EXPECT_EQ(j.events, (std::vector<std::string>{"tick@3.500"}));
    EXPECT_DOUBLE_EQ(tm->fireDate(), 104.5);
    loop.advance(1.0);
    EXPECT_EQ(j.events.back(), "tick@4.500");
    EXPECT_EQ(tm->timeInterval(), 1.0);
}

// A repeating block keeps what it changes from one firing to the next (a
// count of tries), and may end its own timer: the loop then stops waking
// for it.
TEST_F(RunLoopFakeClockTest, ARepeatingBlockKeepsItsStateAndCanEndItsTimer) {
    ns::AutoreleasePool pool;
    ns::Timer* tm = ns::Timer::timerWithInterval(
        0.05,
        [this, tries = 0](ns::Timer* self) mutable {
            mark("try" + std::to_string(++tries));
            if (tries >= 3) self->invalidate();
        },
        true);
    loop.addTimer(tm);
    loop.advance(1.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"try1@0.050", "try2@0.100", "try3@0.150"}));
    EXPECT_FALSE(tm->isValid());
}

TEST_F(RunLoopFakeClockTest, TimerRetainsItsTargetUntilInvalidatedFromItsOwnCallback) {
    auto* target = new Ticker(&j, "ticker");
    ns::Timer* tm;
    {
        ns::AutoreleasePool pool;
        tm = ns::Timer::timerWithInterval(0.5, target, NS_SEL(Ticker::tick), nullptr, true);
        loop.addTimer(tm);
    }
    EXPECT_EQ(target->retainCount(), 2u);  // ours and the timer's
    int ticks = 0;
    target->onTick = [&](ns::Timer* self) {
        EXPECT_EQ(self, tm);
        if (++ticks == 3) {
            self->invalidate();
            target->release();  // our reference: the call still holds the target
            EXPECT_FALSE(self->isValid());
            j.add("still running");
        }
    };
    loop.advance(10.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"ticker.tick", "ticker.tick", "ticker.tick", "still running",
                                                  "ticker.freed"}));
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopFakeClockTest, CallbacksMayInvalidateOrScheduleOthersInTheSamePass) {
    ns::AutoreleasePool pool;
    ns::Timer* victim = nullptr;
    ns::Timer* first = ns::Timer::timerWithInterval(
        1.0,
        [&](ns::Timer*) {
            mark("first");
            victim->invalidate();  // due at the same time, later in order: must not fire
            // Scheduled for "now" from a callback: runs in the next pass.
            ns::Timer* late = ns::Timer::timerWithInterval(1.0, [&](ns::Timer*) { mark("late"); }, false);
            late->setFireDate(clock->now());
            loop.addTimer(late);
            // This one-shot timer stays valid until its call returns.
            j.add(ns::format("pending %d", static_cast<int>(loop.timerCount())));
        },
        false);
    loop.addTimer(first);
    victim = timer("victim", 1.0, false);
    clock->advance(1.0);
    EXPECT_TRUE(loop.runOnce(0.0));
    EXPECT_EQ(j.events, (std::vector<std::string>{"first@1.000", "pending 2"}));
    EXPECT_FALSE(victim->isValid());
    loop.runUntilIdle();
    EXPECT_EQ(j.events.back(), "late@1.000");
}

TEST_F(RunLoopFakeClockTest, FireDateCanBeMovedAndFireRunsAtOnce) {
    ns::AutoreleasePool pool;
    ns::Timer* tm = ns::Timer::timerWithInterval(5.0, [&](ns::Timer*) { mark("moved"); }, false);
    tm->setFireDate(clock->now() + 0.5);  // before scheduling: kept
    loop.addTimer(tm);
    ns::Timer* rep = timer("rep", 2.0, true);
    rep->fire();  // now, and the schedule stays
    EXPECT_TRUE(rep->isValid());
    EXPECT_DOUBLE_EQ(rep->fireDate(), 102.0);
    loop.advance(2.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"rep@0.000", "moved@0.500", "rep@2.000"}));
    ns::Timer* zero = timer("zero", 0.0, true);  // interval taken as 0.1 ms
    EXPECT_DOUBLE_EQ(zero->timeInterval(), 0.0001);
    zero->invalidate();
}

// --- delayed performs ---

TEST_F(RunLoopFakeClockTest, DelayedPerformsHoldTargetAndArgumentUntilFired) {
    auto* target = new Probe(&j, "t");
    auto* arg = new Probe(&j, "arg");
    loop.performSelector(target, NS_SEL(Probe::take), arg, 0.5);
    loop.performSelector(target, NS_SEL(Probe::ping), 0.0);
    target->release();
    arg->release();
    EXPECT_TRUE(j.events.empty());
    loop.runUntilIdle();  // the delay-0 perform only
    EXPECT_EQ(j.events, (std::vector<std::string>{"t.ping"}));
    loop.advance(0.5);
    EXPECT_EQ(j.events, (std::vector<std::string>{"t.ping", "t.take(arg)", "t.freed", "arg.freed"}));
}

TEST_F(RunLoopFakeClockTest, CancelByTargetAndByTargetSelectorArgument) {
    ns::Ref<Probe> a = ns::adopt(new Probe(&j, "a"));
    ns::Ref<Probe> b = ns::adopt(new Probe(&j, "b"));
    ns::Ref<Probe> x = ns::adopt(new Probe(&j, "x"));
    ns::Ref<Probe> y = ns::adopt(new Probe(&j, "y"));
    struct Case {
        const char* what;
        std::function<void()> cancel;
        std::vector<std::string> fired;
    } cases[] = {
        {"nothing", [] {}, {"a.ping", "a.take(x)", "a.take(y)", "b.take(x)"}},
        {"target a", [&] { loop.cancelPreviousPerformRequests(a); }, {"b.take(x)"}},
        {"a take x", [&] { loop.cancelPreviousPerformRequests(a, NS_SEL(Probe::take), x); },
         {"a.ping", "a.take(y)", "b.take(x)"}},
        {"a take null", [&] { loop.cancelPreviousPerformRequests(a, NS_SEL(Probe::take), nullptr); },
         {"a.ping", "a.take(x)", "a.take(y)", "b.take(x)"}},
        {"a ping", [&] { loop.cancelPreviousPerformRequests(a, NS_SEL(Probe::ping)); },
         {"a.take(x)", "a.take(y)", "b.take(x)"}},
    };
    for (auto& c : cases) {
        j.events.clear();
        loop.performSelector(a, NS_SEL(Probe::ping), 0.1);
        loop.performSelector(a, NS_SEL(Probe::take), x, 0.2);
        loop.performSelector(a, NS_SEL(Probe::take), y, 0.3);
        loop.performSelector(b, NS_SEL(Probe::take), x, 0.4);
        c.cancel();
        loop.advance(1.0);
        EXPECT_EQ(j.events, c.fired) << c.what;
        EXPECT_EQ(loop.timerCount(), 0u) << c.what;
    }
    EXPECT_EQ(a->retainCount(), 1u);  // cancelled requests let go of target and argument
    EXPECT_EQ(x->retainCount(), 1u);
}

TEST_F(RunLoopFakeClockTest, PerformCancelledFromAnEarlierCallbackInTheSamePassDoesNotRun) {
    ns::Ref<Probe> a = ns::adopt(new Probe(&j, "a"));
    ns::Ref<Ticker> canceller = ns::adopt(new Ticker(&j, "c"));
    canceller->onTick = [&](ns::Timer*) { loop.cancelPreviousPerformRequests(a); };
    loop.performSelector(canceller, NS_SEL(Ticker::tick), nullptr, 1.0);
    loop.performSelector(a, NS_SEL(Probe::ping), 1.0);
    loop.advance(1.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"c.tick"}));
}

// --- pools ---

TEST_F(RunLoopFakeClockTest, EachPassDrainsItsOwnPool) {
    loop.perform([&] {
        ns::autoreleased(new Probe(&j, "temp"));
        j.add("task done");
    });
    loop.addTimer(ns::Timer::timerWithInterval(1.0, [&](ns::Timer*) { ns::autoreleased(new Probe(&j, "fromTimer")); },
                                               false));
    // The timer itself was autoreleased into the test's implicit pool: the
    // loop holds it, so draining here must not matter.
    ns::AutoreleasePool::drainCurrent();
    loop.runOnce(0.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"task done", "temp.freed"}));
    loop.advance(1.0);
    EXPECT_EQ(j.events.back(), "fromTimer.freed");
}

// --- file descriptors and frames ---

TEST_F(RunLoopFakeClockTest, ReadSourceFiresWhenAPipeHasData) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string got;
    auto id = loop.addReadSource(fds[0], [&] {
        char buf[16];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_FALSE(loop.runOnce(0.0));  // nothing to read yet
    std::thread([&] { ASSERT_EQ(::write(fds[1], "hi", 2), 2); }).join();
    EXPECT_TRUE(loop.runOnce(5.0));
    EXPECT_EQ(got, "hi");
    loop.removeSource(id);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_FALSE(loop.runOnce(0.0));
    EXPECT_EQ(got, "hi");

    // A descriptor closed while still registered is dropped, not spun on.
    ns::LogCapture log;
    loop.addReadSource(fds[0], [&] { got += "?"; });
    ::close(fds[0]);
    loop.runUntilIdle();
    EXPECT_TRUE(log.contains("was closed while still a source"));
    EXPECT_EQ(got, "hi");
    ::close(fds[1]);
}

// A connection that reads ahead: whoever reads the pipe takes everything in
// it into a queue, the way a display library reads several events at once
// (or while answering another call). What sits in the queue no longer makes
// the descriptor readable; the prepare hook must hand it out before the loop
// goes to sleep.
TEST_F(RunLoopFakeClockTest, PrepareHooksEmptyReadAheadQueuesBeforeTheLoopSleeps) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string queued, handled;
    auto readAhead = [&] {
        char buf[16];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) queued.append(buf, static_cast<std::size_t>(n));
    };
    auto handleQueue = [&] {
        const bool any = !queued.empty();
        handled += queued;
        queued.clear();
        return any;
    };
    auto source = loop.addReadSource(fds[0], [&] {
        readAhead();
        handleQueue();
    });
    int hookRuns = 0;
    auto hook = loop.addPrepareHook([&] {
        ++hookRuns;
        return handleQueue();
    });

    // Read in by some other call between two passes: the pass hands it out
    // and returns at once, though nothing is readable and no timer is due
    // (a sleeping loop would wait the full 30 s here).
    ASSERT_EQ(::write(fds[1], "ab", 2), 2);
    readAhead();
    const double start = ns::monotonicNow();
    EXPECT_TRUE(loop.runOnce(30.0));
    EXPECT_LT(ns::monotonicNow() - start, 10.0);
    EXPECT_EQ(handled, "ab");
    EXPECT_EQ(hookRuns, 1);

    // Nothing queued: the hook reports no work and the descriptor still
    // wakes the loop as before.
    EXPECT_FALSE(loop.runOnce(0.0));
    std::thread([&] { ASSERT_EQ(::write(fds[1], "c", 1), 1); }).join();
    EXPECT_TRUE(loop.runOnce(30.0));
    EXPECT_EQ(handled, "abc");

    // A removed hook runs no more; a hook may remove another one.
    int otherRuns = 0;
    ns::RunLoop::SourceId other = 0;
    loop.removeSource(hook);
    auto remover = loop.addPrepareHook([&] {
        loop.removeSource(other);
        return false;
    });
    other = loop.addPrepareHook([&] { return ++otherRuns > 0; });
    const int before = hookRuns;
    EXPECT_FALSE(loop.runOnce(0.0));
    EXPECT_EQ(hookRuns, before);
    EXPECT_EQ(otherRuns, 0);
    loop.removeSource(remover);
    loop.removeSource(source);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(RunLoopFakeClockTest, FrameDriverFiresInDueOrderWithTimers) {
    ns::AutoreleasePool pool;
    double next = clock->now();
    const double frame = 0.25;
    loop.addFrameDriver([&] { return next; },
                        [&] {
                            mark("frame");
                            next += frame;
                        });
    timer("timer", 0.6, false);
    loop.advance(1.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"frame@0.000", "frame@0.250", "frame@0.500", "timer@0.600",
                                                  "frame@0.750", "frame@1.000"}));
}

TEST_F(RunLoopFakeClockTest, ABusyFrameDriverNeverBlocksTimers) {
    ns::AutoreleasePool pool;
    int frames = 0;
    // Always due: a frame that took longer than its interval.
    auto id = loop.addFrameDriver([&] { return clock->now() - 1.0; }, [&] { ++frames; });
    timer("a", 0.5, false);
    timer("b", 0.75, true);
    loop.advance(1.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"a@0.500", "b@0.750"}));
    EXPECT_GE(frames, 3);  // at least once at every instant the loop stopped at
    loop.removeSource(id);
    int before = frames;
    loop.advance(1.0);
    EXPECT_EQ(frames, before);
}

// --- running ---

TEST_F(RunLoopFakeClockTest, StopEndsRunAndRunUntilIdleGivesUpOnEndlessWork) {
    loop.perform([&] { j.add("one"); });
    loop.perform([&] {
        j.add("two");
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(j.events, (std::vector<std::string>{"one", "two"}));
    loop.stop();  // while not running: the next run() makes one pass
    loop.run();

    ns::LogCapture log;
    std::function<void()> again = [&] { loop.perform(again); };
    loop.perform(again);
    EXPECT_EQ(loop.runUntilIdle(), 10000u);
    EXPECT_TRUE(log.contains("still busy"));
    loop.discardAll();
}

TEST_F(RunLoopFakeClockTest, ExceptionsLeaveTheLoopUsable) {
    loop.perform([] { throw std::runtime_error("task failed"); });
    loop.perform([&] { j.add("next task"); });
    EXPECT_THROW(loop.runOnce(0.0), std::runtime_error);
    loop.runOnce(0.0);
    EXPECT_EQ(j.events, (std::vector<std::string>{"next task"}));

    ns::AutoreleasePool pool;
    ns::Timer* bad = timer("unused", 1.0, false);
    bad->invalidate();
    loop.addTimer(ns::Timer::timerWithInterval(1.0, [](ns::Timer*) { throw std::runtime_error("timer failed"); }, false));
    EXPECT_THROW(loop.advance(1.0), std::runtime_error);
    EXPECT_EQ(loop.timerCount(), 0u);  // the one-shot timer is gone all the same
}

TEST(RunLoopTest, RunForWaitsOnTheRealClock) {
    ns::RunLoop loop;
    ns::AutoreleasePool pool;
    double start = loop.now();
    double firedAt = 0;
    loop.addTimer(ns::Timer::timerWithInterval(0.02, [&](ns::Timer*) { firedAt = loop.now(); }, false));
    EXPECT_TRUE(loop.runFor(0.05));
    EXPECT_GE(firedAt - start, 0.02);
    EXPECT_GE(loop.now() - start, 0.05);
    EXPECT_FALSE(loop.runFor(0.01));  // nothing left to do
}

TEST(RunLoopTest, DestroyingALoopReleasesWhatItHeld) {
    Journal j;
    {
        ns::RunLoop loop;
        auto* p = new Probe(&j, "p");
        loop.performSelector(p, NS_SEL(Probe::ping), 10.0);
        p->release();
    }
    EXPECT_EQ(j.events, (std::vector<std::string>{"p.freed"}));
}

// --- threads and the main loop ---

TEST(MainRunLoopTest, TasksPostedFromOtherThreadsRunInOrderOnTheMainThread) {
    ns::RunLoop& main = ns::RunLoop::main();
    ASSERT_TRUE(main.isOwnThread());
    std::vector<int> seen;
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i)
            ns::performOnMainThread([&, i] {
                allOnMain = allOnMain && ns::isMainThread();
                seen.push_back(i);
            });
    });
    while (seen.size() < 200) main.runOnce(1.0);
    poster.join();
    std::vector<int> want(200);
    for (int i = 0; i < 200; ++i) want[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(allOnMain);
}

TEST(MainRunLoopTest, WaitUntilDoneBlocksTheCallerAndRunsInlineOnMain) {
    ns::RunLoop& main = ns::RunLoop::main();
    int value = 0;
    ns::performOnMainThread([&] { value = 1; }, true);  // already on main: at once
    EXPECT_EQ(value, 1);

    std::atomic<bool> returned{false};
    std::atomic<int> seenByCaller{0};
    std::string error;
    std::thread caller([&] {
        ns::performOnMainThread([&] { value = 2; }, true);
        seenByCaller = value;  // ordered after the main thread's write
        try {
            ns::performOnMainThread([] { throw ns::Exception("Bad", "failed on main"); }, true);
        } catch (const ns::Exception& e) {
            error = e.reason();
        }
        returned = true;
    });
    while (!returned) main.runOnce(0.01);
    caller.join();
    EXPECT_EQ(seenByCaller, 2);
    EXPECT_EQ(error, "failed on main");
}

TEST(MainRunLoopTest, SelectorOnMainThreadHoldsTargetAndArgument) {
    Journal j;
    auto* target = new Probe(&j, "t");
    auto* arg = new Probe(&j, "arg");
    std::thread([&] {
        ns::performSelectorOnMainThread(target, NS_SEL(Probe::take), arg);
        target->release();
        arg->release();
    }).join();
    EXPECT_TRUE(j.events.empty());
    ns::RunLoop::main().runUntilIdle();
    // Both were kept until the call had run, then let go.
    ASSERT_EQ(j.events.size(), 3u);
    EXPECT_EQ(j.events[0], "t.take(arg)");
    EXPECT_EQ(std::count(j.events.begin(), j.events.end(), "t.freed"), 1);
    EXPECT_EQ(std::count(j.events.begin(), j.events.end(), "arg.freed"), 1);
}

TEST(MainRunLoopTest, ThreadLoopsAreSeparateAndAWaitOnAVanishedLoopFails) {
    std::atomic<ns::RunLoop*> threadLoop{nullptr};
    std::atomic<bool> quit{false};
    std::atomic<int> ran{0};
    std::thread worker([&] {
        ns::RunLoop& mine = ns::RunLoop::current();
        threadLoop = &mine;
        while (!quit) mine.runOnce(0.2);  // as the network thread does
    });
    while (!threadLoop) std::this_thread::yield();
    EXPECT_NE(threadLoop.load(), &ns::RunLoop::main());
    threadLoop.load()->performAndWait([&] { ran = ns::isMainThread() ? -1 : 1; });
    EXPECT_EQ(ran, 1);
    // Ask from inside the loop: once the worker sees `quit` its loop goes
    // away with the thread, so nothing may touch it from here afterwards.
    threadLoop.load()->performAndWait([&] { quit = true; });
    worker.join();

    // A loop that goes away (or drops its work) while someone waits on it
    // wakes the waiter with an error instead of leaving it blocked.
    ns::RunLoop loop;
    std::atomic<bool> done{false};
    std::string error;
    std::thread waiter([&] {
        try {
            loop.performAndWait([] {});
        } catch (const ns::Exception& e) {
            error = e.name();
        }
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.discardAll();
    while (!done) loop.runOnce(0.01);  // in case the wait was queued only after the discard
    waiter.join();
    EXPECT_TRUE(error.empty() || error == "RunLoopGone") << error;
}
