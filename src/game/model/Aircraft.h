#pragma once

#include "game/model/GameRules.h"

#include "zentor/2d/Path2D.h"
#include "zentor/2d/Point2D.h"

#include <memory>

class Runway;

// One aircraft of the game and its state machine. A departure goes gate,
// taxi path, holding point, line-up path, take-off roll, leave path and out
// of the scene; an arrival goes approach path, landing roll, taxi-back path
// and gate. The player's orders move it from one stage to the next; the
// model steps it (advance) and stops and releases it at runway crossings and
// taxiway intersections. States are used by number everywhere (the scene,
// the command panel, the resume file); what each one counts as is the one
// table behind stateInfo().
class Aircraft {
public:
    enum State : int {
        AT_GATE = 0,                  // waiting for the taxi order
        TAXIING_OUT = 1,              // on its taxi path, taxi speed
        HOLDING_SHORT = 2,            // at the end of the taxi path
        LINING_UP = 3,                // on the line-up path
        LINED_UP = 4,                 // at the start of the take-off roll
        TAKING_OFF = 5,               // take-off roll, accelerating
        CLIMBING_OUT = 6,             // leave path, climbing
        GONE = 7,                     // left the scene (final)
        APPROACH = 8,                 // approach path, descending
        GOING_AROUND = 9,             // approach path at cruise speed, climbing
        GOING_AROUND_RUNWAY = 10,     // over the landing roll, climbing
        GOING_AROUND_LEAVING = 11,    // straight on past the runway's end
        LANDING = 12,                 // landing roll, decelerating
        TAXIING_IN = 13,              // on its taxi-back path
        WAITING_AT_CROSSING = 14,     // before a runway it has to cross
        CROSSING = 15,                // crossing a runway
        PARKED = 16,                  // at the gate after landing (final)
        WAITING_AT_INTERSECTION = 17, // until the aircraft it waits for is clear
        CRASHED = 18,                 // set by the play controller
    };
    static constexpr int STATE_COUNT = 19;

    // What a state counts as, for every rule that asks.
    struct StateInfo {
        char const* name;   // the enumerator's name ("TAXIING_OUT")
        bool taxiing;       // moving on the ground under its own power: 1, 3, 13, 15
        bool waiting;       // standing, waiting for an order or for way: 0, 2, 4, 14, 17
        bool suspended;     // stopped or crossing, with suspendedState to go back to: 14, 15, 17
        bool holdsPosition; // does not move along its path whatever its speed: 0, 2, 4, 14
        bool outOfPlay;     // meets nothing any more (neither crash nor spawn check): 7, 16, 18
    };
    // Whether `state` is one of the numbers above.
    static bool isValidState(int state) { return state >= AT_GATE && state < STATE_COUNT; }
    // The row of a state; a number that is no state gets a row named
    // "INVALID" that counts as nothing. Inline: the rules ask it for every
    // pair of aircraft in every step.
    static StateInfo const& stateInfo(State state);
    static StateInfo const STATES[STATE_COUNT]; // by state
    static StateInfo const INVALID_STATE;
    static char const* stateName(State state) { return stateInfo(state).name; }

    using PathPtr = std::shared_ptr<Zentor::Path2D>;

    static constexpr float CRUISING_HEIGHT = GameRules::CRUISING_HEIGHT;
    static constexpr float RADIUS = GameRules::AIRCRAFT_RADIUS;

    Aircraft() = default;
    ~Aircraft();
    Aircraft(Aircraft const&) = delete;
    Aircraft& operator=(Aircraft const&) = delete;

    // Queries of the current state (StateInfo).
    bool isTaxiing() const { return stateInfo(state).taxiing; }
    bool isWaiting() const { return stateInfo(state).waiting; }
    bool hasSuspendedState() const { return stateInfo(state).suspended; }
    // On approach: the expected remaining flight time, at the mean of the
    // two speeds, is GameRules::LANDING_SOUND_LEAD (15 s) or less (the
    // landing sound starts then).
    bool isWithinLandingSoundTime() const;
    bool isTaxiingToRunway() const;  // 1, or suspended from 1
    // currentPathDistance / path length; 0 without a path or length.
    float getPathParameter() const;
    // How far the path turns one second ahead, signed by the side it turns
    // to; 0 but on a climb-out or approach.
    float getBankingAmount() const;

    // The player's orders.
    void taxi();
    void lineUp();
    void takeOff();
    void cross();
    void cancelCross();
    void goAround();
    void slowDown();

    // Transitions used by the model and the play controller.
    void setState(State newState);
    void leave();
    void land();
    void taxiBack();
    void waitAtCrossing();
    void finishCrossing();
    void waitAtIntersection();
    void advanceInIntersection();
    void goToNextState();

    // One step of dt seconds.
    void advance(float dt);

    // Creation: a departure at a gate of the runway, an arrival at the start
    // of its approach path.
    void spawnDeparting(std::shared_ptr<Runway> const& r);
    void spawnArriving(std::shared_ptr<Runway> const& r);

    // Rebuilds `path` from state, runway, taxi-path index and (for a stopped
    // aircraft) the state it will go back to; used after a resume.
    void loadPath();

    Zentor::Point2D location;
    Zentor::Vector2D direction{1.0f, 0.0f};
    float height = 0.0f;
    float cruiseSpeed = 20.0f;
    float landSpeed = 15.0f;
    float takeOffSpeed = 20.0f;
    float taxiSpeed = 5.0f;
    float speed = 0.0f;
    float scale = 0.0f; // carried through the resume file only
    float time = 0.0f;
    int totalPenalty = 0;
    int gatePenaltyCount = 0;
    int taxiPathIndex = 0;
    State state = AT_GATE;
    State suspendedState = AT_GATE;
    float stateStartTime = 0.0f;
    bool slowedDown = false;
    bool departing = false;
    float currentPathDistance = 0.0f;
    PathPtr path;
    std::shared_ptr<Runway> runway;
    bool clearedForTakeoff = false;
    bool clearedForCrossing = false;
    bool clearedForLineUp = false;
    std::shared_ptr<Aircraft> aircraftAhead;
    std::shared_ptr<Aircraft> aircraftBehind;
    std::shared_ptr<Aircraft> waitingFor;
    // Drops the queue neighbours and the aircraft waited for: aircraft that
    // leave the game must not keep each other alive.
    void unlink()
    {
        aircraftAhead.reset();
        aircraftBehind.reset();
        waitingFor.reset();
    }
    bool popupPending = false;
    int popupAmount = 0;
    bool landingSoundPending = false;

private:
    void enterPath(PathPtr const& newPath);
    // The runway's taxi path (a departure) or taxi-back path (an arrival) at
    // taxiPathIndex; empty when there is none.
    PathPtr taxiPathAt() const;
    PathPtr taxiBackPathAt() const;
};

// One row per state, in state order: name, taxiing, waiting, suspended,
// holdsPosition, outOfPlay.
// clang-format off
inline Aircraft::StateInfo const Aircraft::STATES[Aircraft::STATE_COUNT] = {
    {"AT_GATE",                 false, true,  false, true,  false},
    {"TAXIING_OUT",             true,  false, false, false, false},
    {"HOLDING_SHORT",           false, true,  false, true,  false},
    {"LINING_UP",               true,  false, false, false, false},
    {"LINED_UP",                false, true,  false, true,  false},
    {"TAKING_OFF",              false, false, false, false, false},
    {"CLIMBING_OUT",            false, false, false, false, false},
    {"GONE",                    false, false, false, false, true},
    {"APPROACH",                false, false, false, false, false},
    {"GOING_AROUND",            false, false, false, false, false},
    {"GOING_AROUND_RUNWAY",     false, false, false, false, false},
    {"GOING_AROUND_LEAVING",    false, false, false, false, false},
    {"LANDING",                 false, false, false, false, false},
    {"TAXIING_IN",              true,  false, false, false, false},
    {"WAITING_AT_CROSSING",     false, true,  true,  true,  false},
    {"CROSSING",                true,  false, true,  false, false},
    {"PARKED",                  false, false, false, false, true},
    {"WAITING_AT_INTERSECTION", false, true,  true,  false, false},
    {"CRASHED",                 false, false, false, false, true},
};
// clang-format on
inline Aircraft::StateInfo const Aircraft::INVALID_STATE = {"INVALID", false, false, false, false, false};

inline Aircraft::StateInfo const& Aircraft::stateInfo(State state)
{
    return isValidState(state) ? STATES[state] : INVALID_STATE;
}
