// One game step plus one frame of a busy level, headless: the shipped level
// "GrandHarbour" at 15:00 of day 8 (60 clouds), 40 aircraft kept in play
// (topped up outside the timing as they land, leave or crash), scenery on
// the trails, the HUD and a full command panel (all seven buttons).
//  - BM_PlayStep:          GameViewController::step alone;
//  - BM_PlayFrame:         CCDirector::drawScene alone (scheduler tick,
//                          node updates, actions, drawing, glFinish);
//  - BM_PlayStepAndFrame:  both, as one frame of the game at 60 frames a
//                          second (the step runs on every other frame; this
//                          counts it on every one).
// Each reports its mean main-thread CPU time over the 1/60 s frame budget
// (`budget_ratio`, the program's own cost, which must stay under 1) and its
// mean wall time over the budget (`wall_budget_ratio`, which here includes
// the software rasteriser filling the 1024 x 768 frame on its worker threads
// and waiting for it with glFinish; a GPU does that part).
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <memory>

#include "gl_pair.h"

#include "game_play_busy.h"

#include "platform/foundation/AutoreleasePool.h"

namespace {

using gameplaybench::Busy;
constexpr double kBudget = 1.0 / 60.0;

Busy& busy() {
    static Busy b;
    return b;
}

template <class F> void run(benchmark::State& state, F&& work) {
    Busy& b = busy();
    if (!b.ready) {
        state.SkipWithError("no headless OpenGL ES context or no level");
        return;
    }
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        ns::AutoreleasePool pool;
        b.topUp();
        const double w0 = glpair::wallSeconds(), c0 = glpair::threadCpuSeconds();
        work(b);
        const double w = glpair::wallSeconds() - w0;
        cpu += glpair::threadCpuSeconds() - c0;
        state.SetIterationTime(w);
        wall += w;
    }
    const double n = double(state.iterations());
    state.counters["aircraft"] = double(b.game->gameModel()->aircraft.size());
    state.counters["clouds"] = double(b.game->gameModel()->getNumberOfClouds());
    state.counters["budget_ratio"] = cpu / n / kBudget;
    state.counters["wall_budget_ratio"] = wall / n / kBudget;
}

void BM_PlayStep(benchmark::State& state) {
    run(state, [](Busy& b) { b.step(); });
}
void BM_PlayFrame(benchmark::State& state) {
    run(state, [](Busy& b) { b.frame(); });
}
void BM_PlayStepAndFrame(benchmark::State& state) {
    run(state, [](Busy& b) { b.stepAndFrame(); });
}

BENCHMARK(BM_PlayStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayStepAndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
