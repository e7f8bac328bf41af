// The game model: set-up and reset, the clock's night and clouds, scoring,
// waiting penalties, two-player rules, the runway queues and the peer link.
#include "model_support.h"

#include "platform/plist/KeyedArchive.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace modeltest;

namespace {

// A departure of runway 09 that is lined up and will take off once ordered.
std::shared_ptr<Aircraft> linedUpDeparture(GameModel& model, std::shared_ptr<Runway> const& r)
{
    // Spawns a departure on `r`, forces it to LINED_UP with the take-off path from distance 0,
    // then registers it so the model queues and counts it.
    auto a = std::make_shared<Aircraft>();
    a->spawnDeparting(r);
    a->setState(Aircraft::LINED_UP);
    a->path = r->getTakeOffPath();
    a->currentPathDistance = 0.0f;
    model.addDepartingAircraft(a);
    return a;
}

// An aircraft without a path that just waits in `state`, its clock at `time`.
std::shared_ptr<Aircraft> waiter(GameModel& model, std::shared_ptr<Runway> const& r, Aircraft::State state,
                                 float time)
{
    // Sets the fields directly instead of spawning, so the aircraft has no path and does not move.
    // `departing` puts it in the departure queue, and `time` seeds its clock so tests can place
    // the charges.
    auto a = std::make_shared<Aircraft>();
    a->runway = r;
    a->departing = true;
    a->time = time;
    a->setState(state);
    model.addDepartingAircraft(a);
    return a;
}

// Steps until `seconds` of game time have passed and records every charge
// as (the aircraft's clock, amount).
std::vector<std::pair<float, int>> charges(GameModel& model, Aircraft& a, float seconds)
{
    // The predicate clears each pending popup after recording it, so every charge shows up once.
    // It always returns false, so the run lasts the full `seconds`.
    std::vector<std::pair<float, int>> result;
    runUntil(model, seconds, [&] {
        if (a.popupPending) {
            result.emplace_back(a.time, a.popupAmount);
            a.popupPending = false;
        }
        return false;
    });
    return result;
}

} // namespace

TEST(ModelGame, NewGameStartsAtNineOnDayOneWithThirtyThousand)
{
    // A model from makeModel starts at day 1, 09:00, with a score of 30000 and every counter at
    // zero.
    auto model = makeModel(makeAirport({makeRunway09()}));
    EXPECT_EQ(model->elapsedTime.getDay(), 1);
    EXPECT_EQ(model->elapsedTime.getHour(), 9);
    EXPECT_EQ(model->elapsedTime.getMinute(), 0);
    EXPECT_EQ(model->score, 30000);
    EXPECT_EQ(model->landings + model->takeoffs + model->collisions + model->incomingCount +
                  model->outgoingCount + model->envCount,
              0);
    EXPECT_FALSE(model->isNight());
    EXPECT_EQ(model->getNumberOfClouds(), 5);

    model->advanceAll(0.5f);
    // 9:00 is 9 × 15 = 135 game seconds, and the half-second step adds 0.5.
    EXPECT_FLOAT_EQ(model->elapsedTime.getSeconds(), 135.5f);
}

TEST(ModelGame, NightLastsFromTenPmToSevenAm)
{
    GameModel model;
    struct Case {
        int day, hour, minute;
        bool night;
    };
    for (Case c : {Case{1, 22, 0, true}, Case{1, 6, 59, true}, Case{1, 7, 0, false}, Case{1, 21, 59, false},
                   Case{1, 0, 0, true}, Case{2, 3, 0, true}, Case{3, 12, 0, false}, Case{3, 23, 59, true}}) {
        // One game day is 360 s, an hour 15 s and a minute 0.25 s. For example, day 2 at 03:00 is
        // 360 + 45 = 405 s.
        model.elapsedTime = GameTime(static_cast<float>(c.day - 1) * 360.0f + static_cast<float>(c.hour) * 15.0f +
                                     static_cast<float>(c.minute) * 0.25f);
        EXPECT_EQ(model.isNight(), c.night) << c.day << " " << c.hour << ":" << c.minute;
    }
}

TEST(ModelGame, CloudsGrowWithTheHourAndTheDay)
{
    GameModel model;
    struct Case {
        int day, hour, clouds;
    };
    // At 23:00, day 1 gives 13 clouds and day 7 gives 92, while day 20 gives the same 92 as day 7.
    for (Case c : {Case{1, 0, 0}, Case{1, 9, 5}, Case{1, 23, 13}, Case{4, 10, 10}, Case{7, 23, 92},
                   Case{9, 1, 4}, Case{20, 23, 92}}) {
        model.elapsedTime = GameTime(c.day, c.hour);
        EXPECT_EQ(model.getNumberOfClouds(), c.clouds) << c.day << " " << c.hour;
    }
}

TEST(ModelGame, TakeOffPaysCountsAndTellsAConnectedPeer)
{
    struct Case {
        int peerGameType; // -1: no peer
        int pay;
        std::size_t messages;
    };
    // With no peer, a take-off pays 1000 and sends nothing. With game type 1 it pays 1000 and
    // sends one message. With type 0 (the type the survival test uses) it pays nothing but still
    // sends one message.
    for (Case c : {Case{-1, 1000, 0}, Case{1, 1000, 1}, Case{0, 0, 1}}) {
        std::unique_ptr<ScopedPeerGame> peer;
        if (c.peerGameType >= 0)
            peer = std::make_unique<ScopedPeerGame>(c.peerGameType);
        FixedRandom random(1);
        auto r = makeRunway09();
        auto model = makeModel(makeAirport({r}));
        auto a = linedUpDeparture(*model, r);
        model->outgoingCount = 0; // never goes below 0
        // Ordering the take-off and stepping until CLIMBING_OUT is where the pay, the popup and
        // the takeoffs count are expected.
        a->takeOff();
        ASSERT_TRUE(runUntil(*model, 60.0f, [&] { return a->state == Aircraft::CLIMBING_OUT; }));
        EXPECT_EQ(model->score, 30000 + c.pay) << c.peerGameType;
        EXPECT_EQ(a->popupPending, c.pay != 0);
        EXPECT_EQ(model->takeoffs, 1);
        EXPECT_EQ(model->outgoingCount, 0);
        if (peer) {
            ASSERT_EQ(peer->session->sent.size(), c.messages);
            // The one message sent is a keyed archive of a dictionary whose only key is
            // MessageType, set to 3.
            ns::plist::Value message = ns::KeyedUnarchiver::unarchiveObject(peer->session->sent[0]);
            ASSERT_TRUE(message.isDictionary());
            EXPECT_EQ(message.asDictionary().size(), 1u);
            ASSERT_NE(message.find("MessageType"), nullptr);
            EXPECT_EQ(message.find("MessageType")->asInteger(), 3);
        }
        // The climb-out pays nothing more.
        runUntil(*model, 60.0f, [&] { return a->state == Aircraft::GONE; });
        // Score, takeoffs and messages are unchanged after the aircraft is GONE, so each take-off
        // is paid and reported once.
        EXPECT_EQ(model->score, 30000 + c.pay);
        EXPECT_EQ(model->takeoffs, 1);
        if (peer) {
            EXPECT_EQ(peer->session->sent.size(), c.messages);
        }
    }
}

TEST(ModelGame, AircraftWaitingAtTheGatePayGrowingCharges)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = std::make_shared<Aircraft>();
    a->spawnDeparting(r);
    model->addDepartingAircraft(a);

    // Charges fall at clock 30, 40 and 50, and each is 25 more than the one before: 100 + 125 +
    // 150 = 375.
    auto seen = charges(*model, *a, 55.0f);
    ASSERT_EQ(seen.size(), 3u);
    float times[] = {30.0f, 40.0f, 50.0f};
    int amounts[] = {-100, -125, -150};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen[i].first, times[i], 0.04f);
        EXPECT_EQ(seen[i].second, amounts[i]);
    }
    EXPECT_EQ(model->score, 30000 - 375);
    EXPECT_EQ(a->totalPenalty, 375);
    EXPECT_EQ(a->gatePenaltyCount, 3);

    // The gate charge keeps growing over the aircraft's life, not per wait.
    a->taxi();
    // Put back at the gate without a path, it waits again. Its next charge is -175, continuing the
    // sequence from 150 rather than starting over at 100.
    a->setState(Aircraft::AT_GATE);
    a->path.reset();
    seen = charges(*model, *a, 40.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, -175);
}

TEST(ModelGame, OtherWaitsPayAHundredEveryTenSecondsAfterThirty)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    // Holding short since its clock read 33: charged at 70, 80, 90.
    auto a = waiter(*model, r, Aircraft::HOLDING_SHORT, 33.0f);
    // The run lasts 62 s, so the aircraft's clock goes from 33 to 95. The three charges of 100
    // bring the score to 30000 - 300 = 29700.
    auto seen = charges(*model, *a, 95.0f - 33.0f);
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen[i].first, 70.0f + 10.0f * static_cast<float>(i), 0.04f);
        EXPECT_EQ(seen[i].second, -100);
    }
    EXPECT_EQ(model->score, 29700);

    // Every waiting state is charged; moving ones are not.
    struct Case {
        Aircraft::State state;
        bool charged;
    };
    // Each case gets a fresh model. 31 s is long enough for exactly one charge at clock 30 when
    // the state is charged.
    for (Case c : {Case{Aircraft::LINED_UP, true}, Case{Aircraft::WAITING_AT_CROSSING, true},
                   Case{Aircraft::PARKED, false},
                   Case{Aircraft::GONE, false}, Case{Aircraft::CRASHED, false}}) {
        GameModel m;
        auto w = waiter(m, r, c.state, 0.0f);
        EXPECT_EQ(charges(m, *w, 31.0f).size(), c.charged ? 1u : 0u) << c.state;
    }
}

TEST(ModelGame, ChargesStopOnceAnAircraftHasPaidNearlyOneEightyThousand)
{
    GameModel model;
    auto r = makeRunway09();
    auto a = waiter(model, r, Aircraft::HOLDING_SHORT, 0.0f);
    // This starts 150 below 180000. The 30 s charge of 100 brings the total to 179950, and no
    // further charge follows in the remaining 30 s.
    a->totalPenalty = 179850;
    auto seen = charges(model, *a, 60.0f);
    ASSERT_EQ(seen.size(), 1u); // at 30 s; the total is then past the limit
    EXPECT_EQ(a->totalPenalty, 179950);
    EXPECT_EQ(model.score, 29900);
}

TEST(ModelGame, SurvivalGameChargesNothingForWaiting)
{
    // While a peer game of type 0 is active, a waiting aircraft is neither charged nor reported.
    ScopedPeerGame peer(0);
    GameModel model;
    auto r = makeRunway09();
    auto a = waiter(model, r, Aircraft::AT_GATE, 0.0f);
    EXPECT_TRUE(charges(model, *a, 60.0f).empty());
    EXPECT_EQ(model.score, 30000);
    EXPECT_TRUE(peer.session->sent.empty());
}

TEST(ModelGame, ResetEmptiesTheGameButKeepsCrashesAndAdventure)
{
    FixedRandom random(1);
    auto r = makeRunway09();
    auto model = makeModel(makeAirport({r}));
    auto a = std::make_shared<Aircraft>();
    a->spawnDeparting(r);
    model->addDepartingAircraft(a);
    auto b = std::make_shared<Aircraft>();
    b->spawnDeparting(r);
    model->addDepartingAircraft(b);
    model->addEnvironmentObject(std::make_shared<EnvironmentObject>());
    model->score = 100;
    model->collisions = 2;
    model->adventure = true;
    model->landings = 4;
    model->currentIntervalInCount = 3;

    // Reset empties the aircraft, objects and queues and restores the score, while collisions,
    // adventure and the airport stay as they were.
    model->reset();
    EXPECT_TRUE(model->aircraft.empty());
    EXPECT_TRUE(model->environmentObjects.empty());
    EXPECT_TRUE(model->arrivalQueues.empty());
    EXPECT_TRUE(model->departureQueues.empty());
    EXPECT_EQ(model->score, 30000);
    EXPECT_EQ(model->collisions, 2);
    EXPECT_TRUE(model->adventure);
    EXPECT_EQ(model->landings, 0);
    EXPECT_EQ(model->outgoingCount, 0);
    EXPECT_EQ(model->envCount, 0);
    EXPECT_EQ(model->currentIntervalInCount, 0);
    // 120 s is 08:00 on day 1 at 15 s per hour, earlier than the 09:00 a new model starts at.
    EXPECT_FLOAT_EQ(model->elapsedTime.getSeconds(), 120.0f);
    EXPECT_EQ(model->airport->runways.front(), r);
    // The dropped aircraft no longer hold each other.
    EXPECT_EQ(a->aircraftBehind, nullptr);
    EXPECT_EQ(b->aircraftAhead, nullptr);
}

TEST(ModelGame, QueuesLinkNeighboursAndRemovalJoinsThem)
{
    auto r = makeRunway09();
    auto other = makeRunway09();
    GameModel model;
    // An empty model answers null for the last in either queue and 0 for the waiting count.
    EXPECT_EQ(model.getLastInArrivalQueue(r), nullptr);
    EXPECT_EQ(model.getLastInDepartureQueue(r), nullptr);
    EXPECT_EQ(model.getDepartureQueueWaitingCount(r), 0);

    std::vector<std::shared_ptr<Aircraft>> q;
    for (int i = 0; i < 3; ++i) {
        q.push_back(std::make_shared<Aircraft>());
        q.back()->runway = r;
        // Departures on the same runway queue in the order they were added, each linked to the one
        // ahead.
        model.addDepartingAircraft(q.back());
    }
    auto elsewhere = std::make_shared<Aircraft>();
    elsewhere->runway = other;
    // A departure for another runway goes into that runway's own queue and has nothing ahead.
    model.addDepartingAircraft(elsewhere);
    auto arriving = std::make_shared<Aircraft>();
    arriving->runway = r;
    // An aircraft in APPROACH added as arriving goes into the arrival queue and counts as
    // incoming.
    arriving->state = Aircraft::APPROACH;
    model.addArrivingAircraft(arriving);

    EXPECT_EQ(q[1]->aircraftAhead, q[0]);
    EXPECT_EQ(q[0]->aircraftBehind, q[1]);
    EXPECT_EQ(q[2]->aircraftAhead, q[1]);
    EXPECT_EQ(elsewhere->aircraftAhead, nullptr);
    EXPECT_EQ(arriving->aircraftAhead, nullptr);
    EXPECT_EQ(model.getLastInDepartureQueue(r), q[2]);
    EXPECT_EQ(model.getLastInArrivalQueue(r), arriving);
    // outgoingCount counts every departing add: three on `r` plus one elsewhere makes 4.
    EXPECT_EQ(model.outgoingCount, 4);
    EXPECT_EQ(model.incomingCount, 1);
    q[1]->state = Aircraft::TAXIING_OUT;
    // TAXIING_OUT is not counted as waiting, which leaves 2 of the 3 on `r`.
    EXPECT_EQ(model.getDepartureQueueWaitingCount(r), 2);
    EXPECT_EQ(model.getDepartureQueueWaitingCount(other), 1);

    // Removal joins the neighbours around the removed aircraft, clears its own links and takes it
    // off the aircraft list (5 down to 4).
    model.removeAircraft(q[1]);
    EXPECT_EQ(q[2]->aircraftAhead, q[0]);
    EXPECT_EQ(q[0]->aircraftBehind, q[2]);
    EXPECT_EQ(q[1]->aircraftAhead, nullptr);
    EXPECT_EQ(q[1]->aircraftBehind, nullptr);
    EXPECT_EQ(model.aircraft.size(), 4u);
    EXPECT_EQ(model.outgoingCount, 4); // counters are the step's business
    EXPECT_EQ(model.departureQueues[r].size(), 2u);

    // Removing the tail makes q[0] the last in the queue, with nobody behind it.
    model.removeAircraft(q[2]);
    EXPECT_EQ(model.getLastInDepartureQueue(r), q[0]);
    EXPECT_EQ(q[0]->aircraftBehind, nullptr);
}

TEST(ModelGame, AddingNothingIsRefused)
{
    GameModel model;
    try {
        // A null aircraft is refused with a runtime_error carrying this exact message.
        model.addDepartingAircraft(nullptr);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Adding a null aircraft");
    }
    EXPECT_THROW(model.addArrivingAircraft(nullptr), std::runtime_error);
    try {
        model.addEnvironmentObject(nullptr);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Adding a null eo");
    }
    // After the refusals, no list, queue or counter has changed.
    EXPECT_TRUE(model.aircraft.empty());
    EXPECT_TRUE(model.departureQueues.empty());
    EXPECT_EQ(model.outgoingCount + model.incomingCount + model.envCount, 0);
}

TEST(ModelGame, PeerLinkWithoutSessionIsQuiet)
{
    // network() returns the same object on every call. Without a session it reports no connection
    // and game type 0, and sendData has nowhere to send.
    BlueTooth* link = BlueTooth::network();
    EXPECT_EQ(BlueTooth::network(), link);
    EXPECT_FALSE(link->hasConnection());
    EXPECT_EQ(link->getGameType(), 0);
    link->sendData({1, 2, 3}); // nothing to send through

    // A delegate with no overrides can be built, so BlueToothDelegate needs nothing implemented.
    struct Listener : BlueToothDelegate {};
    Listener listener;
    link->setDelegate(&listener);
    EXPECT_EQ(link->getDelegate(), &listener);
    // The listener is local, so the shared link is set back to null before the test ends.
    link->setDelegate(nullptr);

    // While a ScopedPeerGame exists, the same link reports a connection and passes the bytes to
    // the session unchanged.
    ScopedPeerGame peer(1);
    EXPECT_TRUE(link->hasConnection());
    link->sendData({1, 2, 3});
    ASSERT_EQ(peer.session->sent.size(), 1u);
    EXPECT_EQ(peer.session->sent[0], (std::vector<std::uint8_t>{1, 2, 3}));
}
