// The spawning driver shared by the soak tests: steps a model the way the
// play controller does (advance, crashes, removal of finished traffic, the
// spawn tick from the level's schedule) and times how long each aircraft
// stands still. What the player does is left to the subclass.
#pragma once

#include "model_support.h"

#include "game/model/EnvironmentObject.h"
#include "game/level/GameTime.h"
#include "game/level/TrafficModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace modeltest {

// Drives a model built from `airport` through `step`; a subclass supplies `play` and may override
// the hooks, and the public counters and longest hold are left for the test to read afterwards.
class SpawningDriver {
public:
    explicit SpawningDriver(std::shared_ptr<Airport> a) : airport(std::move(a)) { model = makeModel(airport); }
    virtual ~SpawningDriver() = default;
    SpawningDriver(SpawningDriver const&) = delete;
    SpawningDriver& operator=(SpawningDriver const&) = delete;

    // One game step of `dt` scaled seconds, then the player's turn.
    void step(float dt)
    {
        // `timeWithoutSpawns` also grows below while under 1.0, so with dt 0.5 the first call ends
        // at 1.0 and the second reaches 1.5 and spawns; with dt 0.25 spawning comes every third
        // call.
        timeWithoutSpawns += dt;
        model->advanceAll(dt);
        advanced();

        // `crashed` runs before both states become CRASHED, so the hook sees each aircraft as it
        // was just before the crash.
        for (auto pair = model->getNextCollision(); pair.first; pair = model->getNextCollision()) {
            crashed(*pair.first, *pair.second);
            pair.first->setState(Aircraft::CRASHED);
            pair.second->setState(Aircraft::CRASHED);
            model->collisions += 1;
        }

        // Loops over a copy because `removeAircraft` changes `model->aircraft`; an aircraft leaves
        // only after more than 2 seconds of its own clock in a finished state.
        for (auto const& a : std::vector<std::shared_ptr<Aircraft>>(model->aircraft)) {
            a->popupPending = false;
            if (finished(*a) && a->time - a->stateStartTime > 2.0f) {
                model->removeAircraft(a);
                // Erasing the hold keeps a later aircraft created at the same address from
                // inheriting a `seen` entry and a stale position.
                held.erase(a.get());
                removed(*a);
            }
        }
        // A copy again, as removal changes the list being walked; exited objects are only counted,
        // with no hook.
        for (auto const& eo : std::vector<std::shared_ptr<EnvironmentObject>>(model->environmentObjects)) {
            if (eo->exited) {
                model->removeEnvironmentObject(eo);
                environmentObjectsLeft += 1;
            }
        }

        // The play controller's spawn tick: every other call.
        if (timeWithoutSpawns < 1.0)
            timeWithoutSpawns += dt;
        else {
            doSpawns();
            timeWithoutSpawns = 0.0;
        }

        play();
        watchHolds();
    }

    std::shared_ptr<Airport> airport;
    std::shared_ptr<GameModel> model;
    int arrivalsSpawned = 0;
    int departuresSpawned = 0;
    int departuresDropped = 0;
    int environmentObjectsSpawned = 0;
    int environmentObjectsLeft = 0;
    float longestHold = 0.0f;
    // -1 is no state: no aircraft has yet stood still longer than 0 seconds.
    Aircraft::State longestHoldState = static_cast<Aircraft::State>(-1); // none yet

protected:
    // The player's orders for this step.
    virtual void play() = 0;
    // Hooks: after the model advanced, for each pair that crashed, for each
    // aircraft removed, and for each aircraft that has stood still for
    // `seconds` (its own clock) at one point.
    virtual void advanced() {}
    virtual void crashed(Aircraft const&, Aircraft const&) {}
    virtual void removed(Aircraft const&) {}
    virtual void standing(Aircraft const&, float) {}

    static bool finished(Aircraft const& a)
    {
        return a.state == Aircraft::GONE || a.state == Aircraft::PARKED || a.state == Aircraft::CRASHED;
    }

private:
    void doSpawns()
    {
        TrafficModel const& traffic = *airport->traffic;
        GameTime clock = model->elapsedTime;
        // `b` rises by 2 a day and stops at 8: day 1 gives arrival waits of 8..27 ticks and
        // departure waits of 8..19; day 5 and later give 8..19 and 8..11.
        int b = std::min(2 * clock.getDay() - 2, 8);
        GameTime start = traffic.getCurrentIntervalStart(clock);
        // A new schedule interval restarts the in and out counts that the demand checks below
        // subtract.
        if (model->currentIntervalStart < start.getSeconds()) {
            model->currentIntervalInCount = 0;
            model->currentIntervalOutCount = 0;
            model->currentIntervalStart = start.getSeconds();
        }
        // Each wait is a countdown in spawn ticks, with -1 meaning idle; it is armed only while
        // the schedule wants more than this interval has spawned. Armed at 8, it drops to 7 the
        // same tick and spawns 8 ticks later.
        if (inWait == -1 && traffic.getIncomingTraffic(clock) - model->currentIntervalInCount > 0)
            inWait = ns::rand() % (20 - b) + 8;
        if (inWait == 0) {
            // If `spawnIn` finds no runway, the wait still returns to -1 and the unchanged count
            // lets it be armed again on the next tick.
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
            // A runway qualifies only with an approach path and when the last aircraft in its
            // arrival queue has run more than 12 seconds of its own clock.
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
            // A departure needs a runway with enabled taxi paths, fewer waiting departures than
            // such paths, and a last departure older than 5 seconds.
            if (!r->enabledTaxiPaths.empty() &&
                model->getDepartureQueueWaitingCount(r) < static_cast<int>(r->enabledTaxiPaths.size()) &&
                (!last || last->time > 5.0f))
                candidates.push_back(r);
        }
        if (candidates.empty())
            return;
        auto a = std::make_shared<Aircraft>();
        a->spawnDeparting(candidates[static_cast<std::size_t>(ns::random()) % candidates.size()]);
        // A dropped departure leaves the interval count as it was, so the schedule keeps asking
        // for it.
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
        if (airport->trails.empty())
            return;
        auto eo = std::make_shared<EnvironmentObject>();
        eo->spawn(airport->trails[static_cast<std::size_t>(ns::random()) % airport->trails.size()]);
        model->addEnvironmentObject(eo);
        environmentObjectsSpawned += 1;
    }

    // How long each aircraft has stood at one point, by its own clock.
    void watchHolds()
    {
        for (auto const& a : model->aircraft) {
            Hold& h = held[a.get()];
            // Moving more than 0.01 on either axis, or a first sighting, restarts the hold at the
            // current point and time.
            if (!h.seen || std::fabs(a->location.x - h.at.x) > 0.01f || std::fabs(a->location.y - h.at.y) > 0.01f) {
                h = Hold{true, a->location, a->time};
                continue;
            }
            // Finished aircraft keep their entry so they are still tracked, but they never count
            // as standing.
            if (finished(*a))
                continue;
            float seconds = a->time - h.since;
            if (seconds > longestHold) {
                longestHold = seconds;
                longestHoldState = a->state;
            }
            standing(*a, seconds);
        }
    }

    struct Hold {
        bool seen = false;
        Zentor::Point2D at;
        float since = 0.0f;
    };
    // Keyed by the aircraft's address; entries are erased in `step` when their aircraft is
    // removed.
    std::map<Aircraft const*, Hold> held;
    double timeWithoutSpawns = 0.0;
    int inWait = -1;
    int outWait = -1;
    int eoWait = -1;
};

} // namespace modeltest
