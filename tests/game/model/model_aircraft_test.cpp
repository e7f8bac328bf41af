// The aircraft state machine: orders, the end-of-path transitions, the
// speed and height profiles, spawning and path rebuilding.
#include "model_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace modeltest;

namespace {

using States = std::vector<Aircraft::State>;

// Steps the model and records every state the aircraft is seen in after a
// step, without repeats, until `last` is reached or `seconds` have passed.
States stateTrace(GameModel& model, Aircraft const& a, Aircraft::State last, float seconds = 300.0f)
{
    // The trace starts with the current state, so the first change is measured against it and not
    // against an empty list.
    States trace{a.state};
    runUntil(model, seconds, [&] {
        // Only changes are recorded, so a state held for many steps appears once, and a state
        // entered and left within one step is never seen.
        if (a.state != trace.back())
            trace.push_back(a.state);
        // The lambda reports whether `last` has been reached, and that is what can end the run
        // before `seconds`.
        return a.state == last;
    });
    return trace;
}

// Spawns first, so the aircraft already has its gate path and state when the model takes it in as
// a departure.
std::shared_ptr<Aircraft> departure(GameModel& model, std::shared_ptr<Runway> const& r)
{
    auto a = std::make_shared<Aircraft>();
    a->spawnDeparting(r);
    model.addDepartingAircraft(a);
    return a;
}

// The arrival counterpart of departure(); the model counts it as incoming at once (incomingCount
// becomes 1 in the parking test).
std::shared_ptr<Aircraft> arrival(GameModel& model, std::shared_ptr<Runway> const& r)
{
    auto a = std::make_shared<Aircraft>();
    a->spawnArriving(r);
    model.addArrivingAircraft(a);
    return a;
}

} // namespace

TEST(ModelAircraft, DepartureClearedForTakeOffRunsThroughEveryStageWithoutStopping)
{
    // Fixes the random source for the whole test, so the spawn's random picks are the same on
    // every run.
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = departure(*model, r);
    EXPECT_EQ(a->state, Aircraft::AT_GATE);
    EXPECT_EQ(a->location, Zentor::Point2D(400, 250));
    EXPECT_EQ(a->direction, Zentor::Vector2D(-1, 0));

    // Cleared at the gate: nothing moves until the taxi order.
    a->takeOff();
    EXPECT_TRUE(a->clearedForTakeoff);
    EXPECT_TRUE(a->clearedForLineUp);
    // The predicate is never true, so the model runs the full five seconds.
    runUntil(*model, 5.0f, [] { return false; });
    EXPECT_EQ(a->state, Aircraft::AT_GATE);
    EXPECT_EQ(a->location, Zentor::Point2D(400, 250));

    a->taxi();
    EXPECT_EQ(a->speed, a->taxiSpeed);
    int takeoffsWhenClimbing = -1;
    int scoreWhenClimbing = 0;
    States trace{a->state};
    // Score and takeoff count are read at the moment CLIMBING_OUT is entered, to show the takeoff
    // is paid when the climb starts and not when the aircraft is gone.
    runUntil(*model, 300.0f, [&] {
        if (a->state != trace.back()) {
            trace.push_back(a->state);
            if (a->state == Aircraft::CLIMBING_OUT) {
                takeoffsWhenClimbing = model->takeoffs;
                scoreWhenClimbing = model->score;
                EXPECT_TRUE(a->popupPending);
                EXPECT_EQ(a->popupAmount, 1000);
            }
        }
        return a->state == Aircraft::GONE;
    });
    // Holding short (2) and lined up (4) pass within the steps that end the
    // taxi and line-up paths.
    EXPECT_EQ(trace, (States{Aircraft::TAXIING_OUT, Aircraft::LINING_UP, Aircraft::TAKING_OFF, Aircraft::CLIMBING_OUT,
                             Aircraft::GONE}));
    EXPECT_EQ(takeoffsWhenClimbing, 1);
    // 31000 is the starting 30000 (see the go-around charge test) plus the 1000 shown in the
    // popup.
    EXPECT_EQ(scoreWhenClimbing, 31000);
    EXPECT_EQ(model->outgoingCount, 0);
    EXPECT_NEAR(a->height, 200.0f, 1.0f);

    // A gone aircraft drops its path on the next step and stays gone.
    model->advanceAll(STEP);
    // One more step after GONE releases the path, and the state does not change.
    EXPECT_EQ(a->path, nullptr);
    EXPECT_EQ(a->state, Aircraft::GONE);
}

TEST(ModelAircraft, LineUpOrderStopsLinedUpUntilTakeOff)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = departure(*model, r);

    // Without orders the aircraft holds short at the end of its taxi path.
    a->taxi();
    // With no line-up or takeoff order, the end of the taxi path leads to HOLDING_SHORT and
    // nothing further.
    EXPECT_EQ(stateTrace(*model, *a, Aircraft::HOLDING_SHORT),
              (States{Aircraft::TAXIING_OUT, Aircraft::HOLDING_SHORT}));
    Zentor::Point2D holding = a->location;
    EXPECT_NEAR(holding.x, 260.0f, 0.01f);
    // 5.1/30 allows for just over one step of travel at 5 units a second with 30 steps a second.
    // One such step adds 5/30 in the resume test further down.
    EXPECT_NEAR(holding.y, 350.0f, 5.1f / 30.0f + 0.01f);
    // Ten idle seconds show that holding short is a resting state: neither the position nor the
    // state changes.
    runUntil(*model, 10.0f, [] { return false; });
    EXPECT_EQ(a->state, Aircraft::HOLDING_SHORT);
    EXPECT_EQ(a->location, holding);

    // lineUp() at the holding point starts at once and stops lined up.
    a->lineUp();
    EXPECT_EQ(a->state, Aircraft::LINING_UP);
    EXPECT_EQ(a->path, r->lineUpPath);
    EXPECT_EQ(stateTrace(*model, *a, Aircraft::LINED_UP), (States{Aircraft::LINING_UP, Aircraft::LINED_UP}));
    runUntil(*model, 10.0f, [] { return false; });
    EXPECT_EQ(a->state, Aircraft::LINED_UP);
    // Lined up is also a resting state, and no takeoff is counted until the takeoff order.
    EXPECT_EQ(model->takeoffs, 0);

    // The takeoff roll starts a new path, so the distance resets to 0 and the roll begins at taxi
    // speed.
    a->takeOff();
    EXPECT_EQ(a->state, Aircraft::TAKING_OFF);
    EXPECT_EQ(a->speed, a->taxiSpeed);
    EXPECT_EQ(a->currentPathDistance, 0.0f);
    EXPECT_EQ(stateTrace(*model, *a, Aircraft::GONE),
              (States{Aircraft::TAKING_OFF, Aircraft::CLIMBING_OUT, Aircraft::GONE}));
    EXPECT_EQ(model->takeoffs, 1);
}

TEST(ModelAircraft, LineUpGivenWhileTaxiingIsCarriedOutAtTheHoldingPoint)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = departure(*model, r);
    a->taxi();
    // The order is stored while taxiing and leaves the state alone. At the end of the taxi path
    // the aircraft goes to LINING_UP in the same step, so HOLDING_SHORT never shows in the trace.
    a->lineUp();
    EXPECT_EQ(a->state, Aircraft::TAXIING_OUT);
    EXPECT_EQ(stateTrace(*model, *a, Aircraft::LINED_UP),
              (States{Aircraft::TAXIING_OUT, Aircraft::LINING_UP, Aircraft::LINED_UP}));
}

TEST(ModelAircraft, ApproachDescendsOverTheLastThreeHundredUnitsAndSlowsAlongThePath)
{
    // A bare runway with only an approach path of 1000 units and a taxi-back path, so the profiles
    // can be read against round distances.
    auto r = std::make_shared<Runway>();
    r->approachPath = polyline({{0, 100}, {1000, 100}});
    r->taxiBackPaths.push_back(polyline({{1100, 100}, {1100, 0}}));
    auto a = std::make_shared<Aircraft>();
    // An arrival starts at the first point of its approach path, at cruising height, with the
    // landing sound still to play.
    a->spawnArriving(r);
    EXPECT_EQ(a->state, Aircraft::APPROACH);
    EXPECT_EQ(a->height, Aircraft::CRUISING_HEIGHT);
    EXPECT_EQ(a->location, Zentor::Point2D(0, 100));
    EXPECT_TRUE(a->landingSoundPending);

    struct Case {
        float distance;
        bool slowed;
        float height;
        float speed;
    };
    // A step of zero seconds places the aircraft at the given distance.
    for (Case c : {Case{0, false, 200, 20}, Case{500, false, 200, 17.5f}, Case{699, false, 200, 16.505f},
                   Case{700, false, 200, 16.5f}, Case{850, false, 100, 15.75f}, Case{999, false, 0.6667f, 15.005f},
                   Case{500, true, 200, 14}, Case{1000 - 150, true, 100, 12.6f}}) {
        // Height is reset and the slowed flag set in every case, so no case inherits anything from
        // the case before it.
        a->height = 200.0f;
        a->slowedDown = c.slowed;
        a->currentPathDistance = c.distance;
        // Cases read as speed = 20 - 5 × d/1000 (500 gives 17.5), height held at 200 until d =
        // 700, then 200 × (1000 - d)/300 (850 gives 100, 999 gives 0.6667). Slowed speeds are 0.8
        // times these (500 gives 14, 850 gives 12.6).
        a->advance(0.0f);
        EXPECT_EQ(a->state, Aircraft::APPROACH);
        EXPECT_NEAR(a->height, c.height, 0.001f) << c.distance;
        EXPECT_NEAR(a->speed, c.speed, 0.001f) << c.distance;
        EXPECT_NEAR(a->location.x, c.distance, 0.01f);
    }
}

TEST(ModelAircraft, LandingSoundIsDueFifteenSecondsBeforeTheExpectedTouchdown)
{
    auto r = std::make_shared<Runway>();
    r->approachPath = polyline({{0, 100}, {1000, 100}});
    r->taxiBackPaths.push_back(polyline({{1100, 100}, {1100, 0}}));
    auto a = std::make_shared<Aircraft>();
    a->spawnArriving(r);
    // The 100-second cap keeps the loop finite if the flag never clears.
    while (a->landingSoundPending && a->time < 100.0f)
        a->advance(STEP);
    // 2 x 1000 / 35 - t <= 15 first holds at t = 42.14 s.
    EXPECT_NEAR(a->time, 42.14f, 0.04f);
    EXPECT_EQ(a->state, Aircraft::APPROACH);
}

TEST(ModelAircraft, RollsAccelerateAndDecelerateAlongTheirCurves)
{
    auto r = makeRunway09();
    auto a = std::make_shared<Aircraft>();
    // The aircraft is set up by hand as lined up on the takeoff path, without spawning, so the
    // roll can be tested alone.
    a->runway = r;
    a->departing = true;
    a->setState(Aircraft::LINED_UP);
    a->path = r->getTakeOffPath(); // 320 units
    a->takeOff();
    EXPECT_EQ(a->state, Aircraft::TAKING_OFF);
    a->currentPathDistance = 80.0f; // p = 0.25
    a->advance(0.0f);
    // At p = 0.25 the expected speed is 5 + 15 × 0.5 = 12.5.
    EXPECT_NEAR(a->speed, 5.0f + 15.0f * 0.5f, 0.001f);

    auto b = std::make_shared<Aircraft>();
    b->spawnArriving(r);
    // land() drops the height to 0 and sets landing speed at once, but the position moves only on
    // the next step.
    b->land();
    EXPECT_EQ(b->state, Aircraft::LANDING);
    EXPECT_EQ(b->height, 0.0f);
    EXPECT_EQ(b->speed, b->landSpeed);
    EXPECT_EQ(b->location, Zentor::Point2D(0, 700)); // moved by the next step
    b->currentPathDistance = 100.0f; // p = 0.5 of 200
    b->advance(0.0f);
    // Halfway along the 200-unit landing roll: 15 - 10 × 0.25 = 12.5.
    EXPECT_NEAR(b->speed, 15.0f - 10.0f * 0.25f, 0.001f);
    EXPECT_EQ(b->location, Zentor::Point2D(400, 400));
    b->slowedDown = true;
    b->advance(0.0f);
    // The slowed flag changes the landing curve to 12 - 7 × 0.25 = 10.25 at the same point.
    EXPECT_NEAR(b->speed, 12.0f - 7.0f * 0.25f, 0.001f);
}

TEST(ModelAircraft, ArrivalLandsTaxisBackAndParksForHalfTheArrivalScore)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    // An odd score shows the halving: 1001 gives a popup of 500, and the score becomes 30000 + 500
    // = 30500.
    r->arrivalScore = 1001;
    auto model = makeModel(makeAirport({r}));
    auto a = arrival(*model, r);
    EXPECT_EQ(model->incomingCount, 1);

    EXPECT_EQ(stateTrace(*model, *a, Aircraft::PARKED),
              (States{Aircraft::APPROACH, Aircraft::LANDING, Aircraft::TAXIING_IN, Aircraft::PARKED}));
    EXPECT_EQ(model->landings, 1);
    EXPECT_EQ(model->incomingCount, 0);
    EXPECT_EQ(model->score, 30500);
    EXPECT_TRUE(a->popupPending);
    EXPECT_EQ(a->popupAmount, 500);
    EXPECT_NEAR(a->location.x, 350.0f, 0.01f);
    EXPECT_NEAR(a->location.y, 200.0f, 5.1f / 30.0f + 0.01f);

    // Parked is final: no more pay, no waiting charges.
    runUntil(*model, 120.0f, [] { return false; });
    EXPECT_EQ(a->state, Aircraft::PARKED);
    EXPECT_EQ(model->score, 30500);
    EXPECT_EQ(model->landings, 1);
}

TEST(ModelAircraft, LandingPayIsNeverNegative)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    // Both runway scores are negative. The expected score stays at 30000 and both popups read 0,
    // so neither movement can take points away.
    r->arrivalScore = -400;
    r->departureScore = -1;
    auto model = makeModel(makeAirport({r}));
    auto in = arrival(*model, r);
    auto out = departure(*model, r);
    out->taxi();
    out->takeOff();
    runUntil(*model, 300.0f, [&] { return in->state == Aircraft::PARKED && out->state == Aircraft::GONE; });
    EXPECT_EQ(model->landings, 1);
    EXPECT_EQ(model->takeoffs, 1);
    EXPECT_EQ(model->score, 30000);
    EXPECT_EQ(in->popupAmount, 0);
    EXPECT_EQ(out->popupAmount, 0);
}

TEST(ModelAircraft, GoAroundFliesOnPastTheRunwayAndLeavesTheScene)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = arrival(*model, r);
    // The aircraft is stopped 400 units into its approach; by then it must already be below 150.
    runUntil(*model, 100.0f, [&] { return a->currentPathDistance >= 400.0f; });
    float heightBefore = a->height;
    EXPECT_LT(heightBefore, 150.0f);

    // goAround() turns the aircraft into a departure at cruise speed. The 2000 charge comes from
    // chargeGoAround() with no peer game, as the next test shows.
    a->goAround();
    model->chargeGoAround(*a);
    EXPECT_EQ(a->state, Aircraft::GOING_AROUND);
    EXPECT_TRUE(a->departing);
    EXPECT_EQ(a->speed, a->cruiseSpeed);
    EXPECT_EQ(model->score, 28000);
    EXPECT_EQ(a->popupAmount, -2000);

    // One unit of height per step, whatever the step's length.
    model->advanceAll(STEP);
    EXPECT_EQ(a->height, heightBefore + 1.0f);
    model->advanceAll(2.0f * STEP);
    EXPECT_EQ(a->height, heightBefore + 2.0f);
    EXPECT_EQ(a->speed, a->cruiseSpeed);

    States trace = stateTrace(*model, *a, Aircraft::GONE);
    EXPECT_EQ(trace, (States{Aircraft::GOING_AROUND, Aircraft::GOING_AROUND_RUNWAY, Aircraft::GOING_AROUND_LEAVING,
                             Aircraft::GONE}));
    // The aircraft leaves along the runway's line (y = 400) past x = 1064, and the landing count
    // and incoming count end at zero.
    EXPECT_GT(a->location.x, 1064.0f);
    EXPECT_NEAR(a->location.y, 400.0f, 0.01f);
    EXPECT_GE(a->height, 200.0f); // climbs by whole units up to the first step at or above 200
    EXPECT_LT(a->height, 201.0f);
    EXPECT_EQ(model->incomingCount, 0);
    EXPECT_EQ(model->landings, 0);
    // The model itself charges nothing for the go-around.
    EXPECT_EQ(model->score, 28000);
}

TEST(ModelAircraft, GoAroundChargeDependsOnTheGame)
{
    struct Case {
        int peerGameType; // -1: no peer
        int cost;
    };
    // Without a peer a go-around costs 2000; in peer game type 1 it costs 10000, and in type 0 it
    // costs nothing.
    for (Case c : {Case{-1, 2000}, Case{1, 10000}, Case{0, 0}}) {
        // Held in a unique_ptr so that the peer game lasts only for its own case and the next case
        // starts without it.
        std::unique_ptr<ScopedPeerGame> peer;
        if (c.peerGameType >= 0)
            peer = std::make_unique<ScopedPeerGame>(c.peerGameType);
        GameModel model;
        Aircraft a;
        model.chargeGoAround(a);
        model.chargeGoAround(a);
        // Two charges take twice the cost off the score.
        EXPECT_EQ(model.score, 30000 - 2 * c.cost) << c.peerGameType;
        EXPECT_EQ(a.popupPending, c.cost != 0);
        // The popup shows a single charge and not the total, and no popup is pending when the cost
        // is 0.
        EXPECT_EQ(a.popupAmount, -c.cost);
    }
}

TEST(ModelAircraft, SpawnAvoidsDisabledTaxiPathsForNinePicks)
{
    auto r = std::make_shared<Runway>();
    auto d0 = polyline({{0, 0}, {10, 0}});
    auto d1 = polyline({{0, 10}, {10, 10}});
    auto e2 = polyline({{0, 20}, {10, 20}});
    // The second argument marks d0 and d1 as disabled, so e2 is the only enabled path.
    r->addTaxiPath(d0, true);
    r->addTaxiPath(d1, true);
    r->addTaxiPath(e2, false);

    {
        auto script = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{3, 1, 0, 5});
        // The scripted source replaces the Rand stream only until the block ends, so the two
        // blocks do not share draws.
        ns::ScopedRandomSource source(ns::RandomStream::Rand, script);
        Aircraft a;
        a.spawnDeparting(r);
        EXPECT_EQ(a.taxiPathIndex, 2);
        // Four draws are used: the pick reaches the enabled e2 only on the fourth, so the first
        // three must have landed on d0 or d1.
        EXPECT_EQ(script->drawn(), 4u);
        EXPECT_EQ(a.path, e2);
        EXPECT_EQ(a.location, Zentor::Point2D(0, 20));
        EXPECT_EQ(a.state, Aircraft::AT_GATE);
        EXPECT_TRUE(a.departing);
        EXPECT_EQ(a.speed, a.taxiSpeed);
    }
    {
        auto script = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{4});
        ns::ScopedRandomSource source(ns::RandomStream::Rand, script);
        Aircraft a;
        a.spawnDeparting(r);
        // The one scripted value serves all ten draws, and every pick lands on the disabled d1.
        EXPECT_EQ(script->drawn(), 10u);
        EXPECT_EQ(a.taxiPathIndex, 1); // the tenth pick stands, disabled or not
        EXPECT_EQ(a.path, d1);
    }
}

TEST(ModelAircraft, SpawningOnARunwayWithoutPathsLeavesTheAircraftStill)
{
    auto bare = std::make_shared<Runway>();
    // A runway with no taxi paths gives a departure no path and leaves its index at 0.
    Aircraft out;
    out.spawnDeparting(bare);
    EXPECT_EQ(out.path, nullptr);
    EXPECT_EQ(out.taxiPathIndex, 0);
    Aircraft in;
    in.spawnArriving(bare);
    EXPECT_EQ(in.path, nullptr);
    // With no path, a step still adds to the clock but does not move the aircraft from the origin.
    in.advance(1.0f);
    EXPECT_EQ(in.time, 1.0f);
    EXPECT_EQ(in.location, Zentor::Point2D(0, 0));
    in.goToNextState(); // approach -> landing with no landing roll
    EXPECT_EQ(in.state, Aircraft::LANDING);
    EXPECT_EQ(in.path, nullptr);
}

TEST(ModelAircraft, CrossOrderOnlyClearsATaxiingAircraftAndIsForgottenAfterTheCrossing)
{
    Aircraft a;
    a.setState(Aircraft::TAXIING_OUT);
    a.speed = 5.0f;
    // cross() on a taxiing aircraft only sets the clearance; the state does not change until a
    // crossing is reached.
    a.cross();
    EXPECT_TRUE(a.clearedForCrossing);
    EXPECT_EQ(a.state, Aircraft::TAXIING_OUT);

    a.waitAtCrossing(); // cleared: straight through 14 into 15
    EXPECT_EQ(a.state, Aircraft::CROSSING);
    EXPECT_EQ(a.suspendedState, Aircraft::TAXIING_OUT);
    EXPECT_EQ(a.speed, a.taxiSpeed);
    // Finishing a crossing restores the taxi state and clears the clearance, so the next crossing
    // needs a new order.
    a.finishCrossing();
    EXPECT_EQ(a.state, Aircraft::TAXIING_OUT);
    EXPECT_FALSE(a.clearedForCrossing);

    a.waitAtCrossing(); // not cleared: waits
    EXPECT_EQ(a.state, Aircraft::WAITING_AT_CROSSING);
    EXPECT_EQ(a.speed, 0.0f);
    // Given while waiting, cross() starts the crossing at once.
    a.cross();
    EXPECT_EQ(a.state, Aircraft::CROSSING);

    // An intersection wait during a crossing keeps the state from before it.
    a.waitAtIntersection();
    EXPECT_EQ(a.state, Aircraft::WAITING_AT_INTERSECTION);
    EXPECT_EQ(a.suspendedState, Aircraft::TAXIING_OUT);
    a.advanceInIntersection();
    // advanceInIntersection() goes back to the state kept from before the crossing, TAXIING_OUT
    // and not CROSSING, at taxi speed.
    EXPECT_EQ(a.state, Aircraft::TAXIING_OUT);
    EXPECT_EQ(a.speed, a.taxiSpeed);
}

TEST(ModelAircraft, LoadPathRebuildsThePathOfEveryState)
{
    auto r = makeRunway09();
    auto secondTaxi = polyline({{450, 150}, {450, 250}, {260, 250}, {260, 350}});
    // Added second, so taxiPathIndex 1 below selects it; the taxi-back path added second is
    // selected by the same index.
    r->addTaxiPath(secondTaxi, false);
    auto secondBack = polyline({{500, 400}, {500, 320}, {600, 320}});
    r->taxiBackPaths.push_back(secondBack);

    auto takeOff = r->getTakeOffPath();
    auto landing = r->getLandingPath();
    // Takeoff and landing paths are compared by their end points and not by pointer.
    auto same = [](Aircraft::PathPtr const& a, Aircraft::PathPtr const& b) {
        return a && b && a->evaluate(0) == b->evaluate(0) && a->evaluate(1) == b->evaluate(1);
    };

    struct Case {
        int state;
        int suspended;
        bool departing;
        Aircraft::PathPtr expected; // null: no path
    };
    // AT_GATE has no path, and APPROACH and GOING_AROUND both reload the approach path. Waiting
    // and crossing states (14, 15, 17) take the path of their suspended state, and GONE, PARKED
    // and CRASHED get none.
    std::vector<Case> cases{
        {0, 0, true, nullptr},
        {1, 0, true, secondTaxi},
        {2, 0, true, secondTaxi},
        {3, 0, true, r->lineUpPath},
        {4, 0, true, takeOff},
        {5, 0, true, takeOff},
        {6, 0, true, r->leavePath},
        {7, 0, true, nullptr},
        {8, 0, false, r->approachPath},
        {9, 0, true, r->approachPath},
        {10, 0, true, landing},
        {11, 0, true, landing},
        {12, 0, false, landing},
        {13, 0, false, secondBack},
        {14, 1, true, secondTaxi},
        {15, 13, false, secondBack},
        {17, 13, false, secondBack},
        {16, 0, false, nullptr},
        {18, 0, true, nullptr},
        // Stopped while lining up: still on the line-up path.
        {14, 3, true, r->lineUpPath},
        {15, 3, true, r->lineUpPath},
        {17, 3, true, r->lineUpPath},
    };
    for (Case const& c : cases) {
        Aircraft a;
        a.runway = r;
        a.taxiPathIndex = 1;
        a.state = static_cast<Aircraft::State>(c.state);
        a.suspendedState = static_cast<Aircraft::State>(c.suspended);
        a.departing = c.departing;
        a.currentPathDistance = 12.5f;
        // A dummy path, so a case where loadPath() failed to replace or clear it would fail the
        // checks.
        a.path = polyline({{-1, -1}, {-2, -2}});
        a.loadPath();
        if (!c.expected)
            EXPECT_EQ(a.path, nullptr) << c.state;
        else if (c.expected == takeOff || c.expected == landing)
            EXPECT_TRUE(same(a.path, c.expected)) << c.state;
        else
            EXPECT_EQ(a.path, c.expected) << c.state << " from " << c.suspended;
        // Only the path is rebuilt; the distance along it is kept in every case.
        EXPECT_EQ(a.currentPathDistance, 12.5f);
    }

    Aircraft noRunway;
    noRunway.state = Aircraft::TAXIING_OUT;
    auto kept = polyline({{0, 0}, {1, 1}});
    noRunway.path = kept;
    // Without a runway there is nothing to rebuild from, so the current path is left alone.
    noRunway.loadPath();
    EXPECT_EQ(noRunway.path, kept);
}

TEST(ModelAircraft, AircraftStoppedWhileLiningUpGoesOnAlongTheLineUpPath)
{
    // After a resume an aircraft that was waiting during its line-up must
    // continue from its place on the line-up path.
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = departure(*model, r);
    a->clearedForLineUp = true;
    a->setState(Aircraft::LINING_UP);
    a->path = r->lineUpPath;
    a->speed = a->taxiSpeed;
    a->currentPathDistance = 30.0f;
    a->advance(0.0f);
    a->waitAtIntersection();
    a->path.reset(); // as read back from the resume file
    a->loadPath();
    // The state suspended during the wait, LINING_UP, comes back, and it now has the rebuilt
    // line-up path under it.
    a->advanceInIntersection();
    EXPECT_EQ(a->state, Aircraft::LINING_UP);
    model->advanceAll(STEP);
    // One step at taxi speed moves 5/30 of a unit on from 30 units along the line-up path.
    EXPECT_NEAR(a->location.x, 260.0f, 0.01f);
    EXPECT_NEAR(a->location.y, 380.0f + 5.0f / 30.0f, 0.01f);
    EXPECT_EQ(stateTrace(*model, *a, Aircraft::LINED_UP), (States{Aircraft::LINING_UP, Aircraft::LINED_UP}));
}

TEST(ModelAircraft, BankingFollowsTheTurnOneSecondAhead)
{
    auto r = makeRunway09();
    auto a = std::make_shared<Aircraft>();
    a->spawnArriving(r);
    // Heading south 10 units before the corner where the approach turns east.
    a->currentPathDistance = 290.0f;
    // The expected bank of -√2 is read while heading south, 10 units before the corner, with the
    // turn inside the next second of flight.
    a->advance(0.0f);
    EXPECT_EQ(a->direction, Zentor::Vector2D(0, -1));
    EXPECT_NEAR(a->getBankingAmount(), -std::sqrt(2.0f), 1e-5f);

    a->currentPathDistance = 100.0f; // straight ahead for the next second
    a->advance(0.0f);
    EXPECT_NEAR(a->getBankingAmount(), 0.0f, 1e-6f);
    a->currentPathDistance = 590.0f; // last second of the approach
    a->advance(0.0f);
    // In the last second of the approach there is no turn ahead, so there is no bank.
    EXPECT_EQ(a->getBankingAmount(), 0.0f);

    a->setState(Aircraft::LANDING); // on the ground
    a->currentPathDistance = 290.0f;
    // On the ground the bank is 0 even at a distance where the approach turns, and that holds
    // without a step.
    EXPECT_EQ(a->getBankingAmount(), 0.0f);
}

TEST(ModelAircraft, QueriesGroupTheStates)
{
    std::vector<int> taxiing, waiting, suspended, holding, outOfPlay;
    for (int s = 0; s <= 18; ++s) {
        Aircraft a;
        a.state = static_cast<Aircraft::State>(s);
        if (a.isTaxiing())
            taxiing.push_back(s);
        if (a.isWaiting())
            waiting.push_back(s);
        if (a.hasSuspendedState())
            suspended.push_back(s);
        if (Aircraft::stateInfo(a.state).holdsPosition)
            holding.push_back(s);
        if (Aircraft::stateInfo(a.state).outOfPlay)
            outOfPlay.push_back(s);
    }
    // Groups are listed by state number; for example 14 and 17, the two waiting-at states, are
    // both waiting and suspended, while 15 (crossing) is taxiing and suspended.
    EXPECT_EQ(taxiing, (std::vector<int>{1, 3, 13, 15}));
    EXPECT_EQ(waiting, (std::vector<int>{0, 2, 4, 14, 17}));
    EXPECT_EQ(suspended, (std::vector<int>{14, 15, 17}));
    EXPECT_EQ(holding, (std::vector<int>{0, 2, 4, 14}));
    EXPECT_EQ(outOfPlay, (std::vector<int>{7, 16, 18}));

    Aircraft a;
    a.state = Aircraft::WAITING_AT_INTERSECTION;
    a.suspendedState = Aircraft::TAXIING_OUT;
    // For a suspended aircraft, isTaxiingToRunway() looks at the suspended state, so TAXIING_OUT
    // counts and TAXIING_IN does not.
    EXPECT_TRUE(a.isTaxiingToRunway());
    a.suspendedState = Aircraft::TAXIING_IN;
    EXPECT_FALSE(a.isTaxiingToRunway());
    // An aircraft that was never spawned reports a path parameter of 0.
    EXPECT_EQ(a.getPathParameter(), 0.0f);
}

TEST(ModelAircraft, EveryStateHasItsOwnRowAndNothingElseIsAState)
{
    struct Case {
        Aircraft::State state;
        char const* name;
    };
    Case const cases[] = {
        {Aircraft::AT_GATE, "AT_GATE"},
        {Aircraft::TAXIING_OUT, "TAXIING_OUT"},
        {Aircraft::HOLDING_SHORT, "HOLDING_SHORT"},
        {Aircraft::LINING_UP, "LINING_UP"},
        {Aircraft::LINED_UP, "LINED_UP"},
        {Aircraft::TAKING_OFF, "TAKING_OFF"},
        {Aircraft::CLIMBING_OUT, "CLIMBING_OUT"},
        {Aircraft::GONE, "GONE"},
        {Aircraft::APPROACH, "APPROACH"},
        {Aircraft::GOING_AROUND, "GOING_AROUND"},
        {Aircraft::GOING_AROUND_RUNWAY, "GOING_AROUND_RUNWAY"},
        {Aircraft::GOING_AROUND_LEAVING, "GOING_AROUND_LEAVING"},
        {Aircraft::LANDING, "LANDING"},
        {Aircraft::TAXIING_IN, "TAXIING_IN"},
        {Aircraft::WAITING_AT_CROSSING, "WAITING_AT_CROSSING"},
        {Aircraft::CROSSING, "CROSSING"},
        {Aircraft::PARKED, "PARKED"},
        {Aircraft::WAITING_AT_INTERSECTION, "WAITING_AT_INTERSECTION"},
        {Aircraft::CRASHED, "CRASHED"},
    };
    // A new state added without a row here makes the count differ and stops the test.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(Aircraft::STATE_COUNT));
    for (auto const& c : cases) {
        EXPECT_TRUE(Aircraft::isValidState(c.state)) << c.name;
        EXPECT_STREQ(Aircraft::stateName(c.state), c.name);
    }

    // Numbers a damaged file may hold are no states, and count as nothing.
    for (int n : {-1, static_cast<int>(Aircraft::STATE_COUNT), 1000}) {
        EXPECT_FALSE(Aircraft::isValidState(n)) << n;
        Aircraft a;
        a.state = static_cast<Aircraft::State>(n);
        EXPECT_STREQ(Aircraft::stateName(a.state), "INVALID");
        // An out-of-range state takes no part in any query and is named INVALID.
        EXPECT_FALSE(a.isTaxiing() || a.isWaiting() || a.hasSuspendedState()) << n;
    }
}
