// The runtime's per-frame costs: a run-loop pass with the game's timers, a
// delayed perform, ns::format of a description line, random draws and an
// autorelease pool full of temporaries.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// One frame's worth of loop work: a 1/60 s frame driver and a 1/30 s game
// timer among `n` idle timers further out.
void BM_RunLoopFrame(benchmark::State& state) {
    // The fake clock starts at 0 and moves only when the loop is advanced, so each iteration
    // covers exactly 1/60 s of loop time.
    auto clock = std::make_shared<ns::FakeClock>(0.0);
    ns::RunLoop loop(clock);
    ns::AutoreleasePool pool;
    int work = 0;
    double next = 0.0;
    // The first lambda reports when the driver is next due; the second counts the frame and moves
    // that time on by 1/60 s.
    loop.addFrameDriver([&] { return next; }, [&] {
        ++work;
        next += 1.0 / 60;
    });
    loop.addTimer(ns::Timer::timerWithInterval(1.0 / 30, [&](ns::Timer*) { ++work; }, true));
    // These timers are due 1e6 s out, far beyond any run's loop time, so they only add to what the
    // loop must look through.
    for (int64_t i = 0; i < state.range(0); ++i)
        loop.addTimer(ns::Timer::timerWithInterval(1e6, [](ns::Timer*) {}, false));
    for (auto _ : state) loop.advance(1.0 / 60);
    benchmark::DoNotOptimize(work);
    // Drops the timers and the driver while `work` and `next`, which their lambdas capture by
    // reference, still exist.
    loop.discardAll();
}
BENCHMARK(BM_RunLoopFrame)->Arg(0)->Arg(16)->Arg(256);

class Target : public ns::Object {
public:
    int calls = 0;
    void ping() { ++calls; }
};

void BM_DelayedPerform(benchmark::State& state) {
    auto clock = std::make_shared<ns::FakeClock>(0.0);
    ns::RunLoop loop(clock);
    auto target = ns::adopt(new Target);
    for (auto _ : state) {
        // Each perform with delay 0 is followed by a runOnce, so the calls are run within the
        // iteration rather than piling up.
        loop.performSelector(target, NS_SEL(Target::ping), 0.0);
        loop.runOnce(0.0);
    }
    benchmark::DoNotOptimize(target->calls);
}
BENCHMARK(BM_DelayedPerform);

void BM_PerformFromAnotherQueue(benchmark::State& state) {
    ns::RunLoop loop;
    int runs = 0;
    for (auto _ : state) {
        loop.perform([&] { ++runs; });
        loop.runOnce(0.0);
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_PerformFromAnotherQueue);

void BM_FormatDescription(benchmark::State& state) {
    auto obj = ns::adopt(new Target);
    for (auto _ : state) {
        // %08X pads 0xBEEF to eight digits, 0000BEEF.
        std::string s = ns::format("<%@ = %08X | Tag = %i | pos = (%.2f, %.2f)>", "CCSprite", 0xBEEFu, 7, 1.5, 2.25);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FormatDescription);

void BM_RandomDraw(benchmark::State& state) {
    // Installs a generator seeded with 1 on the Random stream for this benchmark, so the draws
    // repeat from run to run.
    ns::ScopedRandomSource r(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(1));
    for (auto _ : state) benchmark::DoNotOptimize(ns::random());
}
BENCHMARK(BM_RandomDraw);

void BM_AutoreleaseChurn(benchmark::State& state) {
    for (auto _ : state) {
        // A pool per iteration puts both the creation and the release of the temporaries into the
        // timed work.
        ns::AutoreleasePool pool;
        for (int64_t i = 0; i < state.range(0); ++i) ns::autoreleased(new Target);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoreleaseChurn)->Arg(100)->Arg(10000);

}  // namespace
