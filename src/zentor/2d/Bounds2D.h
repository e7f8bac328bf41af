#pragma once

#include "zentor/2d/Point2D.h"

namespace Zentor {

// Axis-aligned bounds with an explicit empty state. When empty the four
// floats are zero and mean nothing.
struct Bounds2D {
    bool empty = true;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    Bounds2D() = default;
    // Non-empty bounds, stored as given (no reordering).
    Bounds2D(float minX_, float minY_, float maxX_, float maxY_)
        : empty(false), minX(minX_), minY(minY_), maxX(maxX_), maxY(maxY_) {}

    static Bounds2D fromPoint(Point2D const& p) { return Bounds2D(p.x, p.y, p.x, p.y); }

    void clear() { *this = Bounds2D(); }

    // Union in place; the empty bounds are the neutral element.
    Bounds2D& operator+=(Bounds2D const& other);

    bool operator==(Bounds2D const& o) const
    {
        return empty == o.empty && minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY;
    }
};

} // namespace Zentor
