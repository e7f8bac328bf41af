// Web view pictures against bare texture uploads, and the cost of an idle
// page on a frame. Everything is measured in one run and reported as ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BroadwayDaemon.h"
#include "platform/eagl/GLES.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebEngine.h"
#include "platform/webkit/WebPlatform.h"

namespace {

struct World {
    velmora::test::BroadwayDaemon display;
    std::unique_ptr<eagl::GLSurface> surface;
    World() {
        display.start();
        eagl::SurfaceOptions o;
        o.width = 1024;
        o.height = 768;
        surface = eagl::GLSurface::createHeadless(o);
        if (surface) surface->makeCurrent();
    }
    ~World() { display.stop(); }
};

World& world() {
    static World w;
    return w;
}

void pump(double seconds) {
    const double end = ns::monotonicNow() + seconds;
    while (ns::monotonicNow() < end) ns::RunLoop::main().runOnce(std::max(0.0, end - ns::monotonicNow()));
}

std::unique_ptr<web::Engine> pageEngine(int w, int h, bool moving) {
    auto engine = web::Engine::create();
    engine->setSize(w, h);
    std::string html = "<html><body style='margin:0;background:#246'><h1 id=d>Velmora</h1><p>";
    for (int i = 0; i < 40; ++i) html += "Runway and taxiway text for the page. ";
    html += "</p>";
    if (moving)
        html += "<script>var n = 0; (function f() { d.style.marginLeft = (n++ % 200) + 'px';"
                " requestAnimationFrame(f); })()</script>";
    html += "</body></html>";
    engine->loadHTMLString(html, "http://127.0.0.1/");
    pump(1.5);
    return engine;
}

GLuint makeTexture(int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return t;
}

void drawQuad(GLuint texture, float x, float y, float w, float h) {
    const GLfloat v[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    const GLfloat t[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, t);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// A picture of a moving page into a texture, against uploading pixels of
// the same size; both timed in the same run.
void BM_PageSnapshotToTextureVsBareUpload(benchmark::State& state) {
    ns::AutoreleasePool pool;
    World& w = world();
    if (!w.surface || !web::startGtk()) {
        state.SkipWithError("no GL surface or no display");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto engine = pageEngine(width, height, true);
    GLuint texture = makeTexture(width, height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 128);
    double snapshotTime = 0, uploadTime = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        // Waiting for the page to change is not counted.
        state.PauseTiming();
        pump(1.0 / 30 + 0.005);
        state.ResumeTiming();
        // Counted: one picture into the texture, then a bare upload.
        double t0 = ns::monotonicNow();
        bool took = engine->updateFrame();
        if (took) {
            const web::Frame& f = engine->frame();
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
            glFinish();
        }
        double t1 = ns::monotonicNow();
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
        double t2 = ns::monotonicNow();
        if (!took) continue;
        snapshotTime += t1 - t0;
        uploadTime += t2 - t1;
        ++rounds;
    }
    if (rounds == 0) {
        state.SkipWithError("the page never changed");
        return;
    }
    glDeleteTextures(1, &texture);
    state.counters["upload_ms"] = uploadTime / rounds * 1000;
    state.counters["snapshot_ms"] = snapshotTime / rounds * 1000;
    state.counters["ratio"] = snapshotTime / uploadTime;
}
BENCHMARK(BM_PageSnapshotToTextureVsBareUpload)->Args({1024, 768})->Args({480, 320})->Unit(benchmark::kMillisecond)->Iterations(60);

// A frame of the game (a full-screen textured quad) with an idle page shown
// on top, against the same frame without the page.
void BM_FrameWithIdlePageVsWithout(benchmark::State& state) {
    ns::AutoreleasePool pool;
    World& w = world();
    if (!w.surface || !web::startGtk()) {
        state.SkipWithError("no GL surface or no display");
        return;
    }
    GLuint scene = makeTexture(1024, 768);
    GLuint page = makeTexture(480, 320);
    auto engine = pageEngine(480, 320, false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 1024, 768, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto frame = [&](bool withPage) {
        ns::RunLoop::main().runOnce(0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawQuad(scene, 0, 0, 1024, 768);
        if (withPage) {
            if (engine->updateFrame()) {
                const web::Frame& f = engine->frame();
                glBindTexture(GL_TEXTURE_2D, page);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
            }
            drawQuad(page, 272, 224, 480, 320);
        }
        glFinish();
    };
    // The page's first pictures, then until it is idle: WebKit repaints a
    // freshly loaded page for a while (its overlay scroll bars show, then
    // fade), which is a moving page, not an idle one. Idle: no new picture
    // for a second (at most ten seconds of waiting).
    for (int i = 0; i < 30; ++i) frame(true);
    for (double settled = ns::monotonicNow(), end = settled + 10; ns::monotonicNow() - settled < 1.0 && ns::monotonicNow() < end;) {
        const auto before = engine->snapshotCount();
        frame(true);
        pump(1.0 / 60);
        if (engine->snapshotCount() != before) settled = ns::monotonicNow();
    }
    const auto picturesBefore = engine->snapshotCount();
    double with = 0, without = 0;
    for (auto _ : state) {
        double t0 = ns::monotonicNow();
        frame(true);
        double t1 = ns::monotonicNow();
        frame(false);
        double t2 = ns::monotonicNow();
        with += t1 - t0;
        without += t2 - t1;
    }
    glDeleteTextures(1, &scene);
    glDeleteTextures(1, &page);
    state.counters["with_page_ms"] = with / state.iterations() * 1000;
    state.counters["without_ms"] = without / state.iterations() * 1000;
    state.counters["ratio"] = with / without;
    state.counters["pictures_while_idle"] = static_cast<double>(engine->snapshotCount() - picturesBefore);
}
BENCHMARK(BM_FrameWithIdlePageVsWithout)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
