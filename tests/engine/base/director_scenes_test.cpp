// The director's scene stack: run, push, replace and pop take effect at the
// next frame, with the life-cycle calls each one implies; end() tears down.
#include "ViewTestSupport.h"
#include "engine/actions/CCActionManager.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCScheduler.h"
#include "engine/transitions/CCTransitionScene.h"
#include "support/LifetimeProbe.h"

namespace {

class DirectorScenes : public ViewTest {
protected:
    LoggingScene* scene(const std::string& name, bool* destroyed = nullptr) {
        return ns::create<LoggingScene>(name, &log, destroyed);
    }
    void frame() { CCDirector::sharedDirector()->drawScene(); }
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(DirectorScenes, ChangesHappenAtTheNextFrameWithTheirLifeCycleCalls) {
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* a = scene("a");
    d->runWithScene(a);
    EXPECT_EQ(d->runningScene(), nullptr);  // not before the frame
    EXPECT_EQ(d->nextScene(), a);
    EXPECT_TRUE(d->isAnimating());
    frame();
    EXPECT_EQ(take(), (Log{"a.enter", "a.finish"}));
    EXPECT_EQ(d->runningScene(), a);

    // push: the covered scene only leaves (no cleanup).
    LoggingScene* b = scene("b");
    d->pushScene(b);
    EXPECT_TRUE(take().empty());
    frame();
    EXPECT_EQ(take(), (Log{"a.exit", "b.enter", "b.finish"}));
    EXPECT_EQ(d->sceneStackDepth(), 2u);

    // replace: the replaced scene leaves and is cleaned up.
    LoggingScene* c = scene("c");
    d->replaceScene(c);
    frame();
    EXPECT_EQ(take(), (Log{"b.exit", "b.cleanup", "c.enter", "c.finish"}));
    EXPECT_EQ(d->sceneStackDepth(), 2u);

    // pop: back to the first scene; the popped one is cleaned up.
    d->popScene();
    frame();
    EXPECT_EQ(take(), (Log{"c.exit", "c.cleanup", "a.enter", "a.finish"}));
    EXPECT_EQ(d->runningScene(), a);

    // pop of the last scene ends the director.
    d->popScene();
    EXPECT_EQ(take(), (Log{"a.exit", "a.cleanup"}));
    EXPECT_EQ(d->runningScene(), nullptr);
    EXPECT_EQ(d->sceneStackDepth(), 0u);
    EXPECT_FALSE(d->isAnimating());
    frame();
    EXPECT_TRUE(take().empty());
}

// A scene pushed and popped again must not keep its actions and timers in
// the shared scheduler and action manager (which would keep it alive).
TEST_F(DirectorScenes, PopAfterPushCleansUpThePoppedScene) {
    CCDirector* d = CCDirector::sharedDirector();
    d->runWithScene(scene("a"));
    frame();
    bool destroyed = false;
    {
        ns::AutoreleasePool pool;
        LoggingScene* b = scene("b", &destroyed);
        d->pushScene(b);
        frame();
        b->scheduleUpdate();
        b->runAction(CCDelayTime::actionWithDuration(100));
        EXPECT_EQ(b->numberOfRunningActions(), 1u);
        d->popScene();
        frame();
        EXPECT_EQ(b->numberOfRunningActions(), 0u);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(take().back(), "a.finish");
}

// A push undone by a pop before any frame leaves the running scene as it
// is (it used to be exited, cleaned up and entered again, losing its
// actions and timers); the scene that never ran is cleaned up and goes.
TEST_F(DirectorScenes, PushThenPopBeforeAFrameKeepsTheRunningScene) {
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* a = scene("a");
    d->runWithScene(a);
    frame();
    a->scheduleUpdate();
    a->runAction(CCDelayTime::actionWithDuration(100));
    take();
    bool destroyed = false;
    {
        ns::AutoreleasePool pool;
        LoggingScene* b = scene("b", &destroyed);
        b->runAction(CCDelayTime::actionWithDuration(100));  // paused: b never ran
        d->pushScene(b);
        d->popScene();
        EXPECT_EQ(take(), (Log{"b.cleanup"}));
    }
    EXPECT_TRUE(destroyed);
    frame();
    frame();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(d->runningScene(), a);
    EXPECT_EQ(a->numberOfRunningActions(), 1u);
    EXPECT_EQ(a->updates, 2);

    // Replacing the running scene by itself changes nothing either.
    d->replaceScene(a);
    frame();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(a->numberOfRunningActions(), 1u);
    EXPECT_EQ(a->updates, 3);
}

TEST_F(DirectorScenes, TransitionScenesTellTheScenesThemselves) {
    CCDirector* d = CCDirector::sharedDirector();
    d->runWithScene(scene("a"));
    frame();
    take();
    // Into a transition: the outgoing scene is not told; the transition
    // enters its incoming scene itself.
    LoggingScene* b = scene("b");
    CCTransitionScene* t = CCTransitionScene::transitionWithDuration(1, b);
    d->replaceScene(t);
    frame();
    EXPECT_EQ(take(), (std::vector<std::string>{"b.enter"}));
    EXPECT_EQ(d->runningScene(), t);
    // Out of a transition into its incoming scene: not entered again; the
    // transition exits the outgoing scene and finishes the incoming one.
    d->replaceScene(b);
    frame();
    EXPECT_EQ(take(), (std::vector<std::string>{"a.exit", "b.finish", "a.cleanup"}));
    EXPECT_EQ(d->runningScene(), b);

    // A transition replaced by another scene: that scene is entered as
    // usual, and the transition's incoming scene leaves with it.
    LoggingScene* c = scene("c");
    d->replaceScene(CCTransitionScene::transitionWithDuration(1, c));
    frame();
    take();
    d->replaceScene(scene("e"));
    frame();
    EXPECT_EQ(take(), (std::vector<std::string>{"b.exit", "c.exit", "b.cleanup", "c.cleanup", "e.enter", "e.finish"}));
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
}

TEST_F(DirectorScenes, MisuseFailsTheAssertions) {
    CCDirector* d = CCDirector::sharedDirector();
    EXPECT_CC_ASSERT(d->runWithScene(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(d->pushScene(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(d->replaceScene(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(d->replaceScene(scene("x")), "There is no scene to replace. Use runWithScene instead");
    d->popScene();  // nothing runs: nothing happens
    d->runWithScene(scene("a"));
    // Also before the first frame has made it the running scene.
    EXPECT_CC_ASSERT(d->runWithScene(scene("b")),
                     "You can't run an scene if another Scene is running. Use replaceScene or pushScene instead");
    frame();
    EXPECT_CC_ASSERT(d->runWithScene(scene("b")),
                     "You can't run an scene if another Scene is running. Use replaceScene or pushScene instead");
}

class Counter : public testsupport::LifetimeProbe<> {
public:
    bool init(bool* gone) {
        destroyed = gone;
        return true;
    }
    void tick(float) { ++ticks; }
    int ticks = 0;
};

TEST_F(DirectorScenes, EndTearsDownScenesHandlersAnimationAndCaches) {
    CCDirector* d = CCDirector::sharedDirector();
    bool belowDestroyed = false, topDestroyed = false, counterDestroyed = false, delegateReleased = false;
    std::vector<std::string> touches;
    {
        ns::AutoreleasePool pool;
        LoggingScene* below = scene("below", &belowDestroyed);
        below->runAction(CCDelayTime::actionWithDuration(100));  // paused under the top scene
        d->runWithScene(below);
        frame();
        d->pushScene(scene("top", &topDestroyed));
        frame();
        // Something scheduled on its own, outside any scene.
        auto* counter = ns::create<Counter>(&counterDestroyed);
        CCScheduler::sharedScheduler()->scheduleSelector(NS_SEL(Counter::tick), counter, 0, false);
        auto* delegate = ns::create<TouchLogger>("t", &touches);
        delegate->destroyed = &delegateReleased;
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(delegate, 0, true);
        take();
        d->end();
        EXPECT_EQ(take(), (Log{"top.exit", "top.cleanup"}));
        EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->targetedHandlers().empty());
    }
    EXPECT_TRUE(delegateReleased);
    EXPECT_TRUE(topDestroyed);
    EXPECT_TRUE(belowDestroyed);
    EXPECT_TRUE(counterDestroyed);  // the scheduler was purged
    EXPECT_EQ(d->runningScene(), nullptr);
    EXPECT_EQ(d->nextScene(), nullptr);
    EXPECT_EQ(d->sceneStackDepth(), 0u);
    EXPECT_FALSE(d->isAnimating());

    // The director can run again; the scheduler comes back on first use.
    d->runWithScene(scene("again"));
    frame();
    EXPECT_EQ(take(), (Log{"again.enter", "again.finish"}));
}

}  // namespace
