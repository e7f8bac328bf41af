// Helpers for the game-model tests: polylines, small synthetic airports, a
// fake peer session and a fixed random stream.
#pragma once

#include "game/model/Aircraft.h"
#include "game/level/Airport.h"
#include "game/link/BlueTooth.h"
#include "game/model/GameModel.h"
#include "game/level/Runway.h"
#include "game/level/Trail.h"

#include "platform/foundation/Random.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

namespace modeltest {

constexpr float STEP = 1.0f / 30.0f;

// An arc-length polyline through the points, as the level reader makes them.
inline std::shared_ptr<Zentor::Path2D> polyline(std::initializer_list<Zentor::Point2D> points)
{
    auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
    float key = 0.0f;
    for (auto const& p : points)
        path->addPoint(key++, p);
    path->normalizeLength();
    return path;
}

// Runway "09" from (200, 400) to (800, 400), 30 wide, used west to east by
// arrivals and departures alike:
//   approach   (0, 700) - (0, 400) - (300, 400)       touchdown at (300, 400)
//   landing    (300, 400) - (500, 400)
//   taxi back  (500, 400) - (500, 300) - (350, 300) - (350, 200)
//   taxi out   (400, 250) - (260, 250) - (260, 350)   holding point (260, 350)
//   line up    (260, 350) - (260, 400) - (280, 400)   under the final approach
//   take-off   (280, 400) - (600, 400)
//   leave      (600, 400) - (1000, 400)
// The taxi-back path crosses the taxi-out path at (350, 250).
inline std::shared_ptr<Runway> makeRunway09()
{
    auto r = std::make_shared<Runway>();
    r->name = "09";
    r->centreLine = Zentor::LineSegment2D({200, 400}, {800, 400});
    r->width = 30.0f;
    r->approachPath = polyline({{0, 700}, {0, 400}, {300, 400}});
    r->lineUpPath = polyline({{260, 350}, {260, 400}, {280, 400}});
    r->leavePath = polyline({{600, 400}, {1000, 400}});
    r->addTaxiPath(polyline({{400, 250}, {260, 250}, {260, 350}}), false);
    r->taxiBackPaths.push_back(polyline({{500, 400}, {500, 300}, {350, 300}, {350, 200}}));
    return r;
}

inline std::shared_ptr<Airport> makeAirport(std::initializer_list<std::shared_ptr<Runway>> runways)
{
    auto airport = std::make_shared<Airport>();
    for (auto const& r : runways)
        airport->runways.push_back(r);
    return airport;
}

// A model on a fresh airport at 09:00 of day 1.
inline std::shared_ptr<GameModel> makeModel(std::shared_ptr<Airport> const& airport)
{
    auto model = std::make_shared<GameModel>();
    model->setAirport(airport);
    return model;
}

// Records what the peer link sends.
class FakeSession : public PeerSession {
public:
    void sendDataToAllPeers(std::vector<std::uint8_t> const& data) override { sent.push_back(data); }
    std::vector<std::vector<std::uint8_t>> sent;
};

// Installs a peer session and game type on the shared link for one test
// and takes them away again.
class ScopedPeerGame {
public:
    explicit ScopedPeerGame(int gameType) : session(std::make_shared<FakeSession>())
    {
        BlueTooth::network()->setCurrentSession(session);
        BlueTooth::network()->setGameType(gameType);
    }
    ~ScopedPeerGame()
    {
        BlueTooth::network()->setCurrentSession(nullptr);
        BlueTooth::network()->setGameType(0);
    }
    ScopedPeerGame(ScopedPeerGame const&) = delete;
    ScopedPeerGame& operator=(ScopedPeerGame const&) = delete;

    std::shared_ptr<FakeSession> session;
};

// Both random streams fixed for one test.
struct FixedRandom {
    explicit FixedRandom(unsigned seed)
        : rand(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>(seed)),
          random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(seed + 1))
    {
    }
    ns::ScopedRandomSource rand;
    ns::ScopedRandomSource random;
};

// Steps the model until `done` holds or `seconds` of game time have passed;
// returns whether `done` came true.
template <class Done>
bool runUntil(GameModel& model, float seconds, Done done, float dt = STEP)
{
    for (float t = 0.0f; t < seconds; t += dt) {
        model.advanceAll(dt);
        if (done())
            return true;
    }
    return false;
}

} // namespace modeltest

// Test output names aircraft states: "CROSSING (15)".
inline void PrintTo(Aircraft::State state, std::ostream* out)
{
    *out << Aircraft::stateName(state) << " (" << static_cast<int>(state) << ")";
}
