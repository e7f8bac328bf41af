#include "game/model/GameModel.h"

#include "game/link/BlueTooth.h"
#include "game/link/PeerMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

float dot(Zentor::Vector2D const& a, Zentor::Vector2D const& b)
{
    return a.x * b.x + a.y * b.y;
}

Zentor::Vector2D between(Zentor::Point2D const& from, Zentor::Point2D const& to)
{
    return Zentor::Vector2D(to.x - from.x, to.y - from.y);
}

float distanceSquared(Zentor::Point2D const& a, Zentor::Point2D const& b)
{
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Money is earned and charged unless a peer game of another type than
// Tycoon is running.
bool moneyCounts()
{
    BlueTooth* link = BlueTooth::network();
    return !link->hasConnection() || link->getGameType() == BlueTooth::TYCOON;
}

// How close two aircraft may come before they are in each other's way
// (areColliding): the square of the distance.
constexpr float IN_THE_WAY_SQUARED = GameRules::AIRCRAFT_RADIUS * (GameRules::AIRCRAFT_RADIUS * 5.0f);

} // namespace

GameModel::~GameModel()
{
    for (auto const& a : aircraft)
        a->unlink();
}

// --- set-up --------------------------------------------------------------

void GameModel::resetCounters()
{
    landings = 0;
    takeoffs = 0;
    incomingCount = 0;
    outgoingCount = 0;
    envCount = 0;
    currentIntervalStart = 0.0f;
    currentIntervalInCount = 0;
    currentIntervalOutCount = 0;
}

void GameModel::setAirport(std::shared_ptr<Airport> const& newAirport)
{
    airport = newAirport;
    resetCounters();
    elapsedTime = GameTime(GameTime::REAL_SECONDS_PER_GAME_DAY * 9.0f / 24.0f);
}

void GameModel::reset()
{
    for (auto const& a : aircraft)
        a->unlink();
    arrivalQueues.clear();
    departureQueues.clear();
    aircraft.clear();
    ++listChanges;
    environmentObjects.clear();
    resetCounters();
    score = startScore;
    elapsedTime = GameTime(GameTime::REAL_SECONDS_PER_GAME_DAY * 8.0f / 24.0f);
    resetCollisionIterators();
}

// --- the step ------------------------------------------------------------

void GameModel::advanceAll(float dt)
{
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        AircraftPtr a = aircraft[i];
        Aircraft::State before = a->state;
        a->advance(dt);
        Aircraft::State after = a->state;
        bool money = moneyCounts();

        if (before == Aircraft::TAKING_OFF && after == Aircraft::CLIMBING_OUT) {
            if (money) {
                int v = a->runway ? std::max(a->runway->departureScore, 0) : 0;
                a->popupAmount = v;
                a->popupPending = true;
                score += v;
            }
            if (BlueTooth::network()->hasConnection())
                sendTakeOffMessage();
            takeoffs += 1;
            outgoingCount = std::max(outgoingCount - 1, 0);
        } else if (before == Aircraft::TAXIING_IN && after == Aircraft::PARKED) {
            if (money) {
                int v = a->runway ? std::max(a->runway->arrivalScore / 2, 0) : 0;
                a->popupAmount = v;
                a->popupPending = true;
                score += v;
            }
            landings += 1;
            incomingCount = std::max(incomingCount - 1, 0);
        } else if (before == Aircraft::GOING_AROUND_LEAVING && after == Aircraft::GONE) {
            incomingCount = std::max(incomingCount - 1, 0);
        }

        if (a->isWaiting() && money)
            chargeWaiting(*a, dt);
    }

    // Nobody moves while the taxi rules run, so one filing of the positions
    // serves them all (and the crash walk after the step).
    if (proximitySearch == ProximitySearch::Grid)
        buildGrid();
    for (std::size_t i = 0; i < aircraft.size(); ++i)
        applyTaxiRules(i);

    for (std::size_t i = 0; i < environmentObjects.size(); ++i)
        environmentObjects[i]->advance(dt);

    resetCollisionIterators();
    elapsedTime += dt;
}

void GameModel::chargeWaiting(Aircraft& a, float dt)
{
    // Charged at each multiple of 10 s of the aircraft's own clock that
    // comes at least 30 s after it began to wait.
    float t = a.time;
    if (t - a.stateStartTime < 30.0f)
        return;
    if (!(t - dt < 10.0f * std::floor(t / 10.0f)))
        return;
    if (a.totalPenalty > 179900)
        return;
    int p = 100;
    if (a.state == Aircraft::AT_GATE) {
        p = 100 + 25 * a.gatePenaltyCount;
        a.gatePenaltyCount += 1;
    }
    a.totalPenalty += p;
    a.popupAmount = -p;
    a.popupPending = true;
    score -= p;
}

void GameModel::chargeGoAround(Aircraft& a)
{
    BlueTooth* link = BlueTooth::network();
    int cost = 2000;
    if (link->hasConnection()) {
        if (link->getGameType() != BlueTooth::TYCOON)
            return;
        cost = 10000;
    }
    score -= cost;
    a.popupAmount = -cost;
    a.popupPending = true;
}

void GameModel::sendTakeOffMessage()
{
    BlueTooth::network()->sendData(encodePeerMessage(BlueTooth::TAKE_OFF));
}

bool GameModel::isNight() const
{
    int h = elapsedTime.getHour();
    return h > 21 || h < 7;
}

int GameModel::getNumberOfClouds() const
{
    double h = elapsedTime.getHour();
    double d = elapsedTime.getDay();
    double q = 2.0 - 0.25 * d;
    if (q < 0.25)
        q = 0.25;
    return static_cast<int>(h / q);
}

// --- traffic in play ------------------------------------------------------

void GameModel::addDepartingAircraft(AircraftPtr const& a)
{
    addAircraft(a, departureQueues);
    outgoingCount += 1;
}

void GameModel::addArrivingAircraft(AircraftPtr const& a)
{
    addAircraft(a, arrivalQueues);
    incomingCount += 1;
}

void GameModel::addAircraft(AircraftPtr const& a, QueueMap& queues)
{
    if (!a)
        throw std::runtime_error("Adding a null aircraft");
    Queue& queue = queues[a->runway];
    if (!queue.empty() && queue.back() != a) {
        a->aircraftAhead = queue.back();
        queue.back()->aircraftBehind = a;
    }
    aircraft.push_back(a);
    queue.push_back(a);
    ++listChanges;
}

void GameModel::removeAircraft(AircraftPtr const& a)
{
    if (!a)
        return;
    for (QueueMap* queues : {&arrivalQueues, &departureQueues}) {
        Queue& queue = (*queues)[a->runway];
        queue.erase(std::remove(queue.begin(), queue.end(), a), queue.end());
    }
    if (a->aircraftBehind)
        a->aircraftBehind->aircraftAhead = a->aircraftAhead;
    if (a->aircraftAhead)
        a->aircraftAhead->aircraftBehind = a->aircraftBehind;
    // A removed aircraft waits for nobody; this also keeps two removed
    // aircraft from holding each other alive.
    a->unlink();
    aircraft.erase(std::remove(aircraft.begin(), aircraft.end(), a), aircraft.end());
    ++listChanges;
}

void GameModel::addEnvironmentObject(std::shared_ptr<EnvironmentObject> const& eo)
{
    if (!eo)
        throw std::runtime_error("Adding a null eo");
    environmentObjects.push_back(eo);
    envCount += 1;
}

void GameModel::removeEnvironmentObject(std::shared_ptr<EnvironmentObject> const& eo)
{
    // The count follows what was really taken out: removing an object that
    // is not in play must not lower it, or the spawn tick would think the
    // level short of objects.
    auto kept = std::remove(environmentObjects.begin(), environmentObjects.end(), eo);
    envCount -= static_cast<int>(environmentObjects.end() - kept);
    environmentObjects.erase(kept, environmentObjects.end());
}

// --- queues ----------------------------------------------------------------

int GameModel::getDepartureQueueWaitingCount(RunwayPtr const& r) const
{
    auto found = departureQueues.find(r);
    if (found == departureQueues.end())
        return 0;
    return static_cast<int>(std::count_if(found->second.begin(), found->second.end(),
                                          [](AircraftPtr const& a) { return a->state == Aircraft::AT_GATE; }));
}

GameModel::AircraftPtr GameModel::getLastInDepartureQueue(RunwayPtr const& r) const
{
    auto found = departureQueues.find(r);
    if (found == departureQueues.end() || found->second.empty())
        return nullptr;
    return found->second.back();
}

GameModel::AircraftPtr GameModel::getLastInArrivalQueue(RunwayPtr const& r) const
{
    auto found = arrivalQueues.find(r);
    if (found == arrivalQueues.end() || found->second.empty())
        return nullptr;
    return found->second.back();
}

// --- runways and crossings -------------------------------------------------

namespace {

// The runway whose strip an aircraft at `location` heading `direction` is
// entering: within 6 units beyond its radius of the strip, heading towards
// the centre line at more than 30 degrees.
std::shared_ptr<Runway> runwayEntered(Airport const* airport, Zentor::Point2D const& location,
                                      Zentor::Vector2D const& direction)
{
    if (!airport)
        return nullptr;
    for (auto const& r : airport->runways) {
        if (!r)
            continue;
        float d = r->centreLine.signedDistance(location);
        if (!(std::fabs(d) < GameRules::AIRCRAFT_RADIUS + r->width * 0.5f + 2.0f + 4.0f))
            continue;
        Zentor::Vector2D n = r->centreLine.getNormal(0.0f);
        float k = dot(direction, n);
        if (d * k < 0.0f && std::fabs(k) > 0.5f)
            return r;
    }
    return nullptr;
}

} // namespace

GameModel::RunwayPtr GameModel::isOnRunway(AircraftPtr const& a) const
{
    if (!a)
        return nullptr;
    return runwayEntered(airport.get(), a->location, a->direction);
}

bool GameModel::isAtCrosing(AircraftPtr const& a) const
{
    if (!a || !a->isTaxiing() || a->state == Aircraft::CROSSING)
        return false;
    RunwayPtr r = isOnRunway(a);
    if (!r)
        return false;
    // Lining up onto its own runway is no crossing.
    return !(a->departing && a->runway == r);
}

bool GameModel::hasCrossingAhead(AircraftPtr const& a) const
{
    if (!a || !a->path)
        return false;
    // Asked in states 1, 13 and 17; only a taxiing aircraft can be at a
    // crossing, so an aircraft waiting at an intersection (17) has none.
    if (a->state != Aircraft::TAXIING_OUT && a->state != Aircraft::TAXIING_IN)
        return false;

    // Sample the rest of the path; the aircraft itself is not moved.
    float p0 = a->getPathParameter();
    float length = a->path->getLength();
    float e = 1.0f / (length * (1.0f - p0));
    constexpr int MAX_SAMPLES = 100000;
    for (int k = 0; k < MAX_SAMPLES; ++k) {
        float u = p0 + static_cast<float>(k) * e;
        if (!(u <= 1.0f))
            break;
        RunwayPtr r = runwayEntered(airport.get(), a->path->evaluate(u), a->path->getTangent(u));
        if (r && !(a->departing && a->runway == r))
            return true;
        if (!(e > 0.0f) || !std::isfinite(e))
            break; // no step to take: the current point only
    }
    return false;
}

// --- proximity -------------------------------------------------------------

bool GameModel::areColliding(AircraftPtr const& a, AircraftPtr const& b) const
{
    if (!a || !b)
        return false;
    // An aircraft at its gate is not yet in anybody's way.
    for (Aircraft const* x : {a.get(), b.get()}) {
        if (x->state == Aircraft::AT_GATE || Aircraft::stateInfo(x->state).outOfPlay)
            return false;
    }
    if (std::fabs(a->height - b->height) > GameRules::HEIGHT_BAND)
        return false;
    return distanceSquared(a->location, b->location) < IN_THE_WAY_SQUARED;
}

bool GameModel::areSpawnColliding(AircraftPtr const& a, AircraftPtr const& b) const
{
    if (!a || !b)
        return false;
    for (Aircraft const* x : {a.get(), b.get()}) {
        if (Aircraft::stateInfo(x->state).outOfPlay)
            return false;
    }
    if (std::fabs(a->height - b->height) > GameRules::HEIGHT_BAND)
        return false;
    return distanceSquared(a->location, b->location) < GameRules::AIRCRAFT_RADIUS * (GameRules::AIRCRAFT_RADIUS * 6.0f);
}

GameModel::AircraftSet GameModel::getColliding(AircraftPtr const& a) const
{
    AircraftSet result;
    for (auto const& b : aircraft)
        if (b != a && areColliding(a, b))
            result.insert(b);
    return result;
}

GameModel::AircraftSet GameModel::getCrossingCollisions(AircraftPtr const& a) const
{
    return getColliding(a);
}

bool GameModel::isWaitingFor(AircraftPtr const& b, AircraftPtr const& a) const
{
    // Follow the chain of waiting aircraft; it has at most one link per
    // aircraft in play, so a cycle (which the rule never makes, but a stored
    // game might hold) cannot keep the walk going.
    AircraftPtr c = b;
    for (std::size_t steps = 0; c && steps <= aircraft.size(); ++steps) {
        if (c->waitingFor == a)
            return true;
        c = c->waitingFor;
    }
    return false;
}

GameModel::AircraftPtr GameModel::chooseAircraftToWaitFor(AircraftPtr const& a,
                                                          std::vector<std::size_t> const* nearby) const
{
    // The first aircraft of the list in the way that is not itself waiting
    // for `a`, directly or through others: waiting for one of those would
    // leave both (or all three) waiting for ever. The list order, not the
    // addresses, decides, so that identical games stay identical.
    auto suits = [&](AircraftPtr const& b) { return b != a && areColliding(a, b) && !isWaitingFor(b, a); };
    if (nearby) {
        for (std::size_t j : *nearby)
            if (suits(aircraft[j]))
                return aircraft[j];
        return nullptr;
    }
    for (auto const& b : aircraft)
        if (suits(b))
            return b;
    return nullptr;
}

bool GameModel::hasCrossingCollision(AircraftPtr const& a) const
{
    return chooseAircraftToWaitFor(a) != nullptr;
}

bool GameModel::hasSpawnCollision(AircraftPtr const& a) const
{
    for (auto const& b : aircraft)
        if (b != a && areSpawnColliding(a, b))
            return true;
    return false;
}

void GameModel::applyTaxiRules(std::size_t i)
{
    AircraftPtr a = aircraft[i];
    if (a->isTaxiing()) {
        std::vector<std::size_t> const* nearby = nullptr;
        if (proximitySearch == ProximitySearch::Grid) {
            grid.near(i, neighbours);
            nearby = &neighbours;
        }
        if (AircraftPtr b = chooseAircraftToWaitFor(a, nearby)) {
            // Stop when b is ahead and a is less far ahead of b than b is
            // ahead of a; the other one goes first.
            Zentor::Vector2D v = between(a->location, b->location);
            float aheadOfA = dot(v, a->direction);
            if (aheadOfA > 0.0f && -dot(v, b->direction) < aheadOfA) {
                a->waitAtIntersection();
                a->waitingFor = b;
            }
        }
    } else if (a->state == Aircraft::WAITING_AT_INTERSECTION) {
        if (!areColliding(a, a->waitingFor)) {
            a->advanceInIntersection();
            a->waitingFor.reset();
        }
    }

    if (isAtCrosing(a))
        a->waitAtCrossing();
    else if (a->state == Aircraft::CROSSING && !isOnRunway(a))
        a->finishCrossing();
}

// --- the crash search --------------------------------------------------------

void GameModel::resetCollisionIterators()
{
    walkChecked = false;
    collisionI = 0;
    collisionJ = aircraft.size() < 2 ? aircraft.size() : 1;
}

void GameModel::advanceCollisionIterators()
{
    std::size_t n = aircraft.size();
    if (collisionJ >= n)
        return;
    ++collisionJ;
    if (collisionJ >= n) {
        ++collisionI;
        collisionJ = std::min(collisionI + 1, n);
    }
}

bool GameModel::crash(AircraftPtr const& a, AircraftPtr const& b) const
{
    if (a == b)
        return false;
    if (a->runway == b->runway && a->departing && b->departing)
        return false;
    // Aircraft on the ground that taxi or wait never crash into each
    // other; the taxi rules keep them apart.
    if ((a->isTaxiing() || a->isWaiting()) && (b->isTaxiing() || b->isWaiting()))
        return false;
    if (!areColliding(a, b))
        return false;
    return distanceSquared(a->location, b->location) < GameRules::CRASH_DISTANCE * GameRules::CRASH_DISTANCE;
}

std::pair<GameModel::AircraftPtr, GameModel::AircraftPtr> GameModel::getNextCollision()
{
    if (proximitySearch == ProximitySearch::AllPairs) {
        while (collisionJ < aircraft.size() && collisionI < collisionJ) {
            AircraftPtr a = aircraft[collisionI];
            AircraftPtr b = aircraft[collisionJ];
            advanceCollisionIterators();
            if (crash(a, b))
                return {a, b};
        }
        return {nullptr, nullptr};
    }

    // The same walk over the close pairs only: every pair the walk would
    // find lies closer than the crash distance. The pairs are worked out
    // once per filing of the positions; the walk position keeps its
    // meaning, so a list changed between calls is walked on as before.
    std::size_t n = aircraft.size();
    if (!(collisionJ < n && collisionI < collisionJ))
        return {nullptr, nullptr};
    // The positions are compared once per walk; later calls of the walk
    // only look for aircraft added or removed meanwhile.
    if (!walkChecked || listChanges != gridListChanges || gridAircraft.size() != n) {
        if (!gridIsCurrent())
            buildGrid();
        walkChecked = true;
        gridListChanges = listChanges;
    }
    if (!crashPairsReady) {
        grid.closePairs(GameRules::CRASH_DISTANCE, crashPairs);
        crashPairsReady = true;
    }
    auto next = std::lower_bound(crashPairs.begin(), crashPairs.end(), std::make_pair(collisionI, collisionJ));
    for (; next != crashPairs.end(); ++next) {
        collisionI = next->first;
        collisionJ = next->second;
        advanceCollisionIterators();
        AircraftPtr a = aircraft[next->first];
        AircraftPtr b = aircraft[next->second];
        if (crash(a, b))
            return {a, b};
    }
    // Where the full walk ends.
    collisionI = n - 1;
    collisionJ = n;
    return {nullptr, nullptr};
}

// --- the grid ------------------------------------------------------------------

void GameModel::buildGrid()
{
    gridAircraft.resize(aircraft.size());
    gridPositions.resize(aircraft.size());
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        gridAircraft[i] = aircraft[i].get();
        gridPositions[i] = aircraft[i]->location;
    }
    static float const reach = std::sqrt(IN_THE_WAY_SQUARED);
    grid.build(gridPositions, std::max(reach, GameRules::CRASH_DISTANCE));
    crashPairsReady = false;
}

bool GameModel::gridIsCurrent() const
{
    if (gridAircraft.size() != aircraft.size())
        return false;
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        // Compared bit for bit: a position that is not a number is still the
        // same position.
        if (gridAircraft[i] != aircraft[i].get() ||
            std::memcmp(&gridPositions[i], &aircraft[i]->location, sizeof(Zentor::Point2D)) != 0)
            return false;
    }
    return true;
}
