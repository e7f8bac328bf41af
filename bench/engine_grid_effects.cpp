// Grid effects and render textures, each against its bare baseline in one run
// (alternating, so both see the same machine state), on a headless 768 x 1024
// surface in landscape with the 2D projection; every frame ends with glFinish.
//  - BM_WavesGridOverPlain: one director frame of a window-sized node of 16
//    colour layers under a running 32 x 24 CCWaves3D (mesh update, grab into
//    the grid's texture, 3D blit) against the same frame without the grid;
//  - BM_RenderTextureReadBackOverBareRead: getUIImageFromBuffer of a
//    1024 x 1024 render texture (a new image: allocate, read, flip to
//    top-down rows) against one glReadPixels of 1024 x 1024 from the same
//    framebuffer into a new buffer (bare_us) and into a buffer kept between
//    reads (bare_kept_us). On this machine most of the read-back's time is
//    the first touch of the new image's pages.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <chrono>
#include <vector>

#include "engine/base/CCDirector.h"
#include "engine/grid/CCGrid3DEffects.h"
#include "engine/nodes/CCLayer.h"
#include "engine/textures/CCRenderTexture.h"
#include "engine/view/EAGLView.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    CCNode* node = nullptr;
    CCWaves3D* waves = nullptr;
    CCRenderTexture* rt = nullptr;
    float t = 0;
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
        CCScene* scene = CCScene::node();
        s->node = CCNode::node();
        s->node->setContentSize(CGSizeMake(1024, 768));
        for (int i = 0; i < 16; ++i) {
            CCColorLayer* layer = CCColorLayer::layerWithColor(
                ccc4(std::uint8_t(i * 16), std::uint8_t(255 - i * 16), std::uint8_t(i * 7), 255), 256, 192);
            layer->setPosition(CGPointMake(float(i % 4) * 256, float(i / 4) * 192));
            s->node->addChild(layer);
        }
        scene->addChild(s->node);
        d->runWithScene(scene);
        d->stopAnimation();  // frames are drawn by the benchmark
        d->drawScene();
        s->waves = CCWaves3D::actionWithWaves(4, 20, ccg(32, 24), 10);
        s->waves->retain();
        s->waves->startWithTarget(s->node);
        s->node->grid()->setActive(false);
        s->rt = CCRenderTexture::renderTextureWithWidth(1024, 1024);
        s->rt->retain();
        s->rt->clear(0.2f, 0.4f, 0.6f, 1);
        return s;
    }();
    return ready;
}

void gridFrame(Setup* s) {
    s->t += 0.01f;
    if (s->t > 1) s->t = 0;
    s->waves->update(s->t);
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

void plainFrame() {
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

void BM_WavesGridOverPlain(benchmark::State& state) {
    Setup* s = setUp();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    double grid = 0, plain = 0;
    for (auto _ : state) {
        s->node->grid()->setActive(true);
        auto t0 = Clock::now();
        gridFrame(s);
        auto t1 = Clock::now();
        s->node->grid()->setActive(false);
        auto t2 = Clock::now();
        plainFrame();
        auto t3 = Clock::now();
        grid += std::chrono::duration<double, std::micro>(t1 - t0).count();
        plain += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["grid_us"] = grid / n;
    state.counters["plain_us"] = plain / n;
    state.counters["ratio"] = plain > 0 ? grid / plain : 0;
}
BENCHMARK(BM_WavesGridOverPlain)->Unit(benchmark::kMicrosecond);

void BM_RenderTextureReadBackOverBareRead(benchmark::State& state) {
    Setup* s = setUp();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    std::vector<std::uint8_t> kept(1024 * 1024 * 4);
    const auto& gl = eagl::gl();
    auto bareRead = [&](std::uint8_t* into) {
        GLint old = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &old);
        gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, s->rt->fbo());
        glReadPixels(0, 0, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE, into);
        gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(old));
        benchmark::DoNotOptimize(into);
        glFinish();
    };
    double readBack = 0, bare = 0, bareKept = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::optional<cg::Image> image = s->rt->getUIImageFromBuffer();
        benchmark::DoNotOptimize(image);
        glFinish();
        auto t1 = Clock::now();
        {
            std::vector<std::uint8_t> fresh(1024 * 1024 * 4);
            bareRead(fresh.data());
        }
        auto t2 = Clock::now();
        bareRead(kept.data());
        auto t3 = Clock::now();
        readBack += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
        bareKept += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["readback_us"] = readBack / n;
    state.counters["bare_us"] = bare / n;
    state.counters["bare_kept_us"] = bareKept / n;
    state.counters["ratio"] = bare > 0 ? readBack / bare : 0;
}
BENCHMARK(BM_RenderTextureReadBackOverBareRead)->Unit(benchmark::kMicrosecond);

}  // namespace
