// Clocks, in seconds as double.
//  - the monotonic clock: never jumps; timers, delayed performs and frame
//    deltas are measured on it (its zero is arbitrary);
//  - the wall clock: seconds since 1970-01-01 UTC; absoluteTimeNow() gives it
//    relative to the platform's reference date, 2001-01-01 00:00:00 UTC.
// Both are injectable: tests install a FakeClock with ScopedClock.
#pragma once

#include <atomic>
#include <memory>

namespace ns {

// Seconds from 1970-01-01 to 2001-01-01 (UTC).
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// A clock that moves only when told to. Safe to read from any thread.
class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = 0.0) : t_(start) {}
    double now() const override { return t_.load(); }
    void set(double t) { t_.store(t); }
    void advance(double dt) { set(now() + dt); }

private:
    std::atomic<double> t_;
};

enum class ClockKind { Monotonic, Wall };

double monotonicNow();
double wallNow();
double absoluteTimeNow();  // wallNow() - kAbsoluteTimeIntervalSince1970

// The process clock of a kind (the default one unless a test installed its own).
std::shared_ptr<Clock> processClock(ClockKind kind);
// Installs a clock; nullptr restores the default. Returns the previous one.
std::shared_ptr<Clock> setProcessClock(ClockKind kind, std::shared_ptr<Clock> clock);

// Installs a clock for the life of the object, then puts the previous back.
class ScopedClock {
public:
    ScopedClock(ClockKind kind, std::shared_ptr<Clock> clock)
        : kind_(kind), previous_(setProcessClock(kind, std::move(clock))) {}
    ~ScopedClock() { setProcessClock(kind_, std::move(previous_)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    ClockKind kind_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace ns
