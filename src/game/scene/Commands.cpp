/*
 * Turns an aircraft's state, height and clearance flags into the set of command numbers the panel
 * may offer, and maps a chosen number back to the aircraft order it runs. The shared_ptr overload
 * gathers the link and crossing facts, then defers to the pure rule function.
 */
#include "game/scene/Commands.h"

#include "game/link/BlueTooth.h"

std::set<int> commandsFor(const Aircraft& a, const CommandContext& context) {
    std::set<int> commands;
    const int state = a.state;
    // At a height of exactly 10 or below, neither approach command is offered.
    if (state == Aircraft::APPROACH && a.height > 10.0f) {
        // Go-around is withheld only when a peer is connected and the game type is other than 1;
        // unconnected play always offers it.
        if (!(context.peerConnected && context.gameType != 1)) commands.insert(COMMAND_GO_AROUND);
        if (!a.slowedDown) commands.insert(COMMAND_SLOW_DOWN);
    }
    if (state == Aircraft::AT_GATE) commands.insert(COMMAND_TAXI);
    const bool toRunway = a.isTaxiingToRunway();
    // Several rules can add take off; the set keeps one entry, so the panel gets one button.
    if (state == Aircraft::HOLDING_SHORT || (toRunway && !a.clearedForLineUp)) {
        commands.insert(COMMAND_LINE_UP);
        commands.insert(COMMAND_TAKE_OFF);
    }
    if (toRunway && a.clearedForLineUp && !a.clearedForTakeoff) commands.insert(COMMAND_TAKE_OFF);
    if (state == Aircraft::LINED_UP || (state == Aircraft::LINING_UP && !a.clearedForTakeoff))
        commands.insert(COMMAND_TAKE_OFF);
    // The crossing-ahead branch ignores the state, so any state qualifies while the aircraft is
    // not yet cleared.
    if (state == Aircraft::WAITING_AT_CROSSING || (!a.clearedForCrossing && context.crossingAhead))
        commands.insert(COMMAND_CROSS);
    if ((state == Aircraft::TAXIING_OUT || state == Aircraft::TAXIING_IN ||
         state == Aircraft::WAITING_AT_INTERSECTION) &&
        a.clearedForCrossing)
        commands.insert(COMMAND_DO_NOT_CROSS);
    return commands;
}

std::set<int> commandsFor(const std::shared_ptr<Aircraft>& aircraft, const GameModel& model) {
    // A null aircraft gets an empty set and the link is not asked.
    if (!aircraft) return {};
    BlueTooth* link = BlueTooth::network();
    CommandContext context;
    context.peerConnected = link->hasConnection();
    context.gameType = link->getGameType();
    context.crossingAhead = !aircraft->clearedForCrossing && model.hasCrossingAhead(aircraft);
    return commandsFor(*aircraft, context);
}

void runCommand(int command, Aircraft& aircraft, GameModel& model) {
    switch (command) {
        case COMMAND_SLOW_DOWN: aircraft.slowDown(); break;
        case COMMAND_GO_AROUND:
            aircraft.goAround();
            // The cost is charged after the order, on the same aircraft.
            model.chargeGoAround(aircraft);
            break;
        case COMMAND_TAXI: aircraft.taxi(); break;
        case COMMAND_LINE_UP: aircraft.lineUp(); break;
        case COMMAND_TAKE_OFF: aircraft.takeOff(); break;
        case COMMAND_CROSS: aircraft.cross(); break;
        case COMMAND_DO_NOT_CROSS: aircraft.cancelCross(); break;
        default: break;
    }
}
