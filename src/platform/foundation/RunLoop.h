// ns::RunLoop: the main thread's event loop (and, if they want one, other
// threads' loops, e.g. the network thread's).
//
// One pass of a loop, always inside a fresh AutoreleasePool:
//   0. run the prepare hooks (event queues that fill behind their
//      descriptor's back are drained here, before the loop goes to sleep);
//   1. wait (poll) until a task is posted, a file descriptor is readable or
//      the earliest timer / frame driver is due, at most the given time;
//   2. run the tasks posted before the pass, in posting order;
//   3. call the readable callbacks of the file-descriptor sources;
//   4. fire everything due by now (timers, delayed performs, frame drivers)
//      in order of due time, ties in the order they were scheduled. Each
//      fires at most once a pass; what a callback schedules for "now" runs
//      in the next pass.
// Callbacks may invalidate their own timer, cancel or schedule others,
// remove sources and release their own target: the loop holds the timer and
// its target for the length of every call.
//
// Threads: perform()/performAndWait()/stop() may be called from any thread
// (they wake the loop). Timers, delayed performs and sources belong to the
// thread that runs the loop. RunLoop::main() is the main thread's loop;
// RunLoop::current() is the calling thread's (made on first use).
//
// Time comes from the loop's clock: the process monotonic clock (see
// Clock.h) unless one is given. With a FakeClock, advance(dt) moves the
// clock forward and fires everything in due order up to the new time, and
// waiting never waits for timers (only for posted tasks and descriptors).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/foundation/Timer.h"

namespace ns {

class RunLoop {
public:
    using Task = std::function<void()>;
    using SourceId = std::uint64_t;

    static RunLoop& main();
    static RunLoop& current();

    // clock: nullptr reads the process monotonic clock (ns::monotonicNow()).
    explicit RunLoop(std::shared_ptr<Clock> clock = nullptr);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    double now() const;
    // Whether the calling thread is the loop's own (the main thread for main()).
    bool isOwnThread() const;

    // --- tasks (any thread) ---
    void perform(Task task);
    // Runs the task on the loop's thread and returns when it has run; runs it
    // at once when called on that thread. An exception thrown by the task is
    // rethrown here. If the loop is destroyed first, throws ns::Exception
    // ("RunLoopGone").
    void performAndWait(Task task);

    // --- timers ---
    // Schedules the timer on this loop (retained until invalidated).
    void addTimer(Timer* timer);
    // Valid timers and delayed performs waiting on this loop.
    std::size_t timerCount() const;

    // --- delayed performs: target and argument retained until fired or cancelled ---
    void performSelector(Object* target, SEL selector, double delay);
    void performSelector(Object* target, SEL_O selector, Object* argument, double delay);
    // Cancels every pending perform on the target.
    void cancelPreviousPerformRequests(Object* target);
    // Cancels those with this selector and argument (compared by identity).
    void cancelPreviousPerformRequests(Object* target, SEL_O selector, Object* argument);
    void cancelPreviousPerformRequests(Object* target, SEL selector);

    // --- sources ---
    // Calls onReadable whenever fd is readable (or hung up / in error). The
    // owner removes the source before closing the descriptor; a descriptor
    // closed under the loop is dropped with a log line.
    SourceId addReadSource(int fd, Task onReadable);
    // A frame source (the display-link stand-in): nextDue() returns the loop
    // time of its next frame (infinity while it has none); the loop waits for
    // it like a timer and calls fire() once it is due, in due order with the
    // timers, never more than once a pass or twice at one clock reading.
    SourceId addFrameDriver(std::function<double()> nextDue, Task fire);
    // Runs `prepare` at the start of every pass, before the loop works out
    // how long to wait: for a queue that can fill without its descriptor
    // becoming readable (a display connection whose events other calls have
    // already read in). It answers whether it handled anything, which counts
    // as the pass's work (runOnce, runUntilIdle).
    SourceId addPrepareHook(std::function<bool()> prepare);
    void removeSource(SourceId id);

    // --- running (on the loop's thread) ---
    // Runs passes until stop(). A stop() made while not running makes the
    // next run() return after one pass.
    void run();
    void stop();
    // One pass, waiting at most maxWait seconds (negative: no limit). True
    // when anything was handled.
    bool runOnce(double maxWait);
    // Runs passes for `seconds` of loop time (with a FakeClock: advance()).
    // True when anything was handled. Returns early on stop().
    bool runFor(double seconds);
    // Runs passes without waiting until one handles nothing; returns how many
    // passes handled something. Gives up (with a log line) after 10000.
    std::size_t runUntilIdle();
    // FakeClock only: moves the clock forward by dt, stopping at each due
    // time on the way to fire what is due then. Returns how many things ran.
    std::size_t advance(double dt);

    // Invalidates every timer and delayed perform, drops posted tasks and
    // sources (tests; and the loop's destructor).
    void discardAll();

private:
    friend class Timer;
    struct Source;
    struct PendingTask;
    struct Waiter;

    SourceId addSource(std::shared_ptr<Source> s);
    std::size_t pass(double maxWait);
    std::size_t runPrepareHooks();
    std::size_t fireDue(double t);
    double nextDueTime(double t);
    void removeTimer(Timer* timer);
    void wake();
    FakeClock* fakeClock() const;
    void addPerform(Timer* request);
    template <class Match> void cancelMatching(Match match);

    std::shared_ptr<Clock> clock_;
    int ownerTid_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;  // guards the containers below; never held during a callback
    std::deque<PendingTask> tasks_;
    std::vector<Ref<Timer>> timers_;
    std::map<SourceId, std::shared_ptr<Source>> sources_;
    SourceId nextSourceId_ = 1;
};

// The main run loop's conveniences.
void performOnMainThread(RunLoop::Task task, bool waitUntilDone = false);
// Retains target and argument until the call has run.
void performSelectorOnMainThread(Object* target, SEL_O selector, Object* argument, bool waitUntilDone = false);

// Delayed performs on the current thread's run loop.
void performSelector(Object* target, SEL selector, double delay);
void performSelector(Object* target, SEL_O selector, Object* argument, double delay);
void cancelPreviousPerformRequests(Object* target);
void cancelPreviousPerformRequests(Object* target, SEL_O selector, Object* argument);

}  // namespace ns
