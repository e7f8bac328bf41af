// Texture and atlas benchmarks on a headless OpenGL ES 1.1 context.
//
// BM_TextureUpload1024: a 1024 x 1024 image with alpha made into a texture
// (premultiplication or 16-bit conversion on the CPU, then glTexImage2D),
// for RGBA8888 and RGBA4444; glFinish makes the driver's copy count.
//
// BM_AtlasDraw2000 / BM_BareDrawElements2000: 2,000 unchanging quads drawn
// by CCTextureAtlas::drawQuads (which uploads only quads changed since its
// last draw: none here) and by a bare glDrawElements of the same, already
// filled buffers. BM_AtlasVersusBare runs both in each iteration, for 16 x
// 16 quads and for tiny 2 x 2 ones (fill negligible), and reports wall and
// main-thread CPU time per draw and their ratios (atlas / bare), after
// checking by reading the pixels back that both drew the same picture.
// BM_AtlasMovingQuads2000 changes every quad before each draw, so the whole
// buffer is uploaded, as it was at every draw before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "gl_pair.h"

#include "engine/base/CCConfiguration.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

// One context for the process, current on the benchmark thread.
eagl::GLSurface* surface() {
    static std::unique_ptr<eagl::GLSurface> s = [] {
        eagl::SurfaceOptions options;
        options.width = 1024;
        options.height = 768;
        std::string error;
        auto made = eagl::GLSurface::createHeadless(options, &error);
        if (!made) std::fprintf(stderr, "no headless OpenGL ES context: %s\n", error.c_str());
        return made;
    }();
    if (s) s->makeCurrent();
    return s.get();
}

cg::Image gradientImage(unsigned side) {
    cg::Image img;
    img.width = img.height = side;
    img.alphaInfo = cg::AlphaInfo::Last;
    img.pixels.resize(std::size_t(side) * side * 4);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t(i * 7 + i / 4096);
    return img;
}

void BM_TextureUpload1024(benchmark::State& state) {
    if (!surface()) return state.SkipWithError("no GL context");
    CCConfiguration::sharedConfiguration();
    const int format = int(state.range(0));
    CCTexture2D::setDefaultAlphaPixelFormat(format);
    const cg::Image img = gradientImage(1024);
    for (auto _ : state) {
        auto* t = new CCTexture2D();
        bool ok = t->initWithImage(img);
        glFinish();
        t->release();
        if (!ok) return state.SkipWithError("upload failed");
    }
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024 * 1024 * 4);
    state.SetLabel(format == kCCTexture2DPixelFormat_RGBA8888 ? "RGBA8888" : "RGBA4444");
}
BENCHMARK(BM_TextureUpload1024)
    ->Arg(kCCTexture2DPixelFormat_RGBA8888)
    ->Arg(kCCTexture2DPixelFormat_RGBA4444)
    ->Unit(benchmark::kMillisecond);

// An atlas of 2,000 small quads over the surface, with the GL state the
// engine draws with.
struct AtlasScene {
    ns::Ref<CCTexture2D> texture;
    ns::Ref<CCTextureAtlas> atlas;

    explicit AtlasScene(float side = 16) {
        texture = ns::adopt(new CCTexture2D());
        texture->initWithImage(gradientImage(64));
        atlas = ns::adopt(new CCTextureAtlas());
        atlas->initWithTexture(texture, 2000);
        for (unsigned i = 0; i < 2000; ++i) {
            float x = float(i % 50) * 20, y = float(i / 50) * 18;
            ccV3F_C4B_T2F_Quad q{};
            q.bl = {{x, y, 0}, {255, 255, 255, 255}, {0, 1}};
            q.br = {{x + side, y, 0}, {255, 255, 255, 255}, {1, 1}};
            q.tl = {{x, y + side, 0}, {255, 255, 255, 255}, {0, 0}};
            q.tr = {{x + side, y + side, 0}, {255, 255, 255, 255}, {1, 0}};
            atlas->updateQuad(&q, i);
        }
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 1024, 0, 768, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        atlas->drawQuads();  // fills the vertex buffer once for the bare draw
        glFinish();
    }

    void drawAtlas() {
        atlas->drawQuads();
        glFinish();
    }
    // The same buffers, already filled: bind, point, draw.
    void drawBare() {
        glBindTexture(GL_TEXTURE_2D, texture->name());
        glBindBuffer(GL_ARRAY_BUFFER, atlas->buffersVBO()[0]);
        glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const GLvoid*>(0));
        glColorPointer(4, GL_UNSIGNED_BYTE, 24, reinterpret_cast<const GLvoid*>(12));
        glTexCoordPointer(2, GL_FLOAT, 24, reinterpret_cast<const GLvoid*>(16));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, atlas->buffersVBO()[1]);
        glDrawElements(GL_TRIANGLES, 2000 * 6, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glFinish();
    }
};

void BM_AtlasDraw2000(benchmark::State& state) {
    if (!surface()) return state.SkipWithError("no GL context");
    ns::AutoreleasePool pool;
    AtlasScene scene;
    for (auto _ : state) scene.drawAtlas();
}
BENCHMARK(BM_AtlasDraw2000)->Unit(benchmark::kMicrosecond);

void BM_BareDrawElements2000(benchmark::State& state) {
    if (!surface()) return state.SkipWithError("no GL context");
    ns::AutoreleasePool pool;
    AtlasScene scene;
    for (auto _ : state) scene.drawBare();
}
BENCHMARK(BM_BareDrawElements2000)->Unit(benchmark::kMicrosecond);

// range(0): the quad side, 16 or 2 pixels.
void BM_AtlasVersusBare(benchmark::State& state) {
    if (!surface()) return state.SkipWithError("no GL context");
    ns::AutoreleasePool pool;
    const bool tiny = state.range(0) == 2;
    AtlasScene scene(tiny ? 2 : 16);
    auto clearThen = [](auto draw) {
        return [draw] {
            glClear(GL_COLOR_BUFFER_BIT);
            draw();
        };
    };
    if (glpair::samePicture(state, 1024, 768, clearThen([&] { scene.drawAtlas(); }),
                            clearThen([&] { scene.drawBare(); }))) {
        glpair::Timer atlas, bare;
        for (auto _ : state) {
            atlas.time([&] { scene.drawAtlas(); });
            bare.time([&] { scene.drawBare(); });
        }
        glpair::report(state, "atlas", atlas, bare);
    }
    state.SetLabel(tiny ? "2 x 2 quads" : "16 x 16 quads");
}
BENCHMARK(BM_AtlasVersusBare)->Arg(16)->Arg(2)->ArgName("quad")->Unit(benchmark::kMicrosecond);

// Every quad moves by a pixel before each draw: the atlas uploads them all.
void BM_AtlasMovingQuads2000(benchmark::State& state) {
    if (!surface()) return state.SkipWithError("no GL context");
    ns::AutoreleasePool pool;
    AtlasScene scene;
    int frame = 0;
    for (auto _ : state) {
        const float shift = float(++frame % 2);
        for (unsigned i = 0; i < 2000; ++i) {
            ccV3F_C4B_T2F_Quad q = scene.atlas->quads()[i];
            for (auto* corner : {&q.bl, &q.br, &q.tl, &q.tr}) corner->vertices.x += shift ? 1 : -1;
            scene.atlas->updateQuad(&q, i);
        }
        scene.drawAtlas();
    }
}
BENCHMARK(BM_AtlasMovingQuads2000)->Unit(benchmark::kMicrosecond);

}  // namespace
