// One game step of the model with 20, 100 and 500 aircraft in play: the
// model's advanceAll (moving, paying, the taxi conflict rule with its scan
// of all aircraft per taxiing aircraft) followed by the crash search the play
// controller runs after it (the quadratic pair walk), crashing what it finds.
//
// A third of the aircraft are on approach, a third taxi out and a third taxi
// in, spread over one 1024 x 768 scene with two crossing runways, so the
// taxi rules find neighbours. The game is set up afresh every 600 steps
// (outside the timing) so that the mix stays the same.
//
// "frame_share" is the time of one step as a share of the 1/30 s between
// steps: 0.01 means the model takes 1 % of the step's time budget.
#include <benchmark/benchmark.h>

#include "game/model/Aircraft.h"
#include "game/level/Airport.h"
#include "game/model/GameModel.h"
#include "game/level/Runway.h"

#include "platform/foundation/Random.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr int STEPS_PER_GAME = 600;

std::shared_ptr<Zentor::Path2D> zigzag(std::mt19937& rng, int points)
{
    std::uniform_real_distribution<float> x(40.0f, 984.0f), y(40.0f, 728.0f);
    auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
    for (int i = 0; i < points; ++i)
        path->addPoint(static_cast<float>(i), Zentor::Point2D(x(rng), y(rng)));
    path->normalizeLength();
    return path;
}

std::shared_ptr<Airport> makeAirport(std::mt19937& rng)
{
    auto airport = std::make_shared<Airport>();
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_shared<Runway>();
        r->centreLine = i == 0 ? Zentor::LineSegment2D({100, 400}, {900, 400}) : Zentor::LineSegment2D({500, 50}, {500, 700});
        r->width = 30.0f;
        r->approachPath = zigzag(rng, 8);
        r->lineUpPath = zigzag(rng, 3);
        r->leavePath = zigzag(rng, 4);
        for (int k = 0; k < 8; ++k) {
            r->addTaxiPath(zigzag(rng, 10), false);
            r->taxiBackPaths.push_back(zigzag(rng, 10));
        }
        airport->runways.push_back(r);
    }
    return airport;
}

std::shared_ptr<GameModel> makeGame(std::shared_ptr<Airport> const& airport, int count, std::mt19937& rng)
{
    auto model = std::make_shared<GameModel>();
    model->setAirport(airport);
    std::uniform_real_distribution<float> along(0.0f, 0.9f);
    for (int i = 0; i < count; ++i) {
        auto const& r = airport->runways[static_cast<std::size_t>(i) % airport->runways.size()];
        auto a = std::make_shared<Aircraft>();
        switch (i % 3) {
        case 0:
            a->spawnArriving(r);
            a->currentPathDistance = along(rng) * a->path->getLength();
            model->addArrivingAircraft(a);
            break;
        case 1:
            a->spawnDeparting(r);
            a->taxi();
            a->cross();
            a->currentPathDistance = along(rng) * a->path->getLength();
            model->addDepartingAircraft(a);
            break;
        default:
            a->spawnArriving(r);
            a->land();
            a->taxiBack();
            a->cross();
            a->currentPathDistance = along(rng) * a->path->getLength();
            model->addArrivingAircraft(a);
            break;
        }
        a->advance(0.0f);
    }
    return model;
}

void BM_GameStep(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    ns::ScopedRandomSource fixed(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>(7));
    std::mt19937 rng(2026);
    auto airport = makeAirport(rng);
    auto model = makeGame(airport, count, rng);
    int steps = 0;
    long crashes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        if (++steps == STEPS_PER_GAME) {
            state.PauseTiming();
            model = makeGame(airport, count, rng);
            steps = 0;
            state.ResumeTiming();
        }
        auto start = std::chrono::steady_clock::now();
        model->advanceAll(STEP);
        for (auto pair = model->getNextCollision(); pair.first; pair = model->getNextCollision()) {
            pair.first->setState(Aircraft::CRASHED);
            pair.second->setState(Aircraft::CRASHED);
            ++crashes;
        }
        benchmark::DoNotOptimize(model->score);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double iterations = static_cast<double>(state.iterations());
    state.counters["frame_share"] = benchmark::Counter(seconds / iterations / STEP);
    state.counters["crashes_per_step"] =
        benchmark::Counter(static_cast<double>(crashes) / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_GameStep)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
