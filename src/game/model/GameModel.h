#pragma once

#include "game/model/Aircraft.h"
#include "game/level/Airport.h"
#include "game/model/EnvironmentObject.h"
#include "game/level/GameTime.h"
#include "game/level/Runway.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// One running game without a screen: the airport, the aircraft and
// environment objects in play, the money, the traffic counters and the game
// clock. The play controller steps it (advanceAll), then takes the crash
// pairs (getNextCollision), and spawns and removes traffic through it. It
// pays for take-offs and landings, charges aircraft that wait too long,
// stops and releases taxiing aircraft at intersections and runway
// crossings, and in a two-player game tells the peer of every take-off.
//
// Sets and maps keyed by shared pointers are ordered by object address;
// where a rule takes the first element of such a set, the lowest address
// wins.
class GameModel {
public:
    using AircraftPtr = std::shared_ptr<Aircraft>;
    using RunwayPtr = std::shared_ptr<Runway>;
    using AircraftSet = std::set<AircraftPtr>;
    using Queue = std::deque<AircraftPtr>;
    using QueueMap = std::map<RunwayPtr, Queue>;

    GameModel() = default;
    // Breaks the links between aircraft (queue neighbours, the aircraft
    // waited for) so that none keeps another alive.
    ~GameModel();
    GameModel(GameModel const&) = delete;
    GameModel& operator=(GameModel const&) = delete;

    // Installs the level and sets the clock to 09:00 of day 1 with all
    // traffic counters at 0; money, traffic in play and queues stay.
    void setAirport(std::shared_ptr<Airport> const& newAirport);
    // Empties the game and goes back to 08:00 of day 1 with the start money
    // (crashes counted and the adventure flag stay).
    void reset();

    // One game step of dt seconds.
    void advanceAll(float dt);

    // The cost of a go-around order, which the command panel charges after
    // Aircraft::goAround(): 2000, 10000 in a two-player Tycoon game, nothing
    // in a two-player Survival game. Shown as the aircraft's pop-up.
    void chargeGoAround(Aircraft& a);

    // Game hour 22 or later, or before 7.
    bool isNight() const;
    // hour / max(2 - day / 4, 1 / 4), truncated.
    int getNumberOfClouds() const;

    // Throw std::runtime_error("Adding a null aircraft") for null.
    void addDepartingAircraft(AircraftPtr const& a);
    void addArrivingAircraft(AircraftPtr const& a);
    // Takes the aircraft out of the list and its runway's queues and joins
    // its queue neighbours; the counters do not change.
    void removeAircraft(AircraftPtr const& a);
    // Throws std::runtime_error("Adding a null eo") for null.
    void addEnvironmentObject(std::shared_ptr<EnvironmentObject> const& eo);
    // Lowers envCount by the number of entries removed (0 for an object
    // that is not in play).
    void removeEnvironmentObject(std::shared_ptr<EnvironmentObject> const& eo);

    // Queues.
    int getDepartureQueueWaitingCount(RunwayPtr const& r) const;
    AircraftPtr getLastInDepartureQueue(RunwayPtr const& r) const;
    AircraftPtr getLastInArrivalQueue(RunwayPtr const& r) const;

    // Runways and crossings.
    RunwayPtr isOnRunway(AircraftPtr const& a) const;
    bool isAtCrosing(AircraftPtr const& a) const; // sic
    bool hasCrossingAhead(AircraftPtr const& a) const;

    // Proximity.
    bool areColliding(AircraftPtr const& a, AircraftPtr const& b) const;
    bool areSpawnColliding(AircraftPtr const& a, AircraftPtr const& b) const;
    AircraftSet getColliding(AircraftPtr const& a) const;
    // The same set as getColliding.
    AircraftSet getCrossingCollisions(AircraftPtr const& a) const;
    // Some aircraft in a's way is not waiting for a, directly or through a
    // chain of aircraft waiting for each other: one a may stop for.
    bool hasCrossingCollision(AircraftPtr const& a) const;
    bool hasSpawnCollision(AircraftPtr const& a) const;

    // The landing, take-off, traffic and interval counters back to 0.
    void resetCounters();

    // The walk over all pairs of the aircraft list that finds crashes.
    void resetCollisionIterators();
    void advanceCollisionIterators();
    // The next crashing pair, or two empty pointers when the walk is done.
    std::pair<AircraftPtr, AircraftPtr> getNextCollision();

    std::shared_ptr<Airport> airport;
    bool adventure = false;
    std::vector<AircraftPtr> aircraft;
    std::vector<std::shared_ptr<EnvironmentObject>> environmentObjects;
    int landings = 0;
    int takeoffs = 0;
    int collisions = 0;
    int score = 30000;
    int startScore = 30000;
    int incomingCount = 0;
    int outgoingCount = 0;
    int envCount = 0;
    GameTime elapsedTime;
    float currentIntervalStart = 0.0f;
    int currentIntervalInCount = 0;
    int currentIntervalOutCount = 0;
    QueueMap arrivalQueues;
    QueueMap departureQueues;

private:
    void addAircraft(AircraftPtr const& a, QueueMap& queues);
    // The taxi conflict rule for one aircraft: intersection wait or
    // release, then crossing wait or crossing end.
    void applyTaxiRules(AircraftPtr const& a);
    // The aircraft a taxiing aircraft should stop for, or null.
    AircraftPtr chooseAircraftToWaitFor(AircraftPtr const& a) const;
    // Whether b waits for a, directly or through a chain of waiting aircraft.
    bool isWaitingFor(AircraftPtr const& b, AircraftPtr const& a) const;
    void chargeWaiting(Aircraft& a, float dt);
    void sendTakeOffMessage();

    // Positions of the pair walk in `aircraft` (i < j; j == size: done).
    std::size_t collisionI = 0;
    std::size_t collisionJ = 0;
};
