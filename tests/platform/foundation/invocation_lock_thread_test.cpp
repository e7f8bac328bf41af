#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "Tracked.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Lock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Thread.h"

using foundation_test::Journal;
using foundation_test::Probe;

namespace {

// A target that owns the invocation that calls it; the call drops the owner's
// last reference to the target (as a screen closing itself from a button).
class SelfClosing : public Probe {
public:
    using Probe::Probe;
    ns::Ref<ns::Invocation> button;
    ns::Object* owner = nullptr;  // the one reference that keeps us alive

    void close() {
        journal_->add(name_ + ".close");
        ns::Object* self = std::exchange(owner, nullptr);
        self->release();  // frees us (and the invocation) once invoke() lets go
        journal_->add("after release");
    }
};

// Waits until a count is reached (threads report here).
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void arrive() {
        std::lock_guard<std::mutex> l(m);
        ++count;
        cv.notify_all();
    }
    void waitFor(int n) {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return count >= n; });
    }
};

}  // namespace

TEST(InvocationTest, CallsSelectorsWithoutRetainingUnlessAsked) {
    Journal j;
    ns::AutoreleasePool pool;
    auto* target = new Probe(&j, "t");
    auto* arg = new Probe(&j, "a");

    ns::Invocation* plain = ns::Invocation::invocationWithTarget(target, NS_SEL(Probe::ping));
    ns::Invocation* withArg = ns::Invocation::invocationWithTarget(target, NS_SEL(Probe::take), arg);
    EXPECT_EQ(target->retainCount(), 1u);
    EXPECT_EQ(arg->retainCount(), 1u);
    plain->invoke();
    withArg->invoke();
    EXPECT_EQ(j.events, (std::vector<std::string>{"t.ping", "t.take(a)"}));

    withArg->retainArguments();
    EXPECT_EQ(target->retainCount(), 2u);
    EXPECT_EQ(arg->retainCount(), 2u);
    withArg->setArgument(nullptr);  // a retaining invocation lets go of the old one
    EXPECT_EQ(arg->retainCount(), 1u);
    withArg->invoke();
    EXPECT_EQ(j.events.back(), "t.take(null)");

    target->release();
    arg->release();  // freed now: nothing else holds it
    EXPECT_EQ(j.events.back(), "a.freed");
    pool.drain();  // the invocations go; the retaining one frees the target
    EXPECT_EQ(j.events.back(), "t.freed");
}

TEST(InvocationTest, ACallThatReleasesItsOwnTargetIsSafe) {
    Journal j;
    auto* screen = new SelfClosing(&j, "screen");
    screen->owner = screen;
    screen->button = ns::Invocation::invocationWithTarget(screen, NS_SEL(SelfClosing::close));
    {
        ns::AutoreleasePool pool;  // drains the factory's autorelease
    }
    screen->button->invoke();
    EXPECT_EQ(j.events, (std::vector<std::string>{"screen.close", "after release", "screen.freed"}));
}

TEST(InvocationTest, NoTargetDoesNothingAndCallablesSeeTheTarget) {
    Journal j;
    ns::AutoreleasePool pool;
    ns::Invocation::invocationWithTarget(nullptr, NS_SEL(Probe::ping))->invoke();
    ns::Ref<Probe> p = ns::adopt(new Probe(&j, "p"));
    ns::Invocation::invocationWithTarget(p, [&](ns::Object* t) { j.add(t == p.get() ? "callable" : "wrong"); })->invoke();
    EXPECT_EQ(j.events, (std::vector<std::string>{"callable"}));
}

TEST(LockTest, LocksAndSynchronizedExcludeEachOther) {
    ns::Lock lock;
    ns::RecursiveLock rlock;
    lock.lock();
    std::thread([&] { EXPECT_FALSE(lock.tryLock()); }).join();
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
    rlock.lock();
    EXPECT_TRUE(rlock.tryLock());  // again on the same thread
    rlock.unlock();
    rlock.unlock();

    int counter = 0;
    int key = 0;
    auto work = [&] {
        for (int i = 0; i < 5000; ++i)
            ns::synchronized(&key, [&] {
                ns::SynchronizedScope again(&key);  // nested on one object: recursive
                ++counter;
            });
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 10000);
    EXPECT_EQ(ns::synchronized(&key, [] { return 7; }), 7);
}

TEST(ThreadTest, DetachedThreadsRunInTheirOwnPool) {
    Journal j;
    Latch done;
    std::atomic<bool> onMain{true};
    EXPECT_TRUE(ns::isMainThread());
    ns::detachThread([&] {
        onMain = ns::isMainThread();
        ns::autoreleased(new Probe(&j, "temp"));
        j.add("body end");
        // The pool drains after the body: the Latch is reached from the
        // destructor's journal entry, so arrive only after.
        struct Arrive {
            Latch& l;
            ~Arrive() { l.arrive(); }
        };
        static thread_local std::unique_ptr<Arrive> last;
        last.reset(new Arrive{done});
    });
    done.waitFor(1);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(j.events, (std::vector<std::string>{"body end", "temp.freed"}));
}

TEST(ThreadTest, AGroupJoinsEveryThreadAndLetsGoOfOneJoiningItFromInside) {
    std::atomic<bool> go{false};
    std::atomic<int> ended{0};
    {
        ns::ThreadGroup group("test group");
        for (int i = 0; i < 4; ++i)
            group.start([&, i] {
                while (!go.load()) std::this_thread::yield();
                ++ended;
                if (i == 0) throw std::runtime_error("ends its thread only");
            });
        go = true;
        group.joinAll();
        EXPECT_EQ(ended.load(), 4);
        group.start([&] { ++ended; });
    }  // the group's end joins what it still has
    EXPECT_EQ(ended.load(), 5);

    // A thread of the group that ends the process joins the group: it must
    // not wait for itself (std::thread would throw, and the process abort).
    // The latch outlives the test: the thread, let go, still leaves it.
    static Latch done;
    ns::ThreadGroup own("own");
    own.start([&] {
        own.joinAll();
        done.arrive();
    });
    done.waitFor(1);
}

// A join bounded by a deadline joins the threads that end by then and lets
// go of the others; one let go still ends cleanly after the group is gone
// (AddressSanitizer sees what its end touches).
TEST(ThreadTest, ABoundedJoinLetsGoOfAThreadStillRunningAtItsDeadline) {
    static Latch started, ended;  // outlive the test: the thread let go reaches them
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    {
        ns::ThreadGroup group("bounded group");
        group.start([] { started.arrive(); });
        group.start([released] {
            struct Arrive {
                ~Arrive() { ended.arrive(); }
            };
            static thread_local Arrive atThreadEnd;  // after the group's mark of the end
            (void)atThreadEnd;
            started.arrive();
            released.wait();
        });
        started.waitFor(2);
        EXPECT_EQ(group.joinAll(std::chrono::steady_clock::now() + std::chrono::seconds(1)), 1u);
    }
    release->set_value();
    ended.waitFor(1);
}

TEST(ThreadTest, SelectorThreadsHoldTargetAndArgumentAndLogEscapes) {
    Journal j;
    Latch done;
    // Records its own end and only then tells the test, so the journal is
    // complete when the test reads it.
    class Worker : public ns::Object {
    public:
        Worker(Journal* j, Latch* l) : journal(j), latch(l) {}
        Journal* journal;
        Latch* latch;
        void work(ns::Object* arg) {
            journal->add(std::string("w.take(") + (arg ? "arg" : "null") + ")");
            latch->arrive();
        }

    protected:
        ~Worker() override {
            journal->add("w.freed");
            latch->arrive();
        }
    };
    auto* w = new Worker(&j, &done);
    auto* arg = new Probe(&j, "arg");
    ns::detachThreadSelector(w, NS_SEL(Worker::work), arg, "worker");
    w->release();  // the thread keeps both alive
    arg->release();
    done.waitFor(2);  // the call, then the worker's destruction
    EXPECT_EQ(j.events.front(), "w.take(arg)");
    EXPECT_NE(std::find(j.events.begin(), j.events.end(), "arg.freed"), j.events.end());

    ns::LogCapture log;
    Latch thrown;
    ns::detachThread(
        [&] {
            struct Arrive {
                Latch& l;
                ~Arrive() { l.arrive(); }
            };
            static thread_local std::unique_ptr<Arrive> last;
            last.reset(new Arrive{thrown});
            throw std::runtime_error("boom");
        },
        "thrower");
    thrown.waitFor(1);
    EXPECT_TRUE(log.contains("Uncaught exception in thread thrower: boom"));
}
