// The level check: the fixture passes, each broken rule is reported, and
// every level the project ships passes.
#include "LevelTestSupport.h"

#include "game/LevelCheck.h"
#include "game/LevelList.h"
#include "game/LevelPath.h"

#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Parses path text through LevelPath::fromText with "test" as its second argument; the cases build
// their replacement paths with it.
std::shared_ptr<Zentor::Path2D> path(std::string const& text)
{
    return LevelPath::fromText(text, "test");
}

// Parses the fixture afresh on each call, so every case breaks its own copy and the breakage never
// reaches the next case.
std::shared_ptr<Airport> fixtureAirport()
{
    AirportParser parser;
    parser.parseFile(leveltest::fixture("airport.xml"));
    return parser.airport;
}

// The sprite names handed to the check: "cars" has its night variant "cars night", "boats" has
// none, and "bikes" is absent. The two sprite cases rely on this.
std::set<std::string> const kSprites = {"cars", "cars night", "boats"};

TEST(GameLevelCheck, FixturePasses)
{
    auto airport = fixtureAirport();
    // The fixture must pass both as a parsed airport and when checkFile reads the file itself.
    EXPECT_EQ(LevelCheck::check(*airport, &kSprites), std::vector<std::string>{});
    EXPECT_EQ(LevelCheck::checkFile(leveltest::fixture("airport.xml"), &kSprites), std::vector<std::string>{});
}

TEST(GameLevelCheck, EachBrokenRuleIsReported)
{
    struct Case {
        char const* what;
        // Applies exactly one breakage to the fixture airport.
        std::function<void(Airport&)> breakIt;
        // The single problem line the check is expected to return, compared in full.
        std::string problem;
    } cases[] = {
        {"no traffic", [](Airport& a) { a.traffic = std::make_shared<TrafficModel>(); }, "no traffic schedule"},
        {"null traffic", [](Airport& a) { a.traffic.reset(); }, "no traffic schedule"},
        {"runway twice", [](Airport& a) { a.runways.push_back(a.runways[0]); }, "runway name \"09\" is used twice"},
        {"unnamed runway", [](Airport& a) { a.runways[0]->name.clear(); }, "a runway has no name"},
        {"trail twice", [](Airport& a) { a.trails.push_back(a.trails[0]); }, "trail name \"road-east\" is used twice"},
        {"approach without taxi-back", [](Airport& a) { a.runways[0]->taxiBackPaths.clear(); },
         "runway \"09\": an approach needs a taxi-back path"},
        {"short approach", [](Airport& a) { a.runways[0]->approachPath = path("M 60 -400 L 260 -400"); },
         "runway \"09\": approach is 200 units long, at least 300 needed"},
        {"approach out of the box", [](Airport& a) { a.runways[0]->approachPath = path("M -150 -400 L 260 -400"); },
         "runway \"09\": approach leaves the go-around box"},
        {"approach above the box",
         [](Airport& a) { a.runways[0]->approachPath = path("M 100 -880 L 100 -500 L 260 -400"); },
         "runway \"09\": approach leaves the go-around box"},
        {"taxi path misses the holding point",
         [](Airport& a) { a.runways[0]->taxiPaths[1] = path("M 640 -260 L 180 -260 L 185 -340"); },
         "runway \"09\": taxi path 1 does not end where the line-up path starts"},
        {"taxi without line-up", [](Airport& a) { a.runways[0]->lineUpPath.reset(); },
         "runway \"09\": taxi paths need a line-up path"},
        {"taxi without leave", [](Airport& a) { a.runways[0]->leavePath.reset(); },
         "runway \"09\": taxi paths need a leave path"},
        {"taxi-back paths from two points",
         [](Airport& a) { a.runways[0]->taxiBackPaths.push_back(path("M 610 -400 L 610 -300 L 720 -260")); },
         "runway \"09\": taxi-back paths do not all start at one point"},
        {"gates too close",
         [](Airport& a) { a.runways[0]->taxiBackPaths.push_back(path("M 600 -400 L 600 -300 L 580 -260")); },
         "gates at (560.0, 260.0) and (580.0, 260.0) are closer than 25 units"},
        {"unknown sprite", [](Airport& a) { a.trails[0]->spritesID = "bikes"; },
         "trail \"road-east\": sprite \"bikes\" is not defined"},
        {"sprite without night", [](Airport& a) { a.trails[0]->spritesID = "boats"; },
         "trail \"road-east\": sprite \"boats\" has no night variant \"boats night\""},
        {"trail without path", [](Airport& a) { a.trails[0]->path.reset(); }, "trail \"road-east\" has no path"},
    };
    // Each case starts from a fresh fixture and expects exactly one problem, so a breakage must
    // trip only its own rule. Worked numbers: "M 60 -400 L 260 -400" is 260 − 60 = 200 units,
    // under the 300 minimum; gates at x 560 and 580 are 20 apart, under 25.
    for (auto const& c : cases) {
        auto airport = fixtureAirport();
        c.breakIt(*airport);
        EXPECT_EQ(LevelCheck::check(*airport, &kSprites), std::vector<std::string>{c.problem}) << c.what;
    }
    // Without sprite names that rule is skipped.
    auto airport = fixtureAirport();
    // "bikes" is unknown, but check without a sprite set is expected to skip the sprite rule and
    // report nothing.
    airport->trails[0]->spritesID = "bikes";
    EXPECT_TRUE(LevelCheck::check(*airport).empty());
}

TEST(GameLevelCheck, UnreadableFileIsOneProblem)
{
    leveltest::ScratchDir dir;
    // The scratch file holds a runway with an approach path and no taxi-back path. checkFile is
    // expected to fold the read failure into exactly one problem carrying that message.
    auto problems = LevelCheck::checkFile(dir.write("airport.xml", "<airport><runway><approachPath>M 0 0 L 400 0"
                                                                   "</approachPath></runway></airport>"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("has an approach path but no taxi-back path"), std::string::npos) << problems[0];
}

// Every level in the build's Resources folder: the level list, each bundle's
// files and the check with the generated sprite definitions.
TEST(GameLevelCheck, ShippedLevelsPass)
{
    // VELMORA_BUILD_DIR comes from the build; the shipped levels are looked for in its Resources
    // folder.
    std::filesystem::path resources = std::filesystem::path(VELMORA_BUILD_DIR) / "Resources";
    // Without airports.plist the levels were not built, so the test skips instead of failing.
    if (!std::filesystem::exists(resources / "airports.plist"))
        GTEST_SKIP() << "no shipped levels in " << resources.string()
                     << ": build the target velmora_resources first";

    std::set<std::string> sprites;
    // Sprite names are read only if Sprites.plist exists. Otherwise nullptr is passed and the
    // sprite rule is skipped, as the case above shows.
    bool haveSprites = std::filesystem::exists(resources / "Sprites.plist");
    if (haveSprites)
        sprites = LevelCheck::spriteNames((resources / "Sprites.plist").string());

    // Bundle names come from the level list in airports.plist. An empty list would let the loop
    // prove nothing, so the next line asserts it is not empty.
    auto names = LevelList::bundleNames(ns::plist::readFile(resources / "airports.plist"));
    ASSERT_FALSE(names.empty());
    for (auto const& name : names) {
        ASSERT_FALSE(name.empty());
        auto bundle = resources / (name + ".bundle");
        // Every bundle must carry the level file and each of the four listed images.
        for (char const* file : {"airport.xml", "bg.png", "night.png", "iPhone_bg.png", "iPhone_night.png"})
            EXPECT_TRUE(std::filesystem::exists(bundle / file)) << name << ": " << file;
        auto problems = LevelCheck::checkFile((bundle / "airport.xml").string(), haveSprites ? &sprites : nullptr);
        EXPECT_EQ(problems, std::vector<std::string>{}) << name;

        // Parses the level again to require at least one runway, and a music file that exists
        // relative to Resources.
        AirportParser parser;
        parser.parseFile((bundle / "airport.xml").string());
        EXPECT_FALSE(parser.airport->runways.empty()) << name;
        EXPECT_TRUE(std::filesystem::exists(resources / parser.airport->music)) << name << ": " << parser.airport->music;
    }
}

} // namespace
