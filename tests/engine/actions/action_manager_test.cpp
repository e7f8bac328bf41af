/*
 * Checks the shared action manager by adding ProbeAction or ProgressProbe actions to plain or
 * tracked nodes and driving frames through the shared scheduler's tick, which is what makes the
 * manager step its records. ProbeAction writes its name into the fixture's log on every step and
 * "name.stop" when stopped. Its onStep and onStop hooks let a test remove, add, throw or purge
 * from inside the manager's walk. Tests drain an inner autorelease pool so that only the manager
 * holds the objects, then read LifetimeProbe's destroyed flags to see when the manager frees them.
 */
#include "engine/actions/CCActionManager.h"

#include "EngineTestSupport.h"
#include "engine/actions/CCAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCDirector.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScene.h"
#include "support/LifetimeProbe.h"

namespace {

// An action that logs its steps and runs an optional hook from inside them.
class ProbeAction : public testsupport::LifetimeProbe<CCAction> {
public:
    // The result of CCAction::init is ignored. steps is how many step calls happen before isDone
    // turns true, so steps = 2 logs "a" twice and then the action is finished. gone becomes
    // LifetimeProbe's destroyed pointer, which is how tests see the action being freed.
    bool init(std::string name, std::vector<std::string>* log, int steps = 1000, bool* gone = nullptr) {
        CCAction::init();
        name_ = std::move(name);
        log_ = log;
        stepsLeft_ = steps;
        destroyed = gone;
        return true;
    }
    // The hook runs after the name is logged and the count is lowered, so anything the hook logs
    // comes after this action's entry.
    void step(float) override {
        log_->push_back(name_);
        --stepsLeft_;
        if (onStep) onStep();
    }
    // Zero or below counts as finished; the default of 1000 steps keeps an action running through
    // every frame a test drives.
    bool isDone() const override { return stepsLeft_ <= 0; }
    // ".stop" is logged before the hook and before the base stop, so the log still shows it when
    // the hook stops the node's other actions.
    void stop() override {
        log_->push_back(name_ + ".stop");
        if (onStop) onStop();
        CCAction::stop();
    }
    std::function<void()> onStep;
    std::function<void()> onStop;

private:
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
    int stepsLeft_ = 0;
};

using TrackedNode = testsupport::LifetimeProbe<CCNode>;

// An interval action that records the progress values it is given.
class ProgressProbe : public CCIntervalAction {
public:
    using CCIntervalAction::init;
    // Each progress value is stored in call order, so a test can compare the exact sequence,
    // restarts included.
    void update(float t) override { values.push_back(t); }
    std::vector<float> values;
};

class EngineActionManager : public EngineTest {
protected:
    CCActionManager* mgr() { return CCActionManager::sharedManager(); }
    // The action is left to the current autorelease pool; the tests rely on this when they drain
    // an inner pool so that only the manager keeps it.
    ProbeAction* action(const std::string& name, int steps = 1000, bool* destroyed = nullptr) {
        return ns::create<ProbeAction>(name, &log, steps, destroyed);
    }
    // Every frame is one tick of the shared scheduler; dt defaults to 0.1.
    void frame(float dt = 0.1f) { CCScheduler::sharedScheduler()->tick(dt); }
    std::vector<std::string> log;
};

// With steps = 2 the second frame finishes the action, so the manager stops it and releases it.
// The node's only holder is then the manager's record, so the node is gone too by the end of the
// scope.
TEST_F(EngineActionManager, StepsEveryFrameAndStopsAndReleasesFinishedActions) {
    bool actionGone = false, nodeGone = false;
    {
        ns::AutoreleasePool inner;
        auto* node = CCNode::node<TrackedNode>();
        node->destroyed = &nodeGone;
        mgr()->addAction(action("a", 2, &actionGone), node, false);
        inner.drain();  // only the manager holds node and action now
        EXPECT_EQ(mgr()->numberOfRunningActionsInTarget(node), 1u);
        frame();
        frame();
        EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "a.stop"}));
        EXPECT_TRUE(actionGone);
    }
    EXPECT_TRUE(nodeGone);
}

// Removal from inside its own step must not free the action until the step returns, and it is not
// a stop, so no "a.stop" is logged.
TEST_F(EngineActionManager, ActionRemovingItselfIsHeldUntilItsStepReturnsAndNotStopped) {
    bool gone = false;
    auto* node = CCNode::node();
    {
        ns::AutoreleasePool inner;
        ProbeAction* a = action("a", 1000, &gone);
        // The hook captures a by value because the test's local pointer leaves scope before
        // frame() runs.
        a->onStep = [&, a] {
            mgr()->removeAction(a);
            EXPECT_FALSE(gone);
            log.push_back(a->target() ? "alive" : "?");  // still usable
        };
        mgr()->addAction(a, node, false);
        mgr()->addAction(action("b"), node, false);
        inner.drain();
    }
    frame();
    EXPECT_TRUE(gone);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "alive", "b"}));  // b not skipped, a not stopped
}

// A finished action whose stop empties its target's list (a game action
// that stops its node's others when it ends) must still be freed.
TEST_F(EngineActionManager, FinishedActionStoppingItsTargetsActionsIsReleased) {
    bool aGone = false, bGone = false, nodeGone = false;
    {
        ns::AutoreleasePool inner;
        auto* node = CCNode::node<TrackedNode>();
        node->destroyed = &nodeGone;
        ProbeAction* a = action("a", 1, &aGone);
        a->onStop = [&, node] { node->stopAllActions(); };
        mgr()->addAction(a, node, false);
        mgr()->addAction(action("b", 1000, &bGone), node, false);
        inner.drain();
    }
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a.stop"}));
    EXPECT_TRUE(aGone);
    EXPECT_TRUE(bGone);
    EXPECT_TRUE(nodeGone);
}

// An action that throws from its step leaves the manager usable: releases
// are no longer deferred, and an action that removed itself first is freed.
TEST_F(EngineActionManager, AnActionThatThrowsLeavesTheManagerUsable) {
    bool aGone = false, nodeGone = false;
    {
        ns::AutoreleasePool inner;
        auto* node = CCNode::node<TrackedNode>();
        node->destroyed = &nodeGone;
        ProbeAction* a = action("a", 1000, &aGone);
        a->onStep = [&, a] {
            mgr()->removeAction(a);
            throw std::runtime_error("step failed");
        };
        mgr()->addAction(a, node, false);
        inner.drain();
        EXPECT_THROW(frame(), std::runtime_error);
        EXPECT_TRUE(aGone);
        EXPECT_FALSE(mgr()->hasRecordForTarget(node));
    }
    EXPECT_TRUE(nodeGone);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

// a empties its own node's list in the middle of the walk, so b, which comes later in the same
// list, is never stepped, and the now empty record is dropped.
TEST_F(EngineActionManager, RemovingAllOwnActionsSkipsTheRestAndRecordGoesAfterTheStep) {
    auto* node = CCNode::node();
    ProbeAction* a = action("a");
    a->onStep = [&] { mgr()->removeAllActionsFromTarget(node); };
    mgr()->addAction(a, node, false);
    mgr()->addAction(action("b"), node, false);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(mgr()->hasRecordForTarget(node));

    // Same, but a new action is added in the callback: the record stays and
    // the new action first runs in the next frame.
    log.clear();
    // c clears the list and adds d in the same step, so the record survives. The log shows d is
    // not stepped in this frame.
    ProbeAction* c = action("c");
    c->onStep = [&] {
        mgr()->removeAllActionsFromTarget(node);
        mgr()->addAction(action("d"), node, false);
    };
    mgr()->addAction(c, node, false);
    mgr()->addAction(action("e"), node, false);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(mgr()->hasRecordForTarget(node));
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d"}));
}

// second removes first, which sits before it in the list, and third must still run. Removing an
// earlier entry must not shift the walk past the next one.
TEST_F(EngineActionManager, RemovingAnEarlierActionDoesNotSkipTheNextOne) {
    auto* node = CCNode::node();
    ProbeAction* first = action("first");
    ProbeAction* second = action("second");
    second->onStep = [&] { mgr()->removeAction(first); };
    mgr()->addAction(first, node, false);
    mgr()->addAction(second, node, false);
    mgr()->addAction(action("third"), node, false);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    log.clear();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "third"}));
}

// Two actions share tag 7. getActionByTag returns the one added first, and removeActionByTag
// removes only that one, so b is found afterwards.
TEST_F(EngineActionManager, TagsDuplicatesAndArguments) {
    auto* node = CCNode::node();
    ProbeAction* a = action("a");
    ProbeAction* b = action("b");
    a->setTag(7);
    b->setTag(7);
    mgr()->addAction(a, node, false);
    mgr()->addAction(b, node, false);
    EXPECT_EQ(mgr()->getActionByTag(7, node), a);
    EXPECT_EQ(mgr()->getActionByTag(8, node), nullptr);
    mgr()->removeActionByTag(7, node);
    EXPECT_EQ(mgr()->getActionByTag(7, node), b);

    // These calls must raise the engine's assertion with the exact text, which EXPECT_CC_ASSERT
    // compares.
    EXPECT_CC_ASSERT(mgr()->addAction(b, node, false), "runAction: Action already running");
    EXPECT_CC_ASSERT(mgr()->addAction(nullptr, node, false), "Argument action must be non-nil");
    EXPECT_CC_ASSERT(mgr()->addAction(b, nullptr, false), "Argument target must be non-nil");
    EXPECT_CC_ASSERT(mgr()->removeActionByTag(-1, node), "Invalid tag");
    EXPECT_CC_ASSERT(mgr()->removeActionByTag(1, nullptr), "Target should be ! nil");
    EXPECT_CC_ASSERT(mgr()->getActionByTag(-1, node), "Invalid tag");
    EXPECT_CC_ASSERT(new CCActionManager(), "Attempted to allocate a second instance of a singleton.");
    // Null arguments to these two calls just return; a throw here would fail the test.
    mgr()->removeAction(nullptr);
    mgr()->removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(mgr()->numberOfRunningActionsInTarget(CCNode::node()), 0u);
}

// The paused flag only applies when a target's record is first created.
TEST_F(EngineActionManager, PausedRecordsHoldTheirActions) {
    auto* node = CCNode::node();
    mgr()->addAction(action("a"), node, true);
    frame();
    EXPECT_TRUE(log.empty());
    mgr()->resumeTarget(node);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));

    // An existing unpaused record ignores the paused argument.
    mgr()->addAction(action("b"), node, true);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b"}));
    // After pauseTarget, a frame adds nothing to the log, so its size stays at 3.
    mgr()->pauseTarget(node);
    frame();
    EXPECT_EQ(log.size(), 3u);
}

// The purge happens inside a's step, so the expected log is only "a": b on the same node and c on
// another node never step. a is freed, and a later frame logs nothing.
TEST_F(EngineActionManager, PurgingTheManagerDuringAStepIsSafe) {
    bool gone = false;
    {
        ns::AutoreleasePool inner;
        auto* node = CCNode::node();
        auto* other = CCNode::node();
        ProbeAction* a = action("a", 1000, &gone);
        a->onStep = [] { CCActionManager::purgeSharedManager(); };
        mgr()->addAction(a, node, false);
        mgr()->addAction(action("b"), node, false);
        mgr()->addAction(action("c"), other, false);
        inner.drain();
    }
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(gone);
    frame();
    EXPECT_EQ(log.size(), 1u);
}

// A target released at the end of its turn runs code (here its destructor
// removes the next target's actions): that happens after the walk, never on
// a record the walk is about to visit.
TEST_F(EngineActionManager, ReleasesRunAfterTheWalk) {
    bool aGone = false;
    auto* b = CCNode::node();
    {
        ns::AutoreleasePool inner;
        auto* a = CCNode::node<TrackedNode>();
        a->destroyed = &aGone;
        a->onDestroy = [this, b] { mgr()->removeAllActionsFromTarget(b); };
        mgr()->addAction(action("a", 1), a, false);
        mgr()->addAction(action("b"), b, false);
        inner.drain();
    }
    frame();
    EXPECT_TRUE(aGone);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a.stop", "b"}));
    EXPECT_FALSE(mgr()->hasRecordForTarget(b));
    frame();
    EXPECT_EQ(log.size(), 3u);
}

// The inner action lasts 1 s and each frame adds 0.4 s. Seen from the fifth value, the extra 0.2 s
// of the fourth frame is not carried into the restarted run: the fifth frame gives 0.4, not 0.6.
TEST_F(EngineActionManager, RepeatForeverRestartsItsInnerActionAtTheEnd) {
    auto* node = CCNode::node();
    auto* inner = ns::create<ProgressProbe>(1.0f);
    mgr()->addAction(CCRepeatForever::actionWithAction(inner), node, false);
    for (int i = 0; i < 5; ++i) frame(0.4f);
    // 0 (first step), 0.4, 0.8, then 1.0 ends it: restarted and put at its start (0).
    ASSERT_EQ(inner->values.size(), 6u);
    EXPECT_FLOAT_EQ(inner->values[0], 0);
    EXPECT_FLOAT_EQ(inner->values[1], 0.4f);
    EXPECT_FLOAT_EQ(inner->values[2], 0.8f);
    EXPECT_FLOAT_EQ(inner->values[3], 1);
    EXPECT_FLOAT_EQ(inner->values[4], 0);
    EXPECT_FLOAT_EQ(inner->values[5], 0.4f);
    EXPECT_EQ(mgr()->numberOfRunningActionsInTarget(node), 1u);
}

// At speed 2 each 0.25 s frame moves the inner action by 0.5. The first frame gives t = 0, then
// 0.5, then 1, which finishes it, and the manager removes it.
TEST_F(EngineActionManager, SpeedScalesTheInnerSteps) {
    auto* node = CCNode::node();
    auto* inner = ns::create<ProgressProbe>(1.0f);
    CCSpeed* speed = CCSpeed::actionWithAction(inner, 2);
    mgr()->addAction(speed, node, false);
    frame(0.25f);  // first step: t = 0
    frame(0.25f);
    EXPECT_FALSE(speed->isDone());
    frame(0.25f);
    EXPECT_EQ(inner->values, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(mgr()->numberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(inner->target(), nullptr);  // stopped with the speed action
}

// The screen is 480 by 320, so its centre is (240, 160). A 200 by 100 world fits inside the
// screen, so the layer keeps its (3, 4). For a 1000 by 1000 world, left = 480 − 1000 = −520 and
// bottom = 320 − 1000 = −680. The hero at (600, 500) gives (240 − 600, 160 − 500) = (−360, −340),
// which is inside both bounds.
TEST_F(EngineActionManager, FollowClampsToTheWorldOrStaysPut) {
    CCDirector::sharedDirector()->setDeviceOrientation(kCCDeviceOrientationPortrait);
    CCDirector::sharedDirector()->setScreenSize(CGSizeMake(480, 320));
    auto* layer = CCNode::node();
    auto* hero = CCNode::node();
    hero->setPosition(CGPointMake(100, 50));
    layer->setPosition(CGPointMake(3, 4));

    CCFollow* small = CCFollow::actionWithTarget(hero, CGRectMake(0, 0, 200, 100));
    EXPECT_TRUE(small->boundaryFullyCovered());
    small->startWithTarget(layer);
    small->step(0.1f);
    EXPECT_EQ(layer->position().x, 3);
    EXPECT_EQ(layer->position().y, 4);

    CCFollow* big = CCFollow::actionWithTarget(hero, CGRectMake(0, 0, 1000, 1000));
    EXPECT_EQ(big->leftBoundary(), -520);
    EXPECT_EQ(big->rightBoundary(), 0);
    EXPECT_EQ(big->bottomBoundary(), -680);
    EXPECT_EQ(big->topBoundary(), 0);
    big->startWithTarget(layer);
    big->step(0.1f);  // (240 - 100, 160 - 50) clamped to at most 0
    EXPECT_EQ(layer->position().x, 0);
    EXPECT_EQ(layer->position().y, 0);
    hero->setPosition(CGPointMake(600, 500));
    big->step(0.1f);
    EXPECT_EQ(layer->position().x, -360);
    EXPECT_EQ(layer->position().y, -340);

    CCFollow* free = CCFollow::actionWithTarget(hero);
    free->startWithTarget(layer);
    free->step(0.1f);
    EXPECT_EQ(layer->position().x, -360);
    EXPECT_TRUE(free->isDone());  // the followed node is not running
    // The screen size is set back to zero so this test's size does not stay on the shared
    // director.
    CCDirector::sharedDirector()->setScreenSize(CGSizeZero);
}

// Unlike the interval copies in the action tests, a base CCAction copy keeps its tag. step and
// update on the base class only log the "override me" text.
TEST_F(EngineActionManager, BaseActionDescriptionAndCopy) {
    ns::Ref<CCAction> a = ns::adopt(ns::make<CCAction>());
    a->setTag(12);
    EXPECT_EQ(a->description(), "<CCAction = " + a->addressString() + " | Tag = 12>");
    ns::Ref<CCAction> c = ns::adopt(a->copy());
    EXPECT_EQ(c->tag(), 12);
    EXPECT_NE(c.get(), a.get());
    ns::LogCapture log;
    a->step(1);
    a->update(1);
    EXPECT_TRUE(log.contains("[Action step]. override me"));
    EXPECT_TRUE(log.contains("[Action update]. override me"));
}

}  // namespace
