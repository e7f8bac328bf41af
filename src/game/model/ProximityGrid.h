#pragma once

#include "zentor/2d/Point2D.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Points filed into square cells so that the points near one point, or all
// close pairs, are found without looking at every pair. It only narrows the
// search: every pair closer than the reach it was built with is among what
// it returns, and callers still apply their own exact test.
//
// Points with a coordinate that is not finite are never near anything (their
// distances compare false); points too far out for a cell number are kept
// apart and offered to every query.
class ProximityGrid {
public:
    // Files `points` (indices 0..n-1, fewer than 2^32) for queries up to
    // `reach` (> 0).
    void build(std::vector<Zentor::Point2D> const& points, float reach);

    // Indices other than i that may lie within the reach of point i, in
    // ascending order, into `out` (which is cleared first).
    void near(std::size_t i, std::vector<std::size_t>& out) const;

    // Every pair i < j with (xi - xj)^2 + (yi - yj)^2 < limit^2 computed in
    // float as written, for limit <= reach, in ascending (i, j) order.
    void closePairs(float limit, std::vector<std::pair<std::size_t, std::size_t>>& out) const;

private:
    struct Entry {
        std::uint64_t cell;
        std::size_t index;
        bool operator<(Entry const& o) const { return cell < o.cell || (cell == o.cell && index < o.index); }
    };
    static std::uint64_t key(std::int64_t cx, std::int64_t cy);

    // Appends the indices filed in cell (cx, cy).
    void appendCell(std::int64_t cx, std::int64_t cy, std::vector<std::size_t>& out) const;

    double cellSize = 1.0;
    std::vector<Zentor::Point2D> positions;
    std::vector<std::int64_t> cellX, cellY;
    std::vector<unsigned char> kind; // 0 in a cell, 1 far out, 2 never near
    std::vector<std::size_t> far;    // ascending

    // Where the filed points lie close together (the usual case): a dense
    // table of the cells of their bounding box, each cell's indices
    // ascending in `order`, from cellStart[c] to cellStart[c + 1].
    bool dense = false;
    std::int64_t minCellX = 0, minCellY = 0, columns = 0, rows = 0;
    std::vector<std::uint32_t> cellStart;
    std::vector<std::size_t> order;
    // Otherwise: (cell key, index) pairs, sorted.
    std::vector<Entry> entries;
    // Scratch of closePairs.
    mutable std::vector<std::uint64_t> packedPairs;
};
