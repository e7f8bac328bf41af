// The airport file readers: every element kind, its defaults, and the
// errors that fail a level.
#include "LevelTestSupport.h"

#include "game/level/AirportParser.h"
#include "game/level/RunwayParser.h"

#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/xml/ParserError.h"

#include <gtest/gtest.h>

using leveltest::airportXml;
using leveltest::readAirport;

namespace {

// The default tolerance suits exact path points; callers loosen it where flattening moves a point.
void expectPoint(Zentor::Point2D p, float x, float y, float tol = 1e-3f)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

std::string runwayXml(std::string const& children)
{
    return airportXml("<runway>" + children + "</runway>");
}

// Expects exactly one runway and returns null when there is none, so callers ASSERT on the result
// before they use it.
std::shared_ptr<Runway> readRunway(std::string const& children)
{
    auto airport = readAirport(runwayXml(children));
    EXPECT_EQ(airport->runways.size(), 1u);
    return airport->runways.empty() ? nullptr : airport->runways[0];
}

TEST(GameLevelReader, ReadsTheFixtureAirport)
{
    AirportParser parser;
    // Read unedited, so the line-up still ends 40 units before touchdown; the check tests edit
    // that.
    parser.parseFile(leveltest::fixture("airport.xml"));
    auto a = parser.airport;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->music, "theme1.caf");
    EXPECT_EQ(a->iphoneOffset, Zentor::Vector2D(30.0f, -20.0f));
    EXPECT_EQ(a->iphone4Offset, Zentor::Vector2D(60.0f, -40.5f));

    ASSERT_EQ(a->runways.size(), 1u); // the "runways" wrapper is transparent
    Runway const& r = *a->runways[0];
    EXPECT_EQ(r.name, "09");
    EXPECT_FLOAT_EQ(r.minSpawnInterval, 12.5f);
    EXPECT_EQ(r.arrivalScore, 1200);
    EXPECT_EQ(r.departureScore, 900);
    EXPECT_FLOAT_EQ(r.arrivalTime, 30.0f);
    EXPECT_FLOAT_EQ(r.departureTime, 20.0f);
    EXPECT_FLOAT_EQ(r.width, 30.0f);
    // Runway ends are stored as written; path y is mirrored.
    EXPECT_EQ(r.centreLine.getStart(), Zentor::Point2D(200, 400));
    EXPECT_EQ(r.centreLine.getEnd(), Zentor::Point2D(800, 400));
    ASSERT_TRUE(r.approachPath && r.lineUpPath && r.leavePath);
    // Path points come out with y negated from the file text, so model y 520 and 400 are written
    // as -520 and -400 in the file.
    expectPoint(r.approachPath->evaluate(0.0f), -60, 520);
    expectPoint(r.approachPath->evaluate(1.0f), 260, 400);
    expectPoint(r.lineUpPath->evaluate(1.0f), 220, 400);
    expectPoint(r.leavePath->evaluate(0.0f), 520, 400);
    ASSERT_EQ(r.taxiPaths.size(), 2u);
    // Taxi path 0 is the only enabled one, and taxi path 1 the only disabled one.
    EXPECT_EQ(r.enabledTaxiPaths, std::vector<Runway::PathPtr>{r.taxiPaths[0]});
    EXPECT_EQ(r.disabledTaxiPaths, std::set<Runway::PathPtr>{r.taxiPaths[1]});
    ASSERT_EQ(r.taxiBackPaths.size(), 2u);
    expectPoint(r.taxiBackPaths[1]->evaluate(1.0f), 640, 260);

    // The rolls join the file's paths on the centre line.
    auto landing = r.getLandingPath();
    ASSERT_TRUE(landing);
    // Landing roll from the approach end at x 260 to the first taxi-back start at x 600; take-off
    // roll from the line-up end at x 220 to the leave start at x 520.
    expectPoint(landing->evaluate(0.0f), 260, 400);
    expectPoint(landing->evaluate(1.0f), 600, 400);
    auto takeOff = r.getTakeOffPath();
    ASSERT_TRUE(takeOff);
    expectPoint(takeOff->evaluate(0.0f), 220, 400);
    expectPoint(takeOff->evaluate(1.0f), 520, 400);

    ASSERT_EQ(a->trails.size(), 1u);
    Trail const& t = *a->trails[0];
    EXPECT_EQ(t.name, "road-east");
    EXPECT_EQ(t.spritesID, "cars");
    EXPECT_FLOAT_EQ(t.speed, 12.0f);
    EXPECT_FLOAT_EQ(t.intervalMin, 2.0f);
    EXPECT_FLOAT_EQ(t.intervalMax, 8.0f);
    EXPECT_TRUE(t.animated);
    ASSERT_TRUE(t.path);
    expectPoint(t.path->evaluate(0.0f), -20, 100);
    // A length of 1070 shows the whole trail path was read, not just its start.
    EXPECT_NEAR(t.path->getLength(), 1070.0f, 1e-2f);

    // Intervals sorted by start: 08:00 (120 s) before 12:00 (180 s).
    ASSERT_TRUE(a->traffic);
    auto const& iv = a->traffic->getIntervals();
    ASSERT_EQ(iv.size(), 2u);
    EXPECT_FLOAT_EQ(iv[0].start.seconds, 120.0f);
    EXPECT_EQ(iv[0].incoming, 1);
    EXPECT_FLOAT_EQ(iv[1].start.seconds, 180.0f);
    EXPECT_EQ(iv[1].incoming, 3);
    EXPECT_EQ(iv[1].outgoing, 2);
    EXPECT_EQ(iv[1].env, 50);
}

// Runways are found at any depth under any root element, and the elements in between are ignored.
TEST(GameLevelReader, DocumentNameAndWrappersDoNotMatter)
{
    std::string runway = "<runway><name>A</name><width>40</width></runway>";
    for (std::string doc : {"<airport>" + runway + "</airport>", "<x><y><z>" + runway + "</z></y></x>",
                            "<level><group name='g'>" + runway + "</group><music>m</music></level>"}) {
        auto a = readAirport("<?xml version='1.0'?>" + doc);
        ASSERT_EQ(a->runways.size(), 1u) << doc;
        EXPECT_EQ(a->runways[0]->name, "A");
        EXPECT_FLOAT_EQ(a->runways[0]->width, 40.0f);
    }
}

TEST(GameLevelReader, PathTextIsMirroredAndArcLengthParameterised)
{
    // Three points, with y mirrored so (100, 50) becomes (100, -50); the path is 100 + 50 = 150
    // long, so the corner at 100 units sits at parameter 100 / 150 = 2/3.
    auto r = readRunway("<leavePath>M 0 0 L 100 0 L 100 50</leavePath>");
    ASSERT_TRUE(r && r->leavePath);
    auto const* poly = dynamic_cast<Zentor::PicewiseLinearPath2D const*>(r->leavePath.get());
    ASSERT_NE(poly, nullptr);
    expectPoint(r->leavePath->evaluate(0.0f), 0, 0);
    // Flattening stops at chords of 1 unit, so the corner is cut by a
    // fraction of a unit.
    expectPoint(r->leavePath->evaluate(2.0f / 3.0f), 100, 0, 0.5f);
    expectPoint(r->leavePath->evaluate(1.0f), 100, -50);
    EXPECT_NEAR(r->leavePath->getLength(), 150.0f, 0.5f);
    // Parameters are normalised: the first stored point is at 0 and the last at 1.
    EXPECT_EQ(poly->getPoints().begin()->first, 0.0f);
    EXPECT_EQ(poly->getPoints().rbegin()->first, 1.0f);
}

// Values counted as disabled here are "true", "1", "yes" and "y" in any of the cases tested; "on",
// empty, "0", "no" and a value with a leading space all leave the path enabled.
TEST(GameLevelReader, TaxiPathDisabledAttribute)
{
    struct Case {
        char const* attr;
        bool disabled;
    } cases[] = {
        {" disabled='true'", true}, {" disabled='True'", true}, {" disabled='1'", true},
        {" disabled='Yes'", true},  {" disabled='y'", true},    {" disabled='false'", false},
        {" disabled='on'", false},  {" disabled=''", false},    {"", false},
        {" disabled='0'", false},   {" disabled='no'", false},  {" disabled=' true'", false},
    };
    for (auto const& c : cases) {
        auto r = readRunway(std::string("<lineUpPath>M 0 0 L 5 0</lineUpPath><leavePath>M 9 0 L 20 0</leavePath>")
                            + "<taxiPath" + c.attr + ">M 0 10 L 0 0</taxiPath>");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->taxiPaths.size(), 1u);
        EXPECT_EQ(r->disabledTaxiPaths.size(), c.disabled ? 1u : 0u) << c.attr;
        EXPECT_EQ(r->enabledTaxiPaths.size(), c.disabled ? 0u : 1u) << c.attr;
    }
    // An element with no attributes at all is not disabled.
    EXPECT_TRUE(RunwayParser::isDisabled(Zentor::XML::Element("taxiPath", {})) == false);
}

TEST(GameLevelReader, DisabledTaxiPathsAmongOthers)
{
    auto r = readRunway("<lineUpPath>M 0 0 L 5 0</lineUpPath><leavePath>M 9 0 L 20 0</leavePath>"
                        "<taxiPath>M 0 10 L 0 0</taxiPath>"
                        "<taxiPath disabled='yes'>M 0 20 L 0 0</taxiPath>"
                        "<taxiPath>M 0 30 L 0 0</taxiPath>"
                        "<taxiBackPath disabled='true'>M 10 0 L 10 10</taxiBackPath>"
                        // An element nested in a taxi path does not stand in
                        // for the taxi path's own start tag.
                        "<taxiPath>M 0 40 <note disabled='true'/>L 0 0</taxiPath>");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->taxiPaths.size(), 4u);
    EXPECT_EQ(r->enabledTaxiPaths, (std::vector<Runway::PathPtr>{r->taxiPaths[0], r->taxiPaths[2], r->taxiPaths[3]}));
    EXPECT_EQ(r->disabledTaxiPaths, std::set<Runway::PathPtr>{r->taxiPaths[1]});
    EXPECT_EQ(r->taxiBackPaths.size(), 1u); // "disabled" means nothing there
    // The text before the nested element still belongs to the path, which starts at the mirrored
    // point (0, -40).
    expectPoint(r->taxiPaths[3]->evaluate(0.0f), 0, -40);
}

TEST(GameLevelReader, RunwayDefaultsRepeatsAndBadNumbers)
{
    // With only a name, both scores default to 1000, there is no approach, and the centre line
    // sits at the origin.
    auto r = readRunway("<name>R</name>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->arrivalScore, 1000);
    EXPECT_EQ(r->departureScore, 1000);
    EXPECT_FALSE(r->approachPath);
    EXPECT_EQ(r->centreLine.getEnd(), Zentor::Point2D(0, 0));

    // A non-number reads as 0; numbers may carry spaces and exponents; a start with only <y> keeps
    // x at 0; a repeated element takes its last value. The taxi-back path is there only so the
    // approach does not fail the read.
    r = readRunway("<arrivalScore>lots</arrivalScore><width> 2.5e1 </width><start><y>7</y></start>"
                   "<name>first</name><name>second</name>"
                   "<approachPath>M 0 0 L 400 0</approachPath><approachPath>M 0 0 L 0 300</approachPath>"
                   "<taxiBackPath>M 0 -300 L 10 -300</taxiBackPath>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->arrivalScore, 0);
    EXPECT_FLOAT_EQ(r->width, 25.0f);
    EXPECT_EQ(r->centreLine.getStart(), Zentor::Point2D(0, 7));
    EXPECT_EQ(r->name, "second");
    ASSERT_TRUE(r->approachPath);
    expectPoint(r->approachPath->evaluate(1.0f), 0, -300); // the second one
}

TEST(GameLevelReader, StringsAreKeptAsRead)
{
    // Names and music keep their spaces, tabs and newlines, entities are decoded, and the last
    // <music> wins.
    auto a = readAirport(airportXml("<music>  theme 2.caf\n</music>"
                                    "<runway><name> 27L </name></runway>"
                                    "<trail><name>\tquay </name><sprites> boats</sprites>"
                                    "<path>M 0 0 L 10 0</path></trail>"
                                    "<music>last.caf</music><music> really &amp; last </music>"));
    EXPECT_EQ(a->music, " really & last ");
    ASSERT_EQ(a->runways.size(), 1u);
    EXPECT_EQ(a->runways[0]->name, " 27L ");
    ASSERT_EQ(a->trails.size(), 1u);
    EXPECT_EQ(a->trails[0]->name, "\tquay ");
    EXPECT_EQ(a->trails[0]->spritesID, " boats");
}

TEST(GameLevelReader, TrailDefaultsAndAnimatedFlag)
{
    // Any value read as a non-zero number sets animated: "2" does, while "0" and "abc" do not, and
    // of two elements the last wins.
    struct Case {
        char const* animated;
        bool expected;
    } cases[] = {{"", false}, {"<animated>2</animated>", true}, {"<animated>0</animated>", false},
                 {"<animated>abc</animated>", false}, {"<animated>1</animated><animated>0</animated>", false}};
    for (auto const& c : cases) {
        auto a = readAirport(airportXml(std::string("<trail><path>M 0 0 L 10 0</path>") + c.animated + "</trail>"));
        ASSERT_EQ(a->trails.size(), 1u);
        Trail const& t = *a->trails[0];
        EXPECT_EQ(t.animated, c.expected) << c.animated;
        // The speed and interval defaults hold whatever animated is set to.
        EXPECT_FLOAT_EQ(t.speed, 10.0f);
        EXPECT_FLOAT_EQ(t.intervalMin, 1.0f);
        EXPECT_FLOAT_EQ(t.intervalMax, 10.0f);
        EXPECT_TRUE(t.name.empty() && t.spritesID.empty());
    }
}

TEST(GameLevelReader, TrafficIntervalsAndStartTimes)
{
    // An interval defaults to one incoming and one outgoing flight and env 50; a non-number reads
    // as 0, and padded numbers are accepted.
    struct Case {
        char const* interval;
        float start;
        int incoming, outgoing;
    } cases[] = {
        {"<incoming>3</incoming>", 0.0f, 3, 1},
        {"<start><hour>6</hour></start>", -270.0f, 1, 1}, // a missing day is day 0
        {"<start><day>2</day><hour>0</hour></start><outgoing>4</outgoing>", 360.0f, 1, 4},
        {"<start><day>1</day><hour>9</hour></start><start><day>1</day></start>", 0.0f, 1, 1}, // last wins
        {"<incoming>x</incoming><outgoing> 7 </outgoing>", 0.0f, 0, 7},
    };
    for (auto const& c : cases) {
        auto a = readAirport(airportXml(std::string("<traffic><interval>") + c.interval + "</interval></traffic>"));
        ASSERT_EQ(a->traffic->getIntervals().size(), 1u) << c.interval;
        auto const& iv = a->traffic->getIntervals()[0];
        EXPECT_FLOAT_EQ(iv.start.seconds, c.start) << c.interval;
        EXPECT_EQ(iv.incoming, c.incoming) << c.interval;
        EXPECT_EQ(iv.outgoing, c.outgoing) << c.interval;
        EXPECT_EQ(iv.env, 50) << c.interval;
    }
}

TEST(GameLevelReader, TrafficPresentEmptyOrMissing)
{
    auto none = readAirport(airportXml("<music>m</music>"));
    ASSERT_TRUE(none->traffic); // an empty schedule, never null
    EXPECT_TRUE(none->traffic->isEmpty());
    EXPECT_EQ(none->traffic->getIncomingTraffic(GameTime(500.0f)), 0);

    auto empty = readAirport(airportXml("<traffic/>"));
    ASSERT_TRUE(empty->traffic);
    EXPECT_TRUE(empty->traffic->isEmpty());

    // A second <traffic> element replaces the whole first schedule rather than adding to it, so
    // only the interval with 9 remains.
    auto two = readAirport(airportXml("<traffic><interval><incoming>5</incoming></interval>"
                                      "<interval><incoming>6</incoming></interval></traffic>"
                                      "<traffic><interval><incoming>9</incoming></interval></traffic>"));
    ASSERT_EQ(two->traffic->getIntervals().size(), 1u); // the second schedule replaced the first
    EXPECT_EQ(two->traffic->getIncomingTraffic(GameTime(0.0f)), 9);
}

// One parser reads two files: each parseFile sets airport to a new object, and the first airport
// keeps its own data.
TEST(GameLevelReader, ParserIsReusableAndEachReadBuildsANewAirport)
{
    leveltest::ScratchDir dir;
    AirportParser parser;
    parser.parseFile(dir.write("a.xml", airportXml("<music>a</music><runway><name>A</name></runway>")));
    auto first = parser.airport;
    parser.parseFile(dir.write("b.xml", airportXml("<music>b</music>")));
    EXPECT_NE(parser.airport, first);
    EXPECT_EQ(first->music, "a");
    EXPECT_EQ(first->runways.size(), 1u);
    EXPECT_EQ(parser.airport->music, "b");
    EXPECT_TRUE(parser.airport->runways.empty());
}

TEST(GameLevelReader, FailuresAreParserErrors)
{
    // Only the start of the message is compared, so the empty expected text for the malformed XML
    // accepts any message.
    struct Case {
        std::string xml;
        std::string message; // the beginning of the error's message
    } cases[] = {
        {runwayXml("<approachPath>M 0 0 X 1 1</approachPath>"), "Unrecognized path command 'X'"},
        {runwayXml("<approachPath></approachPath>"), "No path data in \"approachPath\""},
        {runwayXml("<leavePath>  \n </leavePath>"), "No path data in \"leavePath\""},
        {runwayXml("<lineUpPath>M 10 10</lineUpPath>"), "No path data in \"lineUpPath\""},
        {runwayXml("<taxiBackPath>M 0 0 L nan 5</taxiBackPath>"), "No path data in \"taxiBackPath\""},
        {runwayXml("<taxiBackPath>M 0 0 L 1e38 0 L -1e38 0</taxiBackPath>"), "Bad path data in \"taxiBackPath\""},
        {airportXml("<trail><path>M 0 0 Z</path></trail>"), "No path data in \"path\""},
        {runwayXml("<name>09</name><approachPath>M 0 0 L 400 0</approachPath>"),
         "Runway \"09\" has an approach path but no taxi-back path"},
        {runwayXml("<name>27</name><taxiPath>M 0 0 L 10 0</taxiPath><leavePath>M 0 0 L 1 1</leavePath>"),
         "Runway \"27\" has taxi paths but no line-up path"},
        {runwayXml("<name>27</name><taxiPath>M 0 0 L 10 0</taxiPath><lineUpPath>M 0 0 L 1 1</lineUpPath>"),
         "Runway \"27\" has taxi paths but no leave path"},
        {airportXml("<trail><name>road</name><speed>4</speed></trail>"), "Trail \"road\" has no path"},
        {"<airport><runway></airport>", ""},
    };
    // ADD_FAILURE marks a read that did not throw at all.
    for (auto const& c : cases) {
        try {
            readAirport(c.xml);
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (Zentor::XML::ParserError const& e) {
            EXPECT_EQ(e.getMessage().substr(0, c.message.size()), c.message) << c.xml;
            EXPECT_GT(e.getLine(), 0) << c.xml; // the position in the file is known
        }
    }

    // A missing file fails before any parsing, so only the message is checked, not a line.
    AirportParser parser;
    try {
        parser.parseFile("/nonexistent/airport.xml");
        ADD_FAILURE() << "a missing file was read";
    } catch (Zentor::XML::ParserError const& e) {
        EXPECT_EQ(e.getMessage(), "Cannot create parser context");
    }
}

TEST(GameLevelReader, ErrorLineIsTheOffendingElement)
{
    try {
        // The fourth line of this document holds the leavePath whose "Q" has no points, and that
        // is the line the error reports.
        readAirport("<airport>\n<runway>\n<name>A</name>\n<leavePath>M 0 0 Q</leavePath>\n</runway>\n</airport>\n");
        ADD_FAILURE() << "accepted";
    } catch (Zentor::XML::ParserError const& e) {
        EXPECT_EQ(e.getLine(), 4);
    }
}

} // namespace
