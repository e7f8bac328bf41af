/*
 * Implements the aircraft state machine. Orders and transitions set a state, stamp stateStartTime
 * with the aircraft's own clock, pick a speed and usually enter a runway path at distance zero.
 * advance moves the aircraft along that path each step, recomputing location, heading and the
 * stage's speed and height profile, and calls goToNextState when a step would reach the path's
 * end. Clearances given early (line-up, take-off, crossing) are kept as flags, and goToNextState
 * or waitAtCrossing carries them out when the aircraft arrives. loadPath rebuilds only the path
 * pointer from the stored fields.
 */
#include "game/model/Aircraft.h"

#include "game/level/Runway.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Random.h"
#include "sound/SoundEngine.h"
#include "zentor/Math.h"

#include <cmath>

namespace {

// Plays one of the application's effects once at full gain. A missing
// resource plays nothing (and does not wake the sound engine).
void playEffect(char const* name)
{
    std::string path = ns::Bundle::mainBundle()->pathForResource(name, "mp3");
    if (path.empty())
        return;
    auto engine = Zentor::SoundEngine::getInstance();
    engine->play(engine->getBuffer(path), 1.0f);
}

// Index drawn from ns::rand() for a list of `count` entries (count > 0).
int pickIndex(std::size_t count)
{
    // The modulo is taken on unsigned values, so the index lies in 0 to count-1 whatever the sign
    // of the draw; for example, a draw of 10 with count 4 gives 2.
    return static_cast<int>(static_cast<unsigned>(ns::rand()) % static_cast<unsigned>(count));
}

} // namespace

Aircraft::~Aircraft() = default;

// --- queries -------------------------------------------------------------

bool Aircraft::isWithinLandingSoundTime() const
{
    // The flight time is estimated as twice the path length over the sum of the two speeds, minus
    // the aircraft's clock. For example, length 300 with speeds 20 and 15 gives 600/35 ≈ 17.1; at
    // time 3 about 14.1 remains, which is within a 15 s lead.
    return 2.0f * path->getLength() / (cruiseSpeed + landSpeed) - time <= GameRules::LANDING_SOUND_LEAD;
}

bool Aircraft::isTaxiingToRunway() const
{
    return state == TAXIING_OUT || (hasSuspendedState() && suspendedState == TAXIING_OUT);
}

float Aircraft::getPathParameter() const
{
    if (!path)
        return 0.0f;
    float length = path->getLength();
    // This guards the division below against a path of zero length.
    if (length == 0.0f)
        return 0.0f;
    return currentPathDistance / length;
}

float Aircraft::getBankingAmount() const
{
    if (!path || (state != CLIMBING_OUT && state != APPROACH))
        return 0.0f;
    // Compare the heading now with the path's heading one second ahead.
    float ahead = speed + currentPathDistance;
    float length = path->getLength();
    // Within a second of the path's end there is no point ahead to compare with, so there is no
    // bank.
    if (length <= ahead)
        return 0.0f;
    float t = ahead / length;
    Zentor::Vector2D tangent = path->getTangent(t);
    Zentor::Vector2D normal = path->getNormal(t);
    // The size is how far the tangent ahead differs from the current heading, and the sign follows
    // the normal's side. For example, direction (1,0), tangent (0.8,0.6) and normal (-0.6,0.8)
    // give d = (-0.2,0.6), |d| ≈ 0.632 and d·n = 0.6 > 0, so the result is -0.632.
    Zentor::Vector2D d(tangent.x - direction.x, tangent.y - direction.y);
    float amount = std::sqrt(d.x * d.x + d.y * d.y);
    return d.x * normal.x + d.y * normal.y > 0.0f ? -amount : amount;
}

// --- orders --------------------------------------------------------------

void Aircraft::taxi()
{
    // taxiPathIndex, drawn at spawn, selects the path. If there is none, path stays empty and
    // advance only ticks the clock.
    setState(TAXIING_OUT);
    speed = taxiSpeed;
    enterPath(taxiPathAt());
}

void Aircraft::lineUp()
{
    // The flag is set even before the holding point is reached; goToNextState reads it there and
    // lines up without a new order.
    clearedForLineUp = true;
    if (state != HOLDING_SHORT)
        return; // carried out at the holding point
    setState(LINING_UP);
    speed = taxiSpeed;
    enterPath(runway ? runway->lineUpPath : nullptr);
}

void Aircraft::takeOff()
{
    // A take-off clearance implies a line-up clearance, so a taxiing aircraft goes through the
    // holding point, line-up and take-off with no further orders.
    clearedForLineUp = true;
    clearedForTakeoff = true;
    if (state == LINED_UP) {
        setState(TAKING_OFF);
        speed = taxiSpeed;
        enterPath(runway ? runway->getTakeOffPath() : nullptr);
        playEffect("takeoff1");
    } else if (state == HOLDING_SHORT) {
        // From the holding point this only lines up. The take-off follows from goToNextState when
        // the line-up path ends, because clearedForTakeoff is already set.
        lineUp();
    }
}

void Aircraft::cross()
{
    // While taxiing, the flag is only stored; waitAtCrossing reads it and crosses at once on
    // reaching the runway.
    clearedForCrossing = true;
    if (state == TAXIING_OUT || state == TAXIING_IN)
        return; // only cleared for the next runway
    setState(CROSSING);
    speed = taxiSpeed;
}

void Aircraft::cancelCross()
{
    clearedForCrossing = false;
}

void Aircraft::goAround()
{
    // No new path is entered: the aircraft flies on along its current path from the distance it
    // has reached.
    setState(GOING_AROUND);
    departing = true;
    speed = cruiseSpeed;
}

void Aircraft::slowDown()
{
    slowedDown = true;
    // Each call scales the current speed again. On approach and landing, advance recomputes speed
    // from the slowed profile every step.
    speed = speed * GameRules::SLOW_DOWN_FACTOR;
}

// --- transitions ---------------------------------------------------------

void Aircraft::setState(State newState)
{
    state = newState;
    // The waiting charge in GameModel measures the time waited from this stamp, on the aircraft's
    // own clock.
    stateStartTime = time;
}

void Aircraft::leave()
{
    setState(CLIMBING_OUT);
    speed = takeOffSpeed;
    enterPath(runway ? runway->leavePath : nullptr);
}

void Aircraft::land()
{
    setState(LANDING);
    // Height drops to zero at once, whatever the descent had reached.
    height = 0.0f;
    speed = landSpeed;
    enterPath(runway ? runway->getLandingPath() : nullptr);
}

void Aircraft::taxiBack()
{
    setState(TAXIING_IN);
    speed = taxiSpeed;
    enterPath(taxiBackPathAt());
}

void Aircraft::waitAtCrossing()
{
    // This records the state that finishCrossing returns to. If the crossing was already cleared,
    // cross runs in the same call, so the stop lasts no time.
    suspendedState = state;
    setState(WAITING_AT_CROSSING);
    speed = 0.0f;
    if (clearedForCrossing)
        cross();
}

void Aircraft::finishCrossing()
{
    // The clearance is used up, so the next runway on the path needs a new order.
    clearedForCrossing = false;
    setState(suspendedState);
    speed = taxiSpeed;
}

void Aircraft::waitAtIntersection()
{
    // From a crossing the state to go back to stays the one from before it.
    if (state != CROSSING && state != WAITING_AT_INTERSECTION)
        suspendedState = state;
    // Without the guard above, suspendedState would become CROSSING or WAITING_AT_INTERSECTION,
    // and advanceInIntersection would return there instead of to a taxi state.
    setState(WAITING_AT_INTERSECTION);
    speed = 0.0f;
}

void Aircraft::advanceInIntersection()
{
    setState(suspendedState);
    speed = taxiSpeed;
}

void Aircraft::goToNextState()
{
    // This runs when a path ends, or when a go-around leaves the scene's bounds, and each case
    // starts the next stage.
    switch (state) {
    case AT_GATE:
        taxi();
        break;
    case TAXIING_OUT:
        // The aircraft stops at the holding point and lines up at once if cleared earlier.
        setState(HOLDING_SHORT);
        if (clearedForLineUp)
            lineUp();
        break;
    case HOLDING_SHORT:
        lineUp();
        break;
    case LINING_UP:
        setState(LINED_UP);
        // The take-off path is entered here while the aircraft holds position; takeOff enters it
        // again from distance zero.
        enterPath(runway ? runway->getTakeOffPath() : nullptr);
        if (clearedForTakeoff)
            takeOff();
        break;
    case LINED_UP:
        takeOff();
        break;
    case TAKING_OFF:
        leave();
        break;
    case CLIMBING_OUT:
        setState(GONE);
        break;
    case GONE:
        // Dropping the path makes later advance calls only tick the clock.
        path.reset();
        break;
    case APPROACH:
        land();
        break;
    case GOING_AROUND:
        setState(GOING_AROUND_RUNWAY);
        // The go-around continues over the landing path. advance's bounds check or the path's end
        // moves it on to the leaving stage.
        enterPath(runway ? runway->getLandingPath() : nullptr);
        break;
    case GOING_AROUND_RUNWAY:
        setState(GOING_AROUND_LEAVING);
        break;
    case GOING_AROUND_LEAVING:
        setState(GONE);
        break;
    case LANDING:
        taxiBack();
        break;
    case TAXIING_IN:
        setState(PARKED);
        break;
    case WAITING_AT_CROSSING:
        cross();
        break;
    case CROSSING:
        finishCrossing();
        break;
    // These states have no automatic successor. An intersection wait ends only through
    // advanceInIntersection.
    case PARKED:
    case WAITING_AT_INTERSECTION:
    case CRASHED:
        break;
    }
}

// --- stepping ------------------------------------------------------------

void Aircraft::advance(float dt)
{
    // The clock runs even without a path, so time-based checks such as the waiting charge keep
    // counting.
    time += dt;
    if (!path)
        return;

    float length = path->getLength();
    float step = speed * dt;
    // Holding states stay put even with a non-zero speed, for example lined up at taxi speed.
    if (stateInfo(state).holdsPosition)
        step = 0.0f;
    // At the end of the path the aircraft moves on to its next stage and
    // stays where it is for this step. A go-around flies on past the end of
    // the runway until it leaves the scene; a path without length has no
    // "past the end" and counts as finished.
    if (length <= currentPathDistance + step && (state != GOING_AROUND_LEAVING || length <= 0.0f)) {
        goToNextState();
        return;
    }

    // In GOING_AROUND_LEAVING the distance may pass the length: length 100, distance 98 and step 5
    // give 103, so p is 1.03.
    currentPathDistance += step;
    float p = currentPathDistance / length;
    location = path->evaluate(p);
    direction = path->getTangent(p);

    switch (state) {
    // The descent is linear: it starts at cruising height DESCENT_LENGTH before the end, and
    // halfway through that stretch the height is half of cruising height.
    case APPROACH: {
        // A straight descent over the last DESCENT_LENGTH units.
        if (length - currentPathDistance <= GameRules::DESCENT_LENGTH)
            height = Zentor::Math::interpolate(GameRules::CRUISING_HEIGHT, 0.0f,
                                               (currentPathDistance - (length - GameRules::DESCENT_LENGTH)) /
                                                   GameRules::DESCENT_LENGTH);
        // The flag, set by spawnArriving, makes the sound play once per arrival.
        if (landingSoundPending && isWithinLandingSoundTime()) {
            landingSoundPending = false;
            playEffect("landing1");
        }
        // Speed eases from cruise speed to land speed by path fraction over the whole approach,
        // scaled when the aircraft was slowed down.
        if (slowedDown)
            speed = Zentor::Math::interpolate(GameRules::SLOW_DOWN_FACTOR * cruiseSpeed,
                                              GameRules::SLOW_DOWN_FACTOR * landSpeed, p);
        else
            speed = Zentor::Math::interpolate(cruiseSpeed, landSpeed, p);
        break;
    }
    case GOING_AROUND:
    case GOING_AROUND_RUNWAY:
    case GOING_AROUND_LEAVING:
        if (height < GameRules::CRUISING_HEIGHT)
            height += GameRules::GO_AROUND_CLIMB_PER_STEP; // per step, not per second
        // Leaving the scene's rectangle ends the current go-around stage as reaching the path's
        // end would.
        if (location.x > GameRules::GO_AROUND_MAX_X || location.y > GameRules::GO_AROUND_MAX_Y ||
            location.x < GameRules::GO_AROUND_MIN_X || location.y < GameRules::GO_AROUND_MIN_Y)
            goToNextState();
        break;
    case LANDING: {
        // The exponent passed here, 2, differs from the 0.5 used for the take-off roll.
        float from = slowedDown ? GameRules::SLOW_DOWN_FACTOR * landSpeed : landSpeed;
        speed = Zentor::Math::interpolateExp(from, taxiSpeed, p, 2.0f);
        break;
    }
    case TAKING_OFF:
        speed = Zentor::Math::interpolateExp(taxiSpeed, takeOffSpeed, p, 0.5f);
        break;
    case CLIMBING_OUT:
        // Height and speed both rise linearly with the fraction of the leave path flown.
        height = Zentor::Math::interpolate(0.0f, GameRules::CRUISING_HEIGHT, p);
        speed = Zentor::Math::interpolate(takeOffSpeed, cruiseSpeed, p);
        break;
    default:
        break;
    }
}

// --- creation ------------------------------------------------------------

void Aircraft::spawnDeparting(std::shared_ptr<Runway> const& r)
{
    runway = r;
    taxiPathIndex = 0;
    if (runway && !runway->taxiPaths.empty()) {
        // Avoid disabled taxi paths; the tenth pick stands whatever it is.
        std::size_t count = runway->taxiPaths.size();
        // Disabled paths are matched by their path pointer. With a single taxi path every draw
        // gives 0, so it is used even when disabled.
        taxiPathIndex = pickIndex(count);
        for (int picks = 1; picks < 10 && runway->disabledTaxiPaths.count(runway->taxiPaths[taxiPathIndex]) != 0;
             ++picks)
            taxiPathIndex = pickIndex(count);
    }
    // The state and path are set before location is read from the path's start. With no taxi path,
    // location and direction keep their old values.
    setState(AT_GATE);
    enterPath(taxiPathAt());
    departing = true;
    speed = taxiSpeed;
    height = 0.0f;
    slowedDown = false;
    if (path) {
        location = path->evaluate(0.0f);
        direction = path->getTangent(0.0f);
    }
}

void Aircraft::spawnArriving(std::shared_ptr<Runway> const& r)
{
    runway = r;
    taxiPathIndex = 0;
    // For an arrival the same index selects the taxi-back path used after landing.
    if (runway && !runway->taxiBackPaths.empty())
        taxiPathIndex = pickIndex(runway->taxiBackPaths.size());
    setState(APPROACH);
    enterPath(runway ? runway->approachPath : nullptr);
    speed = cruiseSpeed;
    height = GameRules::CRUISING_HEIGHT;
    slowedDown = false;
    departing = false;
    if (path) {
        location = path->evaluate(0.0f);
        direction = path->getTangent(0.0f);
    }
    // This arms the single landing sound that advance plays on approach.
    landingSoundPending = true;
}

void Aircraft::loadPath()
{
    if (!runway)
        return;
    State pathState = state;
    // Only the path pointer is restored; currentPathDistance is kept, so the aircraft continues at
    // the distance it had reached.
    if (hasSuspendedState()) {
        // A stopped aircraft is still on the path of the stage it will go
        // back to: taxiing out, lining up or taxiing in.
        if (suspendedState == TAXIING_OUT || suspendedState == LINING_UP || suspendedState == TAXIING_IN)
            pathState = suspendedState;
        else
            pathState = departing ? TAXIING_OUT : TAXIING_IN;
    }
    switch (pathState) {
    case TAXIING_OUT:
    case HOLDING_SHORT:
        path = taxiPathAt();
        break;
    case LINING_UP:
        path = runway->lineUpPath;
        break;
    case LINED_UP:
    case TAKING_OFF:
        path = runway->getTakeOffPath();
        break;
    case CLIMBING_OUT:
        path = runway->leavePath;
        break;
    case APPROACH:
    case GOING_AROUND:
        path = runway->approachPath;
        break;
    case GOING_AROUND_RUNWAY:
    case GOING_AROUND_LEAVING:
    case LANDING:
        path = runway->getLandingPath();
        break;
    case TAXIING_IN:
        path = taxiBackPathAt();
        break;
    // AT_GATE, GONE, PARKED, CRASHED and any number outside the states get no path.
    default:
        path.reset();
        break;
    }
}

// --- helpers -------------------------------------------------------------

void Aircraft::enterPath(PathPtr const& newPath)
{
    path = newPath;
    // Every entered path starts at distance zero. loadPath assigns path directly so that the
    // distance is kept.
    currentPathDistance = 0.0f;
}

Aircraft::PathPtr Aircraft::taxiPathAt() const
{
    // A missing runway, a negative index or an index past the list gives an empty path instead of
    // an out-of-range read.
    if (!runway || taxiPathIndex < 0 || static_cast<std::size_t>(taxiPathIndex) >= runway->taxiPaths.size())
        return nullptr;
    return runway->taxiPaths[taxiPathIndex];
}

Aircraft::PathPtr Aircraft::taxiBackPathAt() const
{
    if (!runway || taxiPathIndex < 0 || static_cast<std::size_t>(taxiPathIndex) >= runway->taxiBackPaths.size())
        return nullptr;
    return runway->taxiBackPaths[taxiPathIndex];
}
