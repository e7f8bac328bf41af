#include "zentor/2d/PicewiseLinearPath2D.h"

#include "zentor/2d/LineSegment2D.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace Zentor {

namespace {

// Deepest split of one parameter range; far below what float parameters can
// still tell apart for any sane path.
constexpr int MAX_DEPTH = 64;

float distance(Point2D const& a, Point2D const& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dy * dy + dx * dx);
}

float distanceSquared(Point2D const& a, Point2D const& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

bool finite(Point2D const& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

void PicewiseLinearPath2D::clear()
{
    points.clear();
    length = 0.0f;
    bounds.clear();
}

void PicewiseLinearPath2D::addPoint(float t, Point2D const& p)
{
    auto [it, inserted] = points.emplace(t, p);
    if (!inserted)
        return; // the first point stored under a key wins
    if (std::next(it) == points.end()) {
        // Appending after the last key: the running sum in key order is the
        // previous total plus the new chord, exactly what a full pass gives.
        if (it != points.begin())
            length += distance(std::prev(it)->second, p);
    } else {
        calculateLength();
    }
    bounds += Bounds2D::fromPoint(p);
}

void PicewiseLinearPath2D::calculateLength()
{
    length = 0.0f;
    if (points.size() < 2)
        return;
    auto prev = points.begin();
    for (auto it = std::next(prev); it != points.end(); prev = it++)
        length += distance(prev->second, it->second);
}

void PicewiseLinearPath2D::addPointsFromPath(Path2D const& path, float a, float b, float tolerance,
                                             float minLength)
{
    flatten(path, a, b, tolerance, minLength, 0);
}

void PicewiseLinearPath2D::flatten(Path2D const& path, float a, float b, float tolerance, float minLength,
                                   int depth)
{
    Point2D p0 = path.evaluate(a);
    Point2D p1 = path.evaluate(b);
    float chord = distance(p0, p1);
    float arc = path.getLength(a, b);
    if (!finite(p0) || !finite(p1) || !std::isfinite(arc))
        throw std::runtime_error("The path has coordinates that are not finite numbers");

    // A piece whose ends meet (a loop) is not short just because its chord is.
    bool done = std::fabs(arc - chord) <= tolerance || (chord <= minLength && arc - chord <= minLength);
    float m = (a + b) * 0.5f;
    if (!done && (m <= a || m >= b || depth >= MAX_DEPTH)) {
        // The range cannot be split any further.
        if (chord > minLength) {
            char message[128];
            std::snprintf(message, sizeof message, "The path is not one continuous stroke: it jumps at parameter %g",
                          static_cast<double>(m));
            throw std::runtime_error(message);
        }
        done = true;
    }
    if (done) {
        addPoint(a, p0);
        addPoint(b, p1);
        if (points.size() > MAX_POINTS)
            throw std::runtime_error("The path is too long to flatten");
        return;
    }
    flatten(path, a, m, tolerance, minLength, depth + 1);
    flatten(path, m, b, tolerance, minLength, depth + 1);
}

void PicewiseLinearPath2D::buildFromPath(Path2D const& path, float tolerance, float minLength)
{
    clear();
    addPointsFromPath(path, 0.0f, 1.0f, tolerance, minLength);
}

std::shared_ptr<PicewiseLinearPath2D> PicewiseLinearPath2D::fromPath(Path2D const& path, float tolerance,
                                                                     float minLength)
{
    auto result = std::make_shared<PicewiseLinearPath2D>();
    result->buildFromPath(path, tolerance, minLength);
    return result;
}

void PicewiseLinearPath2D::normalizeLength()
{
    if (length == 0.0f)
        return;
    std::vector<Point2D> copy;
    copy.reserve(points.size());
    for (auto const& [key, p] : points)
        copy.push_back(p);
    points.clear();
    float s = 0.0f;
    for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
        points.emplace(s / length, copy[i]);
        s += distance(copy[i], copy[i + 1]);
    }
    // Same chords summed in the same order as calculateLength: the last key
    // is exactly 1.
    points.emplace(s / length, copy.back());
    calculateLength();
}

Point2D PicewiseLinearPath2D::evaluate(float t) const
{
    if (points.empty())
        return Point2D(0.0f, 0.0f);
    auto it = points.lower_bound(t);
    if (it == points.end())
        return std::prev(it)->second;
    if (it == points.begin())
        return it->second;
    auto before = std::prev(it);
    float u = (t - before->first) / (it->first - before->first);
    Point2D const& p0 = before->second;
    Point2D const& p1 = it->second;
    return Point2D(p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u);
}

Vector2D PicewiseLinearPath2D::getTangent(float t) const
{
    if (points.empty())
        return Vector2D(0.0f, 0.0f);
    auto it = points.lower_bound(t);
    if (it == points.end())
        return Vector2D(0.0f, 0.0f);
    if (it == points.begin())
        ++it;
    if (it == points.end())
        return Vector2D(0.0f, 0.0f); // a single point has no direction
    Point2D const& p0 = std::prev(it)->second;
    Point2D const& p1 = it->second;
    return Vector2D(p1.x - p0.x, p1.y - p0.y).normal();
}

Vector2D PicewiseLinearPath2D::getNormal(float t) const
{
    Vector2D tangent = getTangent(t);
    return Vector2D(-tangent.y, tangent.x);
}

float PicewiseLinearPath2D::getClosest(Point2D const& p) const
{
    if (points.empty())
        return 0.0f;
    float best = FLT_MAX;
    float result = 0.0f;
    if (points.size() == 1)
        return points.begin()->first;
    auto prev = points.begin();
    for (auto it = std::next(prev); it != points.end(); prev = it++) {
        Point2D const& p0 = prev->second;
        Point2D const& p1 = it->second;
        // Skip a segment only when it cannot come nearer than the best so
        // far: it lies within half its length of its midpoint. (Both ends
        // being far away is no proof: a long segment may pass close by.)
        Point2D mid((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
        float reach = std::sqrt(distanceSquared(mid, p)) - distance(p0, p1) * 0.5f;
        if (reach > 0.0f && reach * reach >= best)
            continue;
        LineSegment2D segment(p0, p1);
        float u = segment.getClosest(p);
        float d = distanceSquared(segment.evaluate(u), p);
        if (d < best) {
            best = d;
            result = prev->first + u * (it->first - prev->first);
        }
    }
    return result;
}

float PicewiseLinearPath2D::getLength(float a, float b) const
{
    if (points.size() < 2)
        return 0.0f;
    // Parameters outside the keys count from the first or up to the last point.
    float first = points.begin()->first;
    float last = std::prev(points.end())->first;
    a = std::fmax(a, first);
    b = std::fmin(b, last);
    if (!(a < b))
        return 0.0f;

    float total = 0.0f;
    bool started = false;
    auto prev = points.begin();
    for (auto it = std::next(prev); it != points.end(); prev = it++) {
        float k0 = prev->first, k1 = it->first;
        float e = distance(prev->second, it->second);
        bool aIn = k0 <= a && a <= k1;
        bool bIn = k0 <= b && b <= k1;
        if (aIn && bIn)
            return e * (b - a) / (k1 - k0);
        if (!aIn && bIn)
            return total + e * (b - k0) / (k1 - k0);
        if (a < k0) {
            if (started)
                total += e;
        } else if (aIn) {
            started = true;
            total += e * (k1 - a) / (k1 - k0);
        }
    }
    return total;
}

} // namespace Zentor
