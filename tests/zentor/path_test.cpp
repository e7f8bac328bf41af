#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "zentor/2d/LineSegment2D.h"
#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/vg/BezierCurve.h"
#include "zentor/vg/PathSequence.h"

using namespace Zentor;
using Zentor::VG::BezierCurve;
using Zentor::VG::PathSequence;

namespace {

void expectPoint(Point2D const& p, float x, float y, float eps = 1e-4f)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
}

TEST(ZentorLineSegment, EvaluateLengthTangent)
{
    LineSegment2D s(Point2D(0, 0), Point2D(10, 0));
    expectPoint(s.evaluate(0.5f), 5, 0);
    expectPoint(s.evaluate(1.5f), 15, 0); // extrapolated
    EXPECT_FLOAT_EQ(s.getLength(), 10);
    EXPECT_FLOAT_EQ(s.getLength(0.25f, 0.75f), 5);
    EXPECT_EQ(s.getTangent(0.3f), Vector2D(1, 0));
    EXPECT_EQ(s.getNormal(0.3f), Vector2D(-0.0f, 1));
    EXPECT_EQ(s.getBounds(), Bounds2D(0, 0, 10, 0));

    s.setEnd(Point2D(0, -4)); // caches are refreshed
    EXPECT_FLOAT_EQ(s.getLength(), 4);
    EXPECT_EQ(s.getBounds(), Bounds2D(0, -4, 0, 0));
    EXPECT_EQ(s.getTangent(0), Vector2D(0, -1));

    LineSegment2D point(Point2D(2, 2), Point2D(2, 2));
    EXPECT_EQ(point.getTangent(0), Vector2D(0, 0)); // no NaN from 1/0
}

TEST(ZentorLineSegment, ClosestAndSignedDistance)
{
    LineSegment2D s(Point2D(0, 0), Point2D(10, 0));
    struct { Point2D p; float closest; float signedDist; } cases[] = {
        {{-5, 1}, 0.0f, 0.0f},    // behind the start
        {{15, 1}, 1.0f, 0.0f},    // beyond the end
        {{4, 7}, 0.4f, 7.0f},     // projection inside
        {{5, 3}, 0.5f, 3.0f},     // left side: positive
        {{5, -3}, 0.5f, -3.0f},   // right side: negative
        {{-3, 4}, 0.0f, 5.0f},    // before the start: distance to the start
        {{13, -4}, 1.0f, -5.0f},  // beyond the end, right side
    };
    for (auto const& c : cases) {
        EXPECT_FLOAT_EQ(s.getClosest(c.p), c.closest) << c.p.x << "," << c.p.y;
        if (c.signedDist != 0.0f) {
            EXPECT_FLOAT_EQ(s.signedDistance(c.p), c.signedDist) << c.p.x << "," << c.p.y;
        }
    }
    LineSegment2D zero(Point2D(1, 1), Point2D(1, 1));
    EXPECT_EQ(zero.getClosest(Point2D(5, 5)), 0.0f);
    EXPECT_FLOAT_EQ(zero.signedDistance(Point2D(4, 5)), 5.0f);
}

PicewiseLinearPath2D polyline(std::initializer_list<std::pair<float, Point2D>> pts)
{
    PicewiseLinearPath2D p;
    for (auto const& [t, pt] : pts)
        p.addPoint(t, pt);
    return p;
}

TEST(ZentorPolyline, AddPointEvaluateAndClamp)
{
    PicewiseLinearPath2D p = polyline({{0.5f, {10, 0}}, {0.0f, {0, 0}}, {1.0f, {10, 10}}});
    EXPECT_FLOAT_EQ(p.getLength(), 20); // inserted out of order: full recount
    p.addPoint(0.5f, Point2D(99, 99));  // key taken: dropped, bounds unchanged
    EXPECT_EQ(p.evaluate(0.5f), Point2D(10, 0));
    EXPECT_EQ(p.getBounds(), Bounds2D(0, 0, 10, 10));
    EXPECT_FLOAT_EQ(p.getLength(), 20);

    expectPoint(p.evaluate(0.25f), 5, 0);
    expectPoint(p.evaluate(0.75f), 10, 5);
    EXPECT_EQ(p.evaluate(-1.0f), Point2D(0, 0));
    EXPECT_EQ(p.evaluate(2.0f), Point2D(10, 10));
    EXPECT_EQ(PicewiseLinearPath2D().evaluate(0.5f), Point2D(0, 0));
}

TEST(ZentorPolyline, TangentAndNormal)
{
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {0.5f, {10, 0}}, {1.0f, {10, 10}}});
    EXPECT_EQ(p.getTangent(0.0f), Vector2D(1, 0));  // first segment at t = 0
    EXPECT_EQ(p.getTangent(0.5f), Vector2D(1, 0));  // shared vertex: segment ending there
    EXPECT_EQ(p.getTangent(0.6f), Vector2D(0, 1));
    EXPECT_EQ(p.getNormal(0.6f), Vector2D(-1, 0));
    EXPECT_EQ(p.getTangent(1.5f), Vector2D(0, 0));  // beyond the last key
    EXPECT_EQ(p.getNormal(1.5f), Vector2D(-0.0f, 0));
    PicewiseLinearPath2D single = polyline({{0.0f, {1, 1}}});
    EXPECT_EQ(single.getTangent(0.0f), Vector2D(0, 0));
    PicewiseLinearPath2D doubled = polyline({{0.0f, {1, 1}}, {1.0f, {1, 1}}});
    Vector2D t = doubled.getTangent(0.5f);
    EXPECT_FALSE(std::isnan(t.x) || std::isnan(t.y));
}

TEST(ZentorPolyline, ClosestFirstMinimumWins)
{
    // A V shape: (5, 5) is equally far from both arms' nearest points.
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {0.5f, {5, 0}}, {1.0f, {10, 0}}});
    EXPECT_FLOAT_EQ(p.getClosest(Point2D(5, 5)), 0.5f); // vertex reached by the first segment
    PicewiseLinearPath2D u = polyline({{0.0f, {0, 10}}, {0.25f, {0, 0}}, {0.75f, {10, 0}}, {1.0f, {10, 10}}});
    EXPECT_FLOAT_EQ(u.getClosest(Point2D(5, 5)), 0.125f); // three equals: the first
    // Both ends of the long bottom segment are farther than the best point
    // of the first segment, yet its middle is nearest.
    EXPECT_FLOAT_EQ(u.getClosest(Point2D(5, 1)), 0.5f);
    // Equidistant from the two uprights: the earlier one wins.
    EXPECT_FLOAT_EQ(u.getClosest(Point2D(5, 10)), 0.0f);
    EXPECT_FLOAT_EQ(u.getClosest(Point2D(-3, 5)), 0.125f);
    EXPECT_EQ(PicewiseLinearPath2D().getClosest(Point2D(1, 1)), 0.0f);
}

TEST(ZentorPolyline, LengthOfRanges)
{
    // Chords of 10, 30 and 60 under keys 0, 0.1, 0.4, 1.
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {0.1f, {10, 0}}, {0.4f, {40, 0}}, {1.0f, {100, 0}}});
    struct { float a, b, expected; } cases[] = {
        {0.0f, 1.0f, 100},
        {0.25f, 0.25f, 0},
        {0.05f, 0.08f, 3},   // inside one segment
        {0.05f, 0.7f, 65},   // across three
        {0.1f, 0.4f, 30},    // exactly a segment
        {-1.0f, 0.4f, 40},   // before the first key: counts from the start
        {-1.0f, 2.0f, 100},  // both outside
        {0.7f, 5.0f, 30},    // beyond the last key: up to the end
        {0.7f, 0.2f, 0},     // reversed range
    };
    for (auto const& c : cases)
        EXPECT_NEAR(p.getLength(c.a, c.b), c.expected, 1e-3f) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(p.getLength(), 100);
    EXPECT_EQ(PicewiseLinearPath2D().getLength(0, 1), 0.0f);

    PicewiseLinearPath2D keyed = polyline({{0.5f, {0, 0}}, {1.0f, {10, 0}}});
    EXPECT_NEAR(keyed.getLength(0.0f, 0.75f), 5.0f, 1e-5f);
}

TEST(ZentorPolyline, NormalizeLength)
{
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {0.9f, {10, 0}}, {1.0f, {10, 30}}, {3.0f, {20, 30}}});
    p.normalizeLength();
    auto const& pts = p.getPoints();
    ASSERT_EQ(pts.size(), 4u);
    auto it = pts.begin();
    EXPECT_EQ(it->first, 0.0f);
    EXPECT_FLOAT_EQ((++it)->first, 0.2f);
    EXPECT_FLOAT_EQ((++it)->first, 0.8f);
    EXPECT_EQ((++it)->first, 1.0f); // exactly
    EXPECT_FLOAT_EQ(p.getLength(), 50);
    EXPECT_FLOAT_EQ(p.getLength(0, 1), p.getLength());

    PicewiseLinearPath2D flat = polyline({{0.0f, {1, 1}}, {0.5f, {1, 1}}});
    flat.normalizeLength(); // zero length: unchanged
    EXPECT_EQ(flat.getPoints().size(), 2u);
    EXPECT_EQ(std::next(flat.getPoints().begin())->first, 0.5f);
}

TEST(ZentorBezier, EvaluateAgainstClosedForm)
{
    BezierCurve quad(Point2D(0, 0), Point2D(50, 100), Point2D(100, 0));
    expectPoint(quad.evaluate(0.5f), 50, 50);
    Vector2D t0 = quad.getTangent(0);
    EXPECT_NEAR(t0.x, 1 / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(t0.y, 2 / std::sqrt(5.0f), 1e-6f);

    Point2D p0(0, 0), p1(10, 40), p2(70, -20), p3(100, 10);
    BezierCurve cubic(p0, p1, p2, p3);
    for (float t : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 1.0f, 1.2f}) {
        float u = 1 - t;
        float x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        float y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        expectPoint(cubic.evaluate(t), x, y, 1e-3f);
        float dx = 3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x);
        float dy = 3 * u * u * (p1.y - p0.y) + 6 * u * t * (p2.y - p1.y) + 3 * t * t * (p3.y - p2.y);
        Vector2D d = cubic.getDerivative(t);
        EXPECT_NEAR(d.x, dx, 1e-2f) << t;
        EXPECT_NEAR(d.y, dy, 1e-2f) << t;
    }
    // A curve with all points equal has no direction: the tangent stays zero.
    BezierCurve dot(Point2D(3, 3), Point2D(3, 3), Point2D(3, 3));
    EXPECT_EQ(dot.getTangent(0.5f), Vector2D(0, 0));
}

TEST(ZentorBezier, LengthTableAndRanges)
{
    BezierCurve straight(Point2D(0, 0), Point2D(50, 0), Point2D(100, 0));
    ASSERT_EQ(straight.getLengthTable().size(), 128u);
    EXPECT_NEAR(straight.getLength(), 100, 1e-3f);
    EXPECT_NEAR(straight.getLength(0, 1), straight.getLength(), 1e-3f);
    EXPECT_NEAR(straight.getLength(0.25f, 0.75f), 50, 1e-3f);
    EXPECT_EQ(straight.getLength(0.5f, 0.25f), 0.0f);
    // A parameter of 1 reads no entry past the table.
    EXPECT_EQ(straight.getLength(1, 1), 0.0f);
    EXPECT_NEAR(straight.getLength(0.5f, 1), 50, 1e-3f);
    EXPECT_NEAR(straight.getLength(-0.5f, 2.0f), 100, 1e-3f);
    EXPECT_EQ(straight.getLength(NAN, 1), 0.0f);
    EXPECT_EQ(straight.getBounds(), Bounds2D(0, 0, 100, 0));

    BezierCurve curved(Point2D(0, 0), Point2D(0, 100), Point2D(100, 100), Point2D(100, 0));
    float sum = 0;
    for (float v : curved.getLengthTable())
        sum += v;
    EXPECT_FLOAT_EQ(curved.getLength(), sum);
    EXPECT_NEAR(curved.getLength(0, 0.5f) + curved.getLength(0.5f, 1), curved.getLength(), 1e-2f);
}

TEST(ZentorBezier, ClosestIsASample)
{
    BezierCurve straight(Point2D(0, 0), Point2D(64, 0), Point2D(128, 0));
    // Between the samples at 10/128 and 11/128, nearer to 10/128.
    EXPECT_FLOAT_EQ(straight.getClosest(Point2D(10.3f, 5)), 10.0f / 128);
    EXPECT_FLOAT_EQ(straight.getClosest(Point2D(-10, 0)), 0.0f);
    EXPECT_FLOAT_EQ(straight.getClosest(Point2D(500, 0)), 1.0f);
}

std::shared_ptr<PathSequence> straightSequence(std::initializer_list<Point2D> pts)
{
    auto seq = std::make_shared<PathSequence>();
    Point2D const* prev = nullptr;
    for (auto const& p : pts) {
        if (prev)
            seq->pushBack(std::make_shared<LineSegment2D>(*prev, p));
        prev = &p;
    }
    return seq;
}

TEST(ZentorPathSequence, PieceLookup)
{
    auto seq = straightSequence({{0, 0}, {30, 0}, {30, 10}});
    EXPECT_FLOAT_EQ(seq->getLength(), 40);
    struct { float t; std::size_t index; float local; } cases[] = {
        {0.75f, 1, 0.0f},          // a joint belongs to the later piece
        {0.5f, 0, 20.0f / 30},
        {0.0f, 0, 0.0f},
        {1.0f, 1, 1.0f},
        {-0.25f, 0, -10.0f / 30},  // extrapolates
        {1.5f, 1, 3.0f},
    };
    for (auto const& c : cases) {
        auto [i, u] = seq->indexAndLocalParamAt(c.t);
        EXPECT_EQ(i, c.index) << c.t;
        EXPECT_FLOAT_EQ(u, c.local) << c.t;
    }
    expectPoint(seq->evaluate(0.875f), 30, 5);
    EXPECT_EQ(seq->getTangent(0.9f), Vector2D(0, 1));
    EXPECT_EQ(seq->getBounds(), Bounds2D(0, 0, 30, 10));
    EXPECT_FLOAT_EQ(seq->getLength(0.2f, 0.7f), 20);
    EXPECT_FLOAT_EQ(seq->getClosest(Point2D(31, 5)), 0.875f);
}

TEST(ZentorPathSequence, EmptyAndZeroLengthPieces)
{
    PathSequence empty;
    try {
        empty.evaluate(0.5f);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "The path sequence is empty");
    }
    EXPECT_THROW(empty.getTangent(0), std::runtime_error);
    EXPECT_EQ(empty.getClosest(Point2D(1, 1)), 0.0f);

    // A last piece without length must not give 0/0 at t = 1.
    auto seq = straightSequence({{0, 0}, {10, 0}});
    seq->pushBack(std::make_shared<LineSegment2D>(Point2D(10, 0), Point2D(10, 0)));
    Point2D end = seq->evaluate(1.0f);
    EXPECT_EQ(end, Point2D(10, 0));
    EXPECT_THROW(seq->pushBack(nullptr), std::invalid_argument);
}

} // namespace
