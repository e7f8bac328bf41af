// Per-thread autorelease pools.
//
// Each thread has a stack of pools; Object::autorelease() puts the object
// into the innermost one. Draining releases the objects in the order they
// were added (objects autoreleased while draining are drained too). The main
// run loop wraps every iteration in a pool; a thread that runs object code
// makes its own. A thread that never made one still has an implicit bottom
// pool, drained when the thread ends, so nothing autoreleased is lost.
#pragma once

#include <cstddef>
#include <vector>

namespace ns {

class Object;

class AutoreleasePool {
public:
    AutoreleasePool();   // pushes a new innermost pool on this thread
    ~AutoreleasePool();  // drains it and pops it
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Releases everything this pool holds, in insertion order.
    void drain();
    std::size_t size() const { return objects_.size(); }

    // Adds an object to the current thread's innermost pool.
    static void add(Object* obj);
    // Drains the current thread's innermost pool.
    static void drainCurrent();
    // How many objects the innermost pool holds (tests and diagnostics).
    static std::size_t pendingInCurrent();

private:
    struct BottomTag {};
    explicit AutoreleasePool(BottomTag) {}  // the thread's implicit bottom pool
    std::vector<Object*> objects_;
    AutoreleasePool* outer_ = nullptr;
    friend struct ThreadPools;
};

}  // namespace ns
