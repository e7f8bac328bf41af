// Shared by the GL benchmarks that set the engine against a bare GL loop
// drawing the same picture: per-frame wall time and main-thread CPU time of
// each side, their ratios, and a one-off check, by reading the pixels back,
// that both sides drew the same picture.
//
// Main-thread CPU time is the engine's own cost: the software rasteriser
// fills on its worker threads (and glFinish waits for them), a cost both
// sides pay alike that hides the engine's in the wall-time ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace glpair {

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall and main-thread CPU seconds spent in what it timed.
struct Timer {
    double wall = 0, cpu = 0;
    template <class F>
    void time(F&& frame) {
        const double w0 = wallSeconds(), c0 = threadCpuSeconds();
        frame();
        cpu += threadCpuSeconds() - c0;
        wall += wallSeconds() - w0;
    }
};

// Counters: <engine>_us, bare_us and ratio (wall time per frame), then
// <engine>_cpu_us, bare_cpu_us and cpu_ratio (main-thread CPU per frame).
inline void report(benchmark::State& state, const std::string& engine, const Timer& e, const Timer& b) {
    const double n = double(state.iterations());
    state.counters[engine + "_us"] = e.wall / n * 1e6;
    state.counters["bare_us"] = b.wall / n * 1e6;
    state.counters["ratio"] = b.wall > 0 ? e.wall / b.wall : 0;
    state.counters[engine + "_cpu_us"] = e.cpu / n * 1e6;
    state.counters["bare_cpu_us"] = b.cpu / n * 1e6;
    state.counters["cpu_ratio"] = b.cpu > 0 ? e.cpu / b.cpu : 0;
}

inline std::vector<std::uint8_t> readPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Draws one frame with each side (the draw calls leave their picture in the
// surface) and compares the pictures: pixels whose channels differ by more
// than 2 may number at most 0.5 % of those either side drew on (at least
// 8, for edges that the two sides' float rounding puts one pixel apart).
// False, with the benchmark skipped, when the pictures differ or show
// nothing; the mismatch count becomes the counter "pixel_mismatch".
template <class Engine, class Bare>
bool samePicture(benchmark::State& state, int width, int height, Engine&& engine, Bare&& bare) {
    engine();
    const std::vector<std::uint8_t> a = readPixels(width, height);
    bare();
    const std::vector<std::uint8_t> b = readPixels(width, height);
    std::size_t drawn = 0, differing = 0;
    const std::uint8_t background[4] = {a[0], a[1], a[2], a[3]};
    for (std::size_t i = 0; i < a.size(); i += 4) {
        bool mark = false, off = false;
        for (int c = 0; c < 4; ++c) {
            mark |= a[i + c] != background[c] || b[i + c] != background[c];
            off |= std::abs(int(a[i + c]) - int(b[i + c])) > 2;
        }
        drawn += mark;
        differing += off;
    }
    state.counters["pixel_mismatch"] = double(differing);
    if (drawn == 0) {
        state.SkipWithError("neither side drew anything");
        return false;
    }
    if (differing > std::max<std::size_t>(8, drawn / 200)) {
        state.SkipWithError("the engine and the bare loop drew different pictures");
        return false;
    }
    return true;
}

}  // namespace glpair
