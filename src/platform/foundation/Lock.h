// Locks with the platform's names, over std::mutex.
//
//   ns::Lock lock;            lock.lock(); ... lock.unlock();   or tryLock()
//   ns::RecursiveLock rlock;  may be taken again by the thread that holds it
//   std::lock_guard<ns::Lock> g(lock);      both are standard Lockables
//
//   ns::synchronized(object, [&] { ... });  // like @synchronized(object)
//   { ns::SynchronizedScope s(object); ... }
//
// synchronized() keeps one recursive lock per object address while someone
// holds or waits for it, so locking an object twice on one thread is fine and
// two different objects never share a lock.
#pragma once

#include <mutex>
#include <utility>

namespace ns {

class Lock {
public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool tryLock() { return m_.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::mutex m_;
};

class RecursiveLock {
public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool tryLock() { return m_.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex m_;
};

// Holds the lock of `key` (any address: an object, a class's static) for its life.
class SynchronizedScope {
public:
    explicit SynchronizedScope(const void* key);
    ~SynchronizedScope();
    SynchronizedScope(const SynchronizedScope&) = delete;
    SynchronizedScope& operator=(const SynchronizedScope&) = delete;

private:
    const void* key_;
    void* entry_;
};

template <class F> decltype(auto) synchronized(const void* key, F&& body) {
    SynchronizedScope scope(key);
    return std::forward<F>(body)();
}

}  // namespace ns
