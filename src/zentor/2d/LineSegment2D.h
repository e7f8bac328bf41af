#pragma once

#include "zentor/2d/Path2D.h"

namespace Zentor {

// A straight segment from start (t = 0) to end (t = 1), extrapolated beyond.
class LineSegment2D : public Path2D {
public:
    LineSegment2D() = default;
    LineSegment2D(Point2D const& start, Point2D const& end);

    Point2D const& getStart() const { return start; }
    Point2D const& getEnd() const { return end; }
    void setStart(Point2D const& p);
    void setEnd(Point2D const& p);

    Point2D evaluate(float t) const override;
    Vector2D getTangent(float t) const override;
    Vector2D getNormal(float t) const override;
    float getLength() const override;
    float getLength(float a, float b) const override;
    float getClosest(Point2D const& p) const override;
    Bounds2D getBounds() const override;

    // Distance from p to the segment, positive on the side the normal
    // (-d.y, d.x) points to and negative on the other.
    float signedDistance(Point2D const& p) const;

private:
    Point2D start;
    Point2D end;
    // Caches filled lazily by the const accessors (main thread only).
    mutable bool lengthStale = true;
    mutable float length = 0.0f;
    mutable bool boundsStale = true;
    mutable Bounds2D bounds;
};

} // namespace Zentor
