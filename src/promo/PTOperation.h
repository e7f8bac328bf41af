// The client's work units: operations on queues, bound calls, main-thread
// hand-overs and animation groups.
//
//   auto queue = std::make_shared<PTOperationQueue>("portalis.service");
//   auto a = PTMessagingOperation::operation([] { work(); });
//   auto b = PTMessagingOperation::operationOnMainThread([] { touchViews(); });
//   b->addDependency(a);                        // b starts once a finished
//   queue->addOperation(a); queue->addOperation(b);
//
// An operation's `start` runs on a thread of its queue. A concurrent
// operation (PTConcurrentOperation) may finish later, from any thread, by
// calling `stop`; a queue of width n has at most n operations executing
// (started, not finished) at once; width 0 means no limit, so only the
// dependencies order the work. Dependencies may live on other queues.
//
// Queues own no thread that must be joined: each started operation runs its
// `start` on a short-lived detached thread that keeps the queue's state
// alive, so a queue may be dropped anywhere, its own threads included.
// That thread lets its reference to the operation go on the main run loop
// (until the application quits), so an operation that finished while its
// thread still ran ends on the main thread.
// Dropping a queue cancels the operations it has not started yet; those
// already started go on.
//
// PTMainThread::invoke runs a call on the main run loop and waits for it.
// PTMainThread::shutdown() (the application quitting) releases every thread
// waiting there at once, and later hand-overs return without running.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "promo/PTValue.h"

class PTOperation : public std::enable_shared_from_this<PTOperation> {
public:
    virtual ~PTOperation() = default;
    PTOperation(const PTOperation&) = delete;
    PTOperation& operator=(const PTOperation&) = delete;

    // Called once, on a queue thread, when the operation is ready.
    virtual void start() = 0;

    bool isExecuting() const;
    bool isFinished() const;
    bool isCancelled() const;
    // Ready: every dependency finished.
    bool isReady() const;

    // Before the operation is added to a queue.
    void addDependency(const std::shared_ptr<PTOperation>& dependency);
    // A cancelled operation that has not started is finished by its queue
    // without starting.
    void cancel();

    // Called once the operation finished (at once when it already has).
    void whenFinished(std::function<void()> observer);

protected:
    PTOperation() = default;
    // Executing from now on.
    void markExecuting();
    // Finished (and no longer executing); observers run after the change,
    // outside every lock. A second call changes nothing.
    void markFinished();

private:
    friend class PTOperationQueue;
    std::vector<std::shared_ptr<PTOperation>> dependencies() const;

    mutable std::mutex stateMutex_;
    bool executing_ = false, finished_ = false, cancelled_ = false;
    std::vector<std::shared_ptr<PTOperation>> dependencies_;
    std::vector<std::function<void()>> observers_;
};

// An operation that ends later than its start: a subclass's start calls the
// base first and `stop` when its work ends, from whatever thread.
class PTConcurrentOperation : public PTOperation {
public:
    void start() override { markExecuting(); }
    virtual void stop() { markFinished(); }
};

class PTOperationQueue {
public:
    // width 0: no limit.
    explicit PTOperationQueue(std::string name, int width = 0);
    ~PTOperationQueue();
    PTOperationQueue(const PTOperationQueue&) = delete;
    PTOperationQueue& operator=(const PTOperationQueue&) = delete;

    const std::string& name() const;
    void addOperation(const std::shared_ptr<PTOperation>& operation);
    // Operations added and not finished yet.
    std::size_t operationCount() const;
    // Waits until no operation is left and no start call runs (false after
    // `seconds`). Not from one of the queue's own threads.
    bool waitUntilAllOperationsAreFinished(double seconds) const;
    // Whether the calling thread is running a start call of this queue.
    bool isOwnThread() const;

    struct State;

private:
    friend struct State;
    static void finishUnstarted(PTOperation& op) { op.markFinished(); }

    std::shared_ptr<State> state_;
};

// A call bound for later: runs here or on the main thread, keeps its result.
class PTInvocation {
public:
    using Call = std::function<std::optional<PTValue>()>;
    PTInvocation() = default;
    explicit PTInvocation(Call call) : call_(std::move(call)) {}
    static PTInvocation withVoid(std::function<void()> call);

    explicit operator bool() const { return static_cast<bool>(call_); }
    std::optional<PTValue> invoke();
    // On the main thread, waiting; at once when already there. Nil when
    // the application quit before the call could run.
    std::optional<PTValue> invokeOnMainThread();
    const std::optional<PTValue>& result() const { return result_; }

private:
    Call call_;
    std::optional<PTValue> result_;
};

namespace PTMainThread {
// Whether the caller is the main run loop's thread.
bool isMainThread();
// Runs `call` on the main run loop and waits until it has run (at once on
// the main thread). False, without running it, once shutdown() was called.
// An exception thrown by the call is logged, not rethrown.
bool invoke(const std::function<void()>& call);
// The application quits: every waiting hand-over returns false now.
void shutdown();
bool isShutDown();
// Tests: hand-overs work again.
void resetForTesting();
}  // namespace PTMainThread

// One bound call as an operation, on the queue's thread or the main thread.
// It finishes after its call has returned, so dependants never overlap it.
class PTMessagingOperation : public PTOperation {
public:
    PTMessagingOperation(PTInvocation invocation, bool shouldRunOnMainThread)
        : invocation_(std::move(invocation)), onMainThread_(shouldRunOnMainThread) {}
    static std::shared_ptr<PTMessagingOperation> operation(std::function<void()> call);
    static std::shared_ptr<PTMessagingOperation> operationOnMainThread(std::function<void()> call);

    void start() override;
    bool shouldRunOnMainThread() const { return onMainThread_; }

private:
    PTInvocation invocation_;
    bool onMainThread_;
};

// Runs a group of animations and finishes once all of them stopped,
// finished or interrupted alike, exactly once. An animation is a starter
// run on the main thread that calls its `done` when the animation stops
// (from any thread, once). An empty group finishes at once.
class PTAnimationOperation : public PTConcurrentOperation {
public:
    using Animation = std::function<void(std::function<void()> done)>;
    explicit PTAnimationOperation(std::vector<Animation> animations) : animations_(std::move(animations)) {}

    void start() override;
    // Starts the animations on the main thread (waits when called elsewhere).
    void begin();
    int animationCount() const { return count_.load(); }

private:
    void animationDidStop();

    std::vector<Animation> animations_;
    std::atomic<int> count_{0};
};
