// Shared helpers of the director, view, touch and layer tests: a fresh
// director per test on a fake clock, a headless view, pixel reads, and
// scenes and delegates that log what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/view/EAGLView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "support/LifetimeProbe.h"

// Every test starts without a director, on a fake monotonic clock (so the
// main run loop's timers, the display link and frame deltas only move when
// the test advances the clock), and ends by taking the director down.
class ViewTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CCDirector::resetSharedDirector();
        CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    }
    void TearDown() override {
        CCDirector::resetSharedDirector();
        CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
        CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
        ns::RunLoop::main().discardAll();
        EngineTest::TearDown();
    }

    // Moves the fake clock and fires what is due on the main run loop.
    void advance(double seconds) { ns::RunLoop::main().advance(seconds); }

    // A headless view (RGBA8, 16-bit depth by default) given to the director,
    // laid out, with the 2D projection and the orientation. Null (and a
    // failure) when no OpenGL ES context can be made here.
    EAGLView* attachView(int orientation, float width = 768, float height = 1024, float scale = 1,
                         GLenum depth = GL_DEPTH_COMPONENT16_OES) {
        CCDirector* d = CCDirector::sharedDirector();
        d->setDeviceOrientation(orientation);
        d->setContentScaleFactor(scale);
        EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, width, height), kEAGLColorFormatRGBA8, depth, false);
        EXPECT_NE(view, nullptr) << "no headless OpenGL ES context";
        if (!view) return nullptr;
        d->setOpenGLView(view);
        d->setProjection(kCCDirectorProjection2D);
        view->layoutSubviews();
        return view;
    }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
};

// The frame the view shows, top row first, read once.
struct Frame {
    explicit Frame(EAGLView* view) {
        eagl::GLSurface* s = view->context();
        width = s->backingWidth();
        height = s->backingHeight();
        pixels = s->readPixels();
    }
    // The pixel at a surface position (x right, y down: view pixels).
    std::array<int, 4> at(int x, int y) const {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The pixel under the GL point (pixel centre), through convertToUI.
    std::array<int, 4> atGL(float x, float y) const {
        CCDirector* d = CCDirector::sharedDirector();
        CGPoint ui = d->convertToUI(CGPointMake(x + 0.5f, y + 0.5f));
        float s = d->contentScaleFactor();
        return at(int(ui.x * s), int(ui.y * s));
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

inline std::string rgb(const std::array<int, 4>& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// A scene that logs its life cycle into a shared list.
class LoggingScene : public testsupport::LifetimeProbe<CCScene> {
public:
    bool init(std::string name, std::vector<std::string>* log, bool* gone = nullptr) {
        if (!CCScene::init()) return false;
        name_ = std::move(name);
        log_ = log;
        destroyed = gone;
        return true;
    }
    void onEnter() override {
        log_->push_back(name_ + ".enter");
        CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log_->push_back(name_ + ".finish");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log_->push_back(name_ + ".exit");
        CCScene::onExit();
    }
    void cleanup() override {
        log_->push_back(name_ + ".cleanup");
        CCScene::cleanup();
    }
    void update(float dt) override {
        ++updates;
        lastDelta = dt;
    }
    int updates = 0;
    float lastDelta = -1;

private:
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
};

// A touch delegate of either kind that logs "name.phase" and can be told to
// claim, or to run something from inside a callback.
class TouchLogger : public testsupport::LifetimeProbe<>,
                    public CCTargetedTouchDelegate,
                    public CCStandardTouchDelegate {
public:
    bool init(std::string name, std::vector<std::string>* log, bool claims = true) {
        name_ = std::move(name);
        log_ = log;
        claims_ = claims;
        return true;
    }
    bool ccTouchBegan(UITouch* touch, UIEvent*) override {
        log_->push_back(name_ + ".began");
        // A copy: the hook may replace itself.
        if (auto hook = onBegan) hook(touch);
        return claims_;
    }
    void ccTouchMoved(UITouch*, UIEvent*) override { log_->push_back(name_ + ".moved"); }
    void ccTouchEnded(UITouch*, UIEvent*) override { log_->push_back(name_ + ".ended"); }
    void ccTouchCancelled(UITouch*, UIEvent*) override { log_->push_back(name_ + ".cancelled"); }
    int targetedTouchOperations() const override { return targetedBits; }

    void ccTouchesBegan(const TouchSet& t, UIEvent*) override { note("touchesBegan", t); }
    void ccTouchesMoved(const TouchSet& t, UIEvent*) override { note("touchesMoved", t); }
    void ccTouchesEnded(const TouchSet& t, UIEvent*) override { note("touchesEnded", t); }
    void ccTouchesCancelled(const TouchSet& t, UIEvent*) override { note("touchesCancelled", t); }

    std::function<void(UITouch*)> onBegan;
    int targetedBits = kCCTouchAllBits;
    std::vector<TouchSet> standardSets;

private:
    void note(const char* what, const TouchSet& t) {
        log_->push_back(name_ + "." + what + "(" + std::to_string(t.size()) + ")");
        standardSets.push_back(t);
    }
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
    bool claims_ = true;
};
