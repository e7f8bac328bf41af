#pragma once

#include "zentor/2d/Path2D.h"

#include <map>
#include <memory>
#include <vector>

namespace Zentor {

// A polyline keyed by parameter: points stored under ascending, unique keys
// and joined by straight lines. Level paths are flattened into these and
// re-parameterised by arc length (fromPath + normalizeLength).
//
// The points live in two parallel arrays (keys, vertices) in key order:
// flattening only appends, and lookups bisect the keys. getPoints() hands
// out the same points as a std::map, made on its first call and kept in
// step with every later change (main thread only, like all of this class).
class PicewiseLinearPath2D : public Path2D {
public:
    // Flattening gives up with std::runtime_error beyond this many points.
    static constexpr std::size_t MAX_POINTS = 1u << 16;

    PicewiseLinearPath2D() = default;

    void clear();
    // Inserts (t, p) unless key t is already taken (the first point stored
    // under a key wins); updates the length and adds p to the bounds. A NaN
    // key has no place in the order and is dropped.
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
    // fromPath followed by normalizeLength, with the same results bit for
    // bit: the running chord sums the flattening adds up are kept for the
    // keys instead of being summed again.
    static std::shared_ptr<PicewiseLinearPath2D> fromPathByLength(Path2D const& path, float tolerance,
                                                                  float minLength);

    // Re-keys the points by cumulative chord length / total length, so the
    // parameter runs with arc length from 0 to exactly 1. A polyline whose
    // length is 0 (or not finite) is left unchanged.
    void normalizeLength();

    // The points by key. The map is built on the first call and then kept
    // up to date, so the reference stays valid and current.
    std::map<float, Point2D> const& getPoints() const;

    Point2D evaluate(float t) const override;
    Vector2D getTangent(float t) const override;
    Vector2D getNormal(float t) const override;
    float getLength() const override { return length; }
    float getLength(float a, float b) const override;
    float getClosest(Point2D const& p) const override;
    Bounds2D getBounds() const override { return bounds; }

private:
    // Where the flattening stores its finished ranges: appended to the
    // polyline as it stands (Appender), or, for a polyline flattened from
    // empty, into buffers this thread keeps, copied into the polyline in
    // one go (FreshAppender).
    class Appender;
    class FreshAppender;
    // Flattens path between a and b into `sink`.
    template <class Sink>
    void flattenInto(Path2D const& path, float a, float b, float tolerance, float minLength, Sink& sink);
    // buildFromPath, then with `byLength` normalizeLength (from the
    // running chord sums of the flattening).
    void buildFromPath(Path2D const& path, float tolerance, float minLength, bool byLength);
    // normalizeLength for a polyline whose running chord sums (from the
    // first point to each point after it, one fewer than the points) are
    // `sums`.
    void normalizeWithSums(float const* sums);
    // Stores a finished range [a, b] whose end points are p0, p1 and whose
    // chord is `chord`; true when it was appended after the last point
    // (which is p0, under a).
    bool addRange(float a, float b, Point2D const& p0, Point2D const& p1, float chord);
    // Appends p1 under b after the last point, which ends the chord.
    [[gnu::always_inline]] void appendRange(float b, Point2D const& p1, float chord);

    // Index of the first key >= t (keys.size() when there is none).
    std::size_t lowerBound(float t) const;
    void insertAt(std::size_t index, float t, Point2D const& p);

    std::vector<float> keys;        // ascending, unique, never NaN
    std::vector<Point2D> vertices;  // vertices[i] is stored under keys[i]
    // The same points for getPoints(); empty and unused until asked for.
    mutable std::map<float, Point2D> pointMap;
    mutable bool pointMapInUse = false;
    float length = 0.0f;
    Bounds2D bounds;
};

} // namespace Zentor
