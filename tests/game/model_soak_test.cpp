// A whole game without a screen: a level file, the spawn tick of the play
// controller and a sensible player, for three game days at double speed.
#include "model_support.h"

#include "game/AirportParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace modeltest;

namespace {

// Plays a level the way the play controller steps and spawns it, with the
// player's orders given by simple rules: taxi at once, take off when no
// other departure is lining up (departures of one runway never collide, and
// the level keeps arrivals off the departures' part of the strip), cross
// every runway on arrival.
class SoakDriver {
public:
    explicit SoakDriver(std::shared_ptr<Airport> airport) : airport(std::move(airport))
    {
        model = makeModel(this->airport);
    }

    // One game step of `dt` scaled seconds.
    void step(float dt)
    {
        timeWithoutSpawns += dt;
        model->advanceAll(dt);

        // Asks for collision pairs until one comes back with a null first aircraft. Each pair is
        // marked crashed and added to the model's count, and the test requires that count to stay
        // at zero after every step.
        for (auto pair = model->getNextCollision(); pair.first; pair = model->getNextCollision()) {
            pair.first->setState(Aircraft::CRASHED);
            pair.second->setState(Aircraft::CRASHED);
            model->collisions += 1;
        }

        // Iterates over a copy because removeAircraft changes model->aircraft during the loop. An
        // aircraft that is gone, parked or crashed is removed once it has spent more than 2
        // seconds in that state by its own clock. Its hold record is erased at the same time, so
        // the pointer-keyed map never keeps an entry for a freed aircraft.
        for (auto const& a : std::vector<std::shared_ptr<Aircraft>>(model->aircraft)) {
            a->popupPending = false;
            bool finished = a->state == Aircraft::GONE || a->state == Aircraft::PARKED || a->state == Aircraft::CRASHED;
            if (finished && a->time - a->stateStartTime > 2.0f) {
                model->removeAircraft(a);
                held.erase(a.get());
            }
        }
        // Also works on a copy for the same reason. Each exited object that is removed is counted,
        // which lets the test check that spawned minus left equals the model's envCount.
        for (auto const& eo : std::vector<std::shared_ptr<EnvironmentObject>>(model->environmentObjects)) {
            if (eo->exited) {
                model->removeEnvironmentObject(eo);
                environmentObjectsLeft += 1;
            }
        }

        // doSpawns runs only once the counter reaches 1.0, and then the counter restarts at zero.
        // The wait counters in doSpawns therefore count spawn ticks, not steps.
        if (timeWithoutSpawns < 1.0)
            timeWithoutSpawns += dt;
        else {
            doSpawns();
            timeWithoutSpawns = 0.0;
        }

        // The player acts after spawning, so an aircraft that spawns at a gate is given its taxi
        // order in the same step. Holds are measured last, on the positions left after all moves.
        play();
        watchHolds();
    }

    std::shared_ptr<Airport> airport;
    std::shared_ptr<GameModel> model;
    // Seconds of the aircraft's own clock. longestHoldState is the state it was in when the record
    // was set, or -1 if no aircraft ever stood still.
    float longestHold = 0.0f;
    int longestHoldState = -1;
    int arrivalsSpawned = 0;
    int departuresSpawned = 0;
    int departuresDropped = 0;
    int environmentObjectsSpawned = 0;
    int environmentObjectsLeft = 0;
    int crossings = 0;
    int intersectionWaits = 0;
    std::size_t mostAircraft = 0;

private:
    void doSpawns()
    {
        TrafficModel const& traffic = *airport->traffic;
        GameTime clock = model->elapsedTime;
        // Shortens the random waits as days pass. Day 1 gives 0, day 3 gives 4, and day 5 or later
        // gives 8. So on day 3 an arrival wait is 8 to 23 ticks and a departure wait is 8 to 15
        // ticks.
        int b = std::min(2 * clock.getDay() - 2, 8);
        GameTime start = traffic.getCurrentIntervalStart(clock);
        // When the traffic model's interval start has moved past the stored one, the in and out
        // counts restart. Each interval's quota is then measured from zero.
        if (model->currentIntervalStart < start.getSeconds()) {
            model->currentIntervalInCount = 0;
            model->currentIntervalOutCount = 0;
            model->currentIntervalStart = start.getSeconds();
        }
        // A wait of -1 means nothing is scheduled. A new wait is drawn only while the interval
        // still wants more arrivals than it has counted. If spawnIn finds no runway, the count
        // stays the same and the next tick draws a new wait.
        if (inWait == -1 && traffic.getIncomingTraffic(clock) - model->currentIntervalInCount > 0)
            inWait = ns::rand() % (20 - b) + 8;
        if (inWait == 0) {
            spawnIn();
            inWait = -1;
        } else if (inWait > 0) {
            inWait -= 1;
        }
        if (outWait == -1 && traffic.getOutgoingTraffic(clock) - model->currentIntervalOutCount > 0)
            outWait = ns::rand() % (12 - b) + 8;
        if (outWait == 0) {
            spawnOut();
            outWait = -1;
        } else if (outWait > 0) {
            outWait -= 1;
        }
        // Environment objects are checked against the model's live envCount rather than a
        // per-interval count.
        if (eoWait == -1 && traffic.getEnvTraffic(clock) - model->envCount > 0)
            eoWait = ns::rand() % 30 + 5;
        if (eoWait == 0) {
            spawnEnvironmentObject();
            eoWait = -1;
        } else if (eoWait > 0) {
            eoWait -= 1;
        }
    }

    void spawnIn()
    {
        std::vector<std::shared_ptr<Runway>> candidates;
        for (auto const& r : airport->runways) {
            auto last = model->getLastInArrivalQueue(r);
            // A runway qualifies only if it has an approach path and its last queued arrival is
            // older than 12 seconds by that aircraft's clock, or it has no queued arrival at all.
            if (r->approachPath && (!last || last->time > 12.0f))
                candidates.push_back(r);
        }
        if (candidates.empty())
            return;
        auto a = std::make_shared<Aircraft>();
        a->spawnArriving(candidates[static_cast<std::size_t>(ns::random()) % candidates.size()]);
        model->addArrivingAircraft(a);
        model->currentIntervalInCount += 1;
        arrivalsSpawned += 1;
    }

    void spawnOut()
    {
        std::vector<std::shared_ptr<Runway>> candidates;
        for (auto const& r : airport->runways) {
            auto last = model->getLastInDepartureQueue(r);
            // A runway needs enabled taxi paths and fewer waiting departures than taxi paths. Its
            // last departure must also be more than 5 seconds old.
            if (!r->enabledTaxiPaths.empty() &&
                model->getDepartureQueueWaitingCount(r) < static_cast<int>(r->enabledTaxiPaths.size()) &&
                (!last || last->time > 5.0f))
                candidates.push_back(r);
        }
        if (candidates.empty())
            return;
        auto a = std::make_shared<Aircraft>();
        a->spawnDeparting(candidates[static_cast<std::size_t>(ns::random()) % candidates.size()]);
        // A departure that would collide where it spawns is dropped and counted. The out count is
        // not raised, so the interval's quota will try again.
        if (model->hasSpawnCollision(a)) {
            departuresDropped += 1;
            return;
        }
        model->addDepartingAircraft(a);
        model->currentIntervalOutCount += 1;
        departuresSpawned += 1;
    }

    void spawnEnvironmentObject()
    {
        // With no trails nothing spawns, but the caller still resets eoWait to -1.
        if (airport->trails.empty())
            return;
        auto eo = std::make_shared<EnvironmentObject>();
        eo->spawn(airport->trails[static_cast<std::size_t>(ns::random()) % airport->trails.size()]);
        model->addEnvironmentObject(eo);
        environmentObjectsSpawned += 1;
    }

    // The player.
    void play()
    {
        // Gives at most one order per aircraft per step. Take-off waits on runwayFree. An
        // intersection wait is counted only on the step it began, when stateStartTime equals time,
        // so each wait counts once.
        for (auto const& a : model->aircraft) {
            if (a->state == Aircraft::AT_GATE) {
                a->taxi();
            } else if (a->state == Aircraft::HOLDING_SHORT && runwayFree(a)) {
                a->takeOff();
            } else if (a->state == Aircraft::WAITING_AT_INTERSECTION && a->stateStartTime == a->time) {
                intersectionWaits += 1;
            } else if (a->state == Aircraft::WAITING_AT_CROSSING) {
                a->cross();
                crossings += 1;
            }
        }
        mostAircraft = std::max(mostAircraft, model->aircraft.size());
    }

    // Returns false while any other aircraft on the same runway is lining up or lined up.
    bool runwayFree(std::shared_ptr<Aircraft> const& departure) const
    {
        for (auto const& b : model->aircraft) {
            if (b != departure && b->runway == departure->runway &&
                (b->state == Aircraft::LINING_UP || b->state == Aircraft::LINED_UP))
                return false;
        }
        return true;
    }

    // How long each aircraft has stood at one point, by its own clock.
    void watchHolds()
    {
        for (auto const& a : model->aircraft) {
            // operator[] creates an unseen Hold for a new aircraft, so its first visit only
            // records its position.
            Hold& h = held[a.get()];
            // A move of more than 0.01 in x or y restarts the hold. For example, an aircraft
            // standing at (260, 350) from time 40 to 100 yields a 60-second hold.
            if (!h.seen || std::fabs(a->location.x - h.at.x) > 0.01f || std::fabs(a->location.y - h.at.y) > 0.01f) {
                h = Hold{true, a->location, a->time};
                continue;
            }
            // Gone and parked aircraft stand still until they are removed, so they are not
            // measured.
            bool finished = a->state == Aircraft::GONE || a->state == Aircraft::PARKED;
            if (!finished && a->time - h.since > longestHold) {
                longestHold = a->time - h.since;
                longestHoldState = a->state;
            }
        }
    }

    // Records where an aircraft last stood and the aircraft time at which it started standing
    // there.
    struct Hold {
        bool seen = false;
        Zentor::Point2D at;
        float since = 0.0f;
    };
    std::map<Aircraft const*, Hold> held;
    double timeWithoutSpawns = 0.0;
    int inWait = -1;
    int outWait = -1;
    int eoWait = -1;
};

std::shared_ptr<Airport> soakAirport()
{
    AirportParser parser;
    // Reads the level from the test-data directory and returns whatever airport the parser built.
    parser.parseFile(std::string(VELMORA_TEST_DATA) + "/model_soak_airport.xml");
    return parser.airport;
}

} // namespace

TEST(ModelSoak, ThreeGameDaysAtDoubleSpeedRunWithoutCrashesOrEndlessWaits)
{
    // Seeds both random streams, so every run spawns the same traffic.
    FixedRandom random(20261212);
    SoakDriver driver(soakAirport());
    GameModel& model = *driver.model;
    ASSERT_EQ(driver.airport->runways.size(), 2u);

    float const dt = 2.0f * STEP;
    int lastDay = 1;
    bool sawNight = false;
    bool sawDayAgain = false;
    // Stops on the first step of day 4, which is why lastDay is expected to be 4.
    while (model.elapsedTime.getDay() <= 3) {
        driver.step(dt);
        ASSERT_EQ(model.collisions, 0) << "at " << model.elapsedTime.getSeconds();
        sawNight |= model.isNight();
        // Set only after night has been seen, so it proves that a night ended.
        sawDayAgain |= sawNight && !model.isNight();
        lastDay = model.elapsedTime.getDay();
    }
    EXPECT_EQ(lastDay, 4);

    EXPECT_LE(driver.longestHold, 120.0f) << "state " << driver.longestHoldState;
    // Everything spawned has landed or taken off, or is still in play.
    EXPECT_EQ(model.landings + model.incomingCount, driver.arrivalsSpawned);
    EXPECT_EQ(model.takeoffs + model.outgoingCount, driver.departuresSpawned);
    EXPECT_GE(model.landings, 15);
    EXPECT_GE(model.takeoffs, 30);
    EXPECT_LE(model.incomingCount + model.outgoingCount, 8);
    EXPECT_LE(driver.mostAircraft, 12u);
    // Taxiing traffic met at intersections and crossed runway 18.
    EXPECT_GT(driver.intersectionWaits, 10);
    // Every arrival crosses a runway on its way in, so there are at least as many crossings as
    // landings.
    EXPECT_GE(driver.crossings, model.landings);
    // Half the arrival score per landing, the departure score per take-off,
    // and little or nothing charged for waiting.
    EXPECT_LE(model.score, 30000 + 500 * model.landings + 800 * model.takeoffs);
    EXPECT_GE(model.score, 30000 + 500 * model.landings + 800 * model.takeoffs - 2000);
    // Environment objects came and went along the road.
    EXPECT_GT(driver.environmentObjectsSpawned, 50);
    EXPECT_GT(driver.environmentObjectsLeft, 40);
    EXPECT_EQ(model.envCount, static_cast<int>(model.environmentObjects.size()));
    // Objects that were spawned minus those that left must equal the model's live count.
    EXPECT_EQ(driver.environmentObjectsSpawned - driver.environmentObjectsLeft, model.envCount);
    EXPECT_TRUE(sawNight);
    EXPECT_TRUE(sawDayAgain);
}
