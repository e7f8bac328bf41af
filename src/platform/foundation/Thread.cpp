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
        if (!name.empty()) ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        AutoreleasePool pool;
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

}  // namespace ns
