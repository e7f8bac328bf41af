// Threads that run object code.
//
// detachThread() starts a detached thread that runs its body inside the
// thread's own autorelease pool (drained when the body returns). An exception
// that escapes the body is logged ("Uncaught exception in thread %@: %@") and
// ends only that thread. startThread() is the same thread, not detached: its
// owner joins it. The target/selector form retains the target and the
// argument until the thread's body has returned.
//
// ThreadGroup keeps startThread() threads so that none is left running:
// each one that has ended is joined when the next one starts, joinAll()
// (and the group's end) joins the rest. joinAll(deadline) waits for them only
// until then and lets go (detaches) those still running: such a thread must
// use only what it owns from then on (the group's mark of its end is shared
// with it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Object.h"
#include "platform/foundation/Selector.h"

namespace ns {

// True on the process's main thread (the one that entered main()).
bool isMainThread();

void detachThread(std::function<void()> body, std::string name = {});
[[nodiscard]] std::thread startThread(std::function<void()> body, std::string name = {});
void detachThreadSelector(Object* target, SEL_O selector, Object* argument, std::string name = {});

class ThreadGroup {
public:
    explicit ThreadGroup(std::string name) : name_(std::move(name)) {}
    ~ThreadGroup() { joinAll(); }
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    void start(std::function<void()> body);
    // Called from one of the group's own threads (one that ends the
    // process), that thread is let go: it cannot wait for itself.
    void joinAll();
    // Joins the threads that end by `deadline` and lets go of the others;
    // returns how many it let go.
    std::size_t joinAll(std::chrono::steady_clock::time_point deadline);

private:
    // Shared by a member's thread and the group, so that a thread let go
    // still has it.
    struct Ending {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;  // the body has returned or thrown
    };
    struct Member {
        std::thread thread;
        std::shared_ptr<Ending> ending;
        bool hasEnded();
    };
    std::string name_;
    std::mutex lock_;
    std::list<Member> members_;
};

}  // namespace ns
