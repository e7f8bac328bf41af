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
    bool any = false;
    std::int64_t loX = 0, loY = 0, hiX = 0, hiY = 0;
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
        if (!any) {
            loX = hiX = cellX[i];
            loY = hiY = cellY[i];
            any = true;
        }
        loX = std::min(loX, cellX[i]);
        hiX = std::max(hiX, cellX[i]);
        loY = std::min(loY, cellY[i]);
        hiY = std::max(hiY, cellY[i]);
    }

    // A dense table when the box is not much larger than the crowd; a
    // margin of one cell all round keeps neighbour lookups inside it.
    std::int64_t const w = any ? hiX - loX + 3 : 0, h = any ? hiY - loY + 3 : 0;
    std::int64_t const limit = std::max<std::int64_t>(4 * static_cast<std::int64_t>(n), 4096);
    dense = any && w <= limit && h <= limit && w * h <= limit;
    if (dense) {
        minCellX = loX - 1;
        minCellY = loY - 1;
        columns = w;
        rows = h;
        cellStart.assign(static_cast<std::size_t>(w * h + 1), 0);
        auto cellOf = [&](std::size_t i) {
            return static_cast<std::size_t>((cellY[i] - minCellY) * columns + (cellX[i] - minCellX));
        };
        for (std::size_t i = 0; i < n; ++i)
            if (kind[i] == IN_CELL)
                ++cellStart[cellOf(i) + 1];
        for (std::size_t c = 1; c < cellStart.size(); ++c)
            cellStart[c] += cellStart[c - 1];
        order.resize(cellStart.back());
        std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i) // ascending: each cell's indices come out ascending
            if (kind[i] == IN_CELL)
                order[fill[cellOf(i)]++] = i;
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (kind[i] == IN_CELL)
            entries.push_back(Entry{key(cellX[i], cellY[i]), i});
    std::sort(entries.begin(), entries.end());
}

void ProximityGrid::appendCell(std::int64_t cx, std::int64_t cy, std::vector<std::size_t>& out) const
{
    if (dense) {
        std::size_t c = static_cast<std::size_t>((cy - minCellY) * columns + (cx - minCellX));
        out.insert(out.end(), order.begin() + cellStart[c], order.begin() + cellStart[c + 1]);
        return;
    }
    std::uint64_t k = key(cx, cy);
    auto first = std::lower_bound(entries.begin(), entries.end(), Entry{k, 0});
    for (auto e = first; e != entries.end() && e->cell == k; ++e)
        out.push_back(e->index);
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
    for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            appendCell(cellX[i] + dx, cellY[i] + dy, out);
    out.insert(out.end(), far.begin(), far.end());
    out.erase(std::remove(out.begin(), out.end(), i), out.end());
    std::sort(out.begin(), out.end());
}

void ProximityGrid::closePairs(float limit, std::vector<std::pair<std::size_t, std::size_t>>& out) const
{
    out.clear();
    float const limitSquared = limit * limit;
    auto close = [&](std::size_t i, std::size_t j) {
        float dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y;
        return dx * dx + dy * dy < limitSquared;
    };
    std::vector<std::size_t> around;
    for (std::size_t i = 0; i < kind.size(); ++i) {
        if (kind[i] == NEVER_NEAR)
            continue;
        if (kind[i] == FAR_OUT) {
            near(i, around);
            for (std::size_t j : around)
                if (j > i && close(i, j))
                    out.emplace_back(i, j);
            continue;
        }
        around.clear();
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                appendCell(cellX[i] + dx, cellY[i] + dy, around);
        around.insert(around.end(), far.begin(), far.end());
        for (std::size_t j : around)
            if (j > i && close(i, j))
                out.emplace_back(i, j);
    }
    // Each i's partners came cell by cell: put the pairs in walk order.
    std::sort(out.begin(), out.end());
}
