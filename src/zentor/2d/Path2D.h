#pragma once

#include "zentor/2d/Bounds2D.h"
#include "zentor/2d/Point2D.h"

namespace Zentor {

// A curve evaluated at a parameter t, normally in [0, 1]. Paths are shared
// through std::shared_ptr and are immutable once built.
class Path2D {
public:
    virtual ~Path2D() = default;

    virtual Point2D evaluate(float t) const = 0;
    // Unit direction of travel at t.
    virtual Vector2D getTangent(float t) const = 0;
    // The tangent turned a quarter turn: (-tangent.y, tangent.x).
    virtual Vector2D getNormal(float t) const = 0;
    virtual float getLength() const { return getLength(0.0f, 1.0f); }
    // Length of the part between parameters a and b (a <= b).
    virtual float getLength(float a, float b) const = 0;
    // Parameter of the point of the path closest to p.
    virtual float getClosest(Point2D const& p) const = 0;
    virtual Bounds2D getBounds() const = 0;
};

} // namespace Zentor
