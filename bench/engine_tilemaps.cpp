// Tile maps, on a headless 768 x 1024 surface (glFinish after every frame).
//  - BM_LayerOverBareGL: a 64 x 64 orthogonal layer of 16-pixel tiles (4,096
//    quads) drawn by its visit, against a bare glDrawElements of the same
//    quads from a vertex buffer with the same texture; each one's time per
//    frame and their ratio (layer / bare).
//  - BM_ReadMapOverInflate: reading a 256 x 256 map whose layer is Base64 +
//    gzip (XML, Base64, inflation, GIDs), against inflating the same gzip
//    bytes with zlib alone; each one's time and their ratio.
#include <benchmark/benchmark.h>

#include "gl_pair.h"
#include <unistd.h>
#include <zlib.h>

#include <GLES/gl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/tilemaps/CCTMXTiledMap.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "Packing.h"

namespace {

using packing::base64;
using packing::gzipped;

// A map file of n x n cells whose GIDs run through eight tiles.
std::string writeMap(const std::string& dir, int n, std::vector<std::uint8_t>* packed) {
    // Each cell becomes a 32-bit little-endian GID from 1 to 8, matching firstgid 1 and the eight
    // 16-pixel tiles of the 128-pixel-wide image; with n = 64, cells 0, 1, 2 get GIDs 1, 8, 7, and
    // cell 64 gets 1 + (449 % 8) = 2.
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < n * n; ++i) {
        const std::uint32_t gid = 1 + std::uint32_t((i * 7 + i / n) % 8);
        // The low byte comes first, so GID 8 is written as 8, 0, 0, 0.
        for (int k = 0; k < 4; ++k) raw.push_back(std::uint8_t(gid >> (8 * k)));
    }
    *packed = gzipped(raw);
    // The file is named after n, so the 64-cell map and the 256-cell map live side by side in the
    // directory where scene() also writes tiles.png, the image the tileset names.
    const std::string path = dir + "/map" + std::to_string(n) + ".tmx";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f,
                 "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"%d\" height=\"%d\" "
                 "tilewidth=\"16\" tileheight=\"16\">\n <tileset name=\"t\" firstgid=\"1\" tilewidth=\"16\" "
                 "tileheight=\"16\"><image source=\"tiles.png\"/></tileset>\n <layer name=\"l\" width=\"%d\" "
                 "height=\"%d\"><data encoding=\"base64\" compression=\"gzip\">%s</data></layer>\n</map>\n",
                 n, n, n, n, base64(*packed).c_str());
    std::fclose(f);
    return path;
}

// State shared by both benchmarks and built once by scene(): buffers[0] holds the copied vertices
// and buffers[1] the indices, and bigPacked keeps the gzip bytes of bigMap so the bare inflation
// works on exactly what the map file carries.
struct Scene {
    std::unique_ptr<eagl::GLSurface> surface;
    std::string dir;
    ns::Ref<CCTMXTiledMap> map;
    CCTMXLayer* layer = nullptr;
    std::vector<ccV3F_C4B_T2F_Quad> quads;
    std::vector<GLushort> indices;
    GLuint buffers[2] = {0, 0};
    std::string bigMap;
    std::vector<std::uint8_t> bigPacked;
};

// The static is initialised once, so if set-up fails once, every later call also returns nullptr
// and both benchmarks skip.
Scene* scene() {
    static Scene* s = []() -> Scene* {
        auto* sc = new Scene();
        sc->surface = eagl::GLSurface::createHeadless({});
        // The surface must be current before any of the GL calls below.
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

        // The process id keeps concurrent runs from writing into each other's files.
        sc->dir = (std::filesystem::temp_directory_path() / ("velmora_bench_tmx_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(sc->dir);
        cg::Image tiles;
        tiles.width = 128;
        tiles.height = 16;
        tiles.alphaInfo = cg::AlphaInfo::Last;
        tiles.pixels.resize(128 * 16 * 4);
        for (std::size_t i = 0; i < tiles.pixels.size(); ++i) tiles.pixels[i] = std::uint8_t(i * 13);
        // Every fourth byte is alpha, forced to 255, so the tiles are opaque and the ONE,
        // ONE_MINUS_SRC_ALPHA blend draws each tile over the cleared background unchanged.
        for (std::size_t i = 3; i < tiles.pixels.size(); i += 4) tiles.pixels[i] = 255;
        cg::writePNGFile(sc->dir + "/tiles.png", tiles);

        std::vector<std::uint8_t> packed;
        sc->map = CCTMXTiledMap::tiledMapWithTMXFile(writeMap(sc->dir, 64, &packed));
        sc->layer = sc->map->layerNamed("l");
        // A 64 x 64 layer must give 4,096 quads, one per cell; anything else means the map was not
        // read as expected.
        if (!sc->layer || sc->layer->textureAtlas()->totalQuads() != 4096) return nullptr;

        // The bare draw: the layer's own quads, in a buffer of their own.
        CCTextureAtlas* atlas = sc->layer->textureAtlas();
        sc->quads.assign(atlas->quads(), atlas->quads() + atlas->totalQuads());
        // Each quad gets two triangles, b, b+1, b+2 and b+3, b+2, b+1; for quad 1, b = 4 gives 4,
        // 5, 6, 7, 6, 5. The highest vertex, 16,383, fits in a GLushort.
        for (unsigned i = 0; i < atlas->totalQuads(); ++i) {
            const GLushort b = GLushort(i * 4);
            for (GLushort k : {b, GLushort(b + 1), GLushort(b + 2), GLushort(b + 3), GLushort(b + 2), GLushort(b + 1)})
                sc->indices.push_back(k);
        }
        glGenBuffers(2, sc->buffers);
        glBindBuffer(GL_ARRAY_BUFFER, sc->buffers[0]);
        // The copy is uploaded once here, so bareFrame only binds and draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV3F_C4B_T2F_Quad) * sc->quads.size()), sc->quads.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sc->buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(GLushort) * sc->indices.size()), sc->indices.data(),
                     GL_STATIC_DRAW);
        // Unbinding leaves no buffer bound for the engine's client-array draws that follow.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        // The larger map is written during set-up, so file writing never falls inside a measured
        // loop.
        sc->bigMap = writeMap(sc->dir, 256, &sc->bigPacked);
        return sc;
    }();
    return s;
}

void layerFrame(Scene& s) {
    glClear(GL_COLOR_BUFFER_BIT);
    s.layer->visit();
    glFinish();
}

void bareFrame(Scene& s) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, s.layer->texture()->name());
    glBindBuffer(GL_ARRAY_BUFFER, s.buffers[0]);
    // One vertex is the stride; the offsets come from the struct, so they track its layout.
    constexpr GLsizei stride = sizeof(_ccV3F_C4B_T2F);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, vertices)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, texCoords)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.buffers[1]);
    // 4,096 quads give 24,576 indices.
    glDrawElements(GL_TRIANGLES, GLsizei(s.indices.size()), GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glFinish();
}

void BM_ReadMapOverInflate(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double read = 0, bare = 0;
    // 256 x 256 cells of 4 bytes is 262,144 bytes, the exact raw size, so one inflate call with
    // Z_FINISH can finish the stream.
    std::vector<std::uint8_t> out(256 * 256 * 4);
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The pool is inside the timed block, so releasing the parsed map info counts toward
            // the read time.
            ns::AutoreleasePool pool;
            CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(s->bigMap);
            if (info->layers()[0]->tiles.size() != 256 * 256) {
                state.SkipWithError("the map was not read");
                return;
            }
            benchmark::DoNotOptimize(info->layers()[0]->tiles.data());
        }
        auto t1 = Clock::now();
        z_stream z{};
        // A window of 15 plus 32 lets zlib detect the gzip header on its own.
        inflateInit2(&z, 15 + 32);
        z.next_in = s->bigPacked.data();
        z.avail_in = uInt(s->bigPacked.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int status = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // Only Z_STREAM_END means the whole stream was decoded into out.
        if (status != Z_STREAM_END) {
            state.SkipWithError("the bare inflation failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        auto t2 = Clock::now();
        read += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["read_us"] = read / n;
    state.counters["inflate_us"] = bare / n;
    // The ratio is left at 0 when the inflation time rounds to nothing.
    state.counters["ratio"] = bare > 0 ? read / bare : 0;
}
BENCHMARK(BM_ReadMapOverInflate)->Unit(benchmark::kMicrosecond);

void BM_LayerOverBareGL(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    // Both frames are drawn in each iteration, alternating, so the layer and the bare draw share
    // the same conditions over the run.
    glpair::Timer layer, bare;
    for (auto _ : state) {
        layer.time([&] { layerFrame(*s); });
        bare.time([&] { bareFrame(*s); });
    }
    glpair::report(state, "layer", layer, bare);
}
BENCHMARK(BM_LayerOverBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
