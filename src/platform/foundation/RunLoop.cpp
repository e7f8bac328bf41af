/*
 * Runs a per-thread event loop. Each pass waits with poll() on an eventfd wake-up descriptor and
 * any read sources. It then runs posted tasks, then readable-descriptor callbacks, then due timers
 * and frame drivers, all inside one autorelease pool per pass. Other threads hand in work through
 * perform and performAndWait, which queue under mutex_ and write the eventfd so that a sleeping
 * poll returns. Timers and sources are copied under the lock and their callbacks run with the lock
 * released, so a callback may add or remove anything; each copied entry is checked again before it
 * fires. A FakeClock turns off waiting for due times, and advance() then steps time from one due
 * moment to the next.
 */
#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <utility>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

namespace ns {

namespace {

// Infinity means "nothing due". lastFired starts at minus infinity, so a new frame driver counts
// as never fired.
constexpr double kForever = std::numeric_limits<double>::infinity();

// This is the kernel thread id. For the process's first thread it equals the pid, which is why
// main() sets ownerTid_ from getpid().
int currentTid() { return static_cast<int>(::syscall(SYS_gettid)); }

// Breaks ties in fireDue. A timer scheduled before a frame driver fires first when both are due at
// 5.0.
std::atomic<std::uint64_t> g_order{1};  // scheduling order, shared by timers and frame drivers

}  // namespace

// kind decides which fields count: Read uses fd and callback, Frame uses nextDue and callback, and
// Prepare uses only prepare.
struct RunLoop::Source {
    enum class Kind { Read, Frame, Prepare } kind;
    int fd = -1;
    Task callback;
    std::function<bool()> prepare;
    std::function<double()> nextDue;
    std::uint64_t order = 0;
    double lastFired = -kForever;
};

// Shared by a performAndWait caller and the loop thread through shared_ptr, so it outlives
// whichever side finishes first. finish sets done under the mutex before it notifies, so the
// waiting predicate cannot miss the change.
struct RunLoop::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;

    void finish(std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        error = std::move(e);
        done = true;
        cv.notify_all();
    }
};

struct RunLoop::PendingTask {
    Task task;
    std::shared_ptr<Waiter> waiter;  // set for performAndWait
};

// --- the loops of the process ---

RunLoop& RunLoop::main() {
    // Made once and kept for the life of the process; its owner is the main
    // thread whichever thread asks first.
    static RunLoop* loop = [] {
        // Never deleted, so its eventfd stays open until the process exits.
        auto* l = new RunLoop();
        l->ownerTid_ = static_cast<int>(::getpid());
        return l;
    }();
    return *loop;
}

RunLoop& RunLoop::current() {
    // The main thread always gets the shared main loop. Every other thread gets its own loop, made
    // on first call and destroyed when the thread ends.
    if (isMainThread()) return main();
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) {
        // Make sure this thread's autorelease pools exist before the loop, so
        // that they outlive it when the thread ends (thread-locals go in
        // reverse order of construction).
        AutoreleasePool::pendingInCurrent();
        loop = std::make_unique<RunLoop>();
    }
    return *loop;
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), ownerTid_(currentTid()) {
    // Non-blocking, so draining the descriptor in pass() stops with EAGAIN instead of blocking.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw Exception("RunLoopInit", "Could not create the run loop's wake-up descriptor");
}

RunLoop::~RunLoop() {
    // Invalidates timers and fails any waiting performAndWait callers before the descriptor
    // closes.
    discardAll();
    ::close(wakeFd_);
}

// With no clock of its own, the loop uses the process monotonic clock.
double RunLoop::now() const { return clock_ ? clock_->now() : monotonicNow(); }

bool RunLoop::isOwnThread() const { return currentTid() == ownerTid_; }

// Gives nullptr unless a FakeClock is in use. The loop's own clock is checked first, and the
// process clock only when the loop has none.
FakeClock* RunLoop::fakeClock() const {
    if (clock_) return dynamic_cast<FakeClock*>(clock_.get());
    // The process clock stays installed for as long as the test that put it
    // there runs, so the raw pointer is good for the call.
    return dynamic_cast<FakeClock*>(processClock(ClockKind::Monotonic).get());
}

// Adds 1 to the eventfd counter. This makes the descriptor readable, so poll in pass() returns.
// The write is retried if a signal interrupts it.
void RunLoop::wake() {
    std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(wakeFd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    // EAGAIN means the counter is full: the loop is awake anyway.
}

// --- tasks ---

void RunLoop::perform(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(PendingTask{std::move(task), nullptr});
    }
    // Wakes after the lock is let go. Tasks run in posting order on the next pass.
    wake();
}

void RunLoop::performAndWait(Task task) {
    // Running inline on the owner thread avoids a deadlock, since that thread would otherwise wait
    // for a pass that only it can run.
    if (isOwnThread()) {
        task();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(PendingTask{std::move(task), waiter});
    }
    wake();
    // Waits on the waiter's own mutex, not mutex_, so the loop can keep taking posts. The
    // predicate guards against spurious wake-ups.
    std::unique_lock<std::mutex> lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->done; });
    // The caller takes the exception over: the loop's thread keeps no share
    // in it, so the caller alone reads and frees it.
    if (waiter->error) std::rethrow_exception(std::exchange(waiter->error, nullptr));
}

// --- timers and delayed performs ---

void RunLoop::addTimer(Timer* timer) {
    // Invalid timers are ignored, and adding a timer that is already on this loop changes nothing.
    if (!timer || !timer->valid_) return;
    NS_ASSERT(timer->loop_ == nullptr || timer->loop_ == this, "Timer is already scheduled on another run loop");
    if (timer->loop_ == this) return;
    // With no explicit fire date, a perform request is due at once, and a timer is due one
    // interval later. For example, now 10.0 with interval 0.5 gives 10.5.
    if (!timer->fireDateSet_) timer->fireDate_ = now() + (timer->performRequest_ ? 0.0 : timer->interval_);
    timer->order_ = g_order.fetch_add(1);
    timer->loop_ = this;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_.emplace_back(timer);
    }
    // Only another thread needs to wake the loop. On the owner thread, the next pass's nextDueTime
    // already sees the new timer.
    if (!isOwnThread()) wake();
}

void RunLoop::removeTimer(Timer* timer) {
    // Declared before the lock_guard, so the lock is let go first and the timer's release happens
    // outside mutex_.
    Ref<Timer> removed;  // released after the lock is let go
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Ref<Timer>& t) { return t.get() == timer; });
    if (it != timers_.end()) {
        removed = std::move(*it);
        timers_.erase(it);
    }
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only valid timers count; invalidated ones stay in timers_ until they are removed.
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Ref<Timer>& t) { return t->valid_; }));
}

void RunLoop::addPerform(Timer* request) {
    // Marks the timer as a perform request. addTimer then makes it due at once without a fire
    // date, and cancelMatching can find it.
    request->performRequest_ = true;
    addTimer(request);
}

void RunLoop::performSelector(Object* target, SEL selector, double delay) {
    if (!target || !selector) return;
    // adopt takes over the +1 from Timer::make. Once addPerform stores the timer, t's release
    // leaves the loop's Ref as the only owner.
    Ref<Timer> t = adopt(Timer::make(0.0, false));
    t->target_ = target;
    t->sel_ = selector;
    // A negative delay is clamped to zero, so the request fires on the next pass at the earliest.
    t->setFireDate(now() + std::max(delay, 0.0));
    addPerform(t);
}

void RunLoop::performSelector(Object* target, SEL_O selector, Object* argument, double delay) {
    if (!target || !selector) return;
    Ref<Timer> t = adopt(Timer::make(0.0, false));
    t->target_ = target;
    t->selO_ = selector;
    // target_ and argument_ are Refs, so both stay alive while the request is pending.
    t->argument_ = argument;
    t->setFireDate(now() + std::max(delay, 0.0));
    addPerform(t);
}

// Collects matches under the lock and invalidates them only after the lock is let go. The Refs in
// found keep each timer alive through its invalidate call.
template <class Match> void RunLoop::cancelMatching(Match match) {
    std::vector<Ref<Timer>> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Ref<Timer>& t : timers_)
            if (t->performRequest_ && t->valid_ && match(*t)) found.push_back(t);
    }
    for (const Ref<Timer>& t : found) t->invalidate();
}

void RunLoop::cancelPreviousPerformRequests(Object* target) {
    if (!target) return;
    // Cancels every pending perform request for the target, whatever its selector. Plain timers
    // are left alone.
    cancelMatching([&](const Timer& t) { return t.target_.get() == target; });
}

void RunLoop::cancelPreviousPerformRequests(Object* target, SEL_O selector, Object* argument) {
    if (!target) return;
    cancelMatching([&](const Timer& t) {
        // The argument is matched by identity, not by content.
        return t.target_.get() == target && t.selO_ == selector && t.argument_.get() == argument;
    });
}

void RunLoop::cancelPreviousPerformRequests(Object* target, SEL selector) {
    if (!target) return;
    cancelMatching([&](const Timer& t) { return t.target_.get() == target && t.sel_ == selector; });
}

// --- sources ---

RunLoop::SourceId RunLoop::addSource(std::shared_ptr<Source> s) {
    // The order comes from the shared atomic counter, so it can be taken without mutex_.
    s->order = g_order.fetch_add(1);
    SourceId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids grow with each add, so a stale id removes nothing later.
        id = nextSourceId_++;
        sources_.emplace(id, std::move(s));
    }
    if (!isOwnThread()) wake();
    return id;
}

RunLoop::SourceId RunLoop::addReadSource(int fd, Task onReadable) {
    auto s = std::make_shared<Source>();
    s->kind = Source::Kind::Read;
    s->fd = fd;
    s->callback = std::move(onReadable);
    return addSource(std::move(s));
}

RunLoop::SourceId RunLoop::addFrameDriver(std::function<double()> nextDue, Task fire) {
    auto s = std::make_shared<Source>();
    s->kind = Source::Kind::Frame;
    s->nextDue = std::move(nextDue);
    s->callback = std::move(fire);
    return addSource(std::move(s));
}

RunLoop::SourceId RunLoop::addPrepareHook(std::function<bool()> prepare) {
    auto s = std::make_shared<Source>();
    s->kind = Source::Kind::Prepare;
    s->prepare = std::move(prepare);
    return addSource(std::move(s));
}

void RunLoop::removeSource(SourceId id) {
    // As in removeTimer, the source is destroyed after the lock_guard, outside mutex_.
    std::shared_ptr<Source> removed;  // destroyed after the lock is let go
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(id);
    if (it != sources_.end()) {
        removed = std::move(it->second);
        sources_.erase(it);
    }
}

// --- running ---

double RunLoop::nextDueTime(double t) {
    // Gives the earliest moment anything is due: the minimum over valid timers' fire dates and
    // each frame driver's nextDue. It stays kForever when nothing is due.
    double due = kForever;
    std::vector<std::shared_ptr<Source>> frames;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Ref<Timer>& timer : timers_)
            if (timer->valid_) due = std::min(due, timer->fireDate_);
        for (auto& [id, s] : sources_)
            if (s->kind == Source::Kind::Frame) frames.push_back(s);
    }
    for (const auto& s : frames) {
        // nextDue is called outside the lock. For example, a driver that fired at 2.0 and still
        // reports 2.0 is due now when t is 2.1, but never due while t is still 2.0.
        double d = s->nextDue();
        // A driver that already fired at this clock reading waits for the
        // clock to move; it can never hold the loop at one instant.
        if (d <= s->lastFired) d = s->lastFired < t ? t : kForever;
        due = std::min(due, d);
    }
    return due;
}

// Merges due timers and frames into one list, sorted by due time and then by order. So a timer at
// 1.0 fires before a frame at 1.5, even if the frame was registered first.
std::size_t RunLoop::fireDue(double t) {
    struct Due {
        double when;
        std::uint64_t order;
        Ref<Timer> timer;
        std::shared_ptr<Source> frame;
    };
    std::vector<Due> due;
    std::vector<std::shared_ptr<Source>> frames;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Ref<Timer>& timer : timers_)
            if (timer->valid_ && timer->fireDate_ <= t) due.push_back(Due{timer->fireDate_, timer->order_, timer, {}});
        for (auto& [id, s] : sources_)
            if (s->kind == Source::Kind::Frame) frames.push_back(s);
    }
    for (auto& s : frames) {
        // A driver that already fired at this reading is skipped, so each reading fires a driver
        // at most once.
        if (s->lastFired >= t) continue;
        double d = s->nextDue();
        if (d <= t) due.push_back(Due{d, s->order, {}, s});
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.when != b.when ? a.when < b.when : a.order < b.order; });

    std::size_t fired = 0;
    for (Due& d : due) {
        if (d.timer) {
            // Skip what an earlier callback invalidated, moved or took away.
            if (!d.timer->valid_ || d.timer->loop_ != this || d.timer->fireDate_ > t) continue;
            d.timer->fireFromLoop(t);
            ++fired;
        } else {
            // The frame must still be registered as the same shared_ptr; one removed by an earlier
            // callback is skipped.
            bool registered;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                registered = std::any_of(sources_.begin(), sources_.end(),
                                         [&](const auto& kv) { return kv.second == d.frame; });
            }
            if (!registered) continue;
            // Set before the callback, so a re-entrant pass at the same reading does not fire this
            // driver again.
            d.frame->lastFired = t;
            d.frame->callback();
            ++fired;
        }
    }
    return fired;
}

// Runs each registered prepare hook once. A hook returning true reports that it did work, which
// counts as handled and keeps pass() from sleeping.
std::size_t RunLoop::runPrepareHooks() {
    std::vector<std::pair<SourceId, std::shared_ptr<Source>>> hooks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, s] : sources_)
            if (s->kind == Source::Kind::Prepare) hooks.emplace_back(id, s);
    }
    std::size_t handled = 0;
    for (auto& [id, s] : hooks) {
        bool registered;  // an earlier hook may have removed it
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = sources_.find(id);
            // Both the id and the pointer must match.
            registered = it != sources_.end() && it->second == s;
        }
        if (registered && s->prepare()) ++handled;
    }
    return handled;
}

// One turn of the loop, returning how many things it handled: hooks that reported work, tasks,
// readable callbacks, and fired timers and frames. maxWait below 0 waits without limit, and 0
// polls without sleeping.
std::size_t RunLoop::pass(double maxWait) {
    AutoreleasePool pool;
    std::size_t handled = runPrepareHooks();
    double t = now();
    // A pass that already did work does not go to sleep afterwards.
    double wait = handled > 0 ? 0.0 : maxWait;
    // Under a fake clock, a future due time does not shorten the wait, because real waiting would
    // not bring it closer.
    bool fake = fakeClock() != nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!tasks_.empty()) wait = 0.0;
    }
    if (stop_.load()) wait = 0.0;
    if (wait != 0.0) {
        double due = nextDueTime(t);
        if (due <= t) {
            wait = 0.0;
        } else if (!fake && due != kForever) {
            double untilDue = due - t;
            // For example, with a timer due in 0.25 s, a maxWait of -1 or 1.0 waits 0.25, and a
            // maxWait of 0.1 waits 0.1.
            wait = wait < 0.0 ? untilDue : std::min(wait, untilDue);
        }
    }

    // Wait for the wake-up descriptor and the read sources.
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
    // readers[i] pairs with fds[i+1]; fds[0] is the wake-up descriptor.
    std::vector<std::pair<SourceId, std::shared_ptr<Source>>> readers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, s] : sources_) {
            if (s->kind != Source::Kind::Read) continue;
            readers.emplace_back(id, s);
            fds.push_back(pollfd{s->fd, POLLIN, 0});
        }
    }
    int timeoutMs = -1;
    // Rounded up to whole milliseconds, so poll does not return just before the due time: 0.0101 s
    // becomes 11 ms. A negative wait stays -1, poll's infinite timeout, and large values are
    // capped at INT_MAX.
    if (wait >= 0.0) timeoutMs = static_cast<int>(std::min(std::ceil(wait * 1000.0), static_cast<double>(INT_MAX)));
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) Log("RunLoop: poll failed (errno %d)", errno);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count;
        // Drains the counter so the next poll can sleep again. The non-blocking read fails once
        // the counter is zero.
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }
    }

    // Tasks posted before this point, in order.
    std::deque<PendingTask> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tasks posted while these run go to tasks_ and wait for the next pass, so a task that
        // reposts itself cannot keep this pass going.
        tasks.swap(tasks_);
    }
    while (!tasks.empty()) {
        PendingTask pending = std::move(tasks.front());
        tasks.pop_front();
        ++handled;
        // For performAndWait tasks, any exception goes to the waiting caller and does not
        // propagate here.
        if (pending.waiter) {
            std::exception_ptr error;
            try {
                pending.task();
            } catch (...) {
                error = std::current_exception();
            }
            pending.waiter->finish(std::move(error));
            continue;
        }
        try {
            pending.task();
        } catch (...) {
            // Keep the tasks not yet run for the next pass, then let the
            // exception go to whoever runs the loop.
            std::lock_guard<std::mutex> lock(mutex_);
            while (!tasks.empty()) {
                // Moving from the back to the front keeps the order. With B and C left, C is
                // pushed first and then B, so tasks_ starts with B, C, ahead of anything posted
                // meanwhile.
                tasks_.push_front(std::move(tasks.back()));
                tasks.pop_back();
            }
            throw;
        }
    }

    // Readable descriptors.
    if (ready > 0) {
        for (std::size_t i = 0; i < readers.size(); ++i) {
            short ev = fds[i + 1].revents;
            if (!ev) continue;
            auto& [id, s] = readers[i];
            bool registered;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = sources_.find(id);
                registered = it != sources_.end() && it->second == s;
            }
            if (!registered) continue;
            // POLLNVAL means the descriptor is not open. Dropping the source stops poll from
            // reporting it on every pass.
            if (ev & POLLNVAL) {
                Log("RunLoop: descriptor %d was closed while still a source; source removed", s->fd);
                removeSource(id);
                continue;
            }
            ++handled;
            s->callback();
        }
    }

    // Timers, delayed performs and frames due by now.
    handled += fireDue(now());
    return handled;
}

void RunLoop::run() {
    for (;;) {
        // exchange clears the flag, so a later run() starts fresh, and a stop() made before run()
        // makes it return at once.
        if (stop_.exchange(false)) return;
        pass(-1.0);
    }
}

void RunLoop::stop() {
    // Set before waking, so the woken pass sees the flag and does not wait.
    stop_.store(true);
    wake();
}

// Returns true only if the pass handled anything.
bool RunLoop::runOnce(double maxWait) { return pass(maxWait) > 0; }

bool RunLoop::runFor(double seconds) {
    // Under a fake clock this delegates to advance. Otherwise each pass waits at most the time
    // left, and the loop ends early on stop().
    if (fakeClock()) return advance(seconds) > 0;
    double end = now() + seconds;
    bool any = false;
    do {
        any |= pass(std::max(0.0, end - now())) > 0;
        if (stop_.exchange(false)) break;
    } while (now() < end);
    return any;
}

std::size_t RunLoop::runUntilIdle() {
    std::size_t busy = 0;
    // Repeats non-sleeping passes until one handles nothing. The cap of 10000 stops work that
    // keeps reposting itself from hanging the caller.
    while (pass(0.0) > 0) {
        if (++busy >= 10000) {
            Log("RunLoop: still busy after %d passes; giving up", 10000);
            break;
        }
    }
    return busy;
}

// Steps the fake clock from one due moment to the next, up to now+dt, with a pass at each. So with
// dt 1.0, a timer at +0.3 fires while the clock reads +0.3, not +1.0. The clock then ends at end
// and gets one final pass.
std::size_t RunLoop::advance(double dt) {
    FakeClock* clock = fakeClock();
    NS_ASSERT(clock, "RunLoop::advance needs a FakeClock");
    double end = clock->now() + std::max(dt, 0.0);
    std::size_t handled = 0;
    for (;;) {
        handled += pass(0.0);
        double due = nextDueTime(clock->now());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!tasks_.empty()) continue;  // posted by a callback: run at this time
        }
        if (due > end) break;
        // The clock never moves back; a due time already passed is handled by the next pass(0.0).
        if (due > clock->now()) clock->set(due);
    }
    clock->set(end);
    return handled + pass(0.0);
}

void RunLoop::discardAll() {
    std::vector<Ref<Timer>> timers;
    std::deque<PendingTask> tasks;
    std::map<SourceId, std::shared_ptr<Source>> sources;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied, not swapped, so timers_ still holds the timers while they are invalidated below.
        timers = timers_;
        tasks.swap(tasks_);
        sources.swap(sources_);
    }
    for (const Ref<Timer>& t : timers) t->invalidate();
    // Plain posted tasks and the sources are dropped without running. Only performAndWait callers
    // are told, through an exception.
    for (PendingTask& p : tasks)
        if (p.waiter)
            p.waiter->finish(std::make_exception_ptr(Exception("RunLoopGone", "The run loop went away before running the task")));
}

// --- conveniences ---

void performOnMainThread(RunLoop::Task task, bool waitUntilDone) {
    // When called on the main thread, performAndWait runs the task inline.
    if (waitUntilDone) RunLoop::main().performAndWait(std::move(task));
    else RunLoop::main().perform(std::move(task));
}

void performSelectorOnMainThread(Object* target, SEL_O selector, Object* argument, bool waitUntilDone) {
    if (!target || !selector) return;
    // The lambda's copies of these Refs keep the target and argument alive until the task has run
    // and been destroyed.
    Ref<Object> t(target);
    Ref<Object> a(argument);
    performOnMainThread([t, a, selector]() { (t.get()->*selector)(a.get()); }, waitUntilDone);
}

void performSelector(Object* target, SEL selector, double delay) {
    // Schedules on the calling thread's loop, so the request fires only while this thread runs
    // that loop.
    RunLoop::current().performSelector(target, selector, delay);
}

void performSelector(Object* target, SEL_O selector, Object* argument, double delay) {
    RunLoop::current().performSelector(target, selector, argument, delay);
}

void cancelPreviousPerformRequests(Object* target) { RunLoop::current().cancelPreviousPerformRequests(target); }

void cancelPreviousPerformRequests(Object* target, SEL_O selector, Object* argument) {
    RunLoop::current().cancelPreviousPerformRequests(target, selector, argument);
}

}  // namespace ns
