// CCScheduler: the engine's clock distributor. Each frame the director calls
// tick(dt): first every per-frame update in priority order (negative, zero,
// positive; equal priorities in scheduling order), then the interval timers
// of every target in the order the targets were first scheduled.
//
// Targets are keyed by their whole address. Every record retains its target,
// so a scheduled target stays alive until it is unscheduled. A callback may
// unschedule itself or any other target, schedule new ones, or purge the
// scheduler: entries removed during a tick are never called again and are
// freed once the walk no longer holds them.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

struct ccArray;

// A selector of one target fired every `interval` seconds (0 = every frame).
class CCTimer : public ns::Object {
public:
    CCTimer() = default;

    static CCTimer* timerWithTarget(ns::Object* target, ns::SEL_F selector);
    static CCTimer* timerWithTarget(ns::Object* target, ns::SEL_F selector, float interval);

    // Throws ns::Exception "TimerInvalid": a timer needs a target and selector.
    bool init();
    bool init(ns::Object* target, ns::SEL_F selector, float interval = 0);

    float interval() const { return interval_; }
    void setInterval(float seconds) { interval_ = seconds; }
    ns::Object* target() const { return target_; }
    ns::SEL_F selector() const { return selector_; }

    // The first call after scheduling only starts the clock (the delta is
    // dropped); later calls add dt, and once at least `interval` seconds
    // have accumulated the selector gets the accumulated time and the clock
    // restarts at 0.
    void update(float dt);

    std::string description() const override;

private:
    ns::Object* target_ = nullptr;  // not retained (the scheduler's record retains it)
    ns::SEL_F selector_ = nullptr;
    float elapsed_ = -1;
    float interval_ = 0;
};

class CCScheduler : public ns::Object {
public:
    // Use sharedScheduler(); a second live instance fails the singleton assertion.
    CCScheduler();

    static CCScheduler* sharedScheduler();
    // Unschedules everything and drops the shared instance; the next
    // sharedScheduler() makes a fresh one. Safe during a tick.
    static void purgeSharedScheduler();

    bool init() { return true; }

    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale; }

    // One frame: `dt` seconds (multiplied by the time scale).
    void tick(float dt);

    // Per-frame update: `sel` is called with the scaled delta every tick.
    void scheduleUpdateForTarget(ns::Object* target, ns::SEL_F sel, int priority, bool paused);
    // The target's own update(float).
    template <class T> void scheduleUpdateForTarget(T* target, int priority, bool paused) {
        scheduleUpdateForTarget(target, NS_SEL(T::update), priority, paused);
    }
    void unscheduleUpdateForTarget(ns::Object* target);

    void scheduleSelector(ns::SEL_F sel, ns::Object* target, float interval, bool paused);
    void unscheduleSelector(ns::SEL_F sel, ns::Object* target);
    // Removes the target's timers and its per-frame update.
    void unscheduleAllSelectorsForTarget(ns::Object* target);
    void unscheduleAllSelectors();

    void pauseTarget(ns::Object* target);
    void resumeTarget(ns::Object* target);

    // Old entry points: they only fail, naming the call to use instead.
    void scheduleTimer(CCTimer* timer);
    void unscheduleTimer(CCTimer* timer);
    void unscheduleAllTimers();

    // Diagnostics and tests: whether anything is scheduled for the target.
    bool hasUpdateForTarget(ns::Object* target) const;
    unsigned timerCountForTarget(ns::Object* target) const;

    struct ListEntry;
    struct UpdateRecord;
    struct TimerRecord;

protected:
    ~CCScheduler() override;

private:
    void removeTimerRecord(TimerRecord* rec);
    void freeUpdateEntry(ListEntry** list, ListEntry* entry);
    // While a walk runs (tick, unscheduleAllSelectors), nothing is freed or
    // released: removed update entries are marked, removed records hand
    // their timers and target to the deferred lists. The outermost walk's
    // end frees them, so code run by a release never meets a walk.
    void beginWalk() { ++walkDepth_; }
    void endWalk();
    void endTimerTurn(TimerRecord* rec);
    void endTargetTurn(TimerRecord* rec);
    void flushDeferred();

    float timeScale_ = 1;
    ListEntry* updatesNeg_ = nullptr;
    ListEntry* updates0_ = nullptr;
    ListEntry* updatesPos_ = nullptr;
    UpdateRecord* hashForUpdates_ = nullptr;
    TimerRecord* hashForSelectors_ = nullptr;
    TimerRecord* currentTarget_ = nullptr;
    bool currentTargetSalvaged_ = false;
    int walkDepth_ = 0;
    bool hasDeletedUpdates_ = false;
    std::vector<ccArray*> deferredTimers_;
    std::vector<ns::Object*> deferredTargets_;
};
