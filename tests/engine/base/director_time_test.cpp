// The director's frame sources and time on the fake clock: the display link
// at 1/60 s beside the game's 1/30 s timer, pause at 4 frames a second,
// resume, deltas after stalls, and one frame source however often the
// animation is started.
#include <chrono>

#include "ViewTestSupport.h"
#include "engine/base/CCDirectorFrameSources.h"
#include "engine/base/CCScheduler.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Timer.h"

namespace {

class DirectorTime : public ViewTest {
protected:
    // A running scene whose update counts the scheduler's ticks.
    LoggingScene* runScene(CCDirector* d) {
        LoggingScene* s = ns::create<LoggingScene>("s", &log);
        s->scheduleUpdate();
        d->runWithScene(s);
        return s;
    }
    std::vector<std::string> log;
};

class StepCounter : public ns::Object {
public:
    bool init() { return true; }
    void step() { ++steps; }
    int steps = 0;
};

TEST_F(DirectorTime, DisplayLinkDrawsSixtyFramesASecondBesideTheGameTimer) {
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeDisplayLink));
    auto* d = dynamic_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
    ASSERT_NE(d, nullptr);
    LoggingScene* s = runScene(d);
    EXPECT_EQ(d->frameInterval(), 1);

    auto* game = ns::create<StepCounter>();
    ns::Timer* timer = ns::Timer::scheduledTimer(1.0 / 30, game, NS_SEL(StepCounter::step), nullptr, true);
    advance(1.0);
    timer->invalidate();
    // The first frame enters the scene; every later one ticks it.
    EXPECT_NEAR(s->updates, 59, 1);
    EXPECT_NEAR(game->steps, 30, 1);
    EXPECT_NEAR(s->lastDelta, 1.0f / 60, 1e-4);
}

TEST_F(DirectorTime, PauseRunsFourFramesASecondWithoutTickingAndResumeRestores) {
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeDisplayLink));
    auto* d = dynamic_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft, 64, 32);
    ASSERT_NE(view, nullptr);
    LoggingScene* s = runScene(d);
    d->setAnimationInterval(1.0 / 30);
    EXPECT_EQ(d->frameInterval(), 2);
    advance(0.5);
    const int before = s->updates;
    EXPECT_GT(before, 10);

    d->pause();
    d->pause();  // twice: the saved interval is still 1/30
    EXPECT_TRUE(d->isPaused());
    EXPECT_EQ(d->animationInterval(), 0.25);
    EXPECT_EQ(d->frameInterval(), 15);
    const unsigned presented = view->context()->presentedFrames();
    advance(1.0);
    EXPECT_EQ(view->context()->presentedFrames(), presented + 4);  // frames are drawn...
    EXPECT_EQ(s->updates, before);                                 // ...but nothing moves

    d->resume();
    EXPECT_FALSE(d->isPaused());
    EXPECT_EQ(d->animationInterval(), 1.0 / 30);
    EXPECT_EQ(d->frameInterval(), 2);
    EXPECT_EQ(d->frameDelta(), 0);
    advance(1.0 / 30);
    EXPECT_EQ(s->updates, before + 1);
    EXPECT_EQ(s->lastDelta, 0);  // the first frame after resume
    advance(1.0 / 30);
    EXPECT_NEAR(s->lastDelta, 1.0f / 30, 1e-4);
    d->resume();  // not paused: nothing
    EXPECT_EQ(d->animationInterval(), 1.0 / 30);
}

TEST_F(DirectorTime, DeltaAfterAStallIsNotClampedAndCanBeZeroed) {
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* s = runScene(d);
    d->stopAnimation();  // frames by hand
    d->drawScene();      // enters the scene
    clock_->advance(10);
    d->drawScene();
    EXPECT_FLOAT_EQ(s->lastDelta, 10);
    clock_->advance(5);
    d->setNextDeltaTimeZero(true);
    d->drawScene();
    EXPECT_EQ(s->lastDelta, 0);
    EXPECT_FALSE(d->nextDeltaTimeZero());
    clock_->advance(0.5);
    d->drawScene();
    EXPECT_FLOAT_EQ(s->lastDelta, 0.5f);
}

// Going to the background and back on the menu (stop, start), then running a
// game (start again) must leave one frame source.
TEST_F(DirectorTime, StartingTwiceKeepsOneFrameSource) {
    for (int type : {kCCDirectorTypeDisplayLink, kCCDirectorTypeNSTimer}) {
        CCDirector::resetSharedDirector();
        ASSERT_TRUE(CCDirector::setDirectorType(type));
        CCDirector* d = CCDirector::sharedDirector();
        d->startAnimation();
        d->stopAnimation();
        d->startAnimation();
        LoggingScene* s = runScene(d);  // starts once more
        d->startAnimation();
        advance(1.0 / 60);  // enters the scene
        advance(10.0 / 60);
        EXPECT_NEAR(s->updates, 10, 1) << "type " << type;
        EXPECT_NEAR(s->lastDelta, 1.0f / 60, 1e-4) << "type " << type;
        d->stopAnimation();
        EXPECT_FALSE(d->isAnimating());
        const int stopped = s->updates;
        advance(1.0);
        EXPECT_EQ(s->updates, stopped);
        d->startAnimation();
        advance(1.0 / 60);
        EXPECT_EQ(s->updates, stopped + 1);
        d->end();
    }
}

TEST_F(DirectorTime, TimerDirectorFollowsItsInterval) {
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeNSTimer));
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* s = runScene(d);
    advance(1.0 / 60);
    d->setAnimationInterval(0.1);
    advance(1.0);
    EXPECT_NEAR(s->updates, 10, 1);
    d->pause();
    advance(1.0);
    d->resume();
    advance(0.1);
    EXPECT_EQ(s->lastDelta, 0);
}

TEST_F(DirectorTime, DirectorTypeIsChosenOnceBeforeTheDirectorExists) {
    ns::DeviceProfile old = ns::DeviceProfile::pad();
    old.systemVersion = "3.0";
    ns::DeviceProfile::setCurrent(old);
    EXPECT_FALSE(CCDirector::setDirectorType(kCCDirectorTypeDisplayLink));
    ns::DeviceProfile::resetCurrent();
    // Nothing was made, so the fall-back still works.
    EXPECT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeNSTimer));
    EXPECT_TRUE(CCDirector::sharedDirector()->isKindOf<CCTimerDirector>());
    EXPECT_CC_ASSERT(CCDirector::setDirectorType(kCCDirectorTypeNSTimer),
                     "A Director was alloced. setDirectorType must be the first call to Director");
    CCDirector::resetSharedDirector();
    EXPECT_CC_ASSERT(CCDirector::setDirectorType(7), "Unknown director type");
    EXPECT_TRUE(CCDirector::sharedDirector()->isKindOf<CCTimerDirector>());  // the default
    EXPECT_CC_ASSERT((void)ns::make<CCTimerDirector>(), "Attempted to allocate a second instance of a singleton.");

    CCDirector::resetSharedDirector();
    ns::DeviceProfile newer = ns::DeviceProfile::pad();
    newer.systemVersion = "3.10";
    ns::DeviceProfile::setCurrent(newer);
    EXPECT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeDisplayLink));
    ns::DeviceProfile::resetCurrent();
}

TEST_F(DirectorTime, FastDirectorsDrawUntilStopped) {
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeMainLoop));
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* s = runScene(d);
    d->startAnimation();
    for (int i = 0; i < 5; ++i) ns::RunLoop::main().runOnce(0);
    EXPECT_GE(s->updates, 3);
    d->stopAnimation();
    ns::RunLoop::main().runOnce(0);
    const int stopped = s->updates;
    for (int i = 0; i < 3; ++i) ns::RunLoop::main().runOnce(0);
    EXPECT_EQ(s->updates, stopped);
    {
        ns::LogCapture log;
        d->setAnimationInterval(0.5);
        EXPECT_TRUE(log.contains("FastDirectory doesn't support setAnimationInterval, yet"));
    }

    CCDirector::resetSharedDirector();
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeThreadMainLoop));
    d = CCDirector::sharedDirector();
    s = runScene(d);
    // Frames come from the director's own thread: a generous minute of real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s->updates < 3 && std::chrono::steady_clock::now() < end) ns::RunLoop::main().runOnce(0.05);
    EXPECT_GE(s->updates, 3);
    d->stopAnimation();
    EXPECT_FALSE(d->isAnimating());
    ns::RunLoop::main().runOnce(0);  // a frame still queued is dropped
    const int threadStopped = s->updates;
    for (int i = 0; i < 3; ++i) ns::RunLoop::main().runOnce(0);
    EXPECT_EQ(s->updates, threadStopped);
}

TEST_F(DirectorTime, FrameRateIsMeasuredAtMostEveryTenthOfASecond) {
    CCDirector* d = CCDirector::sharedDirector();
    ASSERT_NE(attachView(kCCDeviceOrientationLandscapeLeft), nullptr);
    d->setDisplayFPS(true);  // no "fps_images.png" in the tests' bundle: nothing must fail
    runScene(d);
    d->stopAnimation();
    d->drawScene();
    // Steps of 1/32 s (exact in binary): three make 0.09375 s, the fourth 0.125 s.
    for (int i = 0; i < 3; ++i) {
        clock_->advance(0.03125);
        d->drawScene();
    }
    EXPECT_EQ(d->frameRate(), 0);  // 0.1 s not exceeded yet
    clock_->advance(0.03125);
    d->drawScene();
    EXPECT_FLOAT_EQ(d->frameRate(), 5 / 0.125f);  // five frames (the first had delta 0)
}

TEST_F(DirectorTime, TheCounterDrawsItsDigitsFromTheGeneratedImage) {
    const std::string resources = std::string(VELMORA_BUILD_DIR) + "/Resources";
    ns::Bundle* bundle = ns::Bundle::bundleWithPath(resources);
    if (!bundle || bundle->pathForResource("fps_images", "png").empty())
        GTEST_SKIP() << "Resources not built at " << resources;
    ns::Bundle::setMainBundlePath(resources);
    CCDirector* d = CCDirector::sharedDirector();
    EAGLView* view = attachView(kCCDeviceOrientationLandscapeLeft);
    ASSERT_NE(view, nullptr);
    runScene(d);
    d->stopAnimation();
    // Lit pixels in the counter's box: centred at x 120, 24 points high.
    auto litPixels = [&] {
        Frame f(view);
        int lit = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 88; x < 152; ++x) {
                auto p = f.atGL(float(x), float(y));
                if (p[0] + p[1] + p[2] > 300) ++lit;
            }
        return lit;
    };
    d->drawScene();
    const int without = litPixels();
    d->setDisplayFPS(true);
    for (int i = 0; i < 8; ++i) {
        clock_->advance(1.0 / 60);
        d->drawScene();
    }
    const int with = litPixels();
    ns::Bundle::setMainBundlePath("");
    EXPECT_EQ(without, 0);
    EXPECT_GT(with, 20);
    EXPECT_GT(d->frameRate(), 0);
}

}  // namespace
