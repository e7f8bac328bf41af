/*
 * Implements a straight Path2D segment with parameter t running from start to end. The setters
 * mark the cached length and bounds stale, and the const getters recompute them on their next
 * read. Closest-point and signed-distance queries clamp to the endpoints, so past either end they
 * measure to that endpoint.
 */
#include "zentor/2d/LineSegment2D.h"

#include <algorithm>
#include <cmath>

namespace Zentor {

LineSegment2D::LineSegment2D(Point2D const& start_, Point2D const& end_) : start(start_), end(end_) {}

void LineSegment2D::setStart(Point2D const& p)
{
    start = p;
    lengthStale = boundsStale = true;
}

void LineSegment2D::setEnd(Point2D const& p)
{
    end = p;
    lengthStale = boundsStale = true;
}

Point2D LineSegment2D::evaluate(float t) const
{
    // Linear interpolation: t = 0.5 gives the midpoint, and t outside [0, 1] extrapolates along
    // the line.
    return Point2D(t * end.x + (1.0f - t) * start.x, t * end.y + (1.0f - t) * start.y);
}

float LineSegment2D::getLength() const
{
    if (lengthStale) {
        float dx = end.x - start.x, dy = end.y - start.y;
        length = std::sqrt(dx * dx + dy * dy);
        lengthStale = false;
    }
    return length;
}

float LineSegment2D::getLength(float a, float b) const
{
    // The parameter speed is constant, so length scales with b - a; b < a gives a negative length.
    return getLength() * (b - a);
}

Vector2D LineSegment2D::getTangent(float) const
{
    float len = getLength();
    if (len == 0.0f)
        return Vector2D(0.0f, 0.0f); // a point has no direction
    float r = 1.0f / len;
    return Vector2D((end.x - start.x) * r, (end.y - start.y) * r);
}

Vector2D LineSegment2D::getNormal(float t) const
{
    Vector2D tangent = getTangent(t);
    // Rotates the unit tangent 90 degrees: (1, 0) becomes (0, 1). A degenerate segment gets a zero
    // normal.
    return Vector2D(-tangent.y, tangent.x);
}

Bounds2D LineSegment2D::getBounds() const
{
    if (boundsStale) {
        bounds = Bounds2D(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
                          std::max(start.y, end.y));
        boundsStale = false;
    }
    return bounds;
}

float LineSegment2D::getClosest(Point2D const& p) const
{
    float dx = end.x - start.x, dy = end.y - start.y;
    // a is the dot product of the direction with start->p; a negative value puts p behind start.
    // Example: segment (0,0)-(2,0) and p (1,5) give a = 2 and g = 4, so t = 0.5.
    float a = dx * (p.x - start.x) + dy * (p.y - start.y);
    if (a < 0.0f)
        return 0.0f;
    float g = dx * dx + dy * dy;
    if (g == 0.0f)
        return 0.0f;
    if (dx * (p.x - end.x) + dy * (p.y - end.y) > 0.0f)
        return 1.0f;
    return a * (1.0f / g);
}

float LineSegment2D::signedDistance(Point2D const& p) const
{
    float dx = end.x - start.x, dy = end.y - start.y;
    float nx = -dy, ny = dx;
    float vx = p.x - start.x, vy = p.y - start.y;
    if (dx == 0.0f && dy == 0.0f)
        return std::sqrt(vx * vx + vy * vy); // a point has no sides
    // When p is behind start the distance is to start, with the sign given by the side of the
    // normal that p lies on.
    if (dx * vx + dy * vy < 0.0f) {
        float dist = std::sqrt(vx * vx + vy * vy);
        return nx * vx + ny * vy >= 0.0f ? dist : -dist;
    }
    float ex = p.x - end.x, ey = p.y - end.y;
    if (dx * ex + dy * ey > 0.0f) {
        float dist = std::sqrt(ex * ex + ey * ey);
        return nx * ex + ny * ey >= 0.0f ? dist : -dist;
    }
    Vector2D n(nx, ny);
    // Within the span, the projection onto the unit normal gives the perpendicular distance.
    // Example: segment (0,0)-(2,0) has unit normal (0,1), so p (1,3) gives 3.
    n.normalize();
    return n.x * vx + n.y * vy;
}

} // namespace Zentor
