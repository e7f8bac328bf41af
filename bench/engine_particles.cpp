// About one thousand live particles per frame, drawn into a headless 768 x 1024
// surface with a 32 x 32 soft texture and additive blending, the GPU waited
// for (glFinish) so that queued work is not carried over.
//
// The emitter works as the engine's preset emitters do: a pool of 1,000,
// particles living 2 +- 0.5 s and an emission rate of pool / life, so that
// about eight particles die and as many are born every frame (a full pool
// refills in a burst), each birth drawing its variances from the random()
// stream.
//  - BM_ParticlesFrame1000: a CCQuadParticleSystem in gravity mode (radial
//    and tangential acceleration, colour and size changes), update(1/60) and
//    visit;
//  - BM_BareGLFrame1000: the same particles without the engine: one loop that
//    emits (the same draws from a generator of its own, seeded alike), ages,
//    moves and retires 1,000 particles and writes their quads, one sub-data
//    upload, one indexed draw;
//  - BM_ParticlesOverBareGL: both in one run, alternating frames, with each
//    one's wall and main-thread CPU time per frame and their ratios
//    (particles / bare). Both sides start from an empty pool with the same
//    seed and are run 3 s in (past the longest life, so particles die); the
//    next frame of each is read back and the pictures compared first.
// Each benchmark starts both sides afresh, so their order does not matter.
#include <benchmark/benchmark.h>

#include "gl_pair.h"

#include <GLES/gl.h>

#include <algorithm>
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
constexpr int kWarmUpFrames = 180;  // 3 s: every first-born particle has died
constexpr unsigned kSeed = 1;
constexpr float kDegreesToRadians = 0.017453292f;

// The emitter's parameters, shared by both sides.
constexpr float kLife = 2, kLifeVar = 0.5f;
constexpr float kAngle = 90, kAngleVar = 360;
constexpr float kSpeed = 40, kSpeedVar = 20;
constexpr float kRadial = -10, kTangential = 20;
constexpr float kGravityY = -5;
constexpr float kStartSize = 24, kStartSizeVar = 8, kEndSize = 8;
constexpr ccColor4F kStartColor = {0.8f, 0.4f, 0.2f, 1}, kEndColor = {0.1f, 0.1f, 0.3f, 0};
const CGPoint kOrigin = {384, 512};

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
    // The engine side and the process random() stream it draws from.
    ns::Ref<Emitter> emitter;
    std::shared_ptr<ns::AdditiveRandom> engineRandom;
    // The bare side: its particles, its generator, its emission clock.
    std::vector<Bare> bare;
    ns::AdditiveRandom bareRandom;
    float bareEmitCounter = 0;
    std::vector<ccV2F_C4F_T2F_Quad> quads;
    std::vector<GLushort> indices;
    GLuint buffer = 0;
};

ns::Ref<Emitter> makeEmitter(CCTexture2D* texture) {
    ns::Ref<Emitter> e = ns::adopt(ns::make<Emitter>(kParticles));
    if (!e) return e;
    e->setTexture(texture);
    e->setBlendAdditive(true);
    e->setPosition(kOrigin);
    e->setDuration(kCCParticleDurationInfinity);
    e->setLife(kLife), e->setLifeVar(kLifeVar);
    e->setEmissionRate(float(kParticles) / kLife);
    e->setAngle(kAngle), e->setAngleVar(kAngleVar);
    e->setSpeed(kSpeed), e->setSpeedVar(kSpeedVar);
    e->setGravity(ccp(0, kGravityY));
    e->setRadialAccel(kRadial), e->setTangentialAccel(kTangential);
    e->setStartSize(kStartSize), e->setStartSizeVar(kStartSizeVar), e->setEndSize(kEndSize);
    e->setStartColor(kStartColor), e->setEndColor(kEndColor);
    return e;
}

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

        // Only the engine's particles draw from the process stream.
        sc->engineRandom = std::make_shared<ns::AdditiveRandom>(kSeed);
        ns::setRandomSource(ns::RandomStream::Random, sc->engineRandom);
        sc->emitter = makeEmitter(sc->texture.get());
        if (!sc->emitter) return nullptr;

        // The bare loop's quads take the engine's texture coordinates.
        sc->quads.assign(sc->emitter->quads(), sc->emitter->quads() + kParticles);
        sc->indices.assign(sc->emitter->indices(), sc->emitter->indices() + std::size_t(kParticles) * 6);
        sc->bare.reserve(kParticles);
        glGenBuffers(1, &sc->buffer);
        glBindBuffer(GL_ARRAY_BUFFER, sc->buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad) * kParticles), sc->quads.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return sc;
    }();
    return s;
}

// ---- the bare loop -----------------------------------------------------------------

float bareVariance(Scene& s) { return float(s.bareRandom.next()) * 0x1p-30f - 1.0f; }
// Draws of variances that are 0 here: taken all the same, as the emitter does.
void bareSkip(Scene& s, int draws) {
    for (int i = 0; i < draws; ++i) s.bareRandom.next();
}

// A birth with the emitter's draws in the emitter's order: life, birth area
// (2), start and end colour (8), start and end size, start and end spin (2),
// angle, speed, radial and tangential acceleration.
void bareBirth(Scene& s) {
    Bare p;
    p.ttl = std::max(0.0f, kLife + kLifeVar * bareVariance(s));
    bareSkip(s, 2 + 8);
    p.pos = CGPointZero;
    p.color = kStartColor;
    p.deltaColor = {(kEndColor.r - kStartColor.r) / p.ttl, (kEndColor.g - kStartColor.g) / p.ttl,
                    (kEndColor.b - kStartColor.b) / p.ttl, (kEndColor.a - kStartColor.a) / p.ttl};
    p.size = std::max(0.0f, kStartSize + kStartSizeVar * bareVariance(s));
    bareSkip(s, 1);
    p.deltaSize = (kEndSize - p.size) / p.ttl;
    bareSkip(s, 2);
    const float a = (kAngle + kAngleVar * bareVariance(s)) * kDegreesToRadians;
    const float speed = kSpeed + kSpeedVar * bareVariance(s);
    p.dir = ccp(std::cos(a) * speed, std::sin(a) * speed);
    bareSkip(s, 2);
    p.radial = kRadial;
    p.tangential = kTangential;
    s.bare.push_back(p);
}

// One step: emission as the emitter does it, then every live particle aged,
// moved and written into its quad; a dead one takes the last live one's
// place, which is visited next.
void bareStep(Scene& s) {
    const float rate = 1.0f / (float(kParticles) / kLife);
    s.bareEmitCounter += kDt;
    while (s.bare.size() < kParticles && s.bareEmitCounter > rate) {
        bareBirth(s);
        s.bareEmitCounter -= rate;
    }
    std::size_t i = 0;
    while (i < s.bare.size()) {
        Bare& p = s.bare[i];
        p.ttl -= kDt;
        if (!(p.ttl > 0)) {
            p = s.bare.back();
            s.bare.pop_back();
            continue;
        }
        CGPoint radial = CGPointZero;
        if (p.pos.x != 0 || p.pos.y != 0) radial = ccpNormalize(p.pos);
        const CGPoint tangential = ccp(-radial.y * p.tangential, radial.x * p.tangential);
        const CGPoint accel = ccp(radial.x * p.radial + tangential.x, radial.y * p.radial + tangential.y + kGravityY);
        p.dir = ccpAdd(p.dir, ccpMult(accel, kDt));
        p.pos = ccpAdd(p.pos, ccpMult(p.dir, kDt));
        p.color.r += p.deltaColor.r * kDt, p.color.g += p.deltaColor.g * kDt;
        p.color.b += p.deltaColor.b * kDt, p.color.a += p.deltaColor.a * kDt;
        p.size = std::max(0.0f, p.size + p.deltaSize * kDt);
        const float x = p.pos.x + kOrigin.x, y = p.pos.y + kOrigin.y, h = p.size / 2;
        ccV2F_C4F_T2F_Quad& q = s.quads[i];
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = p.color;
        q.bl.vertices = {x - h, y - h};
        q.br.vertices = {x + h, y - h};
        q.tl.vertices = {x - h, y + h};
        q.tr.vertices = {x + h, y + h};
        ++i;
    }
}

// The bare loop's picture of its live particles.
void bareDraw(Scene& s) {
    const GLsizei live = GLsizei(s.bare.size());
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, s.texture->name());
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad)) * live, s.quads.data());
    constexpr GLsizei stride = sizeof(ccV2F_C4F_T2F);
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, vertices)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, texCoords)));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDrawElements(GL_TRIANGLES, live * 6, GL_UNSIGNED_SHORT, s.indices.data());
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
}

// The two sides' frames are not inlined, so that a profiler can tell them
// apart (valgrind --tool=callgrind --toggle-collect='*bareFrame*', or
// '*particlesFrame*').
[[gnu::noinline]] void bareFrame(Scene& s) {
    bareStep(s);
    bareDraw(s);
}

// ---- the engine ----------------------------------------------------------------------

[[gnu::noinline]] void particlesFrame(Scene& s) {
    s.emitter->update(kDt);
    glClear(GL_COLOR_BUFFER_BIT);
    s.emitter->visit();
    glFinish();
}

// Both sides from an empty pool with the same seed, run to the point where
// particles have died and been replaced (steps only, nothing drawn).
bool restart(Scene& s) {
    ns::AutoreleasePool pool;
    s.emitter->unscheduleUpdate();
    s.engineRandom->seed(kSeed);
    s.emitter = makeEmitter(s.texture.get());
    if (!s.emitter) return false;
    s.bareRandom.seed(kSeed);
    s.bare.clear();
    s.bareEmitCounter = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        s.emitter->update(kDt);
        bareStep(s);
    }
    return s.emitter->particleCount() == s.bare.size() && s.bare.size() > kParticles * 9 / 10;
}

Scene* ready(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return nullptr;
    }
    if (!restart(*s)) {
        state.SkipWithError("the engine and the bare loop keep different numbers of particles");
        return nullptr;
    }
    bareDraw(*s);  // the driver's first draw of this state compiles its shaders: not in either side's time
    return s;
}

void BM_ParticlesFrame1000(benchmark::State& state) {
    Scene* s = ready(state);
    if (!s) return;
    double live = 0;
    for (auto _ : state) {
        particlesFrame(*s);
        live += s->emitter->particleCount();
    }
    state.counters["live"] = live / double(state.iterations());
}
BENCHMARK(BM_ParticlesFrame1000)->Unit(benchmark::kMicrosecond);

void BM_BareGLFrame1000(benchmark::State& state) {
    Scene* s = ready(state);
    if (!s) return;
    double live = 0;
    for (auto _ : state) {
        bareFrame(*s);
        live += double(s->bare.size());
    }
    state.counters["live"] = live / double(state.iterations());
}
BENCHMARK(BM_BareGLFrame1000)->Unit(benchmark::kMicrosecond);

// Side by side: each iteration draws one frame of each; the counters give
// the wall and main-thread CPU time per frame of each and particles / bare,
// and the mean number of live particles on each side.
void BM_ParticlesOverBareGL(benchmark::State& state) {
    Scene* s = ready(state);
    if (!s) return;
    if (!glpair::samePicture(
            state, 768, 1024, [&] { particlesFrame(*s); }, [&] { bareFrame(*s); }))
        return;
    glpair::Timer particles, bare;
    double live = 0, bareLive = 0;
    for (auto _ : state) {
        particles.time([&] { particlesFrame(*s); });
        bare.time([&] { bareFrame(*s); });
        live += s->emitter->particleCount();
        bareLive += double(s->bare.size());
    }
    glpair::report(state, "particles", particles, bare);
    state.counters["live"] = live / double(state.iterations());
    state.counters["bare_live"] = bareLive / double(state.iterations());
}
BENCHMARK(BM_ParticlesOverBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
