// Operations, queues and main-thread hand-overs: real queues and threads,
// the main run loop pumped by the test.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "promo/PTOperation.h"

namespace {

// Pumps the main run loop until `done` holds (false after `seconds`).
template <class F> bool pumpUntil(F done, double seconds = 120.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ns::RunLoop::main().runOnce(0.005);
    }
    return true;
}

// Finishes when told to, from any thread.
struct Latch : PTConcurrentOperation {
    std::atomic<bool> started{false};
    void start() override {
        PTConcurrentOperation::start();
        started = true;
    }
};

TEST(PromoOperation, DependenciesOrderWorkAcrossQueues) {
    PTOperationQueue a("a"), b("b");
    auto first = std::make_shared<Latch>();
    std::atomic<bool> secondRan{false};
    auto second = PTMessagingOperation::operation([&] { secondRan = true; });
    second->addDependency(first);
    b.addOperation(second);
    a.addOperation(first);
    ASSERT_TRUE(pumpUntil([&] { return first->started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the second does not start meanwhile
    EXPECT_FALSE(secondRan.load()) << "ran before its dependency finished";
    first->stop();  // finished later, from this thread
    ASSERT_TRUE(pumpUntil([&] { return second->isFinished(); }));
    EXPECT_TRUE(secondRan.load());
    EXPECT_TRUE(a.waitUntilAllOperationsAreFinished(60));
    EXPECT_TRUE(b.waitUntilAllOperationsAreFinished(60));
}

TEST(PromoOperation, WidthOneRunsConcurrentOperationsOneAfterTheOther) {
    PTOperationQueue q("serial", 1);
    auto x = std::make_shared<Latch>(), y = std::make_shared<Latch>();
    q.addOperation(x);
    q.addOperation(y);
    ASSERT_TRUE(pumpUntil([&] { return x->started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the second does not start meanwhile
    EXPECT_FALSE(y->started.load()) << "a width-1 queue started a second operation while the first executes";
    x->stop();
    ASSERT_TRUE(pumpUntil([&] { return y->started.load(); }));
    y->stop();
    EXPECT_TRUE(q.waitUntilAllOperationsAreFinished(60));
}

// A dependant of a messaging operation never overlaps its call, and the
// operation is alive until the call returned, whoever else holds it.
TEST(PromoOperation, MessagingOperationFinishesAfterItsCall) {
    for (bool onMain : {false, true}) {
        PTOperationQueue q("messaging");
        std::atomic<bool> callEnded{false}, overlapped{false};
        auto slow = onMain ? PTMessagingOperation::operationOnMainThread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            callEnded = true;
        })
                           : PTMessagingOperation::operation([&] {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                 callEnded = true;
                             });
        auto after = PTMessagingOperation::operation([&] { overlapped = !callEnded.load(); });
        after->addDependency(slow);
        q.addOperation(slow);
        q.addOperation(after);
        slow.reset();  // only the queue holds it now
        ASSERT_TRUE(pumpUntil([&] { return after->isFinished(); })) << onMain;
        EXPECT_FALSE(overlapped.load()) << "dependant started during the call, main thread " << onMain;
    }
}

TEST(PromoOperation, CancelledAndDroppedOperationsNeverStartAndReleaseDependants) {
    std::atomic<int> runs{0};
    auto blocker = std::make_shared<Latch>();
    auto cancelled = PTMessagingOperation::operation([&] { ++runs; });
    cancelled->cancel();
    auto dependant = PTMessagingOperation::operation([&] { ++runs; });
    dependant->addDependency(cancelled);
    {
        PTOperationQueue q("dropped", 1);
        q.addOperation(blocker);
        q.addOperation(cancelled);
        ASSERT_TRUE(pumpUntil([&] { return blocker->started.load(); }));
        PTOperationQueue other("other");
        other.addOperation(dependant);
        ASSERT_TRUE(pumpUntil([&] { return dependant->isFinished(); }));
        EXPECT_EQ(runs.load(), 1) << "the cancelled one must not run; its dependant must";
        auto pending = PTMessagingOperation::operation([&] { runs += 10; });
        q.addOperation(pending);  // waits behind the blocker; the queue goes first
    }
    blocker->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // nothing starts now
    EXPECT_EQ(runs.load(), 1) << "a dropped queue started an operation it had not started";
}

// An operation that finishes within its own start is held by nothing but
// its thread at the end; it is destroyed on the main thread all the same,
// since it may hold the main thread's objects (the web view).
TEST(PromoOperation, AnOperationEndsOnTheMainThread) {
    struct FinishesAtOnce : PTConcurrentOperation {
        std::atomic<int>* destroyedOnMain;
        explicit FinishesAtOnce(std::atomic<int>* flag) : destroyedOnMain(flag) {}
        ~FinishesAtOnce() override { *destroyedOnMain = PTMainThread::isMainThread() ? 1 : 0; }
        void start() override {
            PTConcurrentOperation::start();
            stop();
        }
    };
    std::atomic<int> destroyedOnMain{-1};
    PTOperationQueue q("ends");
    q.addOperation(std::make_shared<FinishesAtOnce>(&destroyedOnMain));
    ASSERT_TRUE(pumpUntil([&] { return destroyedOnMain.load() >= 0; }));
    EXPECT_EQ(destroyedOnMain.load(), 1) << "destroyed on its queue's thread";
}

// The bootstrap queue drops itself from its last operation.
TEST(PromoOperation, QueueDroppedOnItsOwnThread) {
    auto q = std::make_unique<PTOperationQueue>("self");
    std::atomic<bool> done{false}, ownThread{false};
    auto* raw = q.get();
    q->addOperation(PTMessagingOperation::operation([&] {
        ownThread = raw->isOwnThread();
        q.reset();
        done = true;
    }));
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(ownThread.load());
}

TEST(PromoOperation, MainThreadHandOver) {
    // On the main thread: at once, no deadlock.
    int here = 0;
    EXPECT_TRUE(PTMainThread::invoke([&] { here = 1; }));
    EXPECT_EQ(here, 1);
    PTInvocation inv([]() -> std::optional<PTValue> { return PTValue("x"); });
    EXPECT_EQ(inv.invokeOnMainThread()->asString(), "x");

    // From a worker: runs on the main thread while the worker waits.
    std::atomic<bool> onMain{false}, returned{false};
    std::thread worker([&] {
        PTMainThread::invoke([&] { onMain = PTMainThread::isMainThread(); });
        returned = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(onMain.load());
}

// Quitting while a worker waits on the main thread: the worker is let go at
// once and the call never runs.
TEST(PromoOperation, QuitReleasesWorkersWaitingOnTheMainThread) {
    std::atomic<bool> ran{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = PTMainThread::invoke([&] { ran = true; }) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t0 = std::chrono::steady_clock::now();
    PTMainThread::shutdown();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));  // let go, not left waiting
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(PTMainThread::invoke([] {}) && !PTMainThread::isMainThread());
    PTMainThread::resetForTesting();
}

TEST(PromoOperation, AnimationGroupFinishesOnceAfterTheLastStop) {
    for (bool firstStopsFirst : {true, false}) {
        std::function<void()> done[2];
        int finishes = 0;
        auto op = std::make_shared<PTAnimationOperation>(std::vector<PTAnimationOperation::Animation>{
            [&](std::function<void()> d) { done[0] = std::move(d); },
            [&](std::function<void()> d) { done[1] = std::move(d); }});
        op->whenFinished([&] { ++finishes; });
        PTOperationQueue q("anim", 1);
        q.addOperation(op);
        ASSERT_TRUE(pumpUntil([&] { return done[0] && done[1]; }));
        done[firstStopsFirst ? 0 : 1]();
        done[firstStopsFirst ? 0 : 1]();  // a repeated stop counts once
        EXPECT_FALSE(op->isFinished());
        done[firstStopsFirst ? 1 : 0]();
        EXPECT_TRUE(op->isFinished());
        EXPECT_EQ(finishes, 1);
    }
}

}  // namespace
