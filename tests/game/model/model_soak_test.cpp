// A whole game without a screen: a level file, the spawn tick of the play
// controller and a sensible player, for three game days at double speed.
#include "soak_support.h"

#include "game/level/AirportParser.h"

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
class SoakDriver : public SpawningDriver {
public:
    using SpawningDriver::SpawningDriver;

    int crossings = 0;
    int intersectionWaits = 0;
    std::size_t mostAircraft = 0;

private:
    void play() override
    {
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

    bool runwayFree(std::shared_ptr<Aircraft> const& departure) const
    {
        for (auto const& b : model->aircraft) {
            if (b != departure && b->runway == departure->runway &&
                (b->state == Aircraft::LINING_UP || b->state == Aircraft::LINED_UP))
                return false;
        }
        return true;
    }
};

std::shared_ptr<Airport> soakAirport()
{
    AirportParser parser;
    parser.parseFile(std::string(VELMORA_TEST_DATA) + "/model/model_soak_airport.xml");
    return parser.airport;
}

} // namespace

TEST(ModelSoak, ThreeGameDaysAtDoubleSpeedRunWithoutCrashesOrEndlessWaits)
{
    FixedRandom random(20261212);
    SoakDriver driver(soakAirport());
    GameModel& model = *driver.model;
    ASSERT_EQ(driver.airport->runways.size(), 2u);

    float const dt = 2.0f * STEP;
    int lastDay = 1;
    bool sawNight = false;
    bool sawDayAgain = false;
    while (model.elapsedTime.getDay() <= 3) {
        driver.step(dt);
        ASSERT_EQ(model.collisions, 0) << "at " << model.elapsedTime.getSeconds();
        sawNight |= model.isNight();
        sawDayAgain |= sawNight && !model.isNight();
        lastDay = model.elapsedTime.getDay();
    }
    EXPECT_EQ(lastDay, 4);

    EXPECT_LE(driver.longestHold, 120.0f) << "state " << Aircraft::stateName(driver.longestHoldState);
    // Everything spawned has landed or taken off, or is still in play.
    EXPECT_EQ(model.landings + model.incomingCount, driver.arrivalsSpawned);
    EXPECT_EQ(model.takeoffs + model.outgoingCount, driver.departuresSpawned);
    EXPECT_GE(model.landings, 15);
    EXPECT_GE(model.takeoffs, 30);
    EXPECT_LE(model.incomingCount + model.outgoingCount, 8);
    EXPECT_LE(driver.mostAircraft, 12u);
    // Taxiing traffic met at intersections and crossed runway 18.
    EXPECT_GT(driver.intersectionWaits, 10);
    EXPECT_GE(driver.crossings, model.landings);
    // Half the arrival score per landing, the departure score per take-off,
    // and little or nothing charged for waiting.
    EXPECT_LE(model.score, 30000 + 500 * model.landings + 800 * model.takeoffs);
    EXPECT_GE(model.score, 30000 + 500 * model.landings + 800 * model.takeoffs - 2000);
    // Environment objects came and went along the road.
    EXPECT_GT(driver.environmentObjectsSpawned, 50);
    EXPECT_GT(driver.environmentObjectsLeft, 40);
    EXPECT_EQ(model.envCount, static_cast<int>(model.environmentObjects.size()));
    EXPECT_EQ(driver.environmentObjectsSpawned - driver.environmentObjectsLeft, model.envCount);
    EXPECT_TRUE(sawNight);
    EXPECT_TRUE(sawDayAgain);
}
