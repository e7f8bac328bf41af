// The game step on the fake monotonic clock: time measurement, the spawn
// clock, the waits drawn from rand() and the picks from random(), the
// cross-fade and the peer rules, the order of one step.
#include "play_test_support.h"

#include "engine/labels/CCBitmapFontAtlas.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/Button.h"
#include "game/scene/EnvironmentObjectNode.h"

namespace {

constexpr double kFrame = 1.0 / 30.0;
constexpr float kFirstDt = float(GameViewController::kStepInterval);

using PlayStep = PlayTest;

TEST_F(PlayStep, DtComesFromTheMonotonicClockNeverNegativeAndCapped)
{
    GameViewController* game = newGame(testAirport(0, 0));
    ASSERT_TRUE(game->isRunning());
    stepAfter(5.0); // the first step after a start counts 1/30 whatever the gap
    EXPECT_FLOAT_EQ(game->lastDt(), kFirstDt);
    stepAfter(kFrame);
    EXPECT_NEAR(game->lastDt(), kFrame, 1e-6);

    // The wall clock is not read: setting it back an hour changes nothing.
    auto wall = std::make_shared<ns::FakeClock>(1.0e9);
    ns::ScopedClock scopedWall(ns::ClockKind::Wall, wall);
    stepAfter(kFrame);
    wall->advance(-3600.0);
    stepAfter(kFrame);
    EXPECT_NEAR(game->lastDt(), kFrame, 1e-6);

    // The monotonic clock set back (a broken source) gives 0, not a
    // negative dt.
    const float before = game->gameModel()->elapsedTime.getSeconds();
    clock_->advance(-10.0);
    game->step();
    EXPECT_EQ(game->lastDt(), 0.0f);
    EXPECT_FLOAT_EQ(game->gameModel()->elapsedTime.getSeconds(), before);

    // A long stall plays as at most kMaxStepSeconds (times the speed).
    stepAfter(30.0);
    EXPECT_NEAR(game->lastDt(), GameViewController::kMaxStepSeconds, 1e-6);
    game->toggleSpeed();
    stepAfter(30.0);
    EXPECT_NEAR(game->lastDt(), 2 * GameViewController::kMaxStepSeconds, 1e-6);

    // After a pause the first dt is 1/30 again, at speed 1.
    game->togglePause();
    EXPECT_FALSE(game->isRunning());
    clock_->advance(100.0);
    game->togglePause();
    ASSERT_TRUE(game->isRunning());
    EXPECT_EQ(game->speedMult(), 1.0f);
    EXPECT_FALSE(game->hudNode()->speedButton()->isSelected());
    game->step();
    EXPECT_FLOAT_EQ(game->lastDt(), kFirstDt);
}

TEST_F(PlayStep, ALateStepIsPlayedInSubStepsOfAtMostAThirtiethOfASecond)
{
    const double T = GameViewController::kStepInterval;
    struct Case {
        double seconds;
        int parts;
    };
    for (Case c : {Case{0.0, 1}, Case{T, 1}, Case{1.04 * T, 1}, Case{1.1 * T, 2}, Case{2 * T, 2}, Case{0.3, 9},
                   Case{0.3 + 1e-9, 9}, Case{GameViewController::kMaxStepSeconds, 15}}) {
        SCOPED_TRACE(c.seconds);
        const int parts = GameViewController::subStepCount(c.seconds);
        EXPECT_EQ(parts, c.parts);
        EXPECT_LE(c.seconds / parts, 1.05 * T);
    }
}

// A stall of 0.3 s (nine steps that did not come) is played as the steps it
// stands for: the game ends where a game stepped on time ends (the model's
// clock, the aircraft, the spawn clock and the waits), at either speed.
TEST_F(PlayStep, AStalledClockKeepsTheModelsTime)
{
    struct State {
        float elapsed = 0;
        double spawnClock = 0;
        int inWait = 0, outWait = 0;
        std::vector<Zentor::Point2D> aircraft;
    };
    auto play = [&](bool stall, bool doubled) {
        modeltest::FixedRandom seeded(11);
        GameViewController* game = newGame(testAirport(6, 6, 0));
        if (doubled)
            game->toggleSpeed();
        for (int i = 0; i < 300; ++i)
            stepAfter(kFrame);
        if (stall) {
            stepAfter(0.3);
            EXPECT_EQ(game->lastSubSteps(), 9);
            EXPECT_NEAR(game->lastDt(), 0.3 * game->speedMult(), 1e-6);
        } else {
            for (int i = 0; i < 9; ++i)
                stepAfter(kFrame);
        }
        for (int i = 0; i < 300; ++i)
            stepAfter(kFrame);
        State out;
        out.elapsed = game->gameModel()->elapsedTime.getSeconds();
        out.spawnClock = game->timeWithoutSpawns();
        out.inWait = game->inWait();
        out.outWait = game->outWait();
        for (auto const& a : game->gameModel()->aircraft)
            out.aircraft.push_back(a->location);
        game->pause();
        return out;
    };
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "double speed" : "normal speed");
        const State onTime = play(false, doubled);
        const State stalled = play(true, doubled);
        ASSERT_FALSE(onTime.aircraft.empty()) << "traffic should have come";
        EXPECT_NEAR(stalled.elapsed, onTime.elapsed, 1e-3);
        EXPECT_NEAR(stalled.spawnClock, onTime.spawnClock, 1e-6);
        EXPECT_EQ(stalled.inWait, onTime.inWait);
        EXPECT_EQ(stalled.outWait, onTime.outWait);
        ASSERT_EQ(stalled.aircraft.size(), onTime.aircraft.size());
        for (std::size_t i = 0; i < onTime.aircraft.size(); ++i) {
            EXPECT_NEAR(stalled.aircraft[i].x, onTime.aircraft[i].x, 0.01) << i;
            EXPECT_NEAR(stalled.aircraft[i].y, onTime.aircraft[i].y, 0.01) << i;
        }
    }
}

// A late step that goes bankrupt stops there: the rest of it is not played.
TEST_F(PlayStep, ALateStepStopsAtBankruptcy)
{
    GameViewController* game = newGame(testAirport(0, 0));
    stepAfter(kFrame);
    game->gameModel()->score = -1;
    stepAfter(0.3);
    EXPECT_EQ(game->lastSubSteps(), 1);
    EXPECT_TRUE(game->isBankrupt());
    EXPECT_TRUE(game->hasEnded());
}

TEST_F(PlayStep, TheStepTimerRunsThirtyTimesASecondOnTheMainLoop)
{
    GameViewController* game = newGame(testAirport(0, 0));
    const float start = game->gameModel()->elapsedTime.getSeconds();
    advance(1.0);
    const float played = game->gameModel()->elapsedTime.getSeconds() - start;
    EXPECT_NEAR(played, 1.0, 2 * kFrame);
    game->pause();
    advance(1.0);
    EXPECT_NEAR(game->gameModel()->elapsedTime.getSeconds() - start, played, 1e-6);
}

TEST_F(PlayStep, TheSpawnTickRunsEverySixteenthStepAndEveryEighthAtDoubleSpeed)
{
    GameViewController* game = newGame(testAirport(0, 0));
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "double speed" : "normal speed");
        game->pause();
        game->start();
        if (doubled)
            game->toggleSpeed();
        // Ticks happen where the spawn clock goes back to 0.
        std::vector<int> ticks;
        double previous = game->timeWithoutSpawns();
        for (int i = 1; i <= 48; ++i) {
            stepAfter(kFrame);
            if (game->timeWithoutSpawns() < previous)
                ticks.push_back(i);
            previous = game->timeWithoutSpawns();
        }
        // The first tick comes when the clock left by the last round runs
        // out; from then on at the fixed period.
        ASSERT_GE(ticks.size(), 2u);
        const int period = doubled ? 8 : 16;
        for (std::size_t k = 1; k < ticks.size(); ++k)
            EXPECT_EQ(ticks[k] - ticks[k - 1], period);
    }
}

TEST_F(PlayStep, WaitsSpanTheirRangesByDayAndAWaitSpawnsThatManyTicksLater)
{
    struct Case {
        int day;
        std::uint32_t drawn;
        int in, out, eo;
    };
    // rand() % (20 - b) + 8, rand() % (12 - b) + 8, rand() % 30 + 5; b = min(2 day - 2, 8).
    for (Case c : {Case{1, 0, 8, 8, 5}, Case{1, 29, 8 + 9, 8 + 5, 34}, Case{1, 19, 27, 8 + 7, 24},
                   Case{1, 11, 19, 19, 16}, Case{5, 0, 8, 8, 5}, Case{5, 11, 19, 11, 16}, Case{9, 3, 11, 11, 8}}) {
        SCOPED_TRACE(testing::Message() << "day " << c.day << " drawn " << c.drawn);
        ns::ScopedRandomSource waits(ns::RandomStream::Rand, scenetest::script({c.drawn}));
        GameViewController* game = newGame(testAirport(5, 5, 5), false);
        game->gameModel()->elapsedTime = GameTime(c.day, 10);
        game->doSpawns();
        // Drawn and counted down once on the same tick.
        EXPECT_EQ(game->inWait(), c.in - 1);
        EXPECT_EQ(game->outWait(), c.out - 1);
        EXPECT_EQ(game->eoWait(), c.eo - 1);
    }
}

TEST_F(PlayStep, AWaitOfWTicksSpawnsOnTheWthTickAfterTheDrawing)
{
    ns::ScopedRandomSource waits(ns::RandomStream::Rand, scenetest::script({0})); // every wait 8 (objects 5)
    GameViewController* game = newGame(testAirport(3, 0, 0), false);
    GameModel& model = *game->gameModel();
    game->doSpawns(); // draws 8
    for (int tick = 1; tick < 8; ++tick) {
        game->doSpawns();
        EXPECT_TRUE(model.aircraft.empty()) << tick;
    }
    game->doSpawns(); // the 8th tick after the drawing
    ASSERT_EQ(model.aircraft.size(), 1u);
    EXPECT_EQ(model.aircraft[0]->state, Aircraft::APPROACH);
    EXPECT_EQ(game->gameLayer()->aircraftNodes().size(), 1u);
    EXPECT_EQ(model.currentIntervalInCount, 1);
    EXPECT_EQ(game->inWait(), -1); // the next wait comes on the next tick
}

TEST_F(PlayStep, WaitsComeFromRandAndRunwayPicksFromRandom)
{
    // Two runways alike but for their name.
    auto airport = testAirport(1, 1, 0);
    auto second = modeltest::makeRunway09();
    second->name = "09R";
    airport->runways.push_back(second);
    GameViewController* game = newGame(airport, false);
    auto waits = scenetest::script({3}); // waits of 11 ticks
    auto picks = scenetest::script({1}); // the second candidate
    ns::ScopedRandomSource w(ns::RandomStream::Rand, waits);
    ns::ScopedRandomSource p(ns::RandomStream::Random, picks);
    game->doSpawns();
    EXPECT_EQ(game->inWait(), 10);
    EXPECT_EQ(game->outWait(), 10);
    EXPECT_EQ(picks->drawn(), 0u);
    for (int i = 0; i < 10; ++i)
        game->doSpawns();
    EXPECT_EQ(picks->drawn(), 0u);
    game->doSpawns();
    ASSERT_EQ(game->gameModel()->aircraft.size(), 2u);
    EXPECT_EQ(picks->drawn(), 2u);
    for (auto const& a : game->gameModel()->aircraft)
        EXPECT_EQ(a->runway, second);
}

TEST_F(PlayStep, NoDecisionDuringTheDayNightCrossFade)
{
    auto waits = scenetest::script({0});
    ns::ScopedRandomSource w(ns::RandomStream::Rand, waits);
    GameViewController* game = newGame(testAirport(3, 3, 3), false);
    game->gameLayer()->setNight(1.0f);
    ASSERT_TRUE(game->gameLayer()->isNightDayTransition());
    for (int i = 0; i < 40; ++i)
        game->doSpawns();
    EXPECT_EQ(waits->drawn(), 0u);
    EXPECT_EQ(game->inWait(), -1);
    EXPECT_TRUE(game->gameModel()->aircraft.empty());
}

TEST_F(PlayStep, AConnectedDeviceSpawnsNoArrivalsOfItsOwn)
{
    modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
    ns::ScopedRandomSource w(ns::RandomStream::Rand, scenetest::script({0}));
    GameViewController* game = newGame(testAirport(5, 0, 0), false);
    for (int i = 0; i < 100; ++i)
        game->doSpawns();
    EXPECT_TRUE(game->gameModel()->aircraft.empty());
    EXPECT_EQ(game->inWait(), 0); // waits at 0, draws nothing new

    // The peer's take-off message brings one.
    game->didRecieveData(encodePeerMessage(BlueTooth::TAKE_OFF));
    EXPECT_EQ(game->gameModel()->aircraft.size(), 1u);
}

TEST_F(PlayStep, ADepartureCollidingAtSpawnIsDroppedSilently)
{
    GameViewController* game = newGame(testAirport(0, 1, 0), false);
    GameModel& model = *game->gameModel();
    // Something on the ground where the taxi path starts.
    auto probe = std::make_shared<Aircraft>();
    probe->spawnDeparting(model.airport->runways[0]);
    auto blocker = scenetest::aircraftAt(probe->location.x, probe->location.y, 0, probe->height, Aircraft::TAXIING_IN);
    blocker->departing = false;
    model.aircraft.push_back(blocker);
    ns::LogCapture log;
    game->spawnOut();
    EXPECT_EQ(model.aircraft.size(), 1u);
    EXPECT_EQ(model.currentIntervalOutCount, 0);
    EXPECT_EQ(game->gameLayer()->aircraftNodes().size(), 0u);
}

TEST_F(PlayStep, OneStepWithNightfallADueTickAndDebtDecidesNothingAndEndsOnce)
{
    auto waits = scenetest::script({0});
    ns::ScopedRandomSource w(ns::RandomStream::Rand, waits);
    GameViewController* game = newGame(testAirport(3, 3, 3));
    GameModel& model = *game->gameModel();
    for (int i = 0; i < 15; ++i)
        stepAfter(kFrame);
    ASSERT_GT(game->timeWithoutSpawns(), 0.9); // the tick is due in the next step
    // Just before 22:00 of day 3, money about to go.
    model.elapsedTime = GameTime(GameTime(3, 22).getSeconds() - 0.01f);
    model.score = -1;
    stepAfter(kFrame);
    EXPECT_TRUE(game->gameLayer()->isNight());
    EXPECT_TRUE(game->gameLayer()->isNightDayTransition());
    EXPECT_EQ(game->timeWithoutSpawns(), 0.0); // the tick ran ...
    EXPECT_EQ(waits->drawn(), 0u);             // ... and decided nothing
    EXPECT_EQ(game->inWait(), -1);
    EXPECT_NE(game->hudNode()->dayLabel()->string().find('3'), std::string::npos);
    EXPECT_NE(game->hudNode()->salaryLabel()->string().find('-'), std::string::npos);
    EXPECT_TRUE(game->isBankrupt());
    EXPECT_TRUE(game->hasEnded());
    EXPECT_EQ(game->endCount(), 0); // scheduled, not yet run
    for (int i = 0; i < 5; ++i)
        stepAfter(kFrame);
    runPending();
    EXPECT_EQ(game->endCount(), 1);
}

TEST_F(PlayStep, FinishedAircraftAndObjectsLeaveAndMoneyPopsUp)
{
    GameViewController* game = newGame(testAirport(0, 0, 0));
    GameModel& model = *game->gameModel();
    auto parked = scenetest::aircraftAt(500, 300, 0, 0, Aircraft::PARKED);
    auto paid = scenetest::aircraftAt(600, 300, 0, 0, Aircraft::PARKED);
    parked->time = 10;
    parked->stateStartTime = 7;
    paid->time = paid->stateStartTime = 10;
    paid->popupPending = true;
    paid->popupAmount = 0;
    for (auto const& a : {parked, paid}) {
        model.aircraft.push_back(a);
        AircraftNode* node = AircraftNode::node();
        node->setAircraft(a);
        game->gameLayer()->addAircraftNode(node);
    }
    game->select(game->gameLayer()->aircraftNodes()[0].get());
    stepAfter(kFrame);
    ASSERT_EQ(model.aircraft.size(), 1u);
    EXPECT_EQ(model.aircraft[0], paid);
    EXPECT_EQ(game->selectedAircraftNode(), nullptr);
    EXPECT_FALSE(paid->popupPending);
    AircraftNode* shown = game->gameLayer()->aircraftNodes()[0].get();
    ASSERT_TRUE(shown->scrollingText());
    EXPECT_EQ(std::string(shown->scrollingText()->string()), "$0");
}

} // namespace
