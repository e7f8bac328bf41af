// The proximity grid against the plain answer over every pair: close pairs
// and neighbours on crowded, scattered (sparse table) and odd point sets
// (points far out, points that are not numbers).
#include "game/model/ProximityGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

Pairs allClosePairs(std::vector<Zentor::Point2D> const& points, float limit)
{
    Pairs out;
    float const limitSquared = limit * limit;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            float dx = points[i].x - points[j].x, dy = points[i].y - points[j].y;
            if (dx * dx + dy * dy < limitSquared)
                out.emplace_back(i, j);
        }
    return out;
}

// Random points in a square of side `spread`, with some points placed at
// `odd` values (far out, infinite, NaN) when given.
std::vector<Zentor::Point2D> scatter(unsigned seed, std::size_t n, float spread, std::vector<float> const& odd)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(0.0f, spread);
    std::vector<Zentor::Point2D> points;
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(at(rng), at(rng));
    std::uniform_int_distribution<std::size_t> which(0, n - 1);
    for (float v : odd) {
        points[which(rng)].x = v;
        points[which(rng)].y = v;
    }
    return points;
}

TEST(ModelGrid, ClosePairsAndNeighboursMatchEveryPair)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* what;
        std::size_t count;
        float spread;
        std::vector<float> odd;
    };
    std::vector<Case> const cases = {
        {"crowd (dense table)", 400, 300.0f, {}},
        {"scattered (sorted keys)", 300, 1.0e6f, {}},
        {"crowd with far-out points", 300, 300.0f, {1.0e12f, -1.0e12f, 1.0e12f}},
        {"crowd with infinite and NaN points", 300, 300.0f, {inf, -inf, nan, nan}},
        {"scattered with odd points", 200, 1.0e6f, {1.0e12f, nan, -inf}},
        {"one point", 1, 10.0f, {}},
    };
    float const reach = 22.4f;
    for (auto const& c : cases) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            auto points = scatter(seed, c.count, c.spread, c.odd);
            // A few duplicates and neighbours on cell borders.
            if (points.size() > 4) {
                points[1] = points[0];
                points[3] = Zentor::Point2D(points[2].x + reach, points[2].y);
            }
            ProximityGrid grid;
            grid.build(points, reach);
            for (float limit : {16.0f, reach}) {
                Pairs pairs;
                grid.closePairs(limit, pairs);
                EXPECT_EQ(pairs, allClosePairs(points, limit));
            }
            // near(i) holds every j within the reach.
            Pairs close = allClosePairs(points, reach);
            std::vector<std::vector<std::size_t>> expected(points.size());
            for (auto [i, j] : close) {
                expected[i].push_back(j);
                expected[j].push_back(i);
            }
            std::vector<std::size_t> around;
            for (std::size_t i = 0; i < points.size(); ++i) {
                grid.near(i, around);
                EXPECT_TRUE(std::is_sorted(around.begin(), around.end()));
                EXPECT_EQ(std::count(around.begin(), around.end(), i), 0);
                for (std::size_t j : expected[i])
                    EXPECT_TRUE(std::binary_search(around.begin(), around.end(), j)) << i << " misses " << j;
            }
        }
    }
}

} // namespace
