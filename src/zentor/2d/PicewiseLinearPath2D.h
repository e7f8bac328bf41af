#pragma once

#include "zentor/2d/Path2D.h"

#include <map>
#include <memory>

namespace Zentor {

// A polyline keyed by parameter: points stored under ascending, unique keys
// and joined by straight lines. Level paths are flattened into these and
// re-parameterised by arc length (fromPath + normalizeLength).
class PicewiseLinearPath2D : public Path2D {
public:
    // Flattening gives up with std::runtime_error beyond this many points.
    static constexpr std::size_t MAX_POINTS = 1u << 16;

    PicewiseLinearPath2D() = default;

    void clear();
    // Inserts (t, p) unless key t is already taken (the first point stored
    // under a key wins); updates the length and adds p to the bounds.
    void addPoint(float t, Point2D const& p);
    void calculateLength();

    // Adaptive flattening of path between parameters a and b: a piece is
    // split at its middle until its chord matches its arc length within
    // tolerance, or its chord is at most minLength (and its arc no longer
    // than chord + minLength). Throws std::runtime_error for a path that
    // jumps (a gap longer than minLength), whose points are not finite, or
    // that would need more than MAX_POINTS points.
    void addPointsFromPath(Path2D const& path, float a, float b, float tolerance, float minLength);
    void buildFromPath(Path2D const& path, float tolerance, float minLength);
    static std::shared_ptr<PicewiseLinearPath2D> fromPath(Path2D const& path, float tolerance, float minLength);

    // Re-keys the points by cumulative chord length / total length, so the
    // parameter runs with arc length from 0 to exactly 1.
    void normalizeLength();

    std::map<float, Point2D> const& getPoints() const { return points; }

    Point2D evaluate(float t) const override;
    Vector2D getTangent(float t) const override;
    Vector2D getNormal(float t) const override;
    float getLength() const override { return length; }
    float getLength(float a, float b) const override;
    float getClosest(Point2D const& p) const override;
    Bounds2D getBounds() const override { return bounds; }

private:
    void flatten(Path2D const& path, float a, float b, float tolerance, float minLength, int depth);

    std::map<float, Point2D> points;
    float length = 0.0f;
    Bounds2D bounds;
};

} // namespace Zentor
