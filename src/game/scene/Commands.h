// The commands of the control panel and which of them an aircraft accepts.
#pragma once

#include <memory>
#include <set>

#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"

// Command numbers: each runs one Aircraft order.
enum Command : int {
    COMMAND_SLOW_DOWN = 0,
    COMMAND_GO_AROUND = 1,
    COMMAND_TAXI = 2,
    COMMAND_LINE_UP = 3,
    COMMAND_TAKE_OFF = 4,
    COMMAND_CROSS = 5,
    COMMAND_DO_NOT_CROSS = 6,
};

// What the rules need beside the aircraft.
struct CommandContext {
    bool crossingAhead = false;  // GameModel::hasCrossingAhead
    bool peerConnected = false;
    int gameType = 0;            // 1 = Tycoon
};

// The commands the aircraft accepts now, by its state, height, flags and
// the context:
//   approach above height 10: go around (not in a connected Survival game),
//     slow down (unless slowed down already);
//   at the gate: taxi;
//   holding short, or taxiing to the runway not yet cleared to line up:
//     line up and take off;
//   taxiing to the runway cleared to line up, not to take off: take off;
//   lined up, or lining up not yet cleared to take off: take off;
//   waiting at a crossing, or a crossing ahead and not cleared: cross;
//   taxiing out, taxiing in or waiting at an intersection while cleared to
//     cross: do not cross.
std::set<int> commandsFor(const Aircraft& aircraft, const CommandContext& context);
// The same with the context of the running game (the model's crossing test,
// asked only when it matters, and the peer link).
std::set<int> commandsFor(const std::shared_ptr<Aircraft>& aircraft, const GameModel& model);

// Runs the command's order on the aircraft; a go-around also charges its
// cost (GameModel::chargeGoAround). Other numbers do nothing.
void runCommand(int command, Aircraft& aircraft, GameModel& model);
