// Every shipped level played without a screen: read through the Builder on a
// run-loop pass, checked with LevelCheck, then stepped the way the play
// controller steps and spawns it, with a player that clears take-offs and
// crossings only when the runway is free, for three game days at double
// speed.
#include "soak_support.h"

#include "game/level/AirportParser.h"
#include "game/level/Builder.h"
#include "game/level/LevelBundle.h"
#include "game/level/LevelCheck.h"
#include "game/level/LevelList.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace modeltest;

namespace {

std::filesystem::path resourcesDir()
{
    return std::filesystem::path(VELMORA_BUILD_DIR) / "Resources";
}

// Keeps what the Builder reports.
class SoakObserver : public ns::Object, public BuilderObserver {
public:
    bool init() { return true; }
    void airportBuilt(std::shared_ptr<Airport> a) override { airport = std::move(a); }
    void buildFailed() override { failed += 1; }
    std::shared_ptr<Airport> airport;
    int failed = 0;
};

float distance(Zentor::Point2D a, Zentor::Point2D b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::string at(Zentor::Point2D p)
{
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ")";
    return s.str();
}

std::string clockText(GameTime t)
{
    std::ostringstream s;
    s << "day " << t.getDay() << " " << t.getHour() << ":" << (t.getMinute() < 10 ? "0" : "") << t.getMinute()
      << " (" << t.getSeconds() << " s)";
    return s.str();
}

bool takesArrivals(Runway const& r)
{
    return r.approachPath && !r.taxiBackPaths.empty();
}

bool takesDepartures(Runway const& r)
{
    return !r.enabledTaxiPaths.empty() && r.lineUpPath && r.leavePath;
}

// Steps a level as the play controller does (SpawningDriver) and plays it
// the way a careful player would, with the player's own orders only:
//  - departures leave the gate while the queue before the holding point has
//    room (so it never backs up onto a crossing or an arrivals' route), line
//    up when no other departure of the runway is lining up or lined up, and
//    are cleared for take-off when no arrival of the runway touches down
//    before the departure is 40 units past the touchdown point (timed with
//    the model's take-off roll) or is still rolling in their way (an arrival
//    ahead that will be off the runway before the departure gets to its exit
//    is no obstacle), no traffic of another runway meets them on the way
//    (timed), and nothing else stands or taxis in their way (aircraft
//    taxiing away that stay out of the crash distance are no obstacle);
//  - aircraft waiting at a crossing cross when no departure is cleared
//    there and no arrival gets there within 20 s;
//  - whoever of a departure lined up and an aircraft waiting to cross its
//    runway has waited longer goes first; after 30 s of waiting, and only
//    when nothing else holds it, the arrivals still on approach that stand
//    in its way are sent round, all of them or none (never two runways'
//    go-arounds at once, nor while another runway's arrival is about to
//    land: go-around tracks of crossing runways meet at cruising height);
//  - an arrival about to touch down while something stands in its way is
//    sent round (the last resort). Go-arounds are charged as the command
//    panel charges them.
// Crashes, holds, go-arounds, the lowest money and the landings and
// take-offs of every runway are recorded with the level's names, places and
// times.
class LevelSoakDriver : public SpawningDriver {
public:
    explicit LevelSoakDriver(std::shared_ptr<Airport> a) : SpawningDriver(std::move(a))
    {
        for (auto const& r : airport->runways) {
            Zones& z = zones[r.get()];
            if (takesArrivals(*r)) {
                // The last part of the approach flown below 25 units, the
                // landing roll and the way off the runway.
                float l = r->approachPath->getLength();
                addSamples(z.landing, *r->approachPath, std::max(0.0f, 1.0f - 40.0f / l), 1.0f);
                addSamples(z.landing, *r->getLandingPath(), 0.0f, 1.0f);
                auto const& back = *r->taxiBackPaths.front();
                addSamples(z.landing, back, 0.0f, std::min(1.0f, 30.0f / back.getLength()));
            }
            if (takesDepartures(*r)) {
                // Line-up, take-off roll and the climb-out below 25 units.
                addSamples(z.departure, *r->lineUpPath, 0.0f, 1.0f);
                addSamples(z.departure, *r->getTakeOffPath(), 0.0f, 1.0f);
                addSamples(z.departure, *r->leavePath, 0.0f, 0.15f);
            }
        }
        for (auto const& r : airport->runways) {
            queueRoom[r.get()] = takesDepartures(*r) ? findQueueRoom(*r) : 0;
            takeOffNeeded[r.get()] = takeOffTime(*r);
        }
        for (auto const& r : airport->runways)
            for (auto const& x : airport->runways) {
                Zones& z = zones[r.get()];
                Zones const& o = zones[x.get()];
                if (x == r || meet(z.departure, o.landing))
                    z.departureMeetsLanding.insert(x.get());
                if (x != r && meet(z.departure, o.departure))
                    z.departureMeetsDeparture.insert(x.get());
                if (x != r && takesDepartures(*r))
                    z.meets[x.get()] = findMeet(*r, *x, o);
            }
    }

    void step(float dt)
    {
        SpawningDriver::step(dt);
        lowestMoney = std::min(lowestMoney, model->score);
    }

    int lowestMoney = std::numeric_limits<int>::max();
    std::map<std::string, int> landingsByRunway;
    std::map<std::string, int> takeoffsByRunway;
    std::vector<std::string> crashes;
    int goArounds = 0;
    std::vector<std::string> goAroundReasons;
    std::string longestHoldWhat;
    float longestHoldByDay[3] = {0.0f, 0.0f, 0.0f};
    std::string queueRoomText() const
    {
        std::string t;
        for (auto const& r : airport->runways)
            t += " " + r->name + ":" + std::to_string(queueRoom.at(r.get()));
        return t;
    }

private:
    // Closer than this to a zone's centre line counts as in the zone: the
    // crash distance (16) and a margin.
    static constexpr float NEAR = 24.0f;

    // Points every 4 units along a path between two parameters.
    static void addSamples(std::vector<Zentor::Point2D>& out, Zentor::Path2D const& path, float from, float to)
    {
        float length = path.getLength() * (to - from);
        int n = std::max(1, static_cast<int>(length / 4.0f));
        for (int i = 0; i <= n; ++i)
            out.push_back(path.evaluate(from + (to - from) * static_cast<float>(i) / static_cast<float>(n)));
    }

    static bool near(std::vector<Zentor::Point2D> const& zone, Zentor::Point2D p, float reach = NEAR)
    {
        for (auto const& q : zone)
            if (distance(p, q) < reach)
                return true;
        return false;
    }

    static bool meet(std::vector<Zentor::Point2D> const& a, std::vector<Zentor::Point2D> const& b)
    {
        for (auto const& p : a)
            if (near(b, p, 2.0f * NEAR))
                return true;
        return false;
    }

    // Where a departure of r, from the start of its roll to its climb above
    // 25 units, comes near the ground traffic of runway x: distances along
    // its roll and the stretch of x (distances along x) it meets.
    struct Meet {
        bool any = false;
        float rollFrom = 0.0f, rollTo = 0.0f;
        float alongFrom = 0.0f, alongTo = 0.0f;
    };

    // Per runway, where its traffic is on or near the ground.
    struct Zones {
        std::vector<Zentor::Point2D> landing;
        std::vector<Zentor::Point2D> departure;
        std::set<Runway const*> departureMeetsLanding;   // including itself
        std::set<Runway const*> departureMeetsDeparture; // other runways
        std::map<Runway const*, Meet> meets;             // other runways
    };

    static Meet findMeet(Runway const& r, Runway const& x, Zones const& other)
    {
        std::vector<Zentor::Point2D> theirs = other.landing;
        theirs.insert(theirs.end(), other.departure.begin(), other.departure.end());
        Meet m;
        float travelled = 0.0f;
        auto visit = [&](Zentor::Path2D const& path, float to) {
            float length = path.getLength() * to;
            for (float d = 0.0f; d <= length; d += 4.0f) {
                Zentor::Point2D p = path.evaluate(d / path.getLength());
                if (near(theirs, p, 2.0f * NEAR)) {
                    float a = along(x, p);
                    if (!m.any) {
                        m = Meet{true, travelled + d, travelled + d, a, a};
                    } else {
                        m.rollTo = travelled + d;
                        m.alongFrom = std::min(m.alongFrom, a);
                        m.alongTo = std::max(m.alongTo, a);
                    }
                }
            }
            travelled += length;
        };
        visit(*r.getTakeOffPath(), 1.0f);
        visit(*r.leavePath, 0.15f);
        return m;
    }

    // Whether aircraft b of another runway is through the stretch where the
    // departure d would meet it before d gets there, or gets there only
    // after d has passed, with 4 s to spare either way. d is lined up: it
    // rolls at 10 to 15 units a second.
    bool passesApart(Aircraft const& d, Aircraft const& b) const
    {
        Runway const& x = *b.runway;
        auto const& meets = zones.at(d.runway.get()).meets;
        auto it = meets.find(&x);
        if (it == meets.end() || !it->second.any)
            return true;
        Meet const& m = it->second;
        float dFrom = m.rollFrom / 15.0f - 4.0f;
        float dTo = m.rollTo / 10.0f + 4.0f;
        float from = m.alongFrom - 20.0f;
        float to = m.alongTo + 20.0f;
        float bFrom = 0.0f;
        float bTo = 0.0f;
        float bAlong = along(x, b.location);
        bool arrival = !b.departing || lowGoAround(b);
        if (arrival && b.state == Aircraft::APPROACH) {
            float touchdown = along(x, x.approachPath->evaluate(1.0f));
            if (to < touchdown - 40.0f)
                return true; // overhead, still high
            float ttd = timeToTouchdown(b);
            bFrom = ttd + (from - touchdown) / 15.0f;
            bTo = ttd + std::max(0.0f, to - touchdown) / 5.0f;
        } else if (arrival && b.state == Aircraft::LANDING) {
            if (bAlong > to)
                return true;
            bFrom = std::max(0.0f, from - bAlong) / 15.0f;
            bTo = (to - bAlong) / 5.0f;
        } else if (!arrival && b.state == Aircraft::TAKING_OFF) {
            if (bAlong > to)
                return true;
            bFrom = std::max(0.0f, from - bAlong) / 20.0f;
            bTo = (to - bAlong) / std::max(b.speed, 5.0f);
        } else if (!arrival && b.state == Aircraft::CLIMBING_OUT) {
            return b.height >= 25.0f || bAlong > to;
        } else {
            return false;
        }
        return bTo < dFrom || bFrom > dTo;
    }

    // Seconds until an arrival on approach touches down (its speed falls
    // linearly from cruise to landing speed along the approach).
    static float timeToTouchdown(Aircraft const& a)
    {
        float remaining = a.path ? a.path->getLength() - a.currentPathDistance : 0.0f;
        return remaining / std::max(0.5f * (a.speed + a.landSpeed), 1.0f);
    }

    // Seconds a departure lined up at the start of its roll takes to roll
    // `distance` units (see takeOffTime).
    static float rollTime(Runway const& r, float distance)
    {
        auto roll = r.getTakeOffPath();
        float length = roll->getLength();
        Aircraft model;
        float s = 0.0f;
        float t = 0.0f;
        while (s < distance && s < length) {
            s += (model.taxiSpeed + (model.takeOffSpeed - model.taxiSpeed) * std::sqrt(s / length)) * STEP;
            t += STEP;
        }
        if (s < distance)
            t += (distance - s) / model.takeOffSpeed;
        return t;
    }

    // Seconds left of an arrival's landing roll (its speed falls from
    // landing to taxi speed with the square of the part done).
    static float landingRollTime(Aircraft const& b)
    {
        float length = b.path->getLength();
        float from = b.slowedDown ? 0.8f * b.landSpeed : b.landSpeed;
        float t = 0.0f;
        for (float s = b.currentPathDistance; s < length; t += STEP) {
            float p = s / length;
            s += (from + (b.taxiSpeed - from) * p * p) * STEP;
        }
        return t;
    }

    // Seconds a departure lined up needs until it is 40 units past its
    // runway's touchdown point, from where an arrival touching down behind
    // it, slower than it, is safe; 3 s to spare. Rolls at the model's
    // take-off speed (taxi speed rising with the square root of the part of
    // the roll done towards take-off speed).
    static float takeOffTime(Runway const& r)
    {
        if (!takesArrivals(r) || !takesDepartures(r))
            return 0.0f;
        auto roll = r.getTakeOffPath();
        float target = along(r, r.approachPath->evaluate(1.0f)) + 40.0f - along(r, roll->evaluate(0.0f));
        return rollTime(r, target) + 3.0f;
    }

    std::string describe(Aircraft const& a, int depth = 0) const
    {
        std::ostringstream s;
        s << (a.departing && a.state != Aircraft::GOING_AROUND && a.state != Aircraft::GOING_AROUND_RUNWAY &&
                      a.state != Aircraft::GOING_AROUND_LEAVING
                  ? "departure"
                  : "arrival")
          << " of runway " << (a.runway ? a.runway->name : "?") << " in state " << Aircraft::stateName(a.state)
          << " at " << at(a.location) << " height " << a.height;
        if (a.path) {
            if (a.runway && a.path == a.runway->approachPath)
                s << " on its approach path";
            else if (a.runway && a.path == a.runway->lineUpPath)
                s << " on its line-up path";
            else if (a.runway && a.path == a.runway->leavePath)
                s << " on its leave path";
            else if (a.runway && a.departing && a.taxiPathIndex < static_cast<int>(a.runway->taxiPaths.size()) &&
                     a.path == a.runway->taxiPaths[static_cast<std::size_t>(a.taxiPathIndex)])
                s << " on taxi path " << a.taxiPathIndex;
            else if (a.runway && !a.departing &&
                     a.taxiPathIndex < static_cast<int>(a.runway->taxiBackPaths.size()) &&
                     a.path == a.runway->taxiBackPaths[static_cast<std::size_t>(a.taxiPathIndex)])
                s << " on taxi-back path " << a.taxiPathIndex;
            s << " at " << a.currentPathDistance << " of " << a.path->getLength();
        }
        s << " speed " << a.speed;
        if (a.waitingFor && depth < 6)
            s << ", waiting for [" << describe(*a.waitingFor, depth + 1) << "]";
        return s.str();
    }

    void advanced() override
    {
        for (auto const& a : model->aircraft) {
            int& before = lastState[a.get()];
            if (a->state == Aircraft::CLIMBING_OUT && before == Aircraft::TAKING_OFF)
                takeoffsByRunway[a->runway->name] += 1;
            if (a->state == Aircraft::PARKED && before != Aircraft::PARKED)
                landingsByRunway[a->runway->name] += 1;
            before = a->state;
        }
    }

    // A departure cleared for take-off that has not yet climbed away (one
    // lined up without clearance stays where it is).
    static bool departureActive(Aircraft const& b)
    {
        if (!b.departing || b.state == Aircraft::GOING_AROUND || b.state == Aircraft::GOING_AROUND_RUNWAY ||
            b.state == Aircraft::GOING_AROUND_LEAVING)
            return false;
        switch (b.state) {
        case Aircraft::HOLDING_SHORT:
        case Aircraft::TAXIING_OUT:
        case Aircraft::LINING_UP:
        case Aircraft::LINED_UP:
            return b.clearedForTakeoff;
        case Aircraft::TAKING_OFF:
            return true;
        case Aircraft::CLIMBING_OUT:
            return b.height < 25.0f;
        default:
            return false;
        }
    }

    static bool landingOrRound(Aircraft const& b)
    {
        return b.state == Aircraft::LANDING || b.state == Aircraft::GOING_AROUND ||
               b.state == Aircraft::GOING_AROUND_RUNWAY || b.state == Aircraft::GOING_AROUND_LEAVING;
    }

    static bool lowGoAround(Aircraft const& b)
    {
        return (b.state == Aircraft::GOING_AROUND || b.state == Aircraft::GOING_AROUND_RUNWAY ||
                b.state == Aircraft::GOING_AROUND_LEAVING) &&
               b.height < 25.0f;
    }

    // Distance of p along a runway from its start.
    static float along(Runway const& r, Zentor::Point2D p)
    {
        Zentor::Point2D a = r.centreLine.getStart();
        Zentor::Vector2D t = r.centreLine.getTangent(0.0f);
        return (p.x - a.x) * t.x + (p.y - a.y) * t.y;
    }

    static constexpr float NEVER = 1e9f;

    // Seconds until an arrival is on the ground at (or over, below 25 units)
    // the point p of its landing zone; NEVER when it has passed it or flies
    // over it higher up. Ground speeds are taken high (15) so the estimate
    // errs early.
    static float arrivalEta(Aircraft const& b, Zentor::Point2D p)
    {
        Runway const& x = *b.runway;
        float pAlong = along(x, p);
        float touchdown = along(x, x.approachPath->evaluate(1.0f));
        if (b.state == Aircraft::APPROACH) {
            if (pAlong < touchdown - 40.0f)
                return NEVER;
            return std::max(0.0f, timeToTouchdown(b) + (pAlong - touchdown) / 15.0f);
        }
        if (b.state == Aircraft::LANDING) {
            float bAlong = along(x, b.location);
            return pAlong < bAlong - 20.0f ? NEVER : std::max(0.0f, pAlong - bAlong) / 15.0f;
        }
        if (lowGoAround(b))
            return 0.0f;
        return NEVER;
    }

    // Whether a departure lined up can take off now: no arrival of its runway touching down before it is well
    // down the runway, none landing there, none due soon on a runway whose
    // landing zone its own zone meets, no departure of another runway active
    // on a zone its own meets, no other departure of its runway lining up,
    // and no aircraft on the ground in its zone but its runway's departures
    // and those waiting at holding points or crossings (which stop clear of
    // the strip). Aircraft waiting long to cross its runway go first.
    // With `priority` (the departure has waited long), arrivals still on
    // approach that stand in its way are put in `sendRound` instead of
    // holding it; the result then tells whether anything else holds it.
    bool clearForTakeOff(Aircraft const& d, std::vector<Aircraft*>& sendRound) const
    {
        bool priority = d.time - d.stateStartTime >= PRIORITY_WAIT;
        Runway const* r = d.runway.get();
        Zones const& z = zones.at(r);
        float const ownNeeded = takeOffNeeded.at(r);
        bool clear = true;
        for (auto const& b : model->aircraft) {
            if (b.get() == &d || clearsAheadOf(d, *b))
                continue;
            Runway const* x = b->runway.get();
            bool timed = x != r && (b->state == Aircraft::APPROACH || b->state == Aircraft::LANDING ||
                                    b->state == Aircraft::TAKING_OFF || b->state == Aircraft::CLIMBING_OUT);
            if (timed && passesApart(d, *b))
                continue;
            if (!b->departing || lowGoAround(*b)) {
                if (z.departureMeetsLanding.count(x)) {
                    float needed = x == r ? ownNeeded : 18.0f;
                    float margin = x == r ? 0.0f : 10.0f;
                    if (b->state == Aircraft::APPROACH && timeToTouchdown(*b) < needed + margin) {
                        if (priority && timeToTouchdown(*b) >= 8.0f)
                            sendRound.push_back(b.get());
                        else
                            clear = false;
                    }
                    if (b->state == Aircraft::LANDING || lowGoAround(*b))
                        clear = false;
                }
            } else if (x == r) {
                if (b->state == Aircraft::LINING_UP || b->state == Aircraft::LINED_UP)
                    clear = false;
            } else if (z.departureMeetsDeparture.count(x) && departureActive(*b)) {
                clear = false;
            }
            // Departures of one runway never collide; those behind wait on the taxiway.
            bool ownDeparture = x == r && b->departing && !lowGoAround(*b);
            bool waitingClear = b->state == Aircraft::HOLDING_SHORT || b->state == Aircraft::WAITING_AT_CROSSING;
            // Taxiing aircraft (crossing ones among them) move into the zone.
            float reach = b->isTaxiing() ? 2.0f * NEAR : NEAR;
            // Arrivals still on approach are timed above.
            bool onApproach = b->state == Aircraft::APPROACH;
            if (!ownDeparture && !waitingClear && !onApproach && b->height < 25.0f &&
                near(z.departure, b->location, reach) &&
                !(b->isTaxiing() && taxisClearBefore(d, *b)))
                clear = false;
            // Whoever of a departure lined up and an aircraft waiting to cross
            // its runway has waited longer goes first.
            if (b->state == Aircraft::WAITING_AT_CROSSING &&
                b->time - b->stateStartTime > d.time - d.stateStartTime && near(z.departure, b->location, 2.0f * NEAR))
                clear = false;
        }
        if (!clear)
            sendRound.clear();
        return clear;
    }

    // Whether an aircraft taxiing through a departure's zone (across the
    // runway, say) is out of it before the departure, rolling at up to 15
    // units a second, gets there, with 4 s to spare, and nothing is on its
    // way out that could stop it there.
    bool taxisClearBefore(Aircraft const& d, Aircraft const& b) const
    {
        if (!b.path)
            return false;
        Runway const& r = *d.runway;
        auto const& zone = zones.at(&r).departure;
        float length = b.path->getLength();
        // Where it is last within the crash distance and a margin of the
        // zone on the next 200 units of its way: never, and it stays clear
        // wherever it stops.
        float out = -1.0f;
        for (float s = b.currentPathDistance; s <= std::min(length, b.currentPathDistance + 200.0f); s += 4.0f)
            if (near(zone, b.path->evaluate(s / length), NEAR + 4.0f))
                out = s + 4.0f;
        if (out < 0.0f)
            return true;
        float ahead = along(r, b.location) - along(r, d.location);
        float reachesIn = std::max(0.0f, ahead - 30.0f) / 15.0f;
        if (out > length || (out - b.currentPathDistance) / b.taxiSpeed + 4.0f > reachesIn)
            return false;
        for (float s = b.currentPathDistance; s < std::min(length, out + 30.0f); s += 4.0f) {
            Zentor::Point2D p = b.path->evaluate(s / length);
            for (auto const& c : model->aircraft)
                if (c.get() != &b && c.get() != &d && c->height < 25.0f && distance(c->location, p) < NEAR)
                    return false;
        }
        return true;
    }

    // Path distance along a taxi-back path until it leaves the runway's
    // departure zone.
    float zoneExit(Runway const& r, Zentor::Path2D const& back) const
    {
        auto const& zone = zones.at(&r).departure;
        float length = back.getLength();
        for (float d = 0.0f; d < length; d += 4.0f)
            if (!near(zone, back.evaluate(d / length), 1.5f * NEAR))
                return d;
        return length;
    }

    // Whether an arrival that has landed on a departure's runway will be out
    // of the departure's way before the departure, rolling behind it, gets
    // there: the rest of its landing roll and its way off at taxi speed,
    // against the departure's roll to the runway exit (both at the model's
    // speeds), with 4 s to spare; and nothing stands just past its way off
    // that could stop it there (whoever is within 30 units of that point).
    bool clearsAheadOf(Aircraft const& d, Aircraft const& b) const
    {
        if (b.runway != d.runway || b.departing ||
            (b.state != Aircraft::LANDING && b.state != Aircraft::TAXIING_IN))
            return false;
        Runway const& r = *d.runway;
        if (static_cast<std::size_t>(b.taxiPathIndex) >= r.taxiBackPaths.size())
            return false;
        auto const& back = *r.taxiBackPaths[static_cast<std::size_t>(b.taxiPathIndex)];
        float exitAlong = along(r, back.evaluate(0.0f));
        float reach = rollTime(r, exitAlong - along(r, d.location));
        float off = zoneExit(r, back);
        float onBack = b.state == Aircraft::TAXIING_IN ? b.currentPathDistance : 0.0f;
        float clear = std::max(0.0f, off - onBack) / b.taxiSpeed;
        if (b.state == Aircraft::LANDING && b.path)
            clear += landingRollTime(b);
        if (reach < clear + 4.0f)
            return false;
        float length = back.getLength();
        for (float s = onBack; s < std::min(length, off + 30.0f); s += 4.0f) {
            Zentor::Point2D p = back.evaluate(s / length);
            for (auto const& c : model->aircraft)
                if (c.get() != &b && c.get() != &d && c->height < 25.0f && distance(c->location, p) < NEAR)
                    return false;
        }
        return true;
    }

    // Whether an aircraft waiting at a crossing may cross now: no departure
    // active on a zone near it, and no arrival on the ground there within
    // the time the crossing takes.
    bool clearToCross(Aircraft const& a, std::vector<Aircraft*>& sendRound) const
    {
        bool priority = a.time - a.stateStartTime >= PRIORITY_WAIT;
        sendRound.clear();
        float const reach = 2.0f * NEAR;
        for (auto const& b : model->aircraft) {
            if (b.get() == &a)
                continue;
            Zones const& z = zones.at(b->runway.get());
            if ((!b->departing || lowGoAround(*b)) && near(z.landing, a.location, reach) &&
                arrivalEta(*b, a.location) < CROSSING_TIME) {
                if (!priority || b->state != Aircraft::APPROACH || timeToTouchdown(*b) < 8.0f)
                    return false;
                sendRound.push_back(b.get());
            }
            if (b->departing && departureActive(*b) && near(z.departure, a.location, reach))
                return false;
            if (b->departing && b->state == Aircraft::LINED_UP &&
                b->time - b->stateStartTime > a.time - a.stateStartTime && near(z.departure, a.location, reach))
                return false;
        }
        return true;
    }

    // What stands in an arrival's landing zone and will still be there when
    // the arrival reaches it.
    Aircraft const* landingBlockedBy(Aircraft const& arrival) const
    {
        Runway const& r = *arrival.runway;
        Zones const& z = zones.at(&r);
        float ttd = timeToTouchdown(arrival);
        float touchdown = along(r, r.approachPath->evaluate(1.0f));
        for (auto const& b : model->aircraft) {
            if (b.get() == &arrival || b->height >= 25.0f || !near(z.landing, b->location))
                continue;
            if (b->state == Aircraft::WAITING_AT_CROSSING || b->state == Aircraft::HOLDING_SHORT)
                continue; // clear of the strip
            if (b->runway.get() == &r && b->departing &&
                (b->state == Aircraft::LINING_UP || b->state == Aircraft::LINED_UP))
                continue; // before the touchdown point, passed overhead (ArrivalsPassOverADepartureLinedUp...)
            if (b->runway.get() == &r && !b->departing &&
                (b->state == Aircraft::LANDING || b->state == Aircraft::TAXIING_IN))
                continue; // landed before it, rolling away on the same track
            if (b->state == Aircraft::TAKING_OFF || b->state == Aircraft::CLIMBING_OUT) {
                if (b->runway.get() != &r)
                    continue; // rolling across, gone long before
                if (along(r, b->location) + b->speed * ttd >= touchdown + 30.0f)
                    continue; // well ahead and faster
                return b.get();
            }
            if (b->isTaxiing() && arrivalEta(arrival, b->location) > 15.0f)
                continue; // moving through, gone before the arrival gets there
            float side = r.centreLine.signedDistance(b->location);
            Zentor::Vector2D n = r.centreLine.getNormal(0.0f);
            if (b->isTaxiing() && side * (b->direction.x * n.x + b->direction.y * n.y) > 0.3f * std::fabs(side))
                continue; // taxiing off the strip
            return b.get();
        }
        return nullptr;
    }

    void play() override
    {
        // Go-arounds first, then crossings, then take-offs, so a take-off
        // sees the crossings cleared in this step.
        for (auto const& a : model->aircraft) {
            if (a->state == Aircraft::APPROACH && timeToTouchdown(*a) < 8.0f) {
                // Go-arounds of runways whose tracks cross meet at cruising
                // height: while one is under way, wait until the last moment.
                if (timeToTouchdown(*a) > 3.0f && otherGoAround(*a))
                    continue;
                if (Aircraft const* b = landingBlockedBy(*a)) {
                    goAroundReasons.push_back(describe(*a) + " sent round for " + describe(*b) + " at " +
                                              clockText(model->elapsedTime));
                    a->goAround();
                    model->chargeGoAround(*a);
                    goArounds += 1;
                }
            }
        }
        for (auto const& a : model->aircraft) {
            std::vector<Aircraft*> sendRound;
            if (a->state == Aircraft::WAITING_AT_CROSSING && clearToCross(*a, sendRound) && goAround(sendRound, *a))
                a->cross();
        }
        for (auto const& a : model->aircraft) {
            if (a->state == Aircraft::AT_GATE && departuresOut(*a->runway) < queueRoom.at(a->runway.get()))
                a->taxi();
            else if (a->state == Aircraft::HOLDING_SHORT && !a->clearedForLineUp && clearToLineUp(*a))
                a->lineUp();
            else if (a->state == Aircraft::LINED_UP && !a->clearedForTakeoff) {
                std::vector<Aircraft*> sendRound;
                if (clearForTakeOff(*a, sendRound) && goAround(sendRound, *a))
                    a->takeOff();
            }
        }
    }

    bool otherGoAround(Aircraft const& a) const
    {
        for (auto const& c : model->aircraft)
            if (c->runway != a.runway &&
                (c->state == Aircraft::GOING_AROUND || c->state == Aircraft::GOING_AROUND_RUNWAY ||
                 c->state == Aircraft::GOING_AROUND_LEAVING))
                return true;
        return false;
    }

    // Sends arrivals round for an aircraft that has waited long, one runway's
    // at a time: go-arounds of runways whose tracks cross would meet at
    // cruising height; nor while another runway's arrival is about to land
    // (it may yet have to go round itself). All or none: returns whether
    // the waiting aircraft's way is free now.
    bool goAround(std::vector<Aircraft*> const& arrivals, Aircraft const& waiting)
    {
        Runway const* runway = nullptr;
        for (Aircraft* b : arrivals) {
            if (b->state != Aircraft::APPROACH)
                continue;
            if (runway && b->runway.get() != runway)
                return false;
            runway = b->runway.get();
            bool otherLanding = false;
            for (auto const& c : model->aircraft)
                otherLanding |= c->runway != b->runway && c->state == Aircraft::APPROACH && timeToTouchdown(*c) < 15.0f;
            if (otherGoAround(*b) || otherLanding)
                return false;
        }
        for (Aircraft* b : arrivals) {
            if (b->state != Aircraft::APPROACH)
                continue;
            goAroundReasons.push_back(describe(*b) + " sent round for " + describe(waiting) + ", waiting " +
                                      std::to_string(waiting.time - waiting.stateStartTime) + " s, at " +
                                      clockText(model->elapsedTime));
            b->goAround();
            model->chargeGoAround(*b);
            goArounds += 1;
        }
        return true;
    }

    // How many departures of a runway may be out of the gate and not yet
    // rolling: one lined up and those that queue (23 units apart) on the
    // last stretch of every taxi path before the holding point that crosses
    // no runway and meets no taxi-back route. The player keeps the rest at
    // the gate so the queue never backs up onto crossings or into the
    // arrivals' way.
    int findQueueRoom(Runway const& r) const
    {
        int room = 1000;
        for (auto const& taxi : r.enabledTaxiPaths) {
            float length = taxi->getLength();
            float free = 0.0f;
            for (float d = length; d >= 0.0f; d -= 4.0f, free += 4.0f) {
                Zentor::Point2D p = taxi->evaluate(d / length);
                bool busy = false;
                for (auto const& x : airport->runways) {
                    if (x.get() != &r &&
                        std::fabs(x->centreLine.signedDistance(p)) < x->width * 0.5f + Aircraft::RADIUS + 16.0f)
                        busy = true;
                    for (auto const& back : x->taxiBackPaths) {
                        float t = back->getClosest(p);
                        if (distance(back->evaluate(t), p) < 2.0f * Aircraft::RADIUS + 4.0f)
                            busy = true;
                    }
                }
                if (busy)
                    break;
            }
            room = std::min(room, 1 + static_cast<int>(free / 23.0f));
        }
        return std::max(room, 2);
    }
    // After this long lined up or at a crossing, an aircraft goes before
    // arrivals still on approach: they are sent round.
    static constexpr float PRIORITY_WAIT = 30.0f;
    // Seconds an aircraft at a crossing keeps clear of arrivals: from its
    // stop to 16 units past the far edge of the strip is about 50 units at
    // taxi speed, 10 s; arrival times are estimated early; 10 s to spare.
    static constexpr float CROSSING_TIME = 20.0f;
    int departuresOut(Runway const& r) const
    {
        int n = 0;
        for (auto const& b : model->aircraft)
            if (b->runway.get() == &r && b->departing && !b->clearedForTakeoff && b->state != Aircraft::AT_GATE &&
                b->state != Aircraft::GONE && b->state != Aircraft::CRASHED && !lowGoAround(*b) &&
                b->state != Aircraft::GOING_AROUND && b->state != Aircraft::GOING_AROUND_RUNWAY &&
                b->state != Aircraft::GOING_AROUND_LEAVING)
                n += 1;
        return n;
    }

    // Lining up and waiting at the start of the take-off roll: when no other
    // departure of the runway is lining up or lined up, and, where that spot
    // lies in the runway's own landing zone, when no arrival is due there.
    bool clearToLineUp(Aircraft const& d) const
    {
        Runway const& r = *d.runway;
        Zentor::Point2D start = r.lineUpPath->evaluate(1.0f);
        bool inLandingZone = takesArrivals(r) && near(zones.at(&r).landing, start);
        for (auto const& b : model->aircraft) {
            if (b.get() == &d || b->runway.get() != &r)
                continue;
            if (b->departing && (b->state == Aircraft::LINING_UP || b->state == Aircraft::LINED_UP))
                return false;
            if (inLandingZone && (!b->departing || lowGoAround(*b)) &&
                arrivalEta(*b, start) < r.lineUpPath->getLength() / 5.0f + 30.0f)
                return false;
        }
        return true;
    }

    void crashed(Aircraft const& a, Aircraft const& b) override
    {
        crashes.push_back(describe(a) + " and " + describe(b) + " at " + clockText(model->elapsedTime));
    }

    void removed(Aircraft const& a) override { lastState.erase(&a); }

    // The longest hold of each day, and what stood longest.
    void standing(Aircraft const& a, float seconds) override
    {
        int day = model->elapsedTime.getDay();
        if (day <= 3 && seconds > longestHoldByDay[day - 1])
            longestHoldByDay[day - 1] = seconds;
        if (seconds >= longestHold)
            longestHoldWhat =
                describe(a) + " since " + clockText(GameTime(model->elapsedTime.getSeconds() - longestHold));
    }

    std::map<Runway const*, Zones> zones;
    std::map<Runway const*, int> queueRoom;
    std::map<Runway const*, float> takeOffNeeded;
    std::map<Aircraft const*, int> lastState;
};

// The shipped levels, from the build's Resources folder as the main bundle.
class GameSoakLevels : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(resourcesDir() / "airports.plist"))
            GTEST_SKIP() << "no shipped levels in " << resourcesDir().string()
                         << ": build the target velmora_resources first";
        ns::Bundle::setMainBundlePath(resourcesDir().string());
    }
    void TearDown() override { ns::Bundle::setMainBundlePath(""); }

    // Reads the level through the Builder on one pass of a run loop with a
    // fake clock, as the level preview does.
    std::shared_ptr<Airport> build(std::string const& name)
    {
        ns::AutoreleasePool pool;
        ns::RunLoop loop(std::make_shared<ns::FakeClock>(0.0));
        auto observer = ns::adopt(ns::make<SoakObserver>());
        auto builder = ns::adopt(ns::make<Builder>());
        builder->setObserver(observer.get());
        loop.performSelector(builder.get(), NS_SEL(Builder::buildAirport), LevelBundle::bundleWithName(name), 0.0);
        EXPECT_FALSE(observer->airport);
        loop.runUntilIdle();
        EXPECT_EQ(observer->failed, 0) << name;
        builder->setObserver(nullptr);
        return observer->airport;
    }

    ns::AutoreleasePool pool;
};

// Game days played; three from 09:00 of day 1 until day 4 begins.
constexpr int SOAK_DAYS = 3;

TEST_P(GameSoakLevels, PlaysThreeDaysWithTrafficOnEveryRunwayAndNoCrashOrEndlessHold)
{
    std::vector<std::string> names = LevelList::load();
    ASSERT_EQ(names.size(), 6u);
    std::string const& name = names[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE("level " + name);

    std::shared_ptr<Airport> airport = build(name);
    ASSERT_TRUE(airport) << name << " was not built";
    std::set<std::string> sprites;
    std::set<std::string> const* spriteNames = nullptr;
    if (std::filesystem::exists(resourcesDir() / "Sprites.plist")) {
        sprites = LevelCheck::spriteNames((resourcesDir() / "Sprites.plist").string());
        spriteNames = &sprites;
    }
    EXPECT_EQ(LevelCheck::check(*airport, spriteNames), std::vector<std::string>{});

    FixedRandom random(20261212u + static_cast<unsigned>(GetParam()));
    LevelSoakDriver driver(airport);
    GameModel& model = *driver.model;
    float const dt = 2.0f * STEP;
    while (model.elapsedTime.getDay() <= SOAK_DAYS && driver.crashes.empty())
        driver.step(dt);

    EXPECT_EQ(driver.crashes, std::vector<std::string>{});
    EXPECT_EQ(model.collisions, 0);
    EXPECT_EQ(model.elapsedTime.getDay(), SOAK_DAYS + 1);
    // Nothing stands still for over 120 s on any day, and the player never
    // goes bankrupt (money below zero ends a game): go-arounds and waiting
    // cost no more than the traffic earns.
    for (int day = 0; day < SOAK_DAYS; ++day)
        EXPECT_LE(driver.longestHoldByDay[day], 120.0f) << "day " << day + 1 << "; longest hold overall: "
                                                         << driver.longestHoldWhat;
    EXPECT_GE(driver.lowestMoney, 0) << "bankrupt";
    for (auto const& r : airport->runways) {
        if (takesArrivals(*r)) {
            EXPECT_GE(driver.landingsByRunway[r->name], 1) << "no landing on runway " << r->name;
        }
        if (takesDepartures(*r)) {
            EXPECT_GE(driver.takeoffsByRunway[r->name], 1) << "no take-off from runway " << r->name;
        }
    }
    std::ostringstream summary;
    summary << name << ": " << driver.arrivalsSpawned << " arrivals, " << driver.departuresSpawned
            << " departures, " << model.landings << " landings, " << model.takeoffs << " take-offs, "
            << driver.goArounds << " go-arounds, queue room" << driver.queueRoomText()
            << ", longest hold by day " << driver.longestHoldByDay[0] << " / " << driver.longestHoldByDay[1] << " / "
            << driver.longestHoldByDay[2] << " s (" << driver.longestHoldWhat << "), money " << model.score
            << " (lowest " << driver.lowestMoney << ")";
    for (auto const& [runway, n] : driver.landingsByRunway)
        summary << "; " << runway << " landings " << n;
    for (auto const& [runway, n] : driver.takeoffsByRunway)
        summary << "; " << runway << " take-offs " << n;
    std::cout << summary.str() << "\n";
    if (HasFailure() || std::getenv("VELMORA_SOAK_VERBOSE"))
        for (auto const& g : driver.goAroundReasons)
            std::cout << "  " << g << "\n";
}

// The player's "line up" order: a departure lined up at the start of its
// take-off roll waits there while an arrival lands on the same runway. The
// arrival passes over it on its descent and must not come down onto it.
TEST_P(GameSoakLevels, ArrivalsPassOverADepartureLinedUpOnTheirRunway)
{
    std::vector<std::string> names = LevelList::load();
    ASSERT_EQ(names.size(), 6u);
    std::string const& name = names[static_cast<std::size_t>(GetParam())];
    std::shared_ptr<Airport> airport = build(name);
    ASSERT_TRUE(airport) << name << " was not built";

    FixedRandom random(7u);
    for (auto const& r : airport->runways) {
        if (!takesArrivals(*r) || !takesDepartures(*r))
            continue;
        SCOPED_TRACE("level " + name + ", runway " + r->name);
        auto model = makeModel(airport);
        auto departure = std::make_shared<Aircraft>();
        departure->spawnDeparting(r);
        model->addDepartingAircraft(departure);
        departure->lineUp();
        departure->taxi();
        ASSERT_TRUE(runUntil(*model, 600.0f, [&] {
            if (departure->state == Aircraft::WAITING_AT_CROSSING)
                departure->cross();
            return departure->state == Aircraft::LINED_UP;
        }));

        auto arrival = std::make_shared<Aircraft>();
        arrival->spawnArriving(r);
        model->addArrivingAircraft(arrival);
        float closest = 1e9f;
        float heightThere = 0.0f;
        std::string crash;
        runUntil(*model, 600.0f, [&] {
            if (arrival->state == Aircraft::WAITING_AT_CROSSING)
                arrival->cross();
            float d = distance(arrival->location, departure->location);
            if (d < closest) {
                closest = d;
                heightThere = arrival->height;
            }
            auto pair = model->getNextCollision();
            if (pair.first && crash.empty())
                crash = "crash at " + at(departure->location) + ", arrival " +
                        std::to_string(arrival->currentPathDistance) + " along state " +
                        std::to_string(arrival->state) + " at height " + std::to_string(arrival->height);
            return arrival->state == Aircraft::PARKED;
        });
        EXPECT_EQ(crash, "") << "closest " << closest << " at height " << heightThere;
        EXPECT_EQ(departure->state, Aircraft::LINED_UP);
    }
}

// Named so that the area's test filter (names starting with "Game") selects it.
INSTANTIATE_TEST_SUITE_P(GameSoak, GameSoakLevels, ::testing::Range(0, 6));

} // namespace
