// The director's cost per frame. Both loops draw the same 50 coloured quads
// of 40 x 30 pixels into a headless 768 x 1024 surface (landscape, 2D
// projection), clear first and present last, and wait for the GPU at the end
// of each frame (glFinish) so that queued work is not carried over:
//  - BM_DirectorFrame50Layers: CCDirector::drawScene on a scene of 50
//    CCColorLayers (delta time, scheduler tick, tree walk, each layer's
//    corners placed in the scene's space, client-state and blend handling,
//    present);
//  - BM_BareGLFrame50Quads: the same quads from one loop of GL calls;
//  - BM_DirectorOverBareGL: both in one run, alternating frames, reporting
//    each one's wall time and main-thread CPU time per frame and their
//    ratios (director / bare), for the 40 x 30 quads and for tiny 2 x 2
//    ones (where the fill, paid alike by both, no longer hides the
//    director's own cost). It first checks, by reading the pixels back,
//    that both drew the same picture.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <cstdio>

#include "gl_pair.h"

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/view/EAGLView.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

constexpr int kLayers = 50;
constexpr float kW = 40, kH = 30;
// The quad size both sides draw (the layers are resized to it).
float gW = kW, gH = kH;

struct Quad {
    float x, y;
    std::uint8_t r, g, b;
};

Quad quadAt(int i) {
    return {float((i % 10) * 100 + 5), float((i / 10) * 150 + 5), std::uint8_t(i * 5), std::uint8_t(255 - i * 5),
            std::uint8_t(i * 3)};
}

CCScene*& layers() {
    static CCScene* scene = nullptr;  // held by the director
    return scene;
}

// The director with a headless view and the 50-layer scene, set up once.
bool setUpDirector() {
    static bool ready = [] {
        ns::AutoreleasePool pool;
        CCDirector* d = CCDirector::sharedDirector();
        d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 768, 1024), kEAGLColorFormatRGBA8,
                                                 GL_DEPTH_COMPONENT16_OES, false);
        if (!view) return false;
        d->setOpenGLView(view);
        d->setProjection(kCCDirectorProjection2D);
        view->layoutSubviews();
        CCScene* scene = CCScene::node();
        for (int i = 0; i < kLayers; ++i) {
            Quad q = quadAt(i);
            CCColorLayer* layer = CCColorLayer::layerWithColor(ccc4(q.r, q.g, q.b, 255), kW, kH);
            layer->setPosition(CGPointMake(q.x, q.y));
            scene->addChild(layer, i);
        }
        d->runWithScene(scene);
        layers() = scene;
        d->stopAnimation();  // frames are drawn by the benchmark
        d->drawScene();
        return true;
    }();
    return ready;
}

void setQuadSize(float w, float h) {
    gW = w;
    gH = h;
    CCArray* children = layers()->children();
    for (std::uint32_t i = 0; i < children->count(); ++i)
        static_cast<CCColorLayer*>(children->objectAtIndex(i))->changeWidthAndHeight(w, h);
}

void directorFrame() {
    CCDirector::sharedDirector()->drawScene();
    glFinish();
}

// The same picture without the engine: one loop of the minimum GL calls.
void bareFrame() {
    static GLfloat vertices[kLayers][8];
    static GLubyte colors[kLayers][16];
    static float madeW = -1, madeH = -1;
    if (madeW != gW || madeH != gH) {
        madeW = gW;
        madeH = gH;
        for (int i = 0; i < kLayers; ++i) {
            Quad q = quadAt(i);
            const GLfloat v[8] = {q.x, q.y, q.x + gW, q.y, q.x, q.y + gH, q.x + gW, q.y + gH};
            for (int k = 0; k < 8; ++k) vertices[i][k] = v[k];
            for (int k = 0; k < 4; ++k) {
                colors[i][k * 4 + 0] = q.r;
                colors[i][k * 4 + 1] = q.g;
                colors[i][k * 4 + 2] = q.b;
                colors[i][k * 4 + 3] = 255;
            }
        }
    }
    CCDirector* d = CCDirector::sharedDirector();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    // The landscape turn, as the director applies it.
    glTranslatef(384, 512, 0);
    glRotatef(-90, 0, 0, 1);
    glTranslatef(-512, -384, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i < kLayers; ++i) {
        glVertexPointer(2, GL_FLOAT, 0, vertices[i]);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors[i]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    d->openGLView()->swapBuffers();
    glFinish();
}

void BM_DirectorFrame50Layers(benchmark::State& state) {
    if (!setUpDirector()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) directorFrame();
}
BENCHMARK(BM_DirectorFrame50Layers)->Unit(benchmark::kMicrosecond);

void BM_BareGLFrame50Quads(benchmark::State& state) {
    if (!setUpDirector()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) bareFrame();
}
BENCHMARK(BM_BareGLFrame50Quads)->Unit(benchmark::kMicrosecond);

// Side by side: each iteration draws one frame of each; range(0) is the
// quad side (40 x 30 or 2 x 2).
void BM_DirectorOverBareGL(benchmark::State& state) {
    if (!setUpDirector()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    const bool tiny = state.range(0) == 2;
    setQuadSize(tiny ? 2 : kW, tiny ? 2 : kH);
    // The surface is 768 x 1024 in portrait; the scene is turned into it.
    if (glpair::samePicture(state, 768, 1024, [] { CCDirector::sharedDirector()->drawScene(); glFinish(); },
                            [] { bareFrame(); })) {
        glpair::Timer director, bare;
        for (auto _ : state) {
            director.time(directorFrame);
            bare.time(bareFrame);
        }
        glpair::report(state, "director", director, bare);
    }
    state.SetLabel(tiny ? "tiny quads" : "40 x 30 quads");
    setQuadSize(kW, kH);
}
BENCHMARK(BM_DirectorOverBareGL)->Arg(40)->Arg(2)->ArgName("quad")->Unit(benchmark::kMicrosecond);

}  // namespace
