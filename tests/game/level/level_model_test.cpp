// Airport, runway and trail: defaults, taxi paths and the two rolls.
#include "game/level/Airport.h"
#include "game/level/Runway.h"
#include "game/level/Trail.h"

#include "zentor/2d/LineSegment2D.h"

#include <gtest/gtest.h>

namespace {

// Returns a straight segment as a Path2D, for the fields that hold any kind of path.
std::shared_ptr<Zentor::Path2D> segment(float x0, float y0, float x1, float y1)
{
    return std::make_shared<Zentor::LineSegment2D>(Zentor::Point2D(x0, y0), Zentor::Point2D(x1, y1));
}

// A tolerance of 1e-4 absorbs float rounding in path evaluation.
void expectPoint(Zentor::Point2D p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
}

TEST(GameLevelModel, Defaults)
{
    Runway r;
    EXPECT_EQ(r.arrivalScore, 1000);
    EXPECT_EQ(r.departureScore, 1000);
    EXPECT_EQ(r.minSpawnInterval, 0.0f);
    EXPECT_EQ(r.arrivalTime, 0.0f);
    EXPECT_EQ(r.departureTime, 0.0f);
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_FALSE(r.approachPath || r.lineUpPath || r.leavePath);
    EXPECT_EQ(r.centreLine.getStart(), Zentor::Point2D(0, 0));
    EXPECT_EQ(r.centreLine.getEnd(), Zentor::Point2D(0, 0));

    Trail t;
    EXPECT_EQ(t.speed, 10.0f);
    EXPECT_EQ(t.intervalMin, 1.0f);
    EXPECT_EQ(t.intervalMax, 10.0f);
    EXPECT_FALSE(t.animated);
    EXPECT_TRUE(t.name.empty() && t.spritesID.empty() && !t.path);

    // An airport always has a schedule to ask, empty until one is read.
    Airport a;
    ASSERT_TRUE(a.traffic);
    EXPECT_TRUE(a.traffic->isEmpty());
    EXPECT_EQ(a.traffic->getIncomingTraffic(GameTime(100.0f)), 0);
    EXPECT_EQ(a.iphoneOffset, Zentor::Vector2D(0, 0));
    EXPECT_EQ(a.iphone4Offset, Zentor::Vector2D(0, 0));
    EXPECT_TRUE(a.music.empty() && a.runways.empty() && a.trails.empty());
}

// taxiPaths keeps every path in the order added; the flag sends a path to the disabled set when
// true, and to the enabled list, in order, when false.
TEST(GameLevelModel, TaxiPathsKeepOrderAndSplitByFlag)
{
    Runway r;
    auto p = segment(0, 0, 1, 0), q = segment(0, 0, 2, 0), s = segment(0, 0, 3, 0);
    r.addTaxiPath(p, true);
    r.addTaxiPath(q, false);
    r.addTaxiPath(s, false);
    EXPECT_EQ(r.taxiPaths, (std::vector<Runway::PathPtr>{p, q, s}));
    EXPECT_EQ(r.enabledTaxiPaths, (std::vector<Runway::PathPtr>{q, s}));
    EXPECT_EQ(r.disabledTaxiPaths, (std::set<Runway::PathPtr>{p}));
}

// The roll runs from the approach end (100, 200) to the first taxi-back start (180, 200), so its
// halfway point is x 140; it is null while either path is missing.
TEST(GameLevelModel, LandingRollFromTouchdownToFirstTaxiBackPath)
{
    Runway r;
    EXPECT_FALSE(r.getLandingPath());
    r.approachPath = segment(0, 200, 100, 200);
    EXPECT_FALSE(r.getLandingPath()); // no taxi-back path yet
    r.taxiBackPaths.push_back(segment(180, 200, 180, 300));
    r.taxiBackPaths.push_back(segment(500, 500, 600, 600)); // plays no part
    auto roll = r.getLandingPath();
    ASSERT_TRUE(roll);
    expectPoint(roll->evaluate(0.0f), 100, 200);
    expectPoint(roll->evaluate(0.5f), 140, 200);
    expectPoint(roll->evaluate(1.0f), 180, 200);
    EXPECT_NE(roll, r.getLandingPath()); // a fresh segment every call
}

// The take-off roll runs from the line-up end (10, 0) to the leave start (110, 0); the far end of
// the leave path plays no part, and removing either path gives null again.
TEST(GameLevelModel, TakeOffRollNeedsLineUpAndLeavePaths)
{
    Runway r;
    r.lineUpPath = segment(0, 0, 10, 0);
    EXPECT_FALSE(r.getTakeOffPath());
    r.leavePath = segment(110, 0, 300, 50);
    auto roll = r.getTakeOffPath();
    ASSERT_TRUE(roll);
    expectPoint(roll->evaluate(0.0f), 10, 0);
    expectPoint(roll->evaluate(1.0f), 110, 0);
    r.lineUpPath.reset();
    EXPECT_FALSE(r.getTakeOffPath());
}

} // namespace
