// One thousand moving sprites of one texture, per frame: every sprite gets a
// new position and rotation, then the picture is drawn into a headless
// 768 x 1024 surface and the GPU is waited for (glFinish), so that queued
// work is not carried over.
//  - BM_SheetFrame1000: the engine: setPosition/setRotation on 1,000 sprites
//    of a CCSpriteSheet, then the sheet's visit (dirty quads recomputed by
//    updateTransform, one draw call from the atlas);
//  - BM_BareGLFrame1000: the same quads without the engine: one loop that
//    computes the four corners of each moved quad into an array, then one
//    indexed draw from a vertex buffer;
//  - BM_SheetOverBareGL: both in one run, alternating frames, with each one's
//    wall time and main-thread CPU time per frame and their ratios (sheet /
//    bare), for 32-pixel sprites and for tiny ones scaled to 2 pixels
//    (where the fill, paid alike by both, no longer hides the engine's own
//    cost). It first checks, by reading the pixels back, that both drew the
//    same picture.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "gl_pair.h"

#include "engine/base/CCConfiguration.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

constexpr int kSprites = 1000;
constexpr float kCell = 32;

struct Motion {
    CGRect rect;
    CGPoint base;
    float speed, phase;
};

Motion motionOf(int i) {
    const int cell = i % 64;
    return {CGRectMake(float(cell % 8) * kCell, float(cell / 8) * kCell, kCell, kCell),
            CGPointMake(float(40 + (i * 37) % 690), float(40 + (i * 53) % 940)), 0.5f + float(i % 7) * 0.25f,
            float(i) * 0.1f};
}

CGPoint positionAt(const Motion& m, int frame) {
    const float a = m.phase + float(frame) * 0.02f * m.speed;
    return CGPointMake(m.base.x + 30 * std::cos(a), m.base.y + 30 * std::sin(a));
}
float rotationAt(const Motion& m, int frame) { return std::fmod(float(frame) * m.speed * 3 + m.phase * 50, 360.0f); }

struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    ns::Ref<CCTexture2D> texture;
    ns::Ref<CCSpriteSheet> sheet;
    std::vector<CCSprite*> sprites;  // held by the sheet
    std::vector<Motion> motions;
    // The bare loop's quads, indices and buffers.
    std::vector<ccV3F_C4B_T2F_Quad> quads;
    std::vector<GLushort> indices;
    GLuint buffers[2] = {0, 0};
    int frame = 0;
    float scale = 1;  // of every sprite, on both sides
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
        image.width = image.height = 256;
        image.alphaInfo = cg::AlphaInfo::Last;
        image.pixels.resize(256 * 256 * 4);
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                std::uint8_t* p = &image.pixels[(y * 256 + x) * 4];
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = 255;
            }
        sc->texture = ns::adopt(new CCTexture2D());
        if (!sc->texture->initWithImage(image)) return nullptr;

        sc->sheet = CCSpriteSheet::spriteSheetWithTexture(sc->texture, kSprites);
        for (int i = 0; i < kSprites; ++i) {
            Motion m = motionOf(i);
            CCSprite* sprite = sc->sheet->createSpriteWithRect(m.rect);
            sc->sheet->addChild(sprite);
            sc->sprites.push_back(sprite);
            sc->motions.push_back(m);
        }

        // The bare loop draws the same quads (texture coordinates and colours
        // set once, as the sprites have them).
        sc->quads.resize(kSprites);
        for (int i = 0; i < kSprites; ++i) sc->quads[std::size_t(i)] = sc->sprites[std::size_t(i)]->quad();
        sc->indices.resize(std::size_t(kSprites) * 6);
        for (int i = 0; i < kSprites; ++i) {
            const GLushort b = GLushort(i * 4);
            const GLushort idx[6] = {
                b, GLushort(b + 1), GLushort(b + 2), GLushort(b + 3), GLushort(b + 2), GLushort(b + 1)};
            for (int k = 0; k < 6; ++k) sc->indices[std::size_t(i) * 6 + std::size_t(k)] = idx[k];
        }
        glGenBuffers(2, sc->buffers);
        glBindBuffer(GL_ARRAY_BUFFER, sc->buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV3F_C4B_T2F_Quad) * kSprites), nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sc->buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(GLushort) * sc->indices.size()), sc->indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return sc;
    }();
    return s;
}

void sheetFrame(Scene& s) {
    const int frame = ++s.frame;
    for (int i = 0; i < kSprites; ++i) {
        CCSprite* sprite = s.sprites[std::size_t(i)];
        const Motion& m = s.motions[std::size_t(i)];
        sprite->setPosition(positionAt(m, frame));
        sprite->setRotation(rotationAt(m, frame));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    s.sheet->visit();
    glFinish();
}

void bareFrame(Scene& s) {
    const int frame = ++s.frame;
    const float half = kCell / 2 * s.scale;
    for (int i = 0; i < kSprites; ++i) {
        const Motion& m = s.motions[std::size_t(i)];
        const CGPoint p = positionAt(m, frame);
        const float r = -rotationAt(m, frame) * 0.017453292f;
        const float c = std::cos(r), sn = std::sin(r);
        auto corner = [&](float x, float y) { return _ccVertex3F{x * c - y * sn + p.x, x * sn + y * c + p.y, 0}; };
        ccV3F_C4B_T2F_Quad& q = s.quads[std::size_t(i)];
        q.bl.vertices = corner(-half, -half);
        q.br.vertices = corner(half, -half);
        q.tl.vertices = corner(-half, half);
        q.tr.vertices = corner(half, half);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, s.texture->name());
    glBindBuffer(GL_ARRAY_BUFFER, s.buffers[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccV3F_C4B_T2F_Quad) * kSprites), s.quads.data());
    constexpr GLsizei stride = sizeof(_ccV3F_C4B_T2F);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, vertices)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, texCoords)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.buffers[1]);
    glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glFinish();
}

void BM_SheetFrame1000(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) sheetFrame(*s);
}
BENCHMARK(BM_SheetFrame1000)->Unit(benchmark::kMicrosecond);

void BM_BareGLFrame1000(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) bareFrame(*s);
}
BENCHMARK(BM_BareGLFrame1000)->Unit(benchmark::kMicrosecond);

void setScale(Scene& s, float scale) {
    s.scale = scale;
    for (CCSprite* sprite : s.sprites) sprite->setScale(scale);
}

// Side by side: each iteration draws one frame of each; range(0) is the
// sprite side in pixels (32, or 2 for sprites scaled by 1/16).
void BM_SheetOverBareGL(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    const bool tiny = state.range(0) == 2;
    setScale(*s, tiny ? 1.0f / 16 : 1.0f);
    const int frame = s->frame;
    if (glpair::samePicture(
            state, 768, 1024,
            [&] {
                s->frame = frame;
                sheetFrame(*s);
            },
            [&] {
                s->frame = frame;
                bareFrame(*s);
            })) {
        glpair::Timer sheet, bare;
        for (auto _ : state) {
            sheet.time([&] { sheetFrame(*s); });
            bare.time([&] { bareFrame(*s); });
        }
        glpair::report(state, "sheet", sheet, bare);
    }
    state.SetLabel(tiny ? "2-pixel sprites" : "32-pixel sprites");
    setScale(*s, 1);
}
BENCHMARK(BM_SheetOverBareGL)->Arg(32)->Arg(2)->ArgName("sprite")->Unit(benchmark::kMicrosecond);

}  // namespace
