// Which aircraft the step looks at: the taxi rule's choice among several
// aircraft in the way, and the grid search against the search over every
// pair (random games played both ways must agree at every step).
#include "soak_support.h"

#include "game/level/AirportParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace modeltest;

namespace {

using Search = GameModel::ProximitySearch;

// A pathless aircraft standing at `at`, heading `direction`.
std::shared_ptr<Aircraft> placed(std::shared_ptr<Aircraft> a, Zentor::Point2D at, Zentor::Vector2D direction,
                                 Aircraft::State state)
{
    a->location = at;
    a->direction = direction;
    a->state = state;
    a->speed = 5.0f;
    return a;
}

// What one step left behind, for comparing two games: per aircraft (in list
// order) its serial number, state, suspended state, position bits and the
// serial of the aircraft it waits for; then the crash pairs of the step and
// the money.
class Trace {
public:
    long long serial(Aircraft const* a)
    {
        if (!a)
            return -1;
        auto [it, added] = serials.emplace(a, static_cast<long long>(serials.size()));
        return it->second;
    }
    void record(GameModel const& model, std::vector<std::pair<long long, long long>> const& crashes)
    {
        std::vector<long long> step;
        for (auto const& a : model.aircraft) {
            std::uint32_t x = 0, y = 0;
            std::memcpy(&x, &a->location.x, sizeof x);
            std::memcpy(&y, &a->location.y, sizeof y);
            step.insert(step.end(), {serial(a.get()), a->state, a->suspendedState, x, y, serial(a->waitingFor.get())});
        }
        step.push_back(-2);
        for (auto const& [p, q] : crashes)
            step.insert(step.end(), {p, q});
        step.push_back(model.score);
        steps.push_back(std::move(step));
    }
    std::vector<std::vector<long long>> steps;

private:
    // Keyed by address only while both aircraft of a game are alive: the
    // games below keep every aircraft they made.
    std::map<Aircraft const*, long long> serials;
};

// Crash pairs and aircraft-steps spent waiting at an intersection in a trace.
std::pair<long long, long long> crashesAndWaits(Trace const& trace)
{
    long long crashes = 0, waits = 0;
    for (auto const& step : trace.steps) {
        auto mark = std::find(step.begin(), step.end(), -2);
        crashes += (step.end() - mark - 2) / 2;
        for (auto at = step.begin(); at + 6 <= mark; at += 6)
            waits += at[1] == Aircraft::WAITING_AT_INTERSECTION;
    }
    return {crashes, waits};
}

void expectSameGames(Trace const& grid, Trace const& pairs)
{
    ASSERT_EQ(grid.steps.size(), pairs.steps.size());
    for (std::size_t i = 0; i < grid.steps.size(); ++i)
        ASSERT_EQ(grid.steps[i], pairs.steps[i]) << "the games part at step " << i;
}

// A crowd on a random airport: two crossing runways with zigzag paths over a
// 1024 x 768 scene, `count` aircraft kept in play (a third on approach, a
// third taxiing out, a third taxiing in), random orders, crashes marked and
// sometimes removed in the middle of the crash walk, finished aircraft
// replaced.
class Crowd {
public:
    Crowd(unsigned seed, std::size_t count, Search search) : rng(seed), count(count)
    {
        airport = std::make_shared<Airport>();
        for (int i = 0; i < 2; ++i) {
            auto r = std::make_shared<Runway>();
            r->name = i == 0 ? "09" : "18";
            r->centreLine = i == 0 ? Zentor::LineSegment2D({100, 400}, {900, 400})
                                   : Zentor::LineSegment2D({500, 50}, {500, 700});
            r->width = 30.0f;
            r->approachPath = zigzag(8);
            r->lineUpPath = zigzag(3);
            r->leavePath = zigzag(4);
            for (int k = 0; k < 4; ++k) {
                r->addTaxiPath(zigzag(6), false);
                r->taxiBackPaths.push_back(zigzag(6));
            }
            airport->runways.push_back(r);
        }
        model = makeModel(airport);
        model->proximitySearch = search;
    }

    Trace play(int steps)
    {
        Trace trace;
        for (int s = 0; s < steps; ++s) {
            refill();
            model->advanceAll(STEP);
            std::vector<std::pair<long long, long long>> crashes;
            for (auto pair = model->getNextCollision(); pair.first; pair = model->getNextCollision()) {
                crashes.emplace_back(trace.serial(pair.first.get()), trace.serial(pair.second.get()));
                pair.first->setState(Aircraft::CRASHED);
                pair.second->setState(Aircraft::CRASHED);
                // The controller may take a wreck away before the walk ends.
                if (chance(0.3))
                    model->removeAircraft(pair.second);
            }
            trace.record(*model, crashes);
            for (auto const& a : std::vector<std::shared_ptr<Aircraft>>(model->aircraft)) {
                if (a->state == Aircraft::GONE || a->state == Aircraft::PARKED || a->state == Aircraft::CRASHED)
                    model->removeAircraft(a);
                else if (chance(0.02))
                    order(*a);
            }
        }
        return trace;
    }

private:
    std::shared_ptr<Zentor::Path2D> zigzag(int points)
    {
        std::uniform_real_distribution<float> x(40.0f, 984.0f), y(40.0f, 728.0f);
        auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
        for (int i = 0; i < points; ++i)
            path->addPoint(static_cast<float>(i), Zentor::Point2D(x(rng), y(rng)));
        path->normalizeLength();
        return path;
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

    void refill()
    {
        while (model->aircraft.size() < count) {
            auto const& r = airport->runways[rng() % airport->runways.size()];
            auto a = std::make_shared<Aircraft>();
            made.push_back(a);
            switch (rng() % 3) {
            case 0:
                a->spawnArriving(r);
                model->addArrivingAircraft(a);
                break;
            case 1:
                a->spawnDeparting(r);
                a->taxi();
                model->addDepartingAircraft(a);
                break;
            default:
                a->spawnArriving(r);
                a->land();
                a->taxiBack();
                model->addArrivingAircraft(a);
                break;
            }
            if (chance(0.5))
                a->cross();
            a->currentPathDistance = std::uniform_real_distribution<float>(0.0f, 0.9f)(rng) * a->path->getLength();
            a->advance(0.0f);
        }
    }

    void order(Aircraft& a)
    {
        switch (a.state) {
        case Aircraft::AT_GATE:
            a.taxi();
            break;
        case Aircraft::HOLDING_SHORT:
            a.lineUp();
            break;
        case Aircraft::LINED_UP:
            a.takeOff();
            break;
        case Aircraft::WAITING_AT_CROSSING:
            a.cross();
            break;
        case Aircraft::APPROACH:
            if (chance(0.5))
                a.goAround();
            else
                a.slowDown();
            break;
        default:
            break;
        }
    }

    std::mt19937 rng;
    std::size_t count;
    std::shared_ptr<Airport> airport;
    std::shared_ptr<GameModel> model;
    std::vector<std::shared_ptr<Aircraft>> made; // keeps every serial's address unique
};

// A level played as the play controller spawns it, with orders given at
// random moments, recording every step.
class RandomPlayer : public SpawningDriver {
public:
    RandomPlayer(std::shared_ptr<Airport> airport, unsigned seed, Search search)
        : SpawningDriver(std::move(airport)), rng(seed)
    {
        model->proximitySearch = search;
    }
    Trace trace;

private:
    void advanced() override { crashes.clear(); }
    void crashed(Aircraft const& a, Aircraft const& b) override
    {
        crashes.emplace_back(trace.serial(&a), trace.serial(&b));
    }
    void play() override
    {
        trace.record(*model, crashes);
        for (auto const& a : model->aircraft) {
            kept.insert(a);
            if (std::uniform_int_distribution<int>(0, 59)(rng) != 0)
                continue;
            switch (a->state) {
            case Aircraft::AT_GATE:
                a->taxi();
                break;
            case Aircraft::HOLDING_SHORT:
                a->takeOff();
                break;
            case Aircraft::WAITING_AT_CROSSING:
                a->cross();
                break;
            default:
                break;
            }
        }
    }

    std::mt19937 rng;
    std::vector<std::pair<long long, long long>> crashes;
    std::set<std::shared_ptr<Aircraft>> kept; // keeps every serial's address unique
};

std::shared_ptr<Airport> soakAirport()
{
    AirportParser parser;
    parser.parseFile(std::string(VELMORA_TEST_DATA) + "/model/model_soak_airport.xml");
    return parser.airport;
}

} // namespace

TEST(ModelSearch, TaxiRuleWaitsForTheAircraftThatEnteredFirstWhateverTheAddresses)
{
    // X taxis east. P stands just ahead of X, Q just behind it; both are in
    // its way. Waiting for P stops X, waiting for Q lets it taxi on, so the
    // choice shows. It follows the order in which P and Q entered the game,
    // whichever of the two lies lower in memory.
    for (bool pFirst : {true, false}) {
        for (bool pLower : {true, false}) {
            FixedRandom random(1);
            GameModel model;
            auto one = std::make_shared<Aircraft>();
            auto two = std::make_shared<Aircraft>();
            if ((one.get() < two.get()) != pLower)
                std::swap(one, two);
            auto x = placed(std::make_shared<Aircraft>(), {100, 100}, {1, 0}, Aircraft::TAXIING_OUT);
            auto p = placed(one, {112, 100}, {0, 1}, Aircraft::TAXIING_IN);
            auto q = placed(two, {88, 100}, {0, 1}, Aircraft::TAXIING_IN);
            ASSERT_EQ(p.get() < q.get(), pLower);
            model.aircraft = pFirst ? std::vector{x, p, q} : std::vector{x, q, p};

            model.advanceAll(0.0f);
            SCOPED_TRACE(testing::Message() << "P first " << pFirst << ", P lower " << pLower);
            if (pFirst) {
                EXPECT_EQ(x->state, Aircraft::WAITING_AT_INTERSECTION);
                EXPECT_EQ(x->waitingFor, p);
            } else {
                EXPECT_EQ(x->state, Aircraft::TAXIING_OUT);
                EXPECT_EQ(x->waitingFor, nullptr);
            }
        }
    }
}

TEST(ModelSearch, GridAndAllPairsPlayIdenticalCrowds)
{
    // Crowded enough for many intersection waits and crashes per second.
    struct Case {
        unsigned seed;
        std::size_t count;
        int steps;
    };
    long long allCrashes = 0;
    for (Case c : {Case{1, 40, 900}, Case{2, 60, 600}, Case{3, 150, 300}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.count << " aircraft");
        Trace grid, pairs;
        {
            FixedRandom random(c.seed);
            grid = Crowd(c.seed, c.count, Search::Grid).play(c.steps);
        }
        {
            FixedRandom random(c.seed);
            pairs = Crowd(c.seed, c.count, Search::AllPairs).play(c.steps);
        }
        expectSameGames(grid, pairs);
        // The games did meet the cases the searches decide.
        auto [crashes, waits] = crashesAndWaits(grid);
        allCrashes += crashes;
        EXPECT_GT(waits, 0);
    }
    EXPECT_GT(allCrashes, 0);
}

TEST(ModelSearch, GridAndAllPairsPlayIdenticalLevelGames)
{
    // Two game days at double speed on the soak level, with orders given
    // late and at random so that aircraft meet on the ground and in the air.
    for (unsigned seed : {7u, 8u}) {
        Trace traces[2];
        for (Search search : {Search::Grid, Search::AllPairs}) {
            FixedRandom random(seed);
            RandomPlayer player(soakAirport(), seed, search);
            for (int s = 0; s < 10800; ++s)
                player.step(2.0f * STEP);
            traces[search == Search::Grid ? 0 : 1] = std::move(player.trace);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectSameGames(traces[0], traces[1]);
        EXPECT_GT(traces[0].steps.back().size(), 6u); // traffic in play at the end
        EXPECT_GT(crashesAndWaits(traces[0]).second, 0); // aircraft met on the ground
    }
}
