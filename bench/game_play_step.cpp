// One game step and the frames of a busy level, headless: the shipped level
// "GrandHarbour" at 15:00 of day 8 (60 clouds), 40 aircraft kept in play
// (topped up outside the timing as they land, leave or crash), scenery on
// the trails, the HUD and a full command panel (all seven buttons).
//
// Every iteration is one step period of the game as the program runs it
// (game_play_busy.h): a frame, then the step and the next frame, the clock
// moved on 1/60 s before each frame; what is not timed still runs.
//  - BM_PlayStep:          GameViewController::step alone;
//  - BM_PlayFrame:         CCDirector::drawScene alone (scheduler tick,
//                          node updates, actions, drawing, glFinish), both
//                          frames timed, reported per frame;
//  - BM_PlayStepAndFrame:  the step and the frame after it, the heavier of
//                          the two frames of a period.
// Each reports its mean main-thread CPU time over the 1/60 s frame budget
// (`budget_ratio`, the program's own cost, which must stay under 1) and its
// mean wall time over the budget (`wall_budget_ratio`, which here includes
// the software rasteriser filling the 1024 x 768 frame on its worker threads
// and waiting for it with glFinish; a GPU does that part), and the mean
// number of nodes in the scene (`nodes`, what the frames walk).
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <initializer_list>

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

// Times the parts of each period that `timed` names (0: the first frame,
// 1: the step, 2: the frame after it); `per` is how many frame budgets one
// period's timed parts stand for.
void run(benchmark::State& state, std::initializer_list<int> timed, double per) {
    Busy& b = busy();
    if (!b.ready) {
        state.SkipWithError("no headless OpenGL ES context or no level");
        return;
    }
    double wall = 0, cpu = 0, nodes = 0;
    for (auto _ : state) {
        ns::AutoreleasePool pool;
        b.topUp();
        double w = 0;
        b.period([&](int part, auto&& work) {
            if (std::find(timed.begin(), timed.end(), part) == timed.end()) {
                work();
                return;
            }
            const double w0 = glpair::wallSeconds(), c0 = glpair::threadCpuSeconds();
            work();
            w += glpair::wallSeconds() - w0;
            cpu += glpair::threadCpuSeconds() - c0;
        });
        state.SetIterationTime(w / per);
        wall += w;
        nodes += double(b.nodes());
    }
    const double n = double(state.iterations()) * per;
    state.counters["aircraft"] = double(b.game->gameModel()->aircraft.size());
    state.counters["clouds"] = double(b.game->gameModel()->getNumberOfClouds());
    state.counters["nodes"] = nodes / double(state.iterations());
    state.counters["budget_ratio"] = cpu / n / kBudget;
    state.counters["wall_budget_ratio"] = wall / n / kBudget;
}

void BM_PlayStep(benchmark::State& state) { run(state, {1}, 1); }
void BM_PlayFrame(benchmark::State& state) { run(state, {0, 2}, 2); }
void BM_PlayStepAndFrame(benchmark::State& state) { run(state, {1, 2}, 1); }

BENCHMARK(BM_PlayStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayStepAndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
