#include "engine/base/CCScheduler.h"

#include "EngineTestSupport.h"
#include "support/LifetimeProbe.h"

namespace {

// A scheduler target whose update and timer selectors log their calls and
// run an optional hook.
class Probe : public testsupport::LifetimeProbe<> {
public:
    bool init(std::string name, std::vector<std::string>* log, bool* gone = nullptr) {
        name_ = std::move(name);
        log_ = log;
        destroyed = gone;
        return true;
    }
    void update(float dt) {
        log_->push_back(name_);
        deltas.push_back(dt);
        if (onUpdate) onUpdate();
    }
    void tickA(float dt) {
        log_->push_back(name_ + ".a");
        deltas.push_back(dt);
        if (onTickA) onTickA();
    }
    void tickB(float dt) {
        log_->push_back(name_ + ".b");
        if (onTickB) onTickB();
    }
    std::vector<float> deltas;
    std::function<void()> onUpdate, onTickA, onTickB;

private:
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
};

const ns::SEL_F kTickA = NS_SEL(Probe::tickA);
const ns::SEL_F kTickB = NS_SEL(Probe::tickB);

class EngineScheduler : public EngineTest {
protected:
    CCScheduler* sched() { return CCScheduler::sharedScheduler(); }
    Probe* probe(const std::string& name, bool* destroyed = nullptr) {
        return ns::create<Probe>(name, &log, destroyed);
    }
    std::vector<std::string> log;
};

TEST_F(EngineScheduler, UpdatesRunByPriorityThenTimers) {
    Probe* t = probe("timer");
    sched()->scheduleSelector(kTickA, t, 0, false);
    const int priorities[] = {5, -1, 0, -1, 5};
    const char* names[] = {"p5a", "m1a", "zero", "m1b", "p5b"};
    for (int i = 0; i < 5; ++i) sched()->scheduleUpdateForTarget(probe(names[i]), priorities[i], false);
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"m1a", "m1b", "zero", "p5a", "p5b", "timer.a"}));
    sched()->unscheduleAllSelectors();
}

TEST_F(EngineScheduler, TimerIntervalsAccumulateAndDropTheRemainder) {
    Probe* every = probe("every");
    Probe* two = probe("two");
    sched()->scheduleSelector(kTickA, every, 0, false);
    sched()->scheduleSelector(kTickA, two, 2, false);

    // The first tick after scheduling only starts the clocks.
    sched()->tick(5);
    EXPECT_EQ(every->deltas, (std::vector<float>{0}));
    EXPECT_TRUE(two->deltas.empty());

    for (int i = 0; i < 3; ++i) sched()->tick(0.75f);  // 2.25 s accumulated
    EXPECT_EQ(two->deltas, (std::vector<float>{2.25f}));
    EXPECT_EQ(every->deltas, (std::vector<float>{0, 0.75f, 0.75f, 0.75f}));
    // The 0.25 s above the interval was dropped: two more seconds are needed.
    sched()->tick(1.5f);
    EXPECT_EQ(two->deltas.size(), 1u);
    sched()->tick(0.5f);
    EXPECT_EQ(two->deltas, (std::vector<float>{2.25f, 2.0f}));

    // Scheduling the same selector again changes the interval only.
    sched()->scheduleSelector(kTickA, two, 0.5f, false);
    EXPECT_EQ(sched()->timerCountForTarget(two), 1u);
    sched()->tick(0.5f);
    EXPECT_EQ(two->deltas.size(), 3u);
    EXPECT_CC_ASSERT(sched()->scheduleSelector(kTickB, two, 1, true),
                     "CCScheduler. Trying to schedule a selector with a pause value different than the target");
}

TEST_F(EngineScheduler, TimeScaleSlowsEverything) {
    Probe* p = probe("p");
    sched()->setTimeScale(0.5f);
    sched()->scheduleSelector(kTickA, p, 1, false);
    sched()->scheduleUpdateForTarget(p, 0, false);
    sched()->tick(0);  // starts the timer
    sched()->tick(1);
    EXPECT_EQ(log, (std::vector<std::string>{"p", "p"}));
    sched()->tick(1);  // 2 s of real time
    EXPECT_EQ(log.back(), "p.a");
    EXPECT_EQ(p->deltas.back(), 1.0f);
    EXPECT_EQ(p->deltas[1], 0.5f);  // the update got the scaled delta
}

TEST_F(EngineScheduler, PauseAndResumeByTargetKeepTimersAndElapsed) {
    Probe* p = probe("p");
    sched()->scheduleUpdateForTarget(p, 0, false);
    sched()->scheduleSelector(kTickA, p, 1, false);
    sched()->tick(0.1f);  // timer started
    sched()->tick(0.6f);
    log.clear();
    sched()->pauseTarget(p);
    sched()->tick(5);
    EXPECT_TRUE(log.empty());
    sched()->resumeTarget(p);
    sched()->tick(0.4f);  // 0.6 + 0.4 reaches the interval
    EXPECT_EQ(log, (std::vector<std::string>{"p", "p.a"}));

    EXPECT_CC_ASSERT(sched()->pauseTarget(nullptr), "target must be non nil");
    sched()->pauseTarget(probe("unknown"));  // ignored
}

// The interface rule: a timer record takes the paused value of its first
// timer; pausing a target that only has an update makes no timer record,
// so a later timer with paused NO is accepted and runs.
TEST_F(EngineScheduler, TimerForATargetPausedOnlyInItsUpdateFollowsTheInterface) {
    Probe* p = probe("p");
    sched()->scheduleUpdateForTarget(p, 0, false);
    sched()->pauseTarget(p);
    sched()->scheduleSelector(kTickA, p, 0, false);
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p.a"}));
}

TEST_F(EngineScheduler, TimerRemovingItselfDoesNotSkipTheNextTimer) {
    // The probe is freed after this body, in TearDown: the flag must outlive it.
    static bool destroyed;
    destroyed = false;
    Probe* p = probe("p", &destroyed);
    p->onTickA = [&] { sched()->unscheduleSelector(kTickA, p); };
    sched()->scheduleSelector(kTickA, p, 0, false);
    sched()->scheduleSelector(kTickB, p, 0, false);
    sched()->tick(0.1f);
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p.a", "p.b", "p.b"}));
    EXPECT_EQ(sched()->timerCountForTarget(p), 1u);
    EXPECT_FALSE(destroyed);
}

TEST_F(EngineScheduler, TargetUnschedulingEverythingInItsCallbackIsFreedAfterItsTurn) {
    bool destroyed = false;
    {
        ns::AutoreleasePool inner;
        Probe* p = probe("p", &destroyed);
        Probe* q = probe("q");
        p->onTickA = [this, p, &destroyed] {
            sched()->unscheduleAllSelectorsForTarget(p);
            EXPECT_FALSE(destroyed);  // still held for the rest of its turn
        };
        sched()->scheduleSelector(kTickA, p, 0, false);
        sched()->scheduleSelector(kTickB, p, 0, false);
        sched()->scheduleUpdateForTarget(p, 0, false);
        sched()->scheduleSelector(kTickA, q, 0, false);
        inner.drain();
    }
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p", "p.a", "q.a"}));  // p.b was removed with the rest
    EXPECT_TRUE(destroyed);
    log.clear();
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"q.a"}));
}

TEST_F(EngineScheduler, UpdatesRemovedDuringTheWalkAreNotCalledAndOthersKeepTheirOrder) {
    bool bDestroyed = false, cDestroyed = false;
    Probe *a, *b, *c, *d;
    {
        ns::AutoreleasePool inner;
        a = probe("a");
        b = probe("b", &bDestroyed);
        c = probe("c", &cDestroyed);
        d = probe("d");
        for (Probe* p : {a, b, c, d}) sched()->scheduleUpdateForTarget(p, 0, false);
        inner.drain();
    }
    // b removes itself and its successor c, and schedules a new target.
    b->onUpdate = [&] {
        sched()->unscheduleUpdateForTarget(b);
        sched()->unscheduleUpdateForTarget(c);
        EXPECT_FALSE(bDestroyed);
        EXPECT_FALSE(cDestroyed);
        sched()->scheduleUpdateForTarget(probe("e"), -1, false);
    };
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_TRUE(bDestroyed);
    EXPECT_TRUE(cDestroyed);
    log.clear();
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"e", "a", "d"}));
    // Unscheduling everything also stops the per-frame updates.
    sched()->unscheduleAllSelectorsForTarget(a);
    EXPECT_FALSE(sched()->hasUpdateForTarget(a));
}

// A target whose record goes at the end of its turn is released after the
// walk: code its release runs (here: unscheduling the next target) never
// meets a record the walk still holds.
TEST_F(EngineScheduler, ReleasesRunAfterTheWalk) {
    bool destroyed = false;
    Probe* q = probe("q");
    {
        ns::AutoreleasePool inner;
        Probe* p = probe("p", &destroyed);
        p->onTickA = [this, p] { sched()->unscheduleSelector(kTickA, p); };
        p->onDestroy = [this, q] { sched()->unscheduleAllSelectorsForTarget(q); };
        sched()->scheduleSelector(kTickA, p, 0, false);
        sched()->scheduleSelector(kTickA, q, 0, false);
        inner.drain();
    }
    sched()->tick(0.1f);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(log, (std::vector<std::string>{"p.a", "q.a"}));
    EXPECT_EQ(sched()->timerCountForTarget(q), 0u);
}

TEST_F(EngineScheduler, PurgingTheSchedulerInsideACallbackIsSafe) {
    bool destroyed = false;
    {
        ns::AutoreleasePool inner;
        Probe* p = probe("p", &destroyed);
        Probe* q = probe("q");
        p->onUpdate = [] { CCScheduler::purgeSharedScheduler(); };
        sched()->scheduleUpdateForTarget(p, 0, false);
        sched()->scheduleUpdateForTarget(q, 0, false);
        sched()->scheduleSelector(kTickA, q, 0, false);
        inner.drain();
    }
    sched()->tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p"}));
    EXPECT_TRUE(destroyed);
    // The next use makes a fresh, empty scheduler.
    sched()->tick(0.1f);
    EXPECT_EQ(log.size(), 1u);
}

// A callback that throws (a failed engine assertion) leaves the scheduler
// usable: removals are no longer deferred, and a timer that unscheduled its
// whole target before throwing is freed with its record.
TEST_F(EngineScheduler, ACallbackThatThrowsLeavesTheSchedulerUsable) {
    bool updateGone = false, timerGone = false;
    {
        ns::AutoreleasePool inner;
        Probe* u = probe("u", &updateGone);
        u->onUpdate = [] { throw std::runtime_error("update failed"); };
        sched()->scheduleUpdateForTarget(u, 0, false);
        Probe* t = probe("t", &timerGone);
        t->onTickA = [this, t] {
            sched()->unscheduleAllSelectorsForTarget(t);
            throw std::runtime_error("timer failed");
        };
        sched()->scheduleSelector(kTickA, t, 0, false);
        inner.drain();

        EXPECT_THROW(sched()->tick(0.1f), std::runtime_error);
        sched()->unscheduleUpdateForTarget(u);
        EXPECT_TRUE(updateGone);  // at once: no walk is left open
        EXPECT_THROW(sched()->tick(0.1f), std::runtime_error);
    }
    EXPECT_TRUE(timerGone);
    EXPECT_EQ(log, (std::vector<std::string>{"u", "t.a"}));
}

TEST_F(EngineScheduler, ManyTargetsEachFindTheirOwnRecord) {
    std::vector<Probe*> probes;
    for (int i = 0; i < 300; ++i) {
        probes.push_back(probe("t" + std::to_string(i)));
        sched()->scheduleSelector(kTickA, probes.back(), 0, false);
        if (i % 2) sched()->scheduleSelector(kTickB, probes.back(), 0, false);
    }
    for (int i = 0; i < 300; i += 3) sched()->unscheduleAllSelectorsForTarget(probes[i]);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(sched()->timerCountForTarget(probes[i]), i % 3 == 0 ? 0u : (i % 2 ? 2u : 1u)) << i;
}

TEST_F(EngineScheduler, ArgumentChecksAndTheOldEntryPoints) {
    Probe* p = probe("p");
    EXPECT_CC_ASSERT(sched()->scheduleSelector(nullptr, p, 0, false), "Argument selector must be non-nil");
    EXPECT_CC_ASSERT(sched()->scheduleSelector(kTickA, nullptr, 0, false), "Argument target must be non-nil");
    sched()->unscheduleSelector(nullptr, nullptr);   // ignored
    sched()->unscheduleUpdateForTarget(nullptr);     // ignored
    sched()->unscheduleAllSelectorsForTarget(nullptr);
    sched()->scheduleSelector(kTickA, p, 0, false);
    EXPECT_CC_ASSERT(sched()->unscheduleSelector(kTickA, nullptr), "Target MUST not be nil");
    EXPECT_CC_ASSERT(sched()->unscheduleSelector(nullptr, p), "Selector MUST not be NULL");

    auto* timer = new CCTimer();
    EXPECT_NS_EXCEPTION(timer->init(), "TimerInvalid", "Invalid init for Timer. Use initWithTarget:sel:");
    timer->release();
    EXPECT_CC_ASSERT(new CCScheduler(), "Attempted to allocate a second instance of a singleton.");
}

}  // namespace
