// One game step of the model with 20 to 1,000 aircraft in play: the model's
// advanceAll (moving, paying, the taxi conflict rule) followed by the crash
// search the play controller runs after it, crashing what it finds.
//
// A third of the aircraft are on approach, a third taxi out and a third taxi
// in, spread over one 1024 x 768 scene with two crossing runways, so the
// taxi rules find neighbours. Aircraft that crash, land, park or leave are
// replaced (outside the timing) by fresh ones of the same kind, so the mix
// stays the same however long a run lasts.
//
// Each size runs with the grid search the game uses and with the search over
// every pair (the plain baseline); BM_GridOverAllPairs plays two identical
// games side by side, one each way, and reports both times per step and
// their ratio (grid / all pairs). Each game draws from rand() (the model's
// picks of paths) through a generator of its own, seeded alike and
// installed around its steps and refills, so the two play the same game
// whatever the other draws; at the end both must agree on the money, the
// crashes and every aircraft's state and place.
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
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;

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

// One aircraft of kind 0 (approach), 1 (taxiing out) or 2 (taxiing in)
// somewhere along its path.
std::shared_ptr<Aircraft> makeAircraft(std::shared_ptr<Runway> const& r, int kind, std::mt19937& rng)
{
    std::uniform_real_distribution<float> along(0.0f, 0.9f);
    auto a = std::make_shared<Aircraft>();
    switch (kind) {
    case 0:
        a->spawnArriving(r);
        break;
    case 1:
        a->spawnDeparting(r);
        a->taxi();
        a->cross();
        break;
    default:
        a->spawnArriving(r);
        a->land();
        a->taxiBack();
        a->cross();
        break;
    }
    a->currentPathDistance = along(rng) * a->path->getLength();
    a->advance(0.0f);
    return a;
}

void add(GameModel& model, std::shared_ptr<Aircraft> const& a)
{
    if (a->departing)
        model.addDepartingAircraft(a);
    else
        model.addArrivingAircraft(a);
}

// A game with `count` aircraft; kinds[i] is the kind of aircraft i.
struct Game {
    std::shared_ptr<GameModel> model = std::make_shared<GameModel>();
    std::map<Aircraft const*, int> kinds;
    std::mt19937 rng;
    // The game's own rand() stream; install it (use()) around its work.
    std::shared_ptr<ns::AdditiveRandom> random;
    long crashes = 0;

    Game(std::shared_ptr<Airport> const& airport, int count, GameModel::ProximitySearch search, unsigned seed)
        : rng(seed), random(std::make_shared<ns::AdditiveRandom>(seed)) {
        auto own = use();
        model->setAirport(airport);
        model->proximitySearch = search;
        for (int i = 0; i < count; ++i) {
            auto a = makeAircraft(airport->runways[static_cast<std::size_t>(i) % airport->runways.size()], i % 3, rng);
            kinds[a.get()] = i % 3;
            add(*model, a);
        }
    }

    ns::ScopedRandomSource use() const { return {ns::RandomStream::Rand, random}; }

    // The step the play controller times: advance, then the crash walk.
    void step()
    {
        model->advanceAll(STEP);
        for (auto pair = model->getNextCollision(); pair.first; pair = model->getNextCollision()) {
            pair.first->setState(Aircraft::CRASHED);
            pair.second->setState(Aircraft::CRASHED);
            ++crashes;
        }
        benchmark::DoNotOptimize(model->score);
    }

    bool needsRefill() const
    {
        for (auto const& a : model->aircraft)
            if (!inMix(*a))
                return true;
        return false;
    }

    // Aircraft that left their part of the mix out, fresh ones of the same
    // kind in.
    void refill()
    {
        auto own = use();
        for (auto const& a : std::vector<std::shared_ptr<Aircraft>>(model->aircraft)) {
            if (inMix(*a))
                continue;
            int kind = kinds[a.get()];
            auto runway = a->runway;
            kinds.erase(a.get());
            model->removeAircraft(a);
            auto fresh = makeAircraft(runway, kind, rng);
            kinds[fresh.get()] = kind;
            add(*model, fresh);
        }
    }

    // Still on approach, or still taxiing (or waiting on the way) for the
    // taxiing kinds.
    bool inMix(Aircraft const& a) const
    {
        auto s = a.state;
        if (kinds.at(&a) == 0)
            return s == Aircraft::APPROACH;
        return s == Aircraft::TAXIING_OUT || s == Aircraft::TAXIING_IN || s == Aircraft::WAITING_AT_CROSSING ||
               s == Aircraft::CROSSING || s == Aircraft::WAITING_AT_INTERSECTION;
    }
};

std::shared_ptr<Airport> const& benchAirport()
{
    static std::shared_ptr<Airport> const airport = [] {
        std::mt19937 rng(2026);
        return makeAirport(rng);
    }();
    return airport;
}

void BM_GameStep(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    auto const search = state.range(1) == 0 ? GameModel::ProximitySearch::Grid : GameModel::ProximitySearch::AllPairs;
    Game game(benchAirport(), count, search, 2026);
    auto own = game.use();
    double seconds = 0.0;
    for (auto _ : state) {
        if (game.needsRefill()) {
            state.PauseTiming();
            game.refill();
            state.ResumeTiming();
        }
        auto start = std::chrono::steady_clock::now();
        game.step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double iterations = static_cast<double>(state.iterations());
    state.SetLabel(search == GameModel::ProximitySearch::Grid ? "grid" : "all pairs");
    state.counters["step_us"] = benchmark::Counter(seconds / iterations * 1e6);
    state.counters["frame_share"] = benchmark::Counter(seconds / iterations / STEP);
    state.counters["crashes_per_step"] = benchmark::Counter(static_cast<double>(game.crashes) / iterations);
}

// The same game: the same money, crashes, and aircraft in the same states
// at the same places (bit for bit), in the same order.
bool sameGame(Game const& a, Game const& b) {
    if (a.model->score != b.model->score || a.crashes != b.crashes ||
        a.model->aircraft.size() != b.model->aircraft.size())
        return false;
    for (std::size_t i = 0; i < a.model->aircraft.size(); ++i) {
        Aircraft const& x = *a.model->aircraft[i];
        Aircraft const& y = *b.model->aircraft[i];
        if (x.state != y.state || std::memcmp(&x.location, &y.location, sizeof x.location) != 0) return false;
    }
    return true;
}

// Two identical games, one with each search, stepped alternately.
void BM_GridOverAllPairs(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    Game grid(benchAirport(), count, GameModel::ProximitySearch::Grid, 2026);
    Game pairs(benchAirport(), count, GameModel::ProximitySearch::AllPairs, 2026);
    using Clock = std::chrono::steady_clock;
    double gridSeconds = 0.0, pairSeconds = 0.0;
    for (auto _ : state) {
        if (grid.needsRefill() || pairs.needsRefill()) {
            state.PauseTiming();
            grid.refill();
            pairs.refill();
            state.ResumeTiming();
        }
        {
            auto own = grid.use();
            auto t0 = Clock::now();
            grid.step();
            gridSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        {
            auto own = pairs.use();
            auto t0 = Clock::now();
            pairs.step();
            pairSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    if (!sameGame(grid, pairs)) state.SkipWithError("the two searches played different games");
    double n = static_cast<double>(state.iterations());
    state.counters["grid_us"] = gridSeconds / n * 1e6;
    state.counters["all_pairs_us"] = pairSeconds / n * 1e6;
    state.counters["ratio"] = pairSeconds > 0 ? gridSeconds / pairSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_GameStep)
    ->ArgsProduct({{20, 100, 500, 1000}, {0, 1}})
    ->ArgNames({"aircraft", "all_pairs"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridOverAllPairs)->Arg(100)->Arg(300)->Arg(1000)->ArgName("aircraft")->Unit(benchmark::kMicrosecond);
