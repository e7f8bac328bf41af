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
    if (dense) {
        // The three cells of a row lie side by side in the table: one run
        // of `order` each.
        std::size_t c = static_cast<std::size_t>((cellY[i] - minCellY) * columns + (cellX[i] - minCellX));
        std::size_t const w = static_cast<std::size_t>(columns);
        for (std::size_t row : {c - w, c, c + w})
            for (std::uint32_t k = cellStart[row - 1]; k < cellStart[row + 2]; ++k)
                if (order[k] != i)
                    out.push_back(order[k]);
    } else {
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                appendCell(cellX[i] + dx, cellY[i] + dy, out);
        out.erase(std::remove(out.begin(), out.end(), i), out.end());
    }
    out.insert(out.end(), far.begin(), far.end());
    std::sort(out.begin(), out.end());
}

void ProximityGrid::closePairs(float limit, std::vector<std::pair<std::size_t, std::size_t>>& out) const
{
    out.clear();
    float const limitSquared = limit * limit;
    // Always (lower, higher) index, as the walk over every pair has them;
    // packed into one number (higher in the low half) for a quick sort.
    // Indices into a list of aircraft fit 32 bits.
    std::vector<std::uint64_t>& found = packedPairs;
    found.clear();
    auto test = [&](std::size_t i, std::size_t j) {
        if (j < i)
            std::swap(i, j);
        float dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y;
        if (dx * dx + dy * dy < limitSquared)
            found.push_back(static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint64_t>(j));
    };
    // Far-out points against everything that can be near (each pair of two
    // far-out points once).
    for (std::size_t f : far)
        for (std::size_t j = 0; j < kind.size(); ++j)
            if (j != f && kind[j] != NEVER_NEAR && !(kind[j] == FAR_OUT && j < f))
                test(f, j);
    if (dense) {
        // Each cell against itself and the four neighbours after it (right,
        // and the three below): every pair of neighbouring cells once. The
        // margin keeps all of them inside the table.
        std::size_t const w = static_cast<std::size_t>(columns);
        std::size_t const cells = static_cast<std::size_t>(columns * rows);
        for (std::size_t c = w + 1; c + w + 1 < cells; ++c) {
            std::uint32_t const first = cellStart[c], last = cellStart[c + 1];
            if (first == last)
                continue;
            for (std::uint32_t a = first; a < last; ++a) {
                std::size_t const i = order[a];
                for (std::uint32_t b = a + 1; b < last; ++b)
                    test(i, order[b]);
                for (std::uint32_t b = last; b < cellStart[c + 2]; ++b)
                    test(i, order[b]);
                for (std::uint32_t b = cellStart[c + w - 1]; b < cellStart[c + w + 2]; ++b)
                    test(i, order[b]);
            }
        }
    } else {
        std::vector<std::size_t> around;
        for (std::size_t i = 0; i < kind.size(); ++i) {
            if (kind[i] != IN_CELL)
                continue;
            around.clear();
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    appendCell(cellX[i] + dx, cellY[i] + dy, around);
            for (std::size_t j : around)
                if (j > i)
                    test(i, j);
        }
    }
    // The pairs came cell by cell: put them in walk order.
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (std::uint64_t p : found)
        out.emplace_back(static_cast<std::size_t>(p >> 32), static_cast<std::size_t>(p & 0xffffffffu));
}
