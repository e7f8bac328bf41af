// One thousand live particles per frame, drawn into a headless 768 x 1024
// surface with the same 32 x 32 soft texture and additive blending, the GPU
// waited for (glFinish) so that queued work is not carried over.
//  - BM_ParticlesFrame1000: a CCQuadParticleSystem of 1,000 particles in
//    gravity mode (radial and tangential acceleration, colour and size
//    changes), update(1/60) and visit;
//  - BM_BareGLFrame1000: the same motion without the engine: one loop that
//    ages and moves 1,000 particles and writes their quads, one sub-data
//    upload, one indexed draw;
//  - BM_ParticlesOverBareGL: both in one run, alternating frames, with each
//    one's time per frame and their ratio (particles / bare).
#include <benchmark/benchmark.h>

#include "gl_pair.h"

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/particles/CCParticleRenderers.h"
#include "engine/support/CGPointExtension.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Random.h"

namespace {

constexpr unsigned kParticles = 1000;
constexpr float kDt = 1 / 60.0f;

class Emitter : public CCQuadParticleSystem {
public:
    bool init(unsigned n) { return initWithTotalParticles(n); }
};

// The bare loop's particle: what it needs to move and recolour.
struct Bare {
    CGPoint pos, dir;
    ccColor4F color, deltaColor;
    float size, deltaSize, ttl, radial, tangential;
};

struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    ns::Ref<CCTexture2D> texture;
    ns::Ref<Emitter> emitter;
    std::vector<Bare> bare;
    std::vector<ccV2F_C4F_T2F_Quad> quads;
    std::vector<GLushort> indices;
    GLuint buffer = 0;
};

Scene* scene() {
    static Scene* s = []() -> Scene* {
        auto* sc = new Scene();
        sc->surface = eagl::GLSurface::createHeadless({});
        if (!sc->surface || !sc->surface->makeCurrent()) return nullptr;
        ns::AutoreleasePool pool;
        CCConfiguration::sharedConfiguration();
        glViewport(0, 0, 768, 1024);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 768, 0, 1024, -1024, 1024);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);

        cg::Image image;
        image.width = image.height = 32;
        image.alphaInfo = cg::AlphaInfo::Last;
        image.pixels.resize(32 * 32 * 4);
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x) {
                const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f) / 16;
                std::uint8_t* p = &image.pixels[(y * 32 + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = std::uint8_t(255 * std::max(0.0f, 1 - d));
            }
        sc->texture = ns::adopt(new CCTexture2D());
        if (!sc->texture->initWithImage(image)) return nullptr;

        ns::srandom(1);
        sc->emitter = ns::adopt(ns::make<Emitter>(kParticles));
        Emitter* e = sc->emitter.get();
        e->setTexture(sc->texture);
        e->setBlendAdditive(true);
        e->setPosition(ccp(384, 512));
        e->setPositionType(kCCPositionTypeGrouped);
        e->setDuration(kCCParticleDurationInfinity);
        e->setLife(1e6f);
        e->setEmissionRate(1e6f);
        e->setAngle(90), e->setAngleVar(360);
        e->setSpeed(40), e->setSpeedVar(20);
        e->setGravity(ccp(0, -5));
        e->setRadialAccel(-10), e->setTangentialAccel(20);
        e->setStartSize(24), e->setStartSizeVar(8), e->setEndSize(8);
        e->setStartColor(ccc4F(0.8f, 0.4f, 0.2f, 1)), e->setEndColor(ccc4F(0.1f, 0.1f, 0.3f, 0));
        e->update(kDt);  // the whole pool in the first step
        if (e->particleCount() != kParticles) return nullptr;

        // The bare loop starts from the same particles.
        for (unsigned i = 0; i < kParticles; ++i) {
            const sCCParticle& p = e->particles()[i];
            sc->bare.push_back({p.pos, p.dir, p.color, p.deltaColor, p.size, p.deltaSize, p.timeToLive, p.radialAccel,
                                p.tangentialAccel});
        }
        sc->quads.assign(e->quads(), e->quads() + kParticles);
        sc->indices.assign(e->indices(), e->indices() + std::size_t(kParticles) * 6);
        glGenBuffers(1, &sc->buffer);
        glBindBuffer(GL_ARRAY_BUFFER, sc->buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad) * kParticles), sc->quads.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return sc;
    }();
    return s;
}

void particlesFrame(Scene& s) {
    s.emitter->update(kDt);
    glClear(GL_COLOR_BUFFER_BIT);
    s.emitter->visit();
    glFinish();
}

void bareFrame(Scene& s) {
    const CGPoint origin = ccp(384, 512);
    for (unsigned i = 0; i < kParticles; ++i) {
        Bare& p = s.bare[i];
        p.ttl -= kDt;
        CGPoint radial = CGPointZero;
        if (p.pos.x != 0 || p.pos.y != 0) radial = ccpNormalize(p.pos);
        const CGPoint tangential = ccp(-radial.y * p.tangential, radial.x * p.tangential);
        const CGPoint accel = ccp(radial.x * p.radial + tangential.x, radial.y * p.radial + tangential.y - 5);
        p.dir = ccpAdd(p.dir, ccpMult(accel, kDt));
        p.pos = ccpAdd(p.pos, ccpMult(p.dir, kDt));
        p.color.r += p.deltaColor.r * kDt, p.color.g += p.deltaColor.g * kDt;
        p.color.b += p.deltaColor.b * kDt, p.color.a += p.deltaColor.a * kDt;
        p.size = std::max(0.0f, p.size + p.deltaSize * kDt);
        const float x = p.pos.x + origin.x, y = p.pos.y + origin.y, h = p.size / 2;
        ccV2F_C4F_T2F_Quad& q = s.quads[i];
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = p.color;
        q.bl.vertices = {x - h, y - h};
        q.br.vertices = {x + h, y - h};
        q.tl.vertices = {x - h, y + h};
        q.tr.vertices = {x + h, y + h};
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, s.texture->name());
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad) * kParticles), s.quads.data());
    constexpr GLsizei stride = sizeof(ccV2F_C4F_T2F);
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, vertices)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, texCoords)));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDrawElements(GL_TRIANGLES, GLsizei(kParticles * 6), GL_UNSIGNED_SHORT, s.indices.data());
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
}

void BM_ParticlesFrame1000(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) particlesFrame(*s);
}
BENCHMARK(BM_ParticlesFrame1000)->Unit(benchmark::kMicrosecond);

void BM_BareGLFrame1000(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) bareFrame(*s);
}
BENCHMARK(BM_BareGLFrame1000)->Unit(benchmark::kMicrosecond);

// Side by side: each iteration draws one frame of each; the counters give
// the wall and main-thread CPU time per frame of each and particles / bare.
void BM_ParticlesOverBareGL(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    glpair::Timer particles, bare;
    for (auto _ : state) {
        particles.time([&] { particlesFrame(*s); });
        bare.time([&] { bareFrame(*s); });
    }
    glpair::report(state, "particles", particles, bare);
}
BENCHMARK(BM_ParticlesOverBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
