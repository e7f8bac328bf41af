/*
 * Starts named threads that run a body inside their own autorelease pool and log escaping
 * exceptions, and keeps ThreadGroup's threads joinable. ThreadGroup::start wraps each body so that
 * a shared Ending is marked done when the body returns or throws; later calls to start join
 * members already marked, and joinAll joins the rest, or with a deadline detaches those still
 * running. Each list is taken out under lock_ and joined after it is released.
 */
#include "platform/foundation/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"

namespace ns {

bool isMainThread() {
    // On Linux the main thread's id is the process id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

std::thread startThread(std::function<void()> body, std::string name) {
    return std::thread([body = std::move(body), name = std::move(name)]() {
        // Linux limits thread names to 15 characters plus the terminator, so longer names are cut.
        if (!name.empty()) ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        AutoreleasePool pool;
        // Caught here so that an exception ends only this thread instead of calling
        // std::terminate.
        try {
            body();
        } catch (const std::exception& e) {
            Log("Uncaught exception in thread %@: %@", name, e.what());
        } catch (...) {
            Log("Uncaught exception in thread %@: %@", name, "(unknown)");
        }
    });
}

void detachThread(std::function<void()> body, std::string name) {
    startThread(std::move(body), std::move(name)).detach();
}

void detachThreadSelector(Object* target, SEL_O selector, Object* argument, std::string name) {
    Ref<Object> t(target);
    Ref<Object> a(argument);
    detachThread(
        [t = std::move(t), a = std::move(a), selector]() mutable {
            (t.get()->*selector)(a.get());
            // Let go here, inside the thread's pool, rather than whenever the
            // std::function happens to be destroyed.
            a = nullptr;
            t = nullptr;
        },
        std::move(name));
}

bool ThreadGroup::Member::hasEnded() {
    std::lock_guard guard(ending->mutex);
    return ending->done;
}

void ThreadGroup::start(std::function<void()> body) {
    auto ending = std::make_shared<Ending>();
    std::thread thread = startThread(
        [body = std::move(body), ending] {
            struct Ended {
                Ending& ending;
                // Runs during unwinding too, so a throwing body is marked ended before
                // startThread's handler logs it.
                ~Ended() {
                    std::lock_guard guard(ending.mutex);
                    ending.done = true;
                    ending.ended.notify_all();
                }
            } mark{*ending};
            body();
        },
        name_);
    std::list<Member> finished;
    {
        std::lock_guard guard(lock_);
        for (auto it = members_.begin(); it != members_.end();) {
            auto next = std::next(it);
            // Only members already marked done move to finished; the new thread is appended after
            // this sweep. Joining them outside lock_ may still wait briefly while their pool
            // drains.
            if (it->hasEnded()) finished.splice(finished.end(), members_, it);
            it = next;
        }
        members_.push_back(Member{std::move(thread), std::move(ending)});
    }
    for (Member& member : finished) member.thread.join();
}

void ThreadGroup::joinAll() {
    std::list<Member> all;
    {
        std::lock_guard guard(lock_);
        all.swap(members_);
    }
    for (Member& member : all) {
        // A thread cannot join itself (join would throw), so it is detached instead.
        if (member.thread.get_id() == std::this_thread::get_id())
            member.thread.detach();
        else
            member.thread.join();
    }
}

std::size_t ThreadGroup::joinAll(std::chrono::steady_clock::time_point deadline) {
    std::list<Member> all;
    {
        std::lock_guard guard(lock_);
        all.swap(members_);
    }
    std::size_t letGo = 0;
    for (Member& member : all) {
        bool ended = false;
        if (member.thread.get_id() != std::this_thread::get_id()) {
            std::unique_lock guard(member.ending->mutex);
            // The predicate is checked first, so with a deadline already past, threads that have
            // ended are still joined; the calling thread, if a member, stays unended and is let
            // go.
            ended = member.ending->ended.wait_until(guard, deadline, [&] { return member.ending->done; });
        }
        if (ended) {
            member.thread.join();
        } else {
            member.thread.detach();
            ++letGo;
        }
    }
    return letGo;
}

}  // namespace ns
