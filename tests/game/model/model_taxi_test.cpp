// Runway crossings, taxiway intersections and the crash search.
#include "model_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace modeltest;

namespace {

// Runway "X" runs north from (500, 0) to (500, 600), 20 wide, and takes no
// traffic. Runway "D" has one taxi path east along y = 100 that crosses X.
struct CrossingAirport {
    // The tests below depend on this layout. X's strip has edges at x = 490 and 510. D's taxi path
    // runs from (300, 100) to (700, 100), so it meets X's centre line at (500, 100). D's own
    // centre line lies at y = 700, well clear of that path.
    CrossingAirport()
    {
        x->name = "X";
        x->centreLine = Zentor::LineSegment2D({500, 0}, {500, 600});
        x->width = 20.0f;
        d->name = "D";
        d->centreLine = Zentor::LineSegment2D({0, 700}, {400, 700});
        d->width = 20.0f;
        d->addTaxiPath(polyline({{300, 100}, {700, 100}}), false);
        // The model is made only after both runways are fully set up.
        model = makeModel(makeAirport({x, d}));
    }

    // The aircraft is added to the model before it is ordered to taxi. It starts at the first
    // point of D's taxi path, (300, 100), which the first test checks.
    std::shared_ptr<Aircraft> taxiing()
    {
        auto a = std::make_shared<Aircraft>();
        a->spawnDeparting(d);
        model->addDepartingAircraft(a);
        a->taxi();
        return a;
    }

    // Members are built in declaration order, so the fixed random source is in place before the
    // constructor body calls makeModel.
    FixedRandom random{1};
    std::shared_ptr<Runway> x = std::make_shared<Runway>();
    std::shared_ptr<Runway> d = std::make_shared<Runway>();
    std::shared_ptr<GameModel> model;
};

// A pathless aircraft standing at `at`, heading `direction`.
std::shared_ptr<Aircraft> placed(GameModel& model, Zentor::Point2D at, Zentor::Vector2D direction,
                                 Aircraft::State state, float height = 0.0f)
{
    // The aircraft is pushed straight into the model's list rather than added through
    // addArrivingAircraft or addDepartingAircraft. A waiting aircraft gets speed 0, and every
    // other aircraft gets speed 5.
    auto a = std::make_shared<Aircraft>();
    a->location = at;
    a->direction = direction;
    a->height = height;
    a->state = state;
    a->speed = state == Aircraft::WAITING_AT_INTERSECTION ? 0.0f : 5.0f;
    model.aircraft.push_back(a);
    return a;
}

} // namespace

TEST(ModelTaxi, TaxiingAircraftStopsBeforeACrossingAndCrossesOnTheOrder)
{
    CrossingAirport airport;
    GameModel& model = *airport.model;
    auto a = airport.taxiing();
    EXPECT_TRUE(model.hasCrossingAhead(a));
    EXPECT_EQ(a->location, Zentor::Point2D(300, 100));

    // With the 26-unit margin, the stop lies at 500 − 26 = 474.
    ASSERT_TRUE(runUntil(model, 60.0f, [&] { return a->state == Aircraft::WAITING_AT_CROSSING; }));
    // Stopped 26 units (radius, half the width and 6) before the centre line.
    EXPECT_GT(a->location.x, 474.0f);
    // The upper bound allows 5/30 of a unit of overshoot, which is the distance covered at speed 5
    // in a thirtieth of a second, plus 0.01 of slack.
    EXPECT_LT(a->location.x, 474.0f + 5.0f / 30.0f + 0.01f);
    EXPECT_EQ(a->suspendedState, Aircraft::TAXIING_OUT);
    EXPECT_EQ(a->speed, 0.0f);
    // While it waits, the aircraft already counts as on runway X: the runway test reaches 26 units
    // from the centre line, not just the 10 of half the width.
    EXPECT_EQ(model.isOnRunway(a), airport.x);
    // Only taxiing states look ahead for crossings, as the look-ahead test further down also
    // shows.
    EXPECT_FALSE(model.hasCrossingAhead(a));

    Zentor::Point2D stop = a->location;
    // The predicate never holds, so the model runs the full 20 seconds. The exact equality then
    // shows that the waiting aircraft did not drift at all.
    runUntil(model, 20.0f, [] { return false; });
    EXPECT_EQ(a->state, Aircraft::WAITING_AT_CROSSING);
    EXPECT_EQ(a->location, stop);

    // The order takes effect at once and needs no model step.
    a->cross();
    EXPECT_EQ(a->state, Aircraft::CROSSING);
    ASSERT_TRUE(runUntil(model, 60.0f, [&] { return a->state != Aircraft::CROSSING; }));
    // Back to plain taxiing as soon as it heads away from the centre line.
    EXPECT_EQ(a->state, Aircraft::TAXIING_OUT);
    // Once past x = 500 it is heading away from the centre line, so it is back to taxiing within
    // one step.
    EXPECT_GT(a->location.x, 500.0f);
    EXPECT_LT(a->location.x, 500.0f + 5.0f / 30.0f + 0.01f);
    // The clearance is used up by this one crossing.
    EXPECT_FALSE(a->clearedForCrossing);
    EXPECT_FALSE(model.hasCrossingAhead(a));

    ASSERT_TRUE(runUntil(model, 60.0f, [&] { return a->state == Aircraft::HOLDING_SHORT; }));
}

TEST(ModelTaxi, AircraftClearedBeforehandCrossesWithoutStopping)
{
    CrossingAirport airport;
    GameModel& model = *airport.model;
    auto a = airport.taxiing();
    // Given while taxiing, the order leaves the state as it is and only stores the clearance.
    a->cross();
    EXPECT_EQ(a->state, Aircraft::TAXIING_OUT);
    // Records each distinct state the aircraft passes through, in order.
    std::vector<Aircraft::State> trace{a->state};
    runUntil(model, 120.0f, [&] {
        if (a->state != trace.back())
            trace.push_back(a->state);
        return a->state == Aircraft::HOLDING_SHORT;
    });
    // No WAITING_AT_CROSSING appears in the sequence, so the stored clearance took the aircraft
    // straight into CROSSING.
    EXPECT_EQ(trace, (std::vector<Aircraft::State>{Aircraft::TAXIING_OUT, Aircraft::CROSSING, Aircraft::TAXIING_OUT,
                                                   Aircraft::HOLDING_SHORT}));
    EXPECT_FALSE(a->clearedForCrossing);

    // The clearance was for one runway: cancelling before it also works.
    auto b = airport.taxiing();
    b->cross();
    b->cancelCross();
    ASSERT_TRUE(runUntil(model, 60.0f, [&] { return b->state == Aircraft::WAITING_AT_CROSSING; }));
}

TEST(ModelTaxi, RunwayStripTestNeedsAnAircraftHeadingIntoIt)
{
    CrossingAirport airport;
    GameModel& model = *airport.model;
    struct Case {
        Zentor::Point2D at;
        Zentor::Vector2D heading;
        bool on;
    };
    // The strip test reaches 26 units from x = 500. At x = 474.1 the aircraft is 25.9 units out
    // and counts; at 473.9 it is 26.1 units out and does not. An aircraft parallel to the runway
    // or heading away from it never counts. A heading of (0.6, 0.8) is about 37 degrees off the
    // runway's line and counts, while (0.4, 0.9165) is about 24 degrees off and does not.
    for (Case c : {Case{{474.1f, 100}, {1, 0}, true}, Case{{473.9f, 100}, {1, 0}, false},
                   Case{{525.9f, 100}, {-1, 0}, true}, Case{{490, 100}, {0, 1}, false},     // parallel
                   Case{{490, 100}, {0.6f, 0.8f}, true}, Case{{490, 100}, {0.4f, 0.9165f}, false}, // 30 degrees
                   Case{{480, 100}, {-1, 0}, false}}) {                                       // heading away
        auto a = placed(model, c.at, c.heading, Aircraft::TAXIING_IN);
        // For a taxiing arrival, being on X's strip and being at a crossing must agree.
        EXPECT_EQ(model.isOnRunway(a) == airport.x, c.on) << c.at.x << " " << c.heading.x;
        EXPECT_EQ(model.isAtCrosing(a), c.on);
    }
}

TEST(ModelTaxi, OwnRunwayIsNoCrossingForADeparture)
{
    CrossingAirport airport;
    GameModel& model = *airport.model;
    // The departure's state, its departing flag and its runway change one at a time below, so each
    // result shows which of them decides.
    auto a = placed(model, {480, 100}, {1, 0}, Aircraft::LINING_UP);
    a->departing = true;
    a->runway = airport.x;
    EXPECT_EQ(model.isOnRunway(a), airport.x);
    EXPECT_FALSE(model.isAtCrosing(a));
    a->runway = airport.d;
    EXPECT_TRUE(model.isAtCrosing(a));
    a->departing = false; // an arrival crossing "its" runway still crosses
    a->runway = airport.x;
    EXPECT_TRUE(model.isAtCrosing(a));
    // Aircraft already crossing or holding short are never at a crossing, whatever their runway.
    a->state = Aircraft::CROSSING;
    EXPECT_FALSE(model.isAtCrosing(a));
    a->state = Aircraft::HOLDING_SHORT;
    EXPECT_FALSE(model.isAtCrosing(a));
}

TEST(ModelTaxi, CrossingAheadLooksAlongTheRestOfThePathWithoutMovingTheAircraft)
{
    CrossingAirport airport;
    GameModel& model = *airport.model;
    auto a = airport.taxiing();
    // 100 units along the path puts the aircraft at (400, 100), short of X. advance(0) updates the
    // location and heading without moving the aircraft along the path.
    a->currentPathDistance = 100.0f;
    a->advance(0.0f);
    Zentor::Point2D at = a->location;
    EXPECT_TRUE(model.hasCrossingAhead(a));
    EXPECT_EQ(a->location, at);
    EXPECT_EQ(a->direction, Zentor::Vector2D(1, 0));
    EXPECT_EQ(a->state, Aircraft::TAXIING_OUT);

    // 250 units puts it at (550, 100), past X's 26-unit zone, which ends at 526.
    a->currentPathDistance = 250.0f; // past the runway
    a->advance(0.0f);
    EXPECT_FALSE(model.hasCrossingAhead(a));
    // advance is not called here, so only the path distance changes. 400 is the whole length from
    // x = 300 to 700.
    a->currentPathDistance = 400.0f; // at the end of the path
    EXPECT_FALSE(model.hasCrossingAhead(a));

    // The distance is set back to where a crossing lies ahead, so the two false results that
    // follow come from the state alone.
    a->currentPathDistance = 100.0f;
    a->state = Aircraft::WAITING_AT_INTERSECTION; // not taxiing: no crossing
    EXPECT_FALSE(model.hasCrossingAhead(a));
    a->state = Aircraft::APPROACH;
    EXPECT_FALSE(model.hasCrossingAhead(a));
}

TEST(ModelTaxi, LaterAircraftWaitsAtAnIntersectionUntilTheWayIsClear)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    // The departure taxis west along y = 250; the arrival taxis south along
    // x = 350, five units further from the intersection at (350, 250).
    auto out = std::make_shared<Aircraft>();
    out->spawnDeparting(r);
    model->addDepartingAircraft(out);
    out->taxi();
    auto in = std::make_shared<Aircraft>();
    in->spawnArriving(r);
    model->addArrivingAircraft(in);
    in->land();
    in->taxiBack();
    in->currentPathDistance = 245.0f;

    // Each step checks that no crash is reported. The arrival must yield to the departure, and the
    // departure must never yield.
    bool outWaited = false;
    bool inWaited = false;
    runUntil(*model, 120.0f, [&] {
        outWaited |= out->state == Aircraft::WAITING_AT_INTERSECTION;
        if (in->state == Aircraft::WAITING_AT_INTERSECTION) {
            inWaited = true;
            EXPECT_EQ(in->waitingFor, out);
            EXPECT_EQ(in->suspendedState, Aircraft::TAXIING_IN);
        }
        EXPECT_EQ(model->getNextCollision().first, nullptr);
        return out->state == Aircraft::HOLDING_SHORT && in->state == Aircraft::PARKED;
    });
    EXPECT_TRUE(inWaited);
    EXPECT_FALSE(outWaited);
    EXPECT_EQ(out->state, Aircraft::HOLDING_SHORT);
    EXPECT_EQ(in->state, Aircraft::PARKED);
    // The wait link is cleared once the arrival is back on its way and parked.
    EXPECT_EQ(in->waitingFor, nullptr);
}

TEST(ModelTaxi, NeverWaitsForAnAircraftThatWaitsForIt)
{
    // X taxis east. P, just ahead, already waits for X; Q, beside X, waits
    // for nobody. Whatever the order of the two in memory, X must not wait
    // for P, or the two would wait for each other for ever.
    for (int round = 0; round < 2; ++round) {
        GameModel model;
        // The two aircraft are made one after another. Each round swaps which of them plays P, so
        // P's place in memory relative to Q changes.
        auto first = std::make_shared<Aircraft>();
        auto second = std::make_shared<Aircraft>();
        auto x = placed(model, {100, 100}, {1, 0}, Aircraft::TAXIING_OUT);
        auto p = round == 0 ? first : second;
        auto q = round == 0 ? second : first;
        for (auto const& [a, at, heading, state] :
             {std::tuple{p, Zentor::Point2D(110, 100), Zentor::Vector2D(0, 1), Aircraft::WAITING_AT_INTERSECTION},
              std::tuple{q, Zentor::Point2D(100, 112), Zentor::Vector2D(0, -1), Aircraft::TAXIING_IN}}) {
            a->location = at;
            a->direction = heading;
            a->state = state;
            model.aircraft.push_back(a);
        }
        // P is put into a wait by hand: the state to resume and the aircraft it waits for, X.
        p->suspendedState = Aircraft::TAXIING_IN;
        p->waitingFor = x;

        // The plain search lists every aircraft in X's way, P included.
        EXPECT_EQ(model.getCrossingCollisions(x), (GameModel::AircraftSet{p, q}));
        // Q alone is enough to make this true; the next test shows that P, whose wait leads back
        // to X, does not count.
        EXPECT_TRUE(model.hasCrossingCollision(x));
        model.advanceAll(STEP);
        EXPECT_NE(x->waitingFor, p) << round;
        EXPECT_EQ(x->state, Aircraft::TAXIING_OUT) << round; // Q is not ahead of X
        EXPECT_EQ(p->state, Aircraft::WAITING_AT_INTERSECTION);
    }
}

TEST(ModelTaxi, ThreeAircraftNeverWaitInACircle)
{
    // R waits for X and P waits for R; both are ahead of X. Waiting for
    // either would close a circle, so X goes on.
    GameModel model;
    auto x = placed(model, {100, 100}, {1, 0}, Aircraft::TAXIING_OUT);
    auto p = placed(model, {110, 100}, {0, 1}, Aircraft::WAITING_AT_INTERSECTION);
    auto r = placed(model, {110, 110}, {0, 1}, Aircraft::WAITING_AT_INTERSECTION);
    p->suspendedState = r->suspendedState = Aircraft::TAXIING_IN;
    // The chain runs P → R → X, so waiting for either P or R would lead back to X.
    p->waitingFor = r;
    r->waitingFor = x;
    EXPECT_FALSE(model.hasCrossingCollision(x));

    model.advanceAll(STEP);
    EXPECT_EQ(x->state, Aircraft::TAXIING_OUT);
    EXPECT_EQ(x->waitingFor, nullptr);
    EXPECT_EQ(p->waitingFor, r);
    EXPECT_EQ(r->waitingFor, x);

    // Once the chain is broken P may be waited for again.
    r->waitingFor.reset();
    EXPECT_TRUE(model.hasCrossingCollision(x));
}

TEST(ModelTaxi, ThreeAircraftMeetingAtACrossroadsAllGetThrough)
{
    // Three arrivals converge on (300, 300) from 120 degrees apart, each a
    // little further out than the one before, and taxi on beyond it.
    auto r = std::make_shared<Runway>();
    float const pi = 3.14159265f;
    for (int i = 0; i < 3; ++i) {
        float angle = static_cast<float>(i) * 2.0f * pi / 3.0f;
        // The paths start 100, 103 and 106 units from the crossroads, so the three aircraft reach
        // it 3 units apart. Each path then goes on 100 units beyond it.
        float out = 100.0f + 3.0f * static_cast<float>(i);
        Zentor::Point2D from(300 - out * std::cos(angle), 300 - out * std::sin(angle));
        Zentor::Point2D to(300 + 100 * std::cos(angle), 300 + 100 * std::sin(angle));
        r->taxiBackPaths.push_back(polyline({from, {300, 300}, to}));
    }
    // Every assignment of the three aircraft (made one after another, so
    // usually at rising addresses) to the three paths.
    std::vector<int> paths{0, 1, 2};
    int order = 0;
    do {
        ++order;
        auto model = makeModel(makeAirport({r}));
        std::vector<std::shared_ptr<Aircraft>> all;
        for (int i = 0; i < 3; ++i) {
            auto a = std::make_shared<Aircraft>();
            a->runway = r;
            // The path index is set before taxiBack, so each aircraft takes the path the
            // permutation gives it.
            a->taxiPathIndex = paths[static_cast<std::size_t>(i)];
            a->taxiBack();
            model->addArrivingAircraft(a);
            all.push_back(a);
        }
        float longestWait = 0.0f;
        bool parked = runUntil(*model, 150.0f, [&] {
            int done = 0;
            for (auto const& a : all) {
                if (a->state == Aircraft::WAITING_AT_INTERSECTION)
                    longestWait = std::max(longestWait, a->time - a->stateStartTime);
                done += a->state == Aircraft::PARKED;
            }
            return done == 3;
        });
        EXPECT_TRUE(parked) << order;
        EXPECT_LT(longestWait, 30.0f) << order;
    } while (std::next_permutation(paths.begin(), paths.end()));
    EXPECT_EQ(order, 6);
}

TEST(ModelTaxi, CollisionNeedsCloseRangeAndSimilarHeight)
{
    GameModel model;
    auto a = placed(model, {100, 100}, {1, 0}, Aircraft::APPROACH, 200.0f);
    auto b = placed(model, {120, 100}, {1, 0}, Aircraft::APPROACH, 180.0f);
    // They are 20 units apart, a squared distance of 400. With 20 units of height between them
    // they collide; at 30 units (height 170, just below) they do not.
    EXPECT_TRUE(model.areColliding(a, b)); // 400 < 500, 20 apart in height
    model.resetCollisionIterators();
    EXPECT_EQ(model.getNextCollision().first, nullptr); // 400 >= 256
    b->height = 170.0f;
    EXPECT_FALSE(model.areColliding(a, b));

    struct Case {
        float apart;
        bool crash;
    };
    // Heights now differ by 10. At exactly 16 units apart, 256 is not below 256, so there is no
    // crash; at 15.9, 252.81 is below it. A pair found is reported in list order, and a second
    // call finds nothing, because each pair is visited once.
    b->height = 190.0f;
    for (Case c : {Case{16.0f, false}, Case{15.9f, true}, Case{0.0f, true}}) {
        b->location = {100 + c.apart, 100};
        model.resetCollisionIterators();
        auto pair = model.getNextCollision();
        EXPECT_EQ(pair.first != nullptr, c.crash) << c.apart;
        if (c.crash) {
            EXPECT_EQ(pair, std::make_pair(a, b));
        }
        EXPECT_EQ(model.getNextCollision().first, nullptr);
    }

    EXPECT_FALSE(model.areColliding(a, nullptr));
    // The last case left B at A's point. None of these states can crash, but an aircraft at the
    // gate still blocks a spawn.
    for (Aircraft::State s : {Aircraft::AT_GATE, Aircraft::GONE, Aircraft::PARKED, Aircraft::CRASHED}) {
        b->state = s;
        EXPECT_FALSE(model.areColliding(a, b)) << s;
        EXPECT_EQ(model.areSpawnColliding(a, b), s == Aircraft::AT_GATE) << s;
    }
}

TEST(ModelTaxi, CrashSearchSkipsDeparturesOfOneRunwayAndGroundTraffic)
{
    // Two separate runway objects of the same shape, so only whether the runway is shared differs
    // between the cases.
    auto r1 = makeRunway09();
    auto r2 = makeRunway09();
    struct Case {
        Aircraft::State sa;
        bool da;
        int runwayA;
        Aircraft::State sb;
        bool db;
        int runwayB;
        bool crash;
    };
    // The aircraft stand 5 units apart at height 0. Climbing out and taking off from one runway
    // never crash, but from two runways they do. A going-around departure and a climb-out on one
    // runway do not crash. The two ground pairs never crash, whatever their runways. Landing
    // beside taxiing traffic does crash, and so does lining up under an approach.
    for (Case c : {Case{Aircraft::CLIMBING_OUT, true, 1, Aircraft::TAKING_OFF, true, 1, false},
                   Case{Aircraft::CLIMBING_OUT, true, 1, Aircraft::TAKING_OFF, true, 2, true},
                   Case{Aircraft::GOING_AROUND, true, 1, Aircraft::CLIMBING_OUT, true, 1, false},
                   Case{Aircraft::TAXIING_OUT, true, 1, Aircraft::HOLDING_SHORT, true, 2, false},
                   Case{Aircraft::TAXIING_IN, false, 1, Aircraft::WAITING_AT_INTERSECTION, false, 2, false},
                   Case{Aircraft::LANDING, false, 1, Aircraft::TAXIING_IN, false, 1, true},
                   Case{Aircraft::LINED_UP, true, 1, Aircraft::APPROACH, false, 1, true}}) {
        GameModel model;
        auto a = placed(model, {100, 100}, {1, 0}, c.sa);
        auto b = placed(model, {105, 100}, {1, 0}, c.sb);
        a->departing = c.da;
        b->departing = c.db;
        a->runway = c.runwayA == 1 ? r1 : r2;
        b->runway = c.runwayB == 1 ? r1 : r2;
        model.resetCollisionIterators();
        EXPECT_EQ(model.getNextCollision().first != nullptr, c.crash) << c.sa << " " << c.sb;
    }
}

TEST(ModelTaxi, CrashSearchVisitsEveryPairOnceUntilTheNextStep)
{
    auto r = makeRunway09();
    GameModel model;
    std::vector<std::shared_ptr<Aircraft>> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(placed(model, {100, 100}, {1, 0}, Aircraft::APPROACH, 100.0f));
    // advanceAll(0) starts a fresh walk over the pairs without moving anything.
    model.advanceAll(0.0f);
    std::vector<std::pair<std::shared_ptr<Aircraft>, std::shared_ptr<Aircraft>>> expected{
        {all[0], all[1]}, {all[0], all[2]}, {all[1], all[2]}};
    for (int round = 0; round < 2; ++round) {
        for (auto const& pair : expected)
            EXPECT_EQ(model.getNextCollision(), pair);
        EXPECT_EQ(model.getNextCollision().first, nullptr);
        EXPECT_EQ(model.getNextCollision().first, nullptr);
        model.advanceAll(0.0f);
    }

    // The controller marks crashes; crashed aircraft take no further part.
    for (auto const& a : all)
        a->setState(Aircraft::CRASHED);
    model.advanceAll(0.0f);
    EXPECT_EQ(model.getNextCollision().first, nullptr);

    // Removing aircraft after a search leaves the walk safe.
    model.removeAircraft(all[2]);
    model.removeAircraft(all[1]);
    EXPECT_EQ(model.getNextCollision().first, nullptr);
    model.resetCollisionIterators();
    EXPECT_EQ(model.getNextCollision().first, nullptr);
}

TEST(ModelTaxi, SpawnCollisionCountsAircraftAtTheGate)
{
    GameModel model;
    auto atGate = placed(model, {100, 100}, {1, 0}, Aircraft::AT_GATE);
    auto fresh = std::make_shared<Aircraft>();
    fresh->location = {124, 100}; // 576 < 600
    EXPECT_TRUE(model.hasSpawnCollision(fresh));
    // At 25 units apart the squared distance is 625, which is not below 600.
    fresh->location = {125, 100};
    EXPECT_FALSE(model.hasSpawnCollision(fresh));
    // The aircraft itself, already in the list, does not count.
    EXPECT_FALSE(model.hasSpawnCollision(atGate));
    // Never part of a crash.
    auto passing = placed(model, {100, 100}, {1, 0}, Aircraft::LANDING);
    model.resetCollisionIterators();
    EXPECT_EQ(model.getNextCollision().first, nullptr);
    EXPECT_FALSE(model.areColliding(atGate, passing));
}

TEST(ModelTaxi, LiningUpUnderALandingAircraftEndsInACollision)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto out = std::make_shared<Aircraft>();
    out->spawnDeparting(r);
    model->addDepartingAircraft(out);
    out->taxi();
    out->lineUp();
    ASSERT_TRUE(runUntil(*model, 120.0f, [&] { return out->state == Aircraft::LINED_UP; }));
    // The departure ends lined up near (280, 400), the spot the arrival passes on its way down.
    EXPECT_NEAR(out->location.x, 280.0f, 0.2f);
    EXPECT_NEAR(out->location.y, 400.0f, 0.01f);

    auto in = std::make_shared<Aircraft>();
    in->spawnArriving(r);
    model->addArrivingAircraft(in);
    std::pair<std::shared_ptr<Aircraft>, std::shared_ptr<Aircraft>> crash;
    ASSERT_TRUE(runUntil(*model, 120.0f, [&] {
        crash = model->getNextCollision();
        return crash.first != nullptr;
    }));
    // Either order is accepted, since the pair's order follows the list order of the two aircraft.
    EXPECT_TRUE((crash == std::make_pair(out, in)) || (crash == std::make_pair(in, out)));
    EXPECT_EQ(in->state, Aircraft::APPROACH);
    // 264 is 280 minus the 16-unit crash distance from the earlier test. The arrival is still on
    // approach and low, at no more than 25 in height.
    EXPECT_GT(in->location.x, 264.0f);
    EXPECT_LT(in->location.x, 281.0f);
    EXPECT_LE(in->height, 25.0f);
}
