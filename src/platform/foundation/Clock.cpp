/*
 * Supplies the process's monotonic and wall clocks in seconds, with a swappable slot for each
 * kind. setProcessClock() fills a slot under the mutex and returns what it held, and ScopedClock
 * relies on that to put the old clock back. monotonicNow() and wallNow() check a flag first and,
 * while no replacement clock is installed, read static default clocks without taking the lock.
 */
#include "platform/foundation/Clock.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace ns {

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {

// Holds both clock slots. Both slots and the flag are changed only while the mutex is held.
struct Slots {
    std::mutex mutex;
    std::shared_ptr<Clock> monotonic = std::make_shared<SteadyClock>();
    std::shared_ptr<Clock> wall = std::make_shared<SystemClock>();
    // Set while a test clock is installed, so the common case reads no lock.
    std::atomic<bool> overridden{false};

    std::shared_ptr<Clock>& slot(ClockKind kind) { return kind == ClockKind::Monotonic ? monotonic : wall; }
};

Slots& slots() {
    static Slots s;
    return s;
}

const SteadyClock g_steady;
const SystemClock g_system;

}  // namespace

// Returns a copy of the shared pointer, so the caller keeps its clock alive even if another thread
// swaps the slot.
std::shared_ptr<Clock> processClock(ClockKind kind) {
    Slots& s = slots();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.slot(kind);
}

std::shared_ptr<Clock> setProcessClock(ClockKind kind, std::shared_ptr<Clock> clock) {
    Slots& s = slots();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null clock puts a fresh default clock of the matching kind into the slot.
    if (!clock) {
        if (kind == ClockKind::Monotonic) clock = std::make_shared<SteadyClock>();
        else clock = std::make_shared<SystemClock>();
    }
    auto previous = std::exchange(s.slot(kind), std::move(clock));
    // The flag stays set while either slot holds something other than the default type, so each
    // read checks both kinds.
    bool fake = !dynamic_cast<SteadyClock*>(s.monotonic.get()) || !dynamic_cast<SystemClock*>(s.wall.get());
    s.overridden.store(fake);
    return previous;
}

// Once the flag is set, each call takes the mutex through processClock().
double monotonicNow() {
    if (!slots().overridden.load(std::memory_order_relaxed)) return g_steady.now();
    return processClock(ClockKind::Monotonic)->now();
}

double wallNow() {
    if (!slots().overridden.load(std::memory_order_relaxed)) return g_system.now();
    return processClock(ClockKind::Wall)->now();
}

// For example, a wall time of 978307260.0 gives 60.0.
double absoluteTimeNow() { return wallNow() - kAbsoluteTimeIntervalSince1970; }

}  // namespace ns
