#pragma once

#include "zentor/2d/Path2D.h"
#include "zentor/vg/Shape.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace Zentor::VG {

// Pieces (line segments, Bezier curves) parameterised as one path by their
// lengths: piece i covers the share of [0, 1] its length has of the total.
class PathSequence : public Shape, public Path2D {
public:
    PathSequence() = default;

    void pushBack(std::shared_ptr<Path2D> const& piece);
    void pushFront(std::shared_ptr<Path2D> const& piece);
    std::deque<std::shared_ptr<Path2D>> const& getPieces() const { return pieces; }

    // (piece index, local parameter) for a global parameter; throws
    // std::runtime_error("The path sequence is empty") without pieces.
    std::pair<std::size_t, float> indexAndLocalParamAt(float t) const;

    Bounds2D getBounds() const override { return bounds; }
    Point2D evaluate(float t) const override;
    Vector2D getTangent(float t) const override;
    Vector2D getNormal(float t) const override;
    float getLength() const override { return length; }
    // Proportional to the parameter range: (b - a) * total length.
    float getLength(float a, float b) const override { return (b - a) * length; }
    float getClosest(Point2D const& p) const override;

private:
    // Piece lengths as read when the pieces were added (pieces are
    // immutable once built), kept in piece order.
    std::deque<float> lengths;
    // Running sums of `lengths` in piece order, rebuilt on the first lookup
    // after a push: ends[i] is where piece i ends. `sorted` tells whether
    // they never decrease (no negative or NaN length), so that the piece of
    // a parameter can be found by bisection.
    mutable std::vector<float> ends;
    mutable bool endsStale = false;
    mutable bool sorted = true;
    // The piece the last lookup found, tried first by the next one.
    mutable std::size_t lastIndex = 0;

    std::deque<std::shared_ptr<Path2D>> pieces;
    float length = 0.0f;
    Bounds2D bounds;
};

} // namespace Zentor::VG
