#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zentor/2d/LineSegment2D.h"
#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/vg/BezierCurve.h"
#include "zentor/vg/PathSequence.h"
#include "zentor/xml/svg/PathParser.h"

using namespace Zentor;
using Zentor::VG::BezierCurve;
using Zentor::VG::PathParser;
using Zentor::VG::PathSequence;

namespace {

// The level readers' way from path text to a level path.
std::shared_ptr<PicewiseLinearPath2D> levelPath(std::string const& data)
{
    PathParser parser(Vector2D(0, 0), 1.0f, -1.0f, true);
    parser.parsePathData(data);
    auto path = PicewiseLinearPath2D::fromPath(*parser.getPath(), 0.001f, 1.0f);
    path->normalizeLength();
    return path;
}

TEST(ZentorFlatten, StraightSegmentGivesTwoPoints)
{
    LineSegment2D segment(Point2D(0, 0), Point2D(100, 0));
    auto path = PicewiseLinearPath2D::fromPath(segment, 0.001f, 1.0f);
    ASSERT_EQ(path->getPoints().size(), 2u);
    EXPECT_EQ(path->getPoints().begin()->first, 0.0f);
    EXPECT_EQ(path->getPoints().rbegin()->first, 1.0f);
    EXPECT_FLOAT_EQ(path->getLength(), 100);
}

TEST(ZentorFlatten, LevelPathCornerAtTwoThirds)
{
    auto path = levelPath("M 0 0 L 100 0 L 100 50");
    auto const& pts = path->getPoints();
    // Every vertex lies on one of the two legs.
    for (auto const& [t, p] : pts)
        EXPECT_TRUE((p.y == 0 && p.x >= 0 && p.x <= 100) || (p.x == 100 && p.y <= 0 && p.y >= -50)) << p.x << "," << p.y;
    // The corner is cut by a chord no longer than the minimum length.
    EXPECT_NEAR(path->getLength(), 150, 0.5f);
    EXPECT_EQ(pts.begin()->second, Point2D(0, 0));
    EXPECT_EQ(pts.rbegin()->second, Point2D(100, -50));
    EXPECT_EQ(pts.rbegin()->first, 1.0f);
    Point2D corner = path->evaluate(2.0f / 3.0f);
    EXPECT_NEAR(corner.x, 100, 0.5f);
    EXPECT_NEAR(corner.y, 0, 0.5f);
}

// Curves are flattened into vertices on the curve (stored under the curve's
// own parameter), and after normalisation the parameter is arc length with
// the last key exactly 1.
TEST(ZentorFlatten, CurvesByArcLength)
{
    char const* data[] = {
        "M 0 0 C 100 0 200 100 300 100",
        "M 0 0 Q 50 200 100 0 T 200 0",
        "M 10 10 c 0 -80 120 -80 120 0 s 120 80 120 0 l 40 40",
    };
    for (char const* d : data) {
        PathParser parser(Vector2D(0, 0), 1.0f, -1.0f, true);
        parser.parsePathData(d);
        auto sequence = parser.getPath();
        auto path = PicewiseLinearPath2D::fromPath(*sequence, 0.001f, 1.0f);
        for (auto const& [t, p] : path->getPoints())
            ASSERT_EQ(p, sequence->evaluate(t)) << d << " at " << t;
        path->normalizeLength();
        auto const& pts = path->getPoints();
        ASSERT_GT(pts.size(), 50u) << d;
        EXPECT_EQ(pts.begin()->first, 0.0f) << d;
        EXPECT_EQ(pts.rbegin()->first, 1.0f) << d;
        EXPECT_NEAR(path->getLength(), sequence->getLength(), sequence->getLength() * 0.002f) << d;
        float travelled = 0;
        Point2D prev = pts.begin()->second;
        for (auto const& [t, p] : pts) {
            travelled += std::hypot(p.x - prev.x, p.y - prev.y);
            // The key is the share of the length travelled so far.
            EXPECT_NEAR(t * path->getLength(), travelled, 1e-2f) << d;
            EXPECT_NEAR(path->getLength(0, t), travelled, 1e-2f) << d;
            prev = p;
        }
    }
}

TEST(ZentorFlatten, ZeroLengthLastPieceEnds)
{
    auto sequence = std::make_shared<PathSequence>();
    sequence->pushBack(std::make_shared<LineSegment2D>(Point2D(0, 0), Point2D(10, 0)));
    sequence->pushBack(std::make_shared<BezierCurve>(Point2D(10, 0), Point2D(10, 0), Point2D(10, 0)));
    auto path = PicewiseLinearPath2D::fromPath(*sequence, 0.001f, 1.0f);
    EXPECT_FLOAT_EQ(path->getLength(), 10);
    EXPECT_EQ(path->getPoints().rbegin()->second, Point2D(10, 0));

    // The reader leaves such pieces out in the first place.
    PathParser parser(Vector2D(0, 0), 1, 1, true);
    parser.parsePathData("M 0 0 L 10 0 L 10 0 Q 10 0 10 0 h 0");
    EXPECT_EQ(parser.getPath()->getPieces().size(), 1u);
}

// A closed path starts and ends at the same point; it is not a short piece.
TEST(ZentorFlatten, ClosedLoopIsNotCollapsed)
{
    auto path = levelPath("M 0 0 L 10 0 L 10 10 L 0 10 Z");
    EXPECT_EQ(path->getPoints().size(), 5u);
    EXPECT_FLOAT_EQ(path->getLength(), 40);
    Point2D half = path->evaluate(0.5f);
    EXPECT_NEAR(half.x, 10, 1e-3f);
    EXPECT_NEAR(half.y, -10, 1e-3f);
}

// Level paths are single strokes: a path that jumps is refused with an
// error instead of being split for ever.
TEST(ZentorFlatten, JumpsAreRejected)
{
    char const* data[] = {
        "M 0 0 L 10 0 M 50 50 L 60 50",       // second moveto after drawing
        "M 0 0 L 10 0 L 10 10 Z l 5 0",       // drawing after closepath
        "M 0 0 L 10 0 m 0 20 l 10 0",
    };
    for (char const* d : data) {
        try {
            levelPath(d);
            ADD_FAILURE() << "accepted: " << d;
        } catch (std::runtime_error const& e) {
            EXPECT_NE(std::string(e.what()).find("not one continuous stroke"), std::string::npos) << e.what();
        }
    }
    // A gap no longer than the minimum length is below the level's resolution.
    auto seq = std::make_shared<PathSequence>();
    seq->pushBack(std::make_shared<LineSegment2D>(Point2D(0, 0), Point2D(10, 0)));
    seq->pushBack(std::make_shared<LineSegment2D>(Point2D(10, 0.5f), Point2D(20, 0.5f)));
    EXPECT_NO_THROW(PicewiseLinearPath2D::fromPath(*seq, 0.001f, 1.0f));
}

bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Flattens `path` both ways; false when the results differ in any bit
// (points, length, bounds) or in the refusal. `dropping` counts the paths
// whose re-keying dropped points.
::testing::AssertionResult byLengthMatches(Path2D const& path, int& dropping)
{
    std::shared_ptr<PicewiseLinearPath2D> twoSteps, oneStep;
    std::string twoError, oneError;
    try {
        twoSteps = PicewiseLinearPath2D::fromPath(path, 0.001f, 1.0f);
        std::size_t before = twoSteps->getPoints().size();
        twoSteps->normalizeLength();
        dropping += twoSteps->getPoints().size() < before ? 1 : 0;
    } catch (std::exception const& e) {
        twoError = e.what();
    }
    try {
        oneStep = PicewiseLinearPath2D::fromPathByLength(path, 0.001f, 1.0f);
    } catch (std::exception const& e) {
        oneError = e.what();
    }
    if (oneError != twoError)
        return ::testing::AssertionFailure() << "refusals differ: \"" << oneError << "\" / \"" << twoError << "\"";
    if (!twoSteps)
        return ::testing::AssertionSuccess();
    auto const& a = twoSteps->getPoints();
    auto const& b = oneStep->getPoints();
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " points against " << b.size();
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (!sameBits(i->first, j->first) || !sameBits(i->second.x, j->second.x) ||
            !sameBits(i->second.y, j->second.y))
            return ::testing::AssertionFailure() << "point under " << i->first << " differs";
    }
    Bounds2D p = twoSteps->getBounds(), q = oneStep->getBounds();
    if (!sameBits(twoSteps->getLength(), oneStep->getLength()) || p.empty != q.empty || !sameBits(p.minX, q.minX) ||
        !sameBits(p.minY, q.minY) || !sameBits(p.maxX, q.maxX) || !sameBits(p.maxY, q.maxY))
        return ::testing::AssertionFailure() << "length or bounds differ";
    return ::testing::AssertionSuccess();
}

// A path that stands still for the middle quarter of its parameter:
// neighbouring points there are the same point, which the re-keying drops.
class PausingPath : public LineSegment2D {
public:
    PausingPath() : LineSegment2D(Point2D(0, 0), Point2D(75, 0)) {}
    Point2D evaluate(float t) const override
    {
        float x = t < 0.25f ? 100.0f * t : t < 0.5f ? 25.0f : 25.0f + 200.0f * (t - 0.5f);
        return Point2D(x, 0.0f);
    }
};

// The level reader's one step (flatten and re-key by length, reusing the
// flattening's running sums) gives the two steps' results bit for bit, on
// path data, on other paths and on paths that are refused.
TEST(ZentorFlatten, ByLengthInOneStepMatchesTwoSteps)
{
    int dropping = 0;
    std::vector<std::string> texts = {
        "M 0 0 C 100 0 200 100 300 100",
        "M 10 10 c 0 -80 120 -80 120 0 s 120 80 120 0 l 40 40",
        "M 0 0 Q 50 200 100 0 T 200 0 Q 200 0 180 0",
        "M 0 0 L 10 0 L 10 10 L 0 10 Z",
        "M 0 0 L 10 0 M 50 50 L 60 50",
        "M 0 0 L 3e38 0 L -3e38 0",
    };
    // Random strokes of every command, some of them jumping.
    std::mt19937 random(7);
    char const commands[] = "LlHhVvCcSsQqTtZMm";
    for (int r = 0; r < 150; ++r) {
        std::string text = "M" + std::to_string(random() % 500) + "," + std::to_string(random() % 500);
        int pieces = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < pieces; ++i) {
            char c = commands[random() % (sizeof commands - 1)];
            int numbers = std::strchr("LlTtMm", c) ? 2 : std::strchr("HhVv", c) ? 1 : std::strchr("Cc", c) ? 6
                          : std::strchr("SsQq", c)  ? 4
                                                    : 0;
            text += ' ';
            text += c;
            for (int n = 0; n < numbers; ++n)
                text += ' ' + std::to_string((static_cast<int>(random() % 4001) - 2000) / 16.0);
        }
        texts.push_back(text);
    }
    for (std::string const& text : texts) {
        for (float sy : {-1.0f, 2.5f}) {
            PathParser parser(Vector2D(3, -4), 1.0f, sy, true);
            parser.parsePathData(text);
            EXPECT_TRUE(byLengthMatches(*parser.getPath(), dropping)) << text << " (y scale " << sy << ")";
        }
    }
    // Other paths, through their virtual calls.
    auto sequence = std::make_shared<PathSequence>();
    sequence->pushBack(std::make_shared<LineSegment2D>(Point2D(0, 0), Point2D(10, 0)));
    sequence->pushBack(std::make_shared<BezierCurve>(Point2D(10, 0), Point2D(10, 0), Point2D(10, 0)));
    EXPECT_TRUE(byLengthMatches(*sequence, dropping));
    EXPECT_TRUE(byLengthMatches(BezierCurve(Point2D(0, 0), Point2D(40, 90), Point2D(80, -90), Point2D(120, 0)),
                                dropping));
    EXPECT_TRUE(byLengthMatches(LineSegment2D(Point2D(5, 5), Point2D(5, 5)), dropping));
    PathSequence empty;
    EXPECT_TRUE(byLengthMatches(empty, dropping));
    EXPECT_EQ(dropping, 0);
    EXPECT_TRUE(byLengthMatches(PausingPath(), dropping));
    EXPECT_EQ(dropping, 1);
}

// A path whose length does not match its points keeps asking to be split.
class LyingPath : public LineSegment2D {
public:
    LyingPath(float extra) : LineSegment2D(Point2D(0, 0), Point2D(100, 0)), extra(extra) {}
    float getLength(float a, float b) const override { return LineSegment2D::getLength(a, b) + extra; }
    float extra;
};

TEST(ZentorFlatten, WorkIsBounded)
{
    // Split down to the float resolution, then accepted: terminates.
    LyingPath slightlyOff(0.5f);
    EXPECT_NO_THROW(PicewiseLinearPath2D::fromPath(slightlyOff, 0.001f, 1.0f));

    LyingPath farOff(1e30f);
    try {
        PicewiseLinearPath2D::fromPath(farOff, 0.001f, 1.0f);
        ADD_FAILURE() << "no error";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "The path is too long to flatten");
    }

    float inf = std::numeric_limits<float>::infinity();
    LineSegment2D infinite(Point2D(0, 0), Point2D(inf, 0));
    EXPECT_THROW(PicewiseLinearPath2D::fromPath(infinite, 0.001f, 1.0f), std::runtime_error);

    PathSequence empty;
    EXPECT_THROW(PicewiseLinearPath2D::fromPath(empty, 0.001f, 1.0f), std::runtime_error);
}

} // namespace
