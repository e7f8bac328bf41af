#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "zentor/Math.h"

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

// The points live in arrays; getPoints() builds a map view on demand and
// keeps it current, so a reference taken early sees every later change.
TEST(ZentorPolyline, PointMapFollowsChanges)
{
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {1.0f, {10, 0}}});
    auto const& pts = p.getPoints();
    ASSERT_EQ(pts.size(), 2u);

    p.addPoint(2.0f, Point2D(10, 10));   // appended
    p.addPoint(0.5f, Point2D(5, 5));     // inserted between
    p.addPoint(0.5f, Point2D(7, 7));     // key taken: dropped
    std::vector<std::pair<float, Point2D>> expected = {
        {0.0f, {0, 0}}, {0.5f, {5, 5}}, {1.0f, {10, 0}}, {2.0f, {10, 10}}};
    ASSERT_EQ(pts.size(), expected.size());
    auto it = pts.begin();
    for (auto const& [t, q] : expected) {
        EXPECT_EQ(it->first, t);
        EXPECT_EQ(it->second, q);
        ++it;
    }
    EXPECT_EQ(p.evaluate(0.75f), Point2D(7.5f, 2.5f));

    p.normalizeLength();
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts.rbegin()->first, 1.0f);
    EXPECT_EQ(p.getLength(0, 1), p.getLength());

    p.clear();
    EXPECT_TRUE(pts.empty());
    p.addPoint(0.0f, Point2D(1, 2));
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts.begin()->second, Point2D(1, 2));

    // A copy carries its own, equally current view.
    PicewiseLinearPath2D copy = p;
    copy.addPoint(1.0f, Point2D(3, 4));
    EXPECT_EQ(copy.getPoints().size(), 2u);
    EXPECT_EQ(pts.size(), 1u);
}

// Keys that have no place in the order, and lengths that cannot be divided
// by, leave the polyline as it was.
TEST(ZentorPolyline, NanKeysAndInfiniteLengths)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    float big = std::numeric_limits<float>::max();
    PicewiseLinearPath2D p = polyline({{0.0f, {0, 0}}, {1.0f, {10, 0}}});
    p.addPoint(nan, Point2D(50, 50));
    EXPECT_EQ(p.getPoints().size(), 2u);
    EXPECT_EQ(p.getBounds(), Bounds2D(0, 0, 10, 0));
    EXPECT_EQ(p.evaluate(nan), Point2D(0, 0)); // as a lower bound: the first point

    PicewiseLinearPath2D huge = polyline({{0.0f, {-big, 0}}, {0.5f, {big, 0}}, {1.0f, {big, 1}}});
    ASSERT_TRUE(std::isinf(huge.getLength()));
    huge.normalizeLength();
    auto const& pts = huge.getPoints();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(std::next(pts.begin())->first, 0.5f);
}

// Reference for the written-out degrees: the Bernstein sum as defined, with
// the cached binomials and integer powers.
Point2D bernstein(std::vector<Point2D> const& P, float t)
{
    int n = static_cast<int>(P.size()) - 1;
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i <= n; ++i) {
        float w = static_cast<float>(Math::binomial(n, i)) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i)) *
                  Math::pow(t, static_cast<unsigned long>(i));
        x += w * P[i].x;
        y += w * P[i].y;
    }
    return Point2D(x, y);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lines, quadratics and cubics are evaluated by written-out sums; they must
// give the very bits of the general sum (flattened level paths depend on
// them), and the tables made by the constructors must be those of a curve
// built point by point.
TEST(ZentorBezier, WrittenOutDegreesMatchTheGeneralSum)
{
    std::vector<Point2D> pool = {{0, 0},          {13.7f, -250.1f}, {-0.0f, 99.99f}, {1e-3f, 3e4f},
                                 {-612.5f, 7.25f}, {0.1f, 0.2f},    {1000, -1000}};
    std::vector<float> ts;
    for (int i = -64; i <= 1088; ++i)
        ts.push_back(i / 1024.0f);
    for (float t : {0.1f, 1.0f / 3, 0.7f, 0.999999f, 1e-7f, -2.5f, 7.0f})
        ts.push_back(t);

    for (std::size_t count = 1; count <= 6; ++count) {
        for (std::size_t shift = 0; shift < pool.size(); ++shift) {
            std::vector<Point2D> P;
            BezierCurve curve;
            for (std::size_t k = 0; k < count; ++k) {
                P.push_back(pool[(shift + k * 3) % pool.size()]);
                curve.addControlPoint(P.back());
            }
            for (float t : ts) {
                Point2D a = curve.evaluate(t), b = bernstein(P, t);
                ASSERT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y)) << "degree " << count - 1 << " t " << t;
            }
            std::unique_ptr<BezierCurve> direct;
            if (count == 3)
                direct = std::make_unique<BezierCurve>(P[0], P[1], P[2]);
            else if (count == 4)
                direct = std::make_unique<BezierCurve>(P[0], P[1], P[2], P[3]);
            if (direct) {
                EXPECT_EQ(direct->getLengthTable(), curve.getLengthTable());
                EXPECT_TRUE(sameBits(direct->getLength(), curve.getLength()));
                EXPECT_EQ(direct->getBounds(), curve.getBounds());
            }
            // The bounds are those of the 129 samples, the length the sum of
            // their chords in order.
            Bounds2D bounds;
            float length = 0.0f;
            for (int k = 0; k <= BezierCurve::TABLE_SIZE; ++k) {
                Point2D q = bernstein(P, k / 128.0f);
                bounds += Bounds2D::fromPoint(q);
                if (k > 0) {
                    Point2D prev = bernstein(P, (k - 1) / 128.0f);
                    length += std::sqrt((q.x - prev.x) * (q.x - prev.x) + (q.y - prev.y) * (q.y - prev.y));
                }
            }
            EXPECT_EQ(curve.getBounds(), bounds);
            EXPECT_TRUE(sameBits(curve.getLength(), length)) << curve.getLength() << " " << length;
        }
    }
}

// The path reader has the tables of several curves computed at once (their
// chord sums side by side): each comes out as its own constructor makes it,
// bit for bit, also where a sample is not finite or an extreme is zero.
TEST(ZentorBezier, TablesOfSeveralCurvesAtOnceMatchOneByOne)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<Point2D>> shapes = {
        {{0, 0}, {40, 90}, {80, -90}, {120, 0}},
        {{10, 10}, {-0.0f, 50}, {30, 0}},
        {{0, 5}, {3, 0}, {9, 0}, {12, 5}},      // touches zero: y from 0 up
        {{-7, -7}, {-0.0f, 0}, {0, -0.0f}, {7, 7}},
        {{1, 1}, {nan, 2}, {3, 3}, {4, 4}},
        {{1, 1}, {inf, 2}, {3, 3}},
        {{-3e38f, 0}, {3e38f, 1}, {-3e38f, 2}, {3e38f, 3}}, // chords overflow
        {{2, 2}, {2, 2}, {2, 2}, {2, 2}},
    };
    auto alone = [](std::vector<Point2D> const& P) {
        return P.size() == 3 ? BezierCurve(P[0], P[1], P[2]) : BezierCurve(P[0], P[1], P[2], P[3]);
    };
    for (std::size_t size = 1; size <= 9; ++size) {
        std::vector<std::shared_ptr<BezierCurve>> curves;
        std::vector<BezierCurve*> raw;
        for (std::size_t i = 0; i < size; ++i) {
            auto const& P = shapes[(i * 5 + size) % shapes.size()];
            curves.push_back(P.size() == 3
                                 ? std::make_shared<BezierCurve>(BezierCurve::Unfinished(), P[0], P[1], P[2])
                                 : std::make_shared<BezierCurve>(BezierCurve::Unfinished(), P[0], P[1], P[2], P[3]));
            raw.push_back(curves.back().get());
        }
        BezierCurve::completeTables(raw.data(), raw.size());
        for (std::size_t i = 0; i < size; ++i) {
            BezierCurve expected = alone(shapes[(i * 5 + size) % shapes.size()]);
            BezierCurve const& got = *curves[i];
            ASSERT_EQ(got.getLengthTable().size(), expected.getLengthTable().size());
            for (std::size_t k = 0; k < got.getLengthTable().size(); ++k)
                ASSERT_TRUE(sameBits(got.getLengthTable()[k], expected.getLengthTable()[k])) << size << "/" << i;
            EXPECT_TRUE(sameBits(got.getLength(), expected.getLength())) << size << "/" << i;
            Bounds2D a = got.getBounds(), b = expected.getBounds();
            EXPECT_TRUE(a.empty == b.empty && sameBits(a.minX, b.minX) && sameBits(a.minY, b.minY) &&
                        sameBits(a.maxX, b.maxX) && sameBits(a.maxY, b.maxY))
                << size << "/" << i;
        }
    }
    // And one by one, the bounds are the union of the samples in order.
    for (auto const& P : shapes) {
        BezierCurve curve = alone(P);
        Bounds2D bounds;
        for (int k = 0; k <= BezierCurve::TABLE_SIZE; ++k)
            bounds += Bounds2D::fromPoint(curve.evaluate(k / 128.0f));
        Bounds2D got = curve.getBounds();
        EXPECT_TRUE(got.empty == bounds.empty && sameBits(got.minX, bounds.minX) && sameBits(got.minY, bounds.minY) &&
                    sameBits(got.maxX, bounds.maxX) && sameBits(got.maxY, bounds.maxY))
            << P[0].x << "," << P[0].y;
    }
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

// A piece whose reported length is whatever it is told to be.
class MeasuredSegment : public LineSegment2D {
public:
    MeasuredSegment(float length) : LineSegment2D(Point2D(0, 0), Point2D(1, 0)), reported(length) {}
    float getLength() const override { return reported; }
    float reported;
};

// The lookup as a walk from the first piece, for comparison.
std::pair<std::size_t, float> walkLookup(PathSequence const& seq, float t)
{
    auto const& pieces = seq.getPieces();
    float target = seq.getLength() * t;
    float start = 0.0f, g = 0.0f;
    std::size_t last = pieces.size() - 1, index = last;
    for (std::size_t i = 0; i < last; ++i) {
        g = pieces[i]->getLength();
        if (start > target || target < start + g) {
            index = i;
            break;
        }
        start += g;
    }
    if (index == last)
        g = pieces[last]->getLength();
    return {index, g > 0.0f ? (target - start) / g : 0.0f};
}

// The piece of a parameter is found by bisection over the running ends of
// the pieces; it must be the piece the walk finds, joints and zero-length
// pieces included, for pieces added at either end, and for lengths that
// break the order (negative, NaN), where the lookup walks instead.
TEST(ZentorPathSequence, LookupMatchesAWalkFromTheStart)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> layouts = {
        {5},
        {30, 10},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {0.1f, 0, 0, 7.3f, 0, 1e-6f, 40, 0.3f, 0},
        {0, 0, 0},
        {3, -2, 5, 1},
        {10, -9, 1, 1, 1, 1, 1, 10},
        {4, nan, 2},
        {1e30f, 1, 1e-30f, 1e30f},
    };
    for (auto const& layout : layouts) {
        for (bool front : {false, true}) {
            PathSequence seq;
            for (float g : layout) {
                auto piece = std::make_shared<MeasuredSegment>(g);
                front ? seq.pushFront(piece) : seq.pushBack(piece);
            }
            for (int i = -300; i <= 1300; ++i) {
                for (float t : {i / 1000.0f, std::nextafter(i / 1000.0f, 2.0f)}) {
                    auto got = seq.indexAndLocalParamAt(t);
                    auto want = walkLookup(seq, t);
                    ASSERT_EQ(got.first, want.first) << "t " << t << " pieces " << layout.size();
                    ASSERT_TRUE(sameBits(got.second, want.second) || (std::isnan(got.second) && std::isnan(want.second)))
                        << "t " << t << " " << got.second << " " << want.second;
                }
            }
            // Every joint belongs to the later piece.
            float start = 0.0f;
            for (std::size_t k = 0; k + 1 < seq.getPieces().size(); ++k) {
                start += seq.getPieces()[k]->getLength();
                if (seq.getLength() > 0 && std::isfinite(start) && seq.getPieces()[k + 1]->getLength() > 0 &&
                    seq.getPieces()[k]->getLength() >= 0) {
                    float t = start / seq.getLength();
                    EXPECT_EQ(seq.indexAndLocalParamAt(t), walkLookup(seq, t));
                }
            }
        }
    }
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
