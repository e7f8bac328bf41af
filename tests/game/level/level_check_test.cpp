// The level check: the fixture passes, each broken rule is reported, and
// every level the project ships passes.
#include "LevelTestSupport.h"
#include "model_support.h"

#include "game/level/LevelCheck.h"
#include "game/level/LevelList.h"
#include "game/level/LevelPath.h"

#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

namespace {

// Builds a path from level-file path text with y negated, so "M 180 -340" starts at model point
// (180, 340); every path string in this file is written that way.
std::shared_ptr<Zentor::Path2D> path(std::string const& text)
{
    return LevelPath::fromText(text, "test");
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error, and checkedFixtureText then reports that through its failed EXPECT_NE.
std::string readFile(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reader fixture with its take-off start moved back to x 200, 60 units
// before the touchdown point (it lies only 40 before it in the fixture,
// which the reader tests need as it is).
std::string const kFixtureLineUp = "M 180 -340 L 180 -400 L 220 -400";
std::string const kCheckedLineUp = "M 180 -340 L 180 -400 L 200 -400";

// Swaps the line-up path by plain text search, so kFixtureLineUp must match the fixture character
// for character; if it is not found, the text comes back unchanged and the failed expectation
// marks the test.
std::string checkedFixtureText()
{
    std::string xml = readFile(leveltest::fixture("airport.xml"));
    auto at = xml.find(kFixtureLineUp);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        xml.replace(at, kFixtureLineUp.size(), kCheckedLineUp);
    return xml;
}

// Writes the edited text to a scratch directory and parses it from there; each call gives a new
// Airport, so a case can alter its copy without touching the next case's.
std::shared_ptr<Airport> fixtureAirport()
{
    leveltest::ScratchDir dir;
    AirportParser parser;
    parser.parseFile(dir.write("airport.xml", checkedFixtureText()));
    return parser.airport;
}

// A second runway "27" from (800, 300) to (300, 300), landing westward
// from `approach` (file path text), its landing roll ending at (400, 300).
std::shared_ptr<Runway> runway27(std::string const& approach)
{
    auto r = std::make_shared<Runway>();
    r->name = "27";
    r->centreLine = Zentor::LineSegment2D({800, 300}, {300, 300});
    r->width = 30.0f;
    r->approachPath = path(approach);
    // Starts at model point (400, 300) on the centre line, where the landing roll ends; without a
    // taxi-back path the check would report that an approach needs one.
    r->taxiBackPaths.push_back(path("M 400 -300 L 400 -200"));
    return r;
}

// The fixture's trail uses "cars", whose night variant "cars night" is present; "boats" has no
// night variant, which the sprite-without-night case relies on.
std::set<std::string> const kSprites = {"cars", "cars night", "boats"};

TEST(GameLevelCheck, FixturePasses)
{
    auto airport = fixtureAirport();
    // Both entry points must agree: the check on a parsed airport, and the check that reads the
    // file itself, given the same edited text.
    EXPECT_EQ(LevelCheck::check(*airport, &kSprites), std::vector<std::string>{});
    leveltest::ScratchDir dir;
    EXPECT_EQ(LevelCheck::checkFile(dir.write("airport.xml", checkedFixtureText()), &kSprites),
              std::vector<std::string>{});
}

// The touchdown point at (260, 400): an arrival passes over a departure
// waiting at the take-off start only from 54 units on.
TEST(GameLevelCheck, TouchdownLiesFarEnoughPastTheTakeOffStart)
{
    // The touchdown point is at x 260, so a line-up ending at x 206 leaves 260 - 206 = 54 units
    // and passes, while one ending at 207 leaves 53 and fails.
    struct Case {
        char const* lineUp;
        bool passes;
    } cases[] = {
        {"M 180 -340 L 180 -400 L 206 -400", true},  // 54 units
        {"M 180 -340 L 180 -400 L 207 -400", false}, // 53
        {"M 180 -340 L 180 -400 L 220 -400", false}, // 40, as in the reader fixture
        {"M 180 -340 L 180 -400 L 300 -400", false}, // past the touchdown point
    };
    for (auto const& c : cases) {
        auto airport = fixtureAirport();
        airport->runways[0]->lineUpPath = path(c.lineUp);
        // Every taxi path is rewritten to end at (180, 340), where each line-up path here starts,
        // so the holding-point rule stays met and only the touchdown distance can fail.
        for (auto& taxi : airport->runways[0]->taxiPaths)
            taxi = path("M 560 -260 L 180 -260 L 180 -340");
        auto problems = LevelCheck::check(*airport, &kSprites);
        if (c.passes) {
            EXPECT_EQ(problems, std::vector<std::string>{}) << c.lineUp;
        } else {
            // ASSERT ends the whole test at the first wrong count, since problems[0] below would
            // otherwise be read from an empty vector.
            ASSERT_EQ(problems.size(), 1u) << c.lineUp;
            EXPECT_NE(problems[0].find("runway \"09\": touchdown point lies"), std::string::npos) << problems[0];
            EXPECT_NE(problems[0].find("at least 54 needed"), std::string::npos) << problems[0];
        }
    }
    // The unedited fixture line-up, 40 units short, pins the full wording of the message rather
    // than just its two fragments.
    auto airport = fixtureAirport();
    airport->runways[0]->lineUpPath = path("M 180 -340 L 180 -400 L 220 -400");
    EXPECT_EQ(LevelCheck::check(*airport, &kSprites),
              std::vector<std::string>{"runway \"09\": touchdown point lies 40 units past the take-off start, at least "
                                       "54 needed (an arrival must pass clear above a departure lined up)"});
}

// The clearance is the model's own: an arrival landing over a departure
// lined up at the take-off start crashes into it below 53.5 units (it sinks
// under 25 units of height 37.5 units before touchdown, and aircraft crash
// within 16 units), and passes over it from 54 on.
TEST(GameLevelCheck, TouchdownClearanceIsWhereTheModelLetsAnArrivalPassOver)
{
    modeltest::FixedRandom random(5u);
    for (float clearance : {50.0f, 52.0f, 54.0f, 56.0f}) {
        // The approach ends at x 300, the touchdown point, so a clearance of 52 puts the line-up
        // path, and the departure waiting on it, at x 248.
        float const start = 300.0f - clearance;
        auto r = std::make_shared<Runway>();
        r->name = "09";
        r->centreLine = Zentor::LineSegment2D({200, 400}, {800, 400});
        r->width = 30.0f;
        // These paths are built directly in model coordinates with modeltest::polyline, so unlike
        // the file text their y is not mirrored.
        r->approachPath = modeltest::polyline({{-100, 400}, {300, 400}});
        r->lineUpPath = modeltest::polyline({{start, 340}, {start, 400}});
        r->leavePath = modeltest::polyline({{600, 400}, {1000, 400}});
        // Passing false keeps the taxi path enabled (true would put it in the disabled set); it
        // ends at (start, 340), where the line-up path begins.
        r->addTaxiPath(modeltest::polyline({{start, 250}, {start, 340}}), false);
        r->taxiBackPaths.push_back(modeltest::polyline({{500, 400}, {500, 300}}));
        auto airport = modeltest::makeAirport({r});
        auto model = modeltest::makeModel(airport);

        auto departure = std::make_shared<Aircraft>();
        // The departure is spawned, added to the model, then told to line up and taxi; the wait
        // below fails the test if it never reaches LINED_UP within the run limit.
        departure->spawnDeparting(r);
        model->addDepartingAircraft(departure);
        departure->lineUp();
        departure->taxi();
        ASSERT_TRUE(modeltest::runUntil(*model, 120.0f, [&] { return departure->state == Aircraft::LINED_UP; }));

        auto arrival = std::make_shared<Aircraft>();
        arrival->spawnArriving(r);
        model->addArrivingAircraft(arrival);
        bool crashed = false;
        // The flag is ORed on every step, so a collision seen at any point before the arrival is
        // taxiing in counts as a crash.
        modeltest::runUntil(*model, 120.0f, [&] {
            crashed |= model->getNextCollision().first != nullptr;
            return arrival->state == Aircraft::TAXIING_IN;
        });
        // The expected outcome uses the same GameRules constant the check reports as "at least 54
        // needed", so clearances 50 and 52 must crash and 54 and 56 must not.
        EXPECT_EQ(crashed, clearance < GameRules::MIN_TOUCHDOWN_CLEARANCE) << "clearance " << clearance;
    }
}

// Runway 09 goes round eastward along y 400 out of the box; runway 27 (at
// y 300, landing westward) goes round westward along y 300.
TEST(GameLevelCheck, GoAroundTracksOfTwoRunwaysDoNotCross)
{
    // Each case adds runway 27 to a fresh fixture and expects either no problem at all or exactly
    // this one.
    std::string const crossing = "go-around tracks of runways \"09\" and \"27\" cross inside the go-around box";
    struct Case {
        char const* what;
        char const* approach27;
        std::vector<std::string> problems;
    } cases[] = {
        {"27 comes in from the north-east", "M 1000 -150 L 900 -300 L 700 -300", {}},
        {"27 comes in from the south-east across 09's track", "M 1000 -500 L 900 -300 L 700 -300", {crossing}},
    };
    for (auto const& c : cases) {
        auto airport = fixtureAirport();
        airport->runways.push_back(runway27(c.approach27));
        EXPECT_EQ(LevelCheck::check(*airport, &kSprites), c.problems) << c.what;
    }

    // 27 goes round westward along y 300, across an approach to 09 that
    // comes up from the south-west.
    auto airport = fixtureAirport();
    // A quadratic segment from model point (-60, 200) to (140, 400), then a straight run to
    // touchdown at (260, 400).
    airport->runways[0]->approachPath = path("M -60 -200 Q 40 -400 140 -400 L 260 -400");
    airport->runways.push_back(runway27("M 1000 -150 L 900 -300 L 700 -300"));
    EXPECT_EQ(LevelCheck::check(*airport, &kSprites), std::vector<std::string>{crossing});

    // Runways whose strips cross cannot keep their tracks apart: exempt.
    auto crossed = fixtureAirport();
    // Runway 36's strip runs from (500, 150) to (500, 700) and so crosses runway 09's strip at
    // (500, 400); for this airport the check must report nothing.
    auto r36 = std::make_shared<Runway>();
    r36->name = "36";
    r36->centreLine = Zentor::LineSegment2D({500, 150}, {500, 700});
    r36->width = 30.0f;
    r36->approachPath = path("M 800 -30 L 500 -30 L 500 -200");
    // The landing roll ends at (500, 300), where this taxi-back path starts, which also meets the
    // rule that an approach needs one.
    r36->taxiBackPaths.push_back(path("M 500 -300 L 440 -330"));
    crossed->runways.push_back(r36);
    EXPECT_EQ(LevelCheck::check(*crossed, &kSprites), std::vector<std::string>{});
}

TEST(GameLevelCheck, EachBrokenRuleIsReported)
{
    struct Case {
        char const* what;
        // Each breakIt changes one thing in a fresh fixture and must raise exactly one problem, so
        // the edits leave every other rule intact: the short approach is 260 - 60 = 200 units; the
        // stray taxi path ends at x 185 instead of the line-up start at 180; the added gate lies
        // 20 units from (560, 260); and the odd taxi-back path starts at x 610 rather than at 600,
        // where the fixture's landing roll ends.
        std::function<void(Airport&)> breakIt;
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
    // A shared airport would carry one case's break into the next, so each case parses its own.
    for (auto const& c : cases) {
        auto airport = fixtureAirport();
        c.breakIt(*airport);
        EXPECT_EQ(LevelCheck::check(*airport, &kSprites), std::vector<std::string>{c.problem}) << c.what;
    }
    // Without sprite names that rule is skipped.
    auto airport = fixtureAirport();
    airport->trails[0]->spritesID = "bikes";
    EXPECT_TRUE(LevelCheck::check(*airport).empty());
}

// checkFile turns a reader error into a single problem string that carries the reader's message;
// here the unnamed runway, with an approach but no taxi-back path, makes reading fail.
TEST(GameLevelCheck, UnreadableFileIsOneProblem)
{
    leveltest::ScratchDir dir;
    auto problems = LevelCheck::checkFile(dir.write("airport.xml", "<airport><runway><approachPath>M 0 0 L 400 0"
                                                                   "</approachPath></runway></airport>"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("has an approach path but no taxi-back path"), std::string::npos) << problems[0];
}

// Every level in the build's Resources folder: the level list, each bundle's
// files and the check with the generated sprite definitions.
TEST(GameLevelCheck, ShippedLevelsPass)
{
    // VELMORA_BUILD_DIR is a compile-time path to the build tree, and the shipped levels are
    // looked for in its Resources folder.
    std::filesystem::path resources = std::filesystem::path(VELMORA_BUILD_DIR) / "Resources";
    // Missing resources skip the test rather than fail it, since they exist only after the
    // resource target has been built.
    if (!std::filesystem::exists(resources / "airports.plist"))
        GTEST_SKIP() << "no shipped levels in " << resources.string()
                     << ": build the target velmora_resources first";

    std::set<std::string> sprites;
    // Without Sprites.plist the check gets a null sprite set and skips the sprite rule, as the
    // last case of EachBrokenRuleIsReported shows.
    bool haveSprites = std::filesystem::exists(resources / "Sprites.plist");
    if (haveSprites)
        sprites = LevelCheck::spriteNames((resources / "Sprites.plist").string());

    auto names = LevelList::bundleNames(ns::plist::readFile(resources / "airports.plist"));
    ASSERT_FALSE(names.empty());
    for (auto const& name : names) {
        ASSERT_FALSE(name.empty());
        auto bundle = resources / (name + ".bundle");
        // Every bundle must hold its level file and all four background images.
        for (char const* file : {"airport.xml", "bg.png", "night.png", "iPhone_bg.png", "iPhone_night.png"})
            EXPECT_TRUE(std::filesystem::exists(bundle / file)) << name << ": " << file;
        auto problems = LevelCheck::checkFile((bundle / "airport.xml").string(), haveSprites ? &sprites : nullptr);
        EXPECT_EQ(problems, std::vector<std::string>{}) << name;

        // Parsed a second time to reach the airport itself: it must have at least one runway, and
        // its music file must exist at the top of Resources.
        AirportParser parser;
        parser.parseFile((bundle / "airport.xml").string());
        EXPECT_FALSE(parser.airport->runways.empty()) << name;
        EXPECT_TRUE(std::filesystem::exists(resources / parser.airport->music)) << name << ": " << parser.airport->music;
    }
}

} // namespace
