#include <gtest/gtest.h>

#include <cmath>

#include "zentor/2d/Bounds2D.h"
#include "zentor/2d/Point2D.h"
#include "zentor/2d/Vector3D.h"
#include "zentor/Math.h"

using namespace Zentor;

namespace {

struct UnionCase {
    Bounds2D a, b, expected;
};

TEST(ZentorBounds, UnionTable)
{
    Bounds2D e;
    Bounds2D box(0, 0, 10, 10);
    Bounds2D other(-5, 2, 3, 20);
    UnionCase cases[] = {
        {e, box, box},                            // empty += x gives x exactly
        {box, e, box},                            // x += empty leaves x
        {e, e, e},                                // stays empty
        {box, other, Bounds2D(-5, 0, 10, 20)},    // componentwise min/max
        {Bounds2D::fromPoint(Point2D(1, 2)), Bounds2D::fromPoint(Point2D(-1, 5)), Bounds2D(-1, 2, 1, 5)},
    };
    for (auto const& c : cases) {
        Bounds2D r = c.a;
        r += c.b;
        EXPECT_EQ(r, c.expected);
    }
}

TEST(ZentorBounds, FromPointAndClear)
{
    Bounds2D b = Bounds2D::fromPoint(Point2D(3, 4));
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b, Bounds2D(3, 4, 3, 4));
    b.clear();
    EXPECT_TRUE(b.empty);
    EXPECT_EQ(b, Bounds2D());
    // Stored unchanged: no reordering.
    Bounds2D raw(5, 5, 1, 1);
    EXPECT_EQ(raw.minX, 5);
    EXPECT_EQ(raw.maxX, 1);
}

TEST(ZentorVector, NormalizeAndNormal)
{
    Vector2D v(3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    Vector2D zero;
    zero.normalize();
    EXPECT_EQ(zero, Vector2D(0, 0));

    Vector2D n = Vector2D(0, -5).normal();
    EXPECT_EQ(n, Vector2D(0, -1));
    // The zero vector has no direction: unchanged, never NaN.
    Vector2D z = Vector2D(0, 0).normal();
    EXPECT_EQ(z, Vector2D(0, 0));
    Vector2D nan = Vector2D(NAN, 1).normal();
    EXPECT_TRUE(std::isnan(nan.x));
    EXPECT_EQ(nan.y, 1);
}

TEST(ZentorVector, Vector3DHoldsThreeFloats)
{
    static_assert(sizeof(Vector3D) == 3 * sizeof(float));
    Vector3D v(1, 2, 3);
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(Vector3D(), Vector3D(0, 0, 0));
}

TEST(ZentorMath, Interpolation)
{
    EXPECT_FLOAT_EQ(Math::interpolate(2.0f, 6.0f, 0.25f), 3.0f);
    Point2D p = Math::interpolate(Point2D(0, 10), Point2D(10, 0), 0.5f);
    EXPECT_EQ(p, Point2D(5, 5));
    EXPECT_FLOAT_EQ(Math::interpolateExp(0, 10, 0.5f, 2), 2.5f);
}

TEST(ZentorMath, IntegerPower)
{
    EXPECT_EQ(Math::pow(0.0f, 0ul), 1.0f);
    EXPECT_EQ(Math::pow(2.0f, 10ul), 1024.0f);
    EXPECT_EQ(Math::pow(-3.0f, 3ul), -27.0f);
    EXPECT_EQ(Math::pow(0.5f, 1ul), 0.5f);
}

long long closedBinomial(int n, int k)
{
    long long r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// The cache only grows rows as far as the largest k asked for; later calls
// with a larger k (or a larger n) must extend the rows they read from.
TEST(ZentorMath, BinomialCacheGrowth)
{
    EXPECT_EQ(Math::binomial(3, 0), 1);
    EXPECT_EQ(Math::binomial(3, 1), 3);
    EXPECT_EQ(Math::binomial(3, 2), 3);
    EXPECT_EQ(Math::binomial(3, 3), 1);
    EXPECT_EQ(Math::binomial(5, 2), 10);
    EXPECT_EQ(Math::binomial(3, 3), 1);
    EXPECT_EQ(Math::binomial(7, 1), 7);
    EXPECT_EQ(Math::binomial(7, 6), 7); // row 7 extended from 2 to 7 entries
    EXPECT_EQ(Math::binomial(6, 3), 20);

    // Every coefficient up to n = 30 in a scrambled order.
    for (int step = 0; step < 31 * 31; ++step) {
        int n = (step * 17) % 31;
        int k = (step * 7) % (n + 1);
        ASSERT_EQ(Math::binomial(n, k), closedBinomial(n, k)) << n << " " << k;
    }
    EXPECT_EQ(Math::binomial(3, 4), 0);
    EXPECT_EQ(Math::binomial(-1, 0), 0);
    EXPECT_THROW(Math::binomial(40, 20), std::overflow_error);
    EXPECT_EQ(Math::binomial(33, 16), closedBinomial(33, 16)); // still usable after the overflow
}

} // namespace
