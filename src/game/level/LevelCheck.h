#pragma once

#include "game/level/Airport.h"
#include "game/model/GameRules.h"

#include <set>
#include <string>
#include <vector>

// The rules every shipped level keeps, checked on a read Airport:
//  - a traffic schedule with at least one interval;
//  - runway names and trail names present and unique;
//  - an approach path comes with a taxi-back path, is at least
//    MIN_APPROACH_LENGTH long (the descent) and stays inside the go-around
//    box (an aircraft sent round follows its approach, and leaving the box
//    ends its flight);
//  - taxi paths need a line-up and a leave path, and each ends where the
//    line-up path starts;
//  - all taxi-back paths of a runway start at one point;
//  - on a runway used for landing and take-off, the touchdown point lies at
//    least GameRules::MIN_TOUCHDOWN_CLEARANCE past the take-off start, so an
//    arrival passes clear above a departure lined up and waiting there;
//  - the go-around tracks of two runways (the approach, the landing roll and
//    on in the runway's direction out of the go-around box) do not cross:
//    aircraft sent round on both at once would meet at cruising height.
//    Runways whose strips cross each other are exempt: their tracks cannot
//    help crossing there;
//  - gates (taxi path starts, taxi-back path ends) at least MIN_GATE_SPACING
//    apart (gates closer than half a unit count as one);
//  - trails have a path, and when sprite names are given, their sprite and
//    its night variant ("<sprite> night") are defined.
// Each broken rule is one sentence in the result; an empty result passes.
class LevelCheck {
public:
    // Units.
    static constexpr float MIN_APPROACH_LENGTH = GameRules::DESCENT_LENGTH;
    static constexpr float MIN_GATE_SPACING = 25.0f;
    // How far apart two points may be and still count as the same point.
    static constexpr float SAME_POINT = 0.01f;

    // spriteNames: the defined sprite names, or null to skip that rule.
    static std::vector<std::string> check(Airport const& airport, std::set<std::string> const* spriteNames = nullptr);

    // Reads the airport file and checks it; a file that cannot be read is
    // one problem naming the reader's error.
    static std::vector<std::string> checkFile(std::string const& airportPath,
                                              std::set<std::string> const* spriteNames = nullptr);

    // The sprite names defined in a sprite-definition property list (the
    // keys of its dictionary). Throws ns::plist::Error when it cannot be read
    // or is not a dictionary.
    static std::set<std::string> spriteNames(std::string const& spritesPlistPath);
};
