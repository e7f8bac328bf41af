/*
 * Implements the timer and the scheduler's bookkeeping. Per-frame updates live in three doubly
 * linked lists split by the sign of their priority, plus a hash from each target to its list
 * entry. Interval timers live in a second hash, from each target to a record holding an array of
 * CCTimer. tick walks the lists and then the timer hash, calling each callback that is not paused.
 * Each record retains its target once, and removing the record releases it; while walkDepth_ is
 * above zero, removals only mark or defer, and the outermost endWalk frees and releases what was
 * deferred.
 */
#include "engine/base/CCScheduler.h"

#include <uthash.h>
#include <utlist.h>

#include "engine/support/ccCArray.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

// ---- CCTimer ------------------------------------------------------------------

CCTimer* CCTimer::timerWithTarget(ns::Object* target, ns::SEL_F selector) {
    // With interval 0, update fires the selector on every call, and the first call fires with 0.
    return ns::create<CCTimer>(target, selector, 0.0f);
}

CCTimer* CCTimer::timerWithTarget(ns::Object* target, ns::SEL_F selector, float interval) {
    return ns::create<CCTimer>(target, selector, interval);
}

bool CCTimer::init() { throw ns::Exception("TimerInvalid", "Invalid init for Timer. Use initWithTarget:sel:"); }

bool CCTimer::init(ns::Object* target, ns::SEL_F selector, float interval) {
    target_ = target;
    selector_ = selector;
    // -1 is the sentinel that update tests for; any value of 0 or above would let the first delta
    // count.
    elapsed_ = -1;
    interval_ = interval;
    return true;
}

void CCTimer::update(float dt) {
    if (elapsed_ == -1) {
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // With interval 0.5 and dt 0.2 each frame, elapsed goes 0 (first call), 0.2, 0.4, 0.6. The
    // fourth call fires with 0.6 and restarts at 0, so the 0.1 overshoot is not carried into the
    // next period.
    if (elapsed_ >= interval_) {
        float fired = elapsed_;
        elapsed_ = 0;
        (target_->*selector_)(fired);
    }
}

std::string CCTimer::description() const {
    // Member-function selectors carry no name at run time.
    return ns::format("<%@ = %@ | target:%@ selector:(%@)>", className(), addressString(),
                      target_ ? target_->className() : std::string("nil"), "?");
}

// ---- records ------------------------------------------------------------------

struct CCScheduler::ListEntry {
    // The list is linked by utlist's DL macros, where the head's prev points to the tail.
    ListEntry* prev;
    ListEntry* next;
    ns::SEL_F impMethod;
    ns::Object* target;  // retained through its record until the entry is freed
    int priority;
    // tick checks this flag; it is set at scheduling and by pauseTarget and resumeTarget.
    bool paused;
    // This is set instead of unlinking while a walk runs. tick skips such entries, and
    // flushDeferred unlinks them.
    bool markedForDeletion;
};

struct CCScheduler::UpdateRecord {
    // This is the address of whichever of the three list heads holds entry, so removal can unlink
    // it without knowing its priority.
    ListEntry** list;
    ListEntry* entry;
    ns::Object* target;  // hash key
    UT_hash_handle hh;
};

struct CCScheduler::TimerRecord {
    ccArray* timers;
    ns::Object* target;  // hash key, retained
    // This is the position of tick's loop in timers; unscheduleSelector shifts it down when it
    // removes a timer at or before it.
    unsigned timerIndex;
    // currentTimer is the timer whose update is running, and the flag below records whether
    // unscheduling took an extra retain on it that endTimerTurn drops.
    CCTimer* currentTimer;
    bool currentTimerSalvaged;
    // tick tests this once per target per tick, so pausing a target during its own turn does not
    // stop its remaining timers in that tick.
    bool paused;
    UT_hash_handle hh;
};

// ---- singleton -----------------------------------------------------------------

namespace {
CCScheduler* gSharedScheduler = nullptr;
}

CCScheduler::CCScheduler() {
    NS_ASSERT(gSharedScheduler == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCScheduler* CCScheduler::sharedScheduler() {
    if (!gSharedScheduler) gSharedScheduler = new CCScheduler();
    return gSharedScheduler;
}

void CCScheduler::purgeSharedScheduler() {
    CCScheduler* s = gSharedScheduler;
    if (!s) return;
    // The global is cleared before unscheduling. Code run by the releases that calls
    // sharedScheduler() then gets a new instance rather than this one, and the destructor's check
    // leaves the global alone.
    gSharedScheduler = nullptr;
    s->unscheduleAllSelectors();
    s->release();
}

CCScheduler::~CCScheduler() {
    unscheduleAllSelectors();
    // The global is cleared only when it still names this instance; after a purge it may already
    // name a newer one.
    if (gSharedScheduler == this) gSharedScheduler = nullptr;
}

// ---- per-frame updates --------------------------------------------------------

void CCScheduler::scheduleUpdateForTarget(ns::Object* target, ns::SEL_F sel, int priority, bool paused) {
    NS_ASSERT(target != nullptr, "Argument target must be non-nil");
    NS_ASSERT(sel != nullptr, "Argument selector must be non-nil");

    auto* entry = static_cast<ListEntry*>(calloc(1, sizeof(ListEntry)));
    if (!entry) throw std::bad_alloc();
    entry->impMethod = sel;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    ListEntry** list;
    // Priority 0 entries are appended without a search.
    if (priority == 0) {
        list = &updates0_;
        DL_APPEND(updates0_, entry);
    } else {
        list = priority < 0 ? &updatesNeg_ : &updatesPos_;
        ListEntry* at = nullptr;
        // The new entry goes before the first entry with a strictly greater priority, so equal
        // priorities keep scheduling order. For example, [-5, -2, -1] plus -2 gives [-5, -2, new
        // -2, -1], and a priority above all the others goes at the end.
        for (ListEntry* e = *list; e; e = e->next) {
            if (e->priority > priority) {
                at = e;
                break;
            }
        }
        if (at) {
            DL_PREPEND_ELEM(*list, at, entry);
        } else {
            DL_APPEND(*list, entry);
        }
    }

    auto* rec = static_cast<UpdateRecord*>(calloc(1, sizeof(UpdateRecord)));
    if (!rec) throw std::bad_alloc();
    rec->list = list;
    rec->entry = entry;
    rec->target = target;
    // Each update record takes one retain, which is released when its entry is freed by
    // freeUpdateEntry or flushDeferred.
    target->retain();
    HASH_ADD_PTR(hashForUpdates_, target, rec);
}

void CCScheduler::freeUpdateEntry(ListEntry** list, ListEntry* entry) {
    // The entry is unlinked and freed before the release, because the release may run code that
    // calls into the scheduler again.
    DL_DELETE(*list, entry);
    ns::Object* target = entry->target;
    free(entry);
    target->release();
}

void CCScheduler::unscheduleUpdateForTarget(ns::Object* target) {
    if (!target) return;
    UpdateRecord* rec = nullptr;
    HASH_FIND_PTR(hashForUpdates_, &target, rec);
    if (!rec) return;
    // The record leaves the hash at once even when freeing the entry is deferred, so
    // hasUpdateForTarget and a later reschedule see the target as unscheduled.
    HASH_DEL(hashForUpdates_, rec);
    ListEntry** list = rec->list;
    ListEntry* entry = rec->entry;
    free(rec);
    if (walkDepth_ > 0) {
        // The walk may hold this entry (or its successor): mark it; it is
        // unlinked and its target released after the walk.
        entry->markedForDeletion = true;
        hasDeletedUpdates_ = true;
    } else {
        freeUpdateEntry(list, entry);
    }
}

void CCScheduler::endWalk() {
    // Only the outermost walk flushes. A nested walk, such as a callback calling
    // unscheduleAllSelectors or tick, leaves the flush to the outer one.
    if (--walkDepth_ == 0) flushDeferred();
}

void CCScheduler::flushDeferred() {
    // Unlink everything first, release afterwards: a release may run code
    // that schedules or unschedules (at depth 0, so at once).
    ListEntry* dead = nullptr;
    if (hasDeletedUpdates_) {
        hasDeletedUpdates_ = false;
        for (ListEntry** list : {&updatesNeg_, &updates0_, &updatesPos_}) {
            ListEntry *e, *tmp;
            DL_FOREACH_SAFE(*list, e, tmp) {
                if (!e->markedForDeletion) continue;
                DL_DELETE(*list, e);
                e->next = dead;
                dead = e;
            }
        }
    }
    // The deferred lists are swapped out before anything is released, and hasDeletedUpdates_ was
    // cleared before unlinking. A flush re-entered from a release's code therefore finds nothing
    // that this one is already handling.
    std::vector<ccArray*> timers;
    timers.swap(deferredTimers_);
    std::vector<ns::Object*> targets;
    targets.swap(deferredTargets_);

    for (ccArray* a : timers) ccArrayFree(a);
    while (dead) {
        ListEntry* e = dead;
        dead = e->next;
        ns::Object* target = e->target;
        free(e);
        target->release();
    }
    for (ns::Object* t : targets) t->release();
}

// ---- timers ---------------------------------------------------------------------

void CCScheduler::scheduleSelector(ns::SEL_F sel, ns::Object* target, float interval, bool paused) {
    NS_ASSERT(sel != nullptr, "Argument selector must be non-nil");
    NS_ASSERT(target != nullptr, "Argument target must be non-nil");

    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    if (!rec) {
        rec = static_cast<TimerRecord*>(calloc(1, sizeof(TimerRecord)));
        if (!rec) throw std::bad_alloc();
        rec->target = target;
        target->retain();
        // A new record takes the given pause state. Later calls for the same target must pass the
        // same value, because all of a target's timers share one flag.
        rec->paused = paused;
        HASH_ADD_PTR(hashForSelectors_, target, rec);
    } else {
        NS_ASSERT(rec->paused == paused,
                  "CCScheduler. Trying to schedule a selector with a pause value different than the target");
    }

    if (!rec->timers) {
        rec->timers = ccArrayNew(10);
    } else {
        // A target has at most one timer per selector: rescheduling an existing one only changes
        // its interval and keeps its accumulated time.
        for (std::uint32_t i = 0; i < rec->timers->num; ++i) {
            auto* timer = static_cast<CCTimer*>(rec->timers->arr[i]);
            if (timer->selector() == sel) {
                timer->setInterval(interval);
                return;
            }
        }
        ccArrayEnsureExtraCapacity(rec->timers, 1);
    }

    ns::Ref<CCTimer> timer = ns::adopt(ns::make<CCTimer>(target, sel, interval));
    ccArrayAppendObject(rec->timers, timer.get());
}

void CCScheduler::removeTimerRecord(TimerRecord* rec) {
    // The record leaves the hash before it is freed, so lookups and tick's next pointer stop
    // reaching it.
    HASH_DEL(hashForSelectors_, rec);
    ns::Object* target = rec->target;
    ccArray* timers = rec->timers;
    free(rec);
    if (walkDepth_ > 0) {
        // During a walk, the timers array and the target's retain outlive the record until
        // flushDeferred runs.
        if (timers) deferredTimers_.push_back(timers);
        deferredTargets_.push_back(target);
    } else {
        ccArrayFree(timers);
        target->release();
    }
}

void CCScheduler::unscheduleSelector(ns::SEL_F sel, ns::Object* target) {
    // If both arguments are null, the call is ignored; if only one is null, the assertion fails.
    if (!target && !sel) return;
    NS_ASSERT(target != nullptr, "Target MUST not be nil");
    NS_ASSERT(sel != nullptr, "Selector MUST not be NULL");

    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    if (!rec || !rec->timers) return;

    for (std::uint32_t i = 0; i < rec->timers->num; ++i) {
        auto* timer = static_cast<CCTimer*>(rec->timers->arr[i]);
        if (timer->selector() != sel) continue;
        // The timer being updated right now is leaving the array. An extra retain keeps it alive
        // until its update returns, and the flag ensures it is taken only once.
        if (timer == rec->currentTimer && !rec->currentTimerSalvaged) {
            rec->currentTimer->retain();
            rec->currentTimerSalvaged = true;
        }
        ccArrayRemoveObjectAtIndex(rec->timers, i);
        // This keeps tick's loop from skipping the timer shifted into slot i. timerIndex is
        // unsigned, so removing index 0 while it is 0 wraps it to the maximum, and the loop's
        // increment wraps it back to 0.
        if (rec->timerIndex >= i) rec->timerIndex--;
        if (rec->timers->num == 0) {
            // The record whose timers tick is running cannot be removed now; endTargetTurn removes
            // it if it is still empty then.
            if (currentTarget_ == rec) {
                currentTargetSalvaged_ = true;
            } else {
                removeTimerRecord(rec);
            }
        }
        // Only one match can exist, given that scheduleSelector keeps one timer per selector.
        return;
    }
}

void CCScheduler::unscheduleAllSelectorsForTarget(ns::Object* target) {
    if (!target) return;
    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    UpdateRecord* up = nullptr;
    HASH_FIND_PTR(hashForUpdates_, &target, up);
    if (!rec && !up) return;
    // A record retains the target, so it is alive here. Keep it so until both
    // records are gone: releasing the first may otherwise destroy it.
    ns::Ref<ns::Object> hold(target);

    if (rec) {
        // This takes the same hold as unscheduleSelector, for a running timer that is still in the
        // array and has not been held yet.
        if (rec->timers && rec->currentTimer && !rec->currentTimerSalvaged &&
            ccArrayContainsObject(rec->timers, rec->currentTimer)) {
            rec->currentTimer->retain();
            rec->currentTimerSalvaged = true;
        }
        if (rec->timers) ccArrayRemoveAllObjects(rec->timers);
        if (currentTarget_ == rec) {
            currentTargetSalvaged_ = true;
        } else {
            removeTimerRecord(rec);
        }
    }
    // The per-frame update is removed as well, even when the target has no timer record.
    unscheduleUpdateForTarget(target);
}

void CCScheduler::unscheduleAllSelectors() {
    beginWalk();
    TimerRecord *rec, *tmp;
    // HASH_ITER keeps the next record in tmp, so removing rec inside the loop does not break the
    // iteration.
    HASH_ITER(hh, hashForSelectors_, rec, tmp) {
        // Only `rec` itself leaves the table here; nothing is released
        // before the walk ends.
        unscheduleAllSelectorsForTarget(rec->target);
    }
    // Every update record (a target scheduled twice has two): each removal
    // only marks its entry while the walk lasts.
    while (hashForUpdates_) unscheduleUpdateForTarget(hashForUpdates_->target);
    endWalk();
}

void CCScheduler::scheduleTimer(CCTimer*) {
    NS_ASSERT(false, "Not implemented. Use scheduleSelector:forTarget:");
}

void CCScheduler::unscheduleTimer(CCTimer*) {
    NS_ASSERT(false, "Not implemented. Use unscheduleSelector:forTarget:");
}

void CCScheduler::unscheduleAllTimers() { NS_ASSERT(false, "Not implemented. Use unscheduleAllSelectors"); }

// ---- pausing --------------------------------------------------------------------

void CCScheduler::pauseTarget(ns::Object* target) {
    NS_ASSERT(target != nullptr, "target must be non nil");
    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    // An unknown target is ignored, because pausing creates no record; a target scheduled later
    // takes the pause value given at that time.
    if (rec) rec->paused = true;
    UpdateRecord* up = nullptr;
    HASH_FIND_PTR(hashForUpdates_, &target, up);
    if (up) {
        NS_ASSERT(up->entry != nullptr, "pauseTarget: unknown error");
        up->entry->paused = true;
    }
}

void CCScheduler::resumeTarget(ns::Object* target) {
    NS_ASSERT(target != nullptr, "target must be non nil");
    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    if (rec) rec->paused = false;
    UpdateRecord* up = nullptr;
    HASH_FIND_PTR(hashForUpdates_, &target, up);
    if (up) {
        NS_ASSERT(up->entry != nullptr, "resumeTarget: unknown error");
        up->entry->paused = false;
    }
}

bool CCScheduler::hasUpdateForTarget(ns::Object* target) const {
    UpdateRecord* up = nullptr;
    HASH_FIND_PTR(hashForUpdates_, &target, up);
    return up != nullptr;
}

unsigned CCScheduler::timerCountForTarget(ns::Object* target) const {
    TimerRecord* rec = nullptr;
    HASH_FIND_PTR(hashForSelectors_, &target, rec);
    // A record without a timers array counts as 0 timers.
    return rec && rec->timers ? rec->timers->num : 0;
}

// ---- the frame ----------------------------------------------------------------------

void CCScheduler::tick(float dt) {
    // A callback may purge the scheduler: keep it alive until the walk ends.
    ns::Ref<CCScheduler> hold(this);

    // For example, a scale of 0.5 turns a 0.016 s frame into 0.008 s for every update and timer. A
    // scale of 0 stops timers from accumulating time, but callbacks are still called.
    if (timeScale_ != 1.0f) dt *= timeScale_;

    // The walk state is restored however the walk ends: a callback that
    // throws must not leave the scheduler deferring every removal for good.
    beginWalk();
    // currentTarget_ and its flag are saved and restored, because a callback may start a nested
    // tick that overwrites them.
    struct Walk {
        CCScheduler* scheduler;
        TimerRecord* savedTarget;
        bool savedSalvaged;
        ~Walk() {
            scheduler->currentTarget_ = savedTarget;
            scheduler->currentTargetSalvaged_ = savedSalvaged;
            scheduler->endWalk();
        }
    } walk{this, currentTarget_, currentTargetSalvaged_};

    // The lists run negative, then zero, then positive, so priority order holds across the three
    // lists.
    for (ListEntry** list : {&updatesNeg_, &updates0_, &updatesPos_}) {
        for (ListEntry* e = *list; e;) {
            // Entries are not freed during the walk, so the successor taken
            // after the call is valid; removed entries are skipped.
            if (!e->paused && !e->markedForDeletion) (e->target->*e->impMethod)(dt);
            e = e->next;
        }
    }

    for (TimerRecord* rec = hashForSelectors_; rec;) {
        // currentTarget_ marks the record whose timers are running, so unscheduling its last timer
        // during its own turn defers the record's removal.
        currentTarget_ = rec;
        currentTargetSalvaged_ = false;
        if (!rec->paused) {
            // timers->num is reread on each pass, so timers added or removed by a callback during
            // the turn are taken into account.
            for (rec->timerIndex = 0; rec->timers && rec->timerIndex < rec->timers->num; rec->timerIndex++) {
                rec->currentTimer = static_cast<CCTimer*>(rec->timers->arr[rec->timerIndex]);
                rec->currentTimerSalvaged = false;
                // On a throw, the hold and any pending record removal are settled here; Walk's
                // destructor then restores the saved state and ends the walk.
                try {
                    rec->currentTimer->update(dt);
                } catch (...) {
                    endTimerTurn(rec);
                    endTargetTurn(rec);
                    throw;
                }
                endTimerTurn(rec);
            }
        }
        // The next record is read before endTargetTurn, which may free rec. A record removed
        // during the turn has already been unlinked from the hash, so it is not read as next.
        auto* next = static_cast<TimerRecord*>(rec->hh.next);
        endTargetTurn(rec);
        rec = next;
    }
}

// After a timer's call: the hold taken when it was removed during the call
// is dropped.
void CCScheduler::endTimerTurn(TimerRecord* rec) {
    // This drops the retain taken by unscheduleSelector or unscheduleAllSelectorsForTarget. The
    // timer has already left the array, so this release may destroy it.
    if (rec->currentTimerSalvaged) rec->currentTimer->release();
    rec->currentTimer = nullptr;
    rec->currentTimerSalvaged = false;
}

// After a target's timers (or a throw from one of them): a record emptied
// during its own turn goes now.
void CCScheduler::endTargetTurn(TimerRecord* rec) {
    // The record is removed only if it is still empty, because a callback may have scheduled a new
    // timer on this target after emptying it.
    if (currentTargetSalvaged_ && (!rec->timers || rec->timers->num == 0)) removeTimerRecord(rec);
    currentTargetSalvaged_ = false;
}
