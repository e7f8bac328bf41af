#pragma once

#include "zentor/2d/Path2D.h"

#include <cstddef>
#include <vector>

namespace Zentor::VG {

// A Bezier curve of any degree (control points - 1) with a table of 128
// chord lengths used for partial lengths.
class BezierCurve : public Path2D {
public:
    static constexpr int TABLE_SIZE = 128;

    BezierCurve() = default;
    BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2);
    BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2, Point2D const& p3);

    // A curve whose length table, length and bounds are computed later, by
    // completeTables, a few curves at a time (what the path reader does).
    // Until then only its control points may be asked for.
    struct Unfinished {};
    BezierCurve(Unfinished, Point2D const& p0, Point2D const& p1, Point2D const& p2);
    BezierCurve(Unfinished, Point2D const& p0, Point2D const& p1, Point2D const& p2, Point2D const& p3);
    // Computes the tables of `count` unfinished curves, each with exactly
    // the results of its own constructor. The 128 chords of a curve must be
    // summed one after another; the sums of four curves are taken side by
    // side.
    static void completeTables(BezierCurve* const* curves, std::size_t count);

    // Appends a control point and recomputes the length table and bounds.
    void addControlPoint(Point2D const& p);
    std::vector<Point2D> const& getControlPoints() const { return controlPoints; }
    std::vector<float> const& getLengthTable() const { return lengthTable; }

    Point2D evaluate(float t) const override;
    Vector2D getDerivative(float t) const;
    Vector2D getTangent(float t) const override;
    Vector2D getNormal(float t) const override;
    float getLength() const override { return length; }
    float getLength(float a, float b) const override;
    // The nearest of 129 samples t = 0, 1/128, ..., 1 (the first of equals).
    float getClosest(Point2D const& p) const override;
    Bounds2D getBounds() const override { return bounds; }

private:
    // Refills the length table, the length and the bounds from one pass of
    // 129 samples t = k/128 (the table's chords and the bounds share them).
    void updateLengthAndBounds();
    // The 129 samples t = k/128 into xs, ys and the chords between them
    // into the length table.
    void sampleChords(float* xs, float* ys);
    // The union of samples 0 to TABLE_SIZE, in order; `finite` says that
    // none of them is NaN or infinite.
    static Bounds2D samplesBounds(float const* xs, float const* ys, bool finite);

    std::vector<Point2D> controlPoints;
    std::vector<float> lengthTable;
    float length = 0.0f;
    Bounds2D bounds;
};

} // namespace Zentor::VG
