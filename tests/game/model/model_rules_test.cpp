// The game's rule numbers: the level generator checks levels against its own
// copy of them, which must be the game's.
#include "game/level/LevelCheck.h"
#include "game/model/GameRules.h"

#include "game/LevelCheckModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Runs the level generator's check module and reads back the numbers it
// prints, one "NAME VALUE" line each.
std::map<std::string, double> generatorNumbers()
{
    // The check module runs this Python text and returns what it printed. Each GO_AROUND_BOX entry
    // carries its index in its name. Every value passes through float(), so the box entries and
    // the named constants all print as numbers the stream below reads as doubles.
    std::string output = leveltest::levelCheckModulePrints(
        "for i, v in enumerate(c.GO_AROUND_BOX):\n"
        "    print(\"GO_AROUND_BOX[%d] %r\" % (i, float(v)))\n"
        "for n in (\"AIRCRAFT_RADIUS\", \"CRUISING_HEIGHT\", \"DESCENT\", \"HEIGHT_BAND\",\n"
        "          \"CRASH_DISTANCE\", \"MIN_TOUCHDOWN_CLEARANCE\", \"MIN_APPROACH\", \"MIN_GATE_SPACING\"):\n"
        "    print(\"%s %r\" % (n, float(getattr(c, n))))\n");
    std::map<std::string, double> numbers;
    std::istringstream lines(output);
    std::string name;
    double value = 0.0;
    // Reading stops at the first name and value pair that fails to parse, so any text printed
    // before the numbers leaves the map empty. A name printed twice keeps its last value.
    while (lines >> name >> value)
        numbers[name] = value;
    // A single failure carrying the whole output shows the module's own error text, rather than
    // only the per-case "missing" failures that would follow.
    if (numbers.empty())
        ADD_FAILURE() << "the level generator's check module printed:\n" << output;
    return numbers;
}

TEST(GameRules, LevelGeneratorUsesTheGamesNumbers)
{
    struct Case {
        char const* python;
        float game;
    };
    Case const cases[] = {
        {"GO_AROUND_BOX[0]", GameRules::GO_AROUND_MIN_X},
        {"GO_AROUND_BOX[1]", GameRules::GO_AROUND_MIN_Y},
        {"GO_AROUND_BOX[2]", GameRules::GO_AROUND_MAX_X},
        {"GO_AROUND_BOX[3]", GameRules::GO_AROUND_MAX_Y},
        {"AIRCRAFT_RADIUS", GameRules::AIRCRAFT_RADIUS},
        {"CRUISING_HEIGHT", GameRules::CRUISING_HEIGHT},
        {"DESCENT", GameRules::DESCENT_LENGTH},
        {"HEIGHT_BAND", GameRules::HEIGHT_BAND},
        {"CRASH_DISTANCE", GameRules::CRASH_DISTANCE},
        {"MIN_TOUCHDOWN_CLEARANCE", GameRules::MIN_TOUCHDOWN_CLEARANCE},
        {"MIN_APPROACH", LevelCheck::MIN_APPROACH_LENGTH},
        {"MIN_GATE_SPACING", LevelCheck::MIN_GATE_SPACING},
    };
    std::map<std::string, double> numbers = generatorNumbers();
    for (auto const& c : cases) {
        auto found = numbers.find(c.python);
        if (found == numbers.end()) {
            ADD_FAILURE() << c.python << " is missing from the level generator";
            // A missing name fails only its own case, and the loop goes on to compare the rest.
            continue;
        }
        // The comparison is exact. The game's float is widened to double, so a generator value of
        // 0.1 would not equal a game value of 0.1f.
        EXPECT_EQ(found->second, static_cast<double>(c.game)) << c.python;
    }
}

} // namespace
