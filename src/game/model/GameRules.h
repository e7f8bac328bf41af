#pragma once

// The numbers the game's rules are made of, in one place with their units.
// Lengths, distances and heights are in scene units (the play area is 1024 x
// 768 of them), times in seconds.
//
// The level generator checks levels against some of them and keeps its own
// copy (assets/levels/levelgen/check.py); tests/game/model/model_rules_test.cpp
// fails when the two differ.
namespace GameRules {

// The smallest whole number of units not below `units` (std::ceil is not
// constexpr).
constexpr float ceilUnits(float units)
{
    float whole = static_cast<float>(static_cast<long>(units));
    return whole < units ? whole + 1.0f : whole;
}

// An aircraft's radius, units.
inline constexpr float AIRCRAFT_RADIUS = 10.0f;

// The height of an aircraft en route, units: arrivals come in at it, a
// climb-out ends at it and a go-around climbs to it.
inline constexpr float CRUISING_HEIGHT = 200.0f;

// An arrival descends in a straight line over the last DESCENT_LENGTH units
// of its approach path, from cruising height to the ground.
inline constexpr float DESCENT_LENGTH = 300.0f;

// A slowed-down arrival flies its approach and starts its landing roll at
// this fraction of the speeds (a factor, no unit).
inline constexpr float SLOW_DOWN_FACTOR = 0.8f;

// The landing sound starts once an arrival's expected remaining approach
// time is this many seconds or less.
inline constexpr float LANDING_SOUND_LEAD = 15.0f;

// An aircraft sent round climbs this many units per game step (not per
// second) until it reaches cruising height.
inline constexpr float GO_AROUND_CLIMB_PER_STEP = 1.0f;

// The go-around box, units: an aircraft sent round leaves the game once it
// is outside. The play area with a margin on every side.
inline constexpr float GO_AROUND_MIN_X = -100.0f;
inline constexpr float GO_AROUND_MIN_Y = -40.0f;
inline constexpr float GO_AROUND_MAX_X = 1064.0f;
inline constexpr float GO_AROUND_MAX_Y = 868.0f;

// Two aircraft meet (crash, or stop for each other) only when their heights
// differ by this many units or less.
inline constexpr float HEIGHT_BAND = 25.0f;

// Two aircraft within the height band crash when their centres are less than
// this many units apart: 2 x (radius - 2) = 16.
inline constexpr float CRASH_DISTANCE = 2.0f * (AIRCRAFT_RADIUS - 2.0f);

// On a runway used for landing and take-off, how far past the take-off start
// (the end of the line-up path) the touchdown point (the end of the approach)
// must lie, units: over a departure lined up there, an arrival is still above
// the height band wherever it is within the crash distance of it.
// 25 x 300 / 200 + 16 = 53.5, rounded up to 54.
inline constexpr float MIN_TOUCHDOWN_CLEARANCE =
    ceilUnits(HEIGHT_BAND * DESCENT_LENGTH / CRUISING_HEIGHT + CRASH_DISTANCE);

static_assert(MIN_TOUCHDOWN_CLEARANCE == 54.0f);

} // namespace GameRules
