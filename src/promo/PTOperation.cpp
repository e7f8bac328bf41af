/*
 * Runs the client's operations: each operation keeps its executing, finished and cancelled flags,
 * dependencies and finish observers under its own mutex, while a queue's shared State lists added
 * entries that pump() starts once they are ready and the width allows. Every started operation
 * runs start() on a detached thread that holds the State, then pumps the queue again and hands its
 * operation reference to the main run loop. Finishing an operation runs its observers, which pump
 * the queue that added it and every queue holding a dependant of it. PTMainThread::invoke posts a
 * call to the main run loop and blocks until the call ran or shutdown() released the waiter;
 * messaging and animation operations build on these hand-overs.
 */
#include "promo/PTOperation.h"

#include <chrono>
#include <exception>
#include <thread>

#include <openssl/crypto.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "promo/PTLog.h"

// --- PTOperation ---

bool PTOperation::isExecuting() const {
    std::lock_guard lock(stateMutex_);
    return executing_;
}

bool PTOperation::isFinished() const {
    std::lock_guard lock(stateMutex_);
    return finished_;
}

bool PTOperation::isCancelled() const {
    std::lock_guard lock(stateMutex_);
    return cancelled_;
}

// Copies the dependencies under the lock and asks each one outside it, so two operations' mutexes
// are never held at the same time.
bool PTOperation::isReady() const {
    std::vector<std::shared_ptr<PTOperation>> deps;
    {
        std::lock_guard lock(stateMutex_);
        deps = dependencies_;
    }
    for (const auto& d : deps)
        if (!d->isFinished()) return false;
    return true;
}

void PTOperation::addDependency(const std::shared_ptr<PTOperation>& dependency) {
    // A null dependency or the operation itself is ignored; depending on itself, it could never
    // become ready.
    if (!dependency || dependency.get() == this) return;
    std::lock_guard lock(stateMutex_);
    dependencies_.push_back(dependency);
}

std::vector<std::shared_ptr<PTOperation>> PTOperation::dependencies() const {
    std::lock_guard lock(stateMutex_);
    return dependencies_;
}

void PTOperation::cancel() {
    std::lock_guard lock(stateMutex_);
    cancelled_ = true;
}

// An observer added after the finish runs at once on the calling thread, outside the lock.
void PTOperation::whenFinished(std::function<void()> observer) {
    {
        std::lock_guard lock(stateMutex_);
        if (!finished_) {
            observers_.push_back(std::move(observer));
            return;
        }
    }
    observer();
}

void PTOperation::markExecuting() {
    std::lock_guard lock(stateMutex_);
    // An operation already finished (for example one a queue dropped unstarted) never becomes
    // executing again.
    if (!finished_) executing_ = true;
}

void PTOperation::markFinished() {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(stateMutex_);
        if (finished_) return;
        executing_ = false;
        finished_ = true;
        // Swapping the observers out hands each one to exactly one call of markFinished.
        observers.swap(observers_);
        dependencies_.clear();  // no chains of finished operations kept alive
    }
    // Observers run outside the lock: a queue's observer pumps, which calls isFinished on this
    // operation and takes stateMutex_ again.
    for (auto& o : observers) o();
}

// --- PTOperationQueue ---

struct PTOperationQueue::State : std::enable_shared_from_this<PTOperationQueue::State> {
    std::string name;
    int width = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    // An entry stays listed until it is both started and finished; `started` is also set on
    // entries that are dropped or that finished before they could start.
    struct Entry {
        std::shared_ptr<PTOperation> op;
        bool started = false;
    };
    std::vector<Entry> entries;
    int startCalls = 0;  // start() calls running now
    // Set only by the queue's destructor; from then on pump drops every entry that has not
    // started.
    bool closed = false;

    void pump();
};

namespace {
// Set for the length of a start call, so isOwnThread can tell the queue's threads from others.
thread_local const PTOperationQueue::State* tCurrentQueue = nullptr;
}

void PTOperationQueue::State::pump() {
    std::vector<std::shared_ptr<PTOperation>> toStart, toDrop;
    {
        std::lock_guard lock(mutex);
        // Removing finished entries first leaves the started ones still running, which the
        // executing count below measures against the width.
        std::erase_if(entries, [](const Entry& e) { return e.started && e.op->isFinished(); });
        int executing = 0;
        for (const Entry& e : entries)
            if (e.started) ++executing;
        // Entries are looked at in the order they were added, and an unready entry does not hold
        // back later ones. Example with width 2: A started and running, B waiting on a dependency,
        // C and D ready; executing is 1, B is skipped, C starts (executing 2) and D waits at the
        // width check.
        for (Entry& e : entries) {
            if (e.started) continue;
            if (e.op->isFinished()) {  // finished without starting (an abort before its start)
                e.started = true;
                continue;
            }
            if (e.op->isCancelled() || closed) {
                e.started = true;
                toDrop.push_back(e.op);
                continue;
            }
            if (width > 0 && executing >= width) continue;
            if (!e.op->isReady()) continue;
            // startCalls rises under the lock before the thread exists, so
            // waitUntilAllOperationsAreFinished sees the queue busy even before start() begins.
            e.started = true;
            ++executing;
            ++startCalls;
            toStart.push_back(e.op);
        }
    }
    auto self = shared_from_this();
    for (auto& op : toStart) {
        // The thread holds the State, not the queue, so it may outlive the queue and the queue may
        // be dropped on this very thread.
        std::thread([self, op]() mutable {
            tCurrentQueue = self.get();
            try {
                op->start();
            } catch (const std::exception& e) {
                PTLogError("[OPERATION] %@ failed: %@", self->name, e.what());
            }
            tCurrentQueue = nullptr;
            // The OpenSSL state this thread made (a digest makes some) goes
            // now, not at the thread's exit: the program may end as soon as
            // the queue is idle, and a thread still ending then holds it only
            // in its thread-specific data, where a leak check does not look.
            OPENSSL_thread_stop();
            {
                std::lock_guard lock(self->mutex);
                // The start call counts as over only after the thread-local marker is cleared and
                // the OpenSSL state released; waiters are woken and pump runs again so entries
                // that became startable meanwhile are looked at.
                --self->startCalls;
            }
            self->idle.notify_all();
            self->pump();
            // An operation may hold objects of the main thread (the web view
            // and its page): this thread's reference is let go there, so that
            // when it is the last one the operation ends where they live.
            if (!PTMainThread::isShutDown()) ns::performOnMainThread([op = std::move(op)] {});
        }).detach();
    }
    // A cancelled operation finishes without having run; its dependants move on.
    for (auto& op : toDrop) PTOperationQueue::finishUnstarted(*op);
    // The dropped entries are started and finished now; removing them and waking the waiters lets
    // operationCount and the wait see them gone.
    if (!toDrop.empty()) {
        {
            std::lock_guard lock(mutex);
            std::erase_if(entries, [](const Entry& e) { return e.started && e.op->isFinished(); });
        }
        idle.notify_all();
    }
}

PTOperationQueue::PTOperationQueue(std::string name, int width) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->width = width;
}

// Closing and pumping finishes every unstarted entry without running it; started operations keep
// going on their own threads, which hold the State.
PTOperationQueue::~PTOperationQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->pump();
}

const std::string& PTOperationQueue::name() const { return state_->name; }

void PTOperationQueue::addOperation(const std::shared_ptr<PTOperation>& operation) {
    if (!operation) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back({operation, false});
    }
    // The observer keeps only a weak reference: operations holding it do not keep a dropped
    // queue's State alive, and once the State is gone it does nothing.
    std::weak_ptr<State> weak = state_;
    auto poke = [weak] {
        if (auto s = weak.lock()) {
            s->pump();
            s->idle.notify_all();
        }
    };
    // This operation's own finish frees a place within the width for the next entry.
    operation->whenFinished(poke);
    // Every dependency's end may make this one ready, whatever its queue.
    for (const auto& d : operation->dependencies()) d->whenFinished(poke);
    // Pumps at once in case the operation is already ready.
    state_->pump();
}

// Entries that have finished but are not removed yet are left out of the count.
std::size_t PTOperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    std::size_t n = 0;
    for (const auto& e : state_->entries)
        if (!e.op->isFinished()) ++n;
    return n;
}

// Busy means any listed entry not finished or any start call still running, the latter covering a
// start thread that outlives its finished operation. With seconds 0.05 the loop looks again about
// every 10 ms and returns false once 50 ms passed while still busy; zero or a negative value gives
// one look.
bool PTOperationQueue::waitUntilAllOperationsAreFinished(double seconds) const {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(state_->mutex);
    while (true) {
        bool busy = state_->startCalls > 0;
        for (const auto& e : state_->entries)
            if (!e.op->isFinished()) busy = true;
        if (!busy) return true;
        // Finishing is announced outside the queue's lock: look again every 10 ms.
        if (state_->idle.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                 std::chrono::milliseconds(10))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool PTOperationQueue::isOwnThread() const { return tCurrentQueue == state_.get(); }

// --- PTMainThread ---

namespace {
// gShutDown is read and written only under gMainMutex; gMainDone wakes waiters both when a call is
// done and on shutdown.
std::mutex gMainMutex;
std::condition_variable gMainDone;
bool gShutDown = false;

// Shared by a waiter and its task: `running` is set by the task before the call, `done` after it.
struct Handover {
    bool running = false;
    bool done = false;
};
}  // namespace

bool PTMainThread::isMainThread() { return ns::RunLoop::main().isOwnThread(); }

bool PTMainThread::invoke(const std::function<void()>& call) {
    auto run = [&call] {
        try {
            call();
        } catch (const std::exception& e) {
            PTLogError("[OPERATION] Main thread call failed: %@", e.what());
        }
    };
    // On the main thread the call runs directly; posting it and waiting would block the very loop
    // that must run it.
    if (isMainThread()) {
        run();
        return true;
    }
    auto handover = std::make_shared<Handover>();
    {
        std::lock_guard lock(gMainMutex);
        if (gShutDown) return false;
    }
    // The task holds a copy of the call: a waiter released by a shutdown
    // leaves before the task is dropped.
    ns::RunLoop::main().perform([handover, call] {
        {
            std::lock_guard lock(gMainMutex);
            // The task checks the flag and sets `running` under the same lock the waiter reads
            // them with, so either the call runs and the waiter waits for it, or the waiter leaves
            // and the call never starts.
            if (gShutDown) return;
            handover->running = true;
        }
        try {
            call();
        } catch (const std::exception& e) {
            PTLogError("[OPERATION] Main thread call failed: %@", e.what());
        }
        {
            std::lock_guard lock(gMainMutex);
            handover->done = true;
        }
        gMainDone.notify_all();
    });
    std::unique_lock lock(gMainMutex);
    // Released by shutdown only while the call has not begun; a call already running is waited for
    // to its end.
    gMainDone.wait(lock, [&] { return handover->done || (gShutDown && !handover->running); });
    // False when shutdown() released the waiter before the call ran.
    return handover->done;
}

// Only sets the flag and wakes the waiters; tasks already posted stay queued and return without
// running.
void PTMainThread::shutdown() {
    {
        std::lock_guard lock(gMainMutex);
        gShutDown = true;
    }
    gMainDone.notify_all();
}

bool PTMainThread::isShutDown() {
    std::lock_guard lock(gMainMutex);
    return gShutDown;
}

void PTMainThread::resetForTesting() {
    std::lock_guard lock(gMainMutex);
    gShutDown = false;
}

// --- PTInvocation ---

PTInvocation PTInvocation::withVoid(std::function<void()> call) {
    // Wraps a call without a result; invoking it always stores and returns nil.
    return PTInvocation([call = std::move(call)]() -> std::optional<PTValue> {
        call();
        return std::nullopt;
    });
}

std::optional<PTValue> PTInvocation::invoke() {
    // An empty invocation gives nil and stores it as the result.
    result_ = call_ ? call_() : std::nullopt;
    return result_;
}

std::optional<PTValue> PTInvocation::invokeOnMainThread() {
    std::optional<PTValue> out;
    // `out` is captured by reference: invoke returns only once the call ended or when it can no
    // longer run. On a refusal the stored result stays as it was.
    if (!PTMainThread::invoke([&] { out = call_ ? call_() : std::nullopt; })) return std::nullopt;
    result_ = out;
    return result_;
}

// --- PTMessagingOperation ---

std::shared_ptr<PTMessagingOperation> PTMessagingOperation::operation(std::function<void()> call) {
    return std::make_shared<PTMessagingOperation>(PTInvocation::withVoid(std::move(call)), false);
}

std::shared_ptr<PTMessagingOperation> PTMessagingOperation::operationOnMainThread(std::function<void()> call) {
    return std::make_shared<PTMessagingOperation>(PTInvocation::withVoid(std::move(call)), true);
}

void PTMessagingOperation::start() {
    // Keeps itself alive for the call; finishes only once it returned.
    auto self = shared_from_this();
    // The operation finishes even when the call throws or the main-thread hand-over is refused at
    // shutdown, so its dependants are never stuck.
    markExecuting();
    try {
        if (onMainThread_)
            invocation_.invokeOnMainThread();
        else
            invocation_.invoke();
    } catch (const std::exception& e) {
        PTLogError("[OPERATION] Invocation failed: %@", e.what());
    }
    markFinished();
}

// --- PTAnimationOperation ---

void PTAnimationOperation::start() {
    PTConcurrentOperation::start();
    begin();
}

void PTAnimationOperation::begin() {
    // An empty group stops at once.
    if (animations_.empty()) {
        stop();
        return;
    }
    auto self = std::static_pointer_cast<PTAnimationOperation>(shared_from_this());
    // The count is set on the main thread before any starter runs, so a done called during the
    // loop cannot reach zero early. Example with two animations: the first calls done at once, the
    // count goes 2 to 1 and nothing stops; the second's done takes it to 0 and stops the
    // operation.
    bool ran = PTMainThread::invoke([self] {
        self->count_.store(static_cast<int>(self->animations_.size()));
        for (auto& animation : self->animations_) {
            // A flag for each animation: a done called twice counts once.
            auto once = std::make_shared<std::atomic<bool>>(false);
            animation([self, once] {
                if (!once->exchange(true)) self->animationDidStop();
            });
        }
    });
    if (!ran) stop();  // the application quits: nothing will animate
}

void PTAnimationOperation::animationDidStop() {
    // fetch_sub returns the old value, so only the call that takes the count from 1 to 0 stops the
    // operation.
    if (count_.fetch_sub(1) == 1) stop();
}
