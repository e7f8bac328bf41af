#include "platform/foundation/AutoreleasePool.h"

#include "platform/foundation/Object.h"

namespace ns {

// The per-thread stack of pools, with an implicit bottom pool that is drained
// when the thread ends.
struct ThreadPools {
    AutoreleasePool* top = nullptr;
    AutoreleasePool* bottom = nullptr;

    ~ThreadPools() {
        if (bottom) {
            bottom->drain();
            delete bottom;  // its destructor pops nothing: top is already gone
        }
    }

    AutoreleasePool* current() {
        if (!top) {
            // The bottom pool is made without the pushing constructor.
            bottom = new AutoreleasePool(AutoreleasePool::BottomTag{});
            top = bottom;
        }
        return top;
    }
};

static thread_local ThreadPools t_pools;

AutoreleasePool::AutoreleasePool() {
    outer_ = t_pools.top;
    t_pools.top = this;
}

AutoreleasePool::~AutoreleasePool() {
    drain();
    if (t_pools.top == this) t_pools.top = outer_;
}

void AutoreleasePool::drain() {
    // Releasing can autorelease more objects into this same pool: keep going
    // until it is empty, always in insertion order.
    std::size_t i = 0;
    while (i < objects_.size()) {
        Object* obj = objects_[i++];
        obj->release();
    }
    objects_.clear();
}

void AutoreleasePool::add(Object* obj) { t_pools.current()->objects_.push_back(obj); }

void AutoreleasePool::drainCurrent() { t_pools.current()->drain(); }

std::size_t AutoreleasePool::pendingInCurrent() { return t_pools.current()->objects_.size(); }

}  // namespace ns
