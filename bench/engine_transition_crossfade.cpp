// One frame of a running CCCrossFadeTransition (the director draws the layer
// holding the two window-sized render-texture snapshots, the outgoing one
// fading) against one frame that draws the two scenes themselves, one over
// the other, with the same set-up the director uses (clear, orientation,
// client state, present). Headless 768 x 1024 surface, landscape, 2D
// projection; each frame ends with glFinish. Both in one run, alternating.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/transitions/CCTransitionScene.h"
#include "engine/view/EAGLView.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

using Clock = std::chrono::steady_clock;

// A scene of 16 coloured layers tiling the window.
CCScene* sceneOf(int seed) {
    CCScene* scene = CCScene::node();
    for (int i = 0; i < 16; ++i) {
        CCColorLayer* layer = CCColorLayer::layerWithColor(
            ccc4(std::uint8_t(seed * 60 + i * 8), std::uint8_t(255 - i * 12), std::uint8_t(seed * 90), 255), 256, 192);
        layer->setPosition(CGPointMake(float(i % 4) * 256, float(i / 4) * 192));
        scene->addChild(layer);
    }
    return scene;
}

struct Setup {
    CCScene* a = nullptr;
    CCScene* b = nullptr;
};

Setup* setUp() {
    static Setup* ready = []() -> Setup* {
        ns::AutoreleasePool pool;
        CCDirector* d = CCDirector::sharedDirector();
        d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 768, 1024), kEAGLColorFormatRGBA8,
                                                 GL_DEPTH_COMPONENT16_OES, false);
        if (!view) return nullptr;
        d->setOpenGLView(view);
        d->setProjection(kCCDirectorProjection2D);
        view->layoutSubviews();
        auto* s = new Setup;
        s->a = sceneOf(1);
        s->a->retain();
        s->b = sceneOf(2);
        s->b->retain();
        d->runWithScene(s->a);
        d->stopAnimation();  // frames are drawn by the benchmark
        d->drawScene();
        // Long enough never to end while measured.
        d->replaceScene(CCCrossFadeTransition::transitionWithDuration(1e6f, s->b));
        d->drawScene();
        d->drawScene();
        return s;
    }();
    return ready;
}

void transitionFrame() {
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

void directFrame(Setup* s) {
    CCDirector* d = CCDirector::sharedDirector();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(384, 512, 0);
    glRotatef(-90, 0, 0, 1);
    glTranslatef(-512, -384, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    s->b->visit();
    s->a->visit();
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    d->openGLView()->swapBuffers();
    glFinish();
}

void BM_CrossFadeOverDirectScenes(benchmark::State& state) {
    Setup* s = setUp();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    double fade = 0, direct = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        transitionFrame();
        auto t1 = Clock::now();
        directFrame(s);
        auto t2 = Clock::now();
        fade += std::chrono::duration<double, std::micro>(t1 - t0).count();
        direct += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["crossfade_us"] = fade / n;
    state.counters["direct_us"] = direct / n;
    state.counters["ratio"] = direct > 0 ? fade / direct : 0;
}
BENCHMARK(BM_CrossFadeOverDirectScenes)->Unit(benchmark::kMicrosecond);

}  // namespace
