#include "game/model/ProximityGrid.h"

#include <algorithm>
#include <cmath>

namespace {

enum : unsigned char { IN_CELL = 0, FAR_OUT = 1, NEVER_NEAR = 2 };

// Cell numbers stay within +-2^30 so that two fit one 64-bit key.
constexpr double MAX_CELL = 1073741824.0;

} // namespace

std::uint64_t ProximityGrid::key(std::int64_t cx, std::int64_t cy)
{
    return (static_cast<std::uint64_t>(cx + (1LL << 31)) << 32) | static_cast<std::uint64_t>(cy + (1LL << 31));
}

void ProximityGrid::build(std::vector<Zentor::Point2D> const& points, float reach)
{
    // A little over the reach: two points within it, however the float
    // differences round, are never more than one cell apart.
    cellSize = static_cast<double>(reach) * 1.01;
    positions = points;
    std::size_t n = points.size();
    cellX.assign(n, 0);
    cellY.assign(n, 0);
    kind.assign(n, IN_CELL);
    entries.clear();
    far.clear();
    for (std::size_t i = 0; i < n; ++i) {
        double x = points[i].x, y = points[i].y;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            kind[i] = NEVER_NEAR;
            continue;
        }
        double qx = std::floor(x / cellSize), qy = std::floor(y / cellSize);
        if (!(std::fabs(qx) < MAX_CELL && std::fabs(qy) < MAX_CELL)) {
            kind[i] = FAR_OUT;
            far.push_back(i);
            continue;
        }
        cellX[i] = static_cast<std::int64_t>(qx);
        cellY[i] = static_cast<std::int64_t>(qy);
        entries.push_back(Entry{key(cellX[i], cellY[i]), i});
    }
    std::sort(entries.begin(), entries.end());
}

void ProximityGrid::near(std::size_t i, std::vector<std::size_t>& out) const
{
    out.clear();
    if (i >= kind.size() || kind[i] == NEVER_NEAR)
        return;
    if (kind[i] == FAR_OUT) {
        // Rare: far out of any level. Offer everything that can be near.
        for (std::size_t j = 0; j < kind.size(); ++j)
            if (j != i && kind[j] != NEVER_NEAR)
                out.push_back(j);
        return;
    }
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            std::uint64_t k = key(cellX[i] + dx, cellY[i] + dy);
            auto first = std::lower_bound(entries.begin(), entries.end(), Entry{k, 0});
            for (auto e = first; e != entries.end() && e->cell == k; ++e)
                if (e->index != i)
                    out.push_back(e->index);
        }
    }
    out.insert(out.end(), far.begin(), far.end());
    std::sort(out.begin(), out.end());
}

void ProximityGrid::closePairs(float limit, std::vector<std::pair<std::size_t, std::size_t>>& out) const
{
    out.clear();
    float const limitSquared = limit * limit;
    std::vector<std::size_t> around;
    for (std::size_t i = 0; i < kind.size(); ++i) {
        near(i, around);
        for (std::size_t j : around) {
            if (j <= i)
                continue;
            float dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y;
            if (dx * dx + dy * dy < limitSquared)
                out.emplace_back(i, j);
        }
    }
}
