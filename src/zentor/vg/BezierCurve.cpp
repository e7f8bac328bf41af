#include "zentor/vg/BezierCurve.h"

#include "zentor/Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Zentor::VG {

namespace {
constexpr float STEP = 0.0078125f; // 1/128, exact in binary
}

BezierCurve::BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2)
{
    addControlPoint(p0);
    addControlPoint(p1);
    addControlPoint(p2);
}

BezierCurve::BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2, Point2D const& p3)
{
    addControlPoint(p0);
    addControlPoint(p1);
    addControlPoint(p2);
    addControlPoint(p3);
}

void BezierCurve::addControlPoint(Point2D const& p)
{
    controlPoints.push_back(p);
    updateLength();
    updateBounds();
}

Point2D BezierCurve::evaluate(float t) const
{
    if (controlPoints.empty())
        return Point2D(0.0f, 0.0f);
    int n = static_cast<int>(controlPoints.size()) - 1;
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i <= n; ++i) {
        float w = static_cast<float>(Math::binomial(n, i)) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i)) *
                  Math::pow(t, static_cast<unsigned long>(i));
        x += w * controlPoints[i].x;
        y += w * controlPoints[i].y;
    }
    return Point2D(x, y);
}

Vector2D BezierCurve::getDerivative(float t) const
{
    int n = static_cast<int>(controlPoints.size()) - 1;
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i <= n; ++i) {
        float term = 0.0f;
        if (i < n)
            term += -static_cast<float>(n - i) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i - 1)) *
                    Math::pow(t, static_cast<unsigned long>(i));
        if (i > 0)
            term += static_cast<float>(i) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i)) *
                    Math::pow(t, static_cast<unsigned long>(i - 1));
        float w = static_cast<float>(Math::binomial(n, i)) * term;
        x += w * controlPoints[i].x;
        y += w * controlPoints[i].y;
    }
    return Vector2D(x, y);
}

Vector2D BezierCurve::getTangent(float t) const
{
    Vector2D d = getDerivative(t);
    d.normalize();
    return d;
}

Vector2D BezierCurve::getNormal(float t) const
{
    Vector2D tangent = getTangent(t);
    return Vector2D(-tangent.y, tangent.x);
}

void BezierCurve::updateLength()
{
    lengthTable.clear();
    length = 0.0f;
    float t = 0.0f;
    Point2D prev = evaluate(t);
    for (int i = 0; i < TABLE_SIZE; ++i) {
        Point2D next = evaluate(t + STEP);
        float dx = next.x - prev.x, dy = next.y - prev.y;
        float chord = std::sqrt(dx * dx + dy * dy);
        lengthTable.push_back(chord);
        length += chord;
        prev = next;
        t += STEP;
    }
}

void BezierCurve::updateBounds()
{
    bounds = Bounds2D::fromPoint(evaluate(0.0f));
    for (float t = STEP; t <= 1.0f; t += STEP)
        bounds += Bounds2D::fromPoint(evaluate(t));
}

float BezierCurve::getLength(float a, float b) const
{
    if (lengthTable.empty())
        return 0.0f;
    // Parameters outside [0, 1] count from the start or up to the end; an
    // index of 128 (a parameter of 1) has no fraction and reads no entry.
    a = std::clamp(a, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    if (std::isnan(a) || std::isnan(b) || b < a)
        return 0.0f;
    int i = static_cast<int>(a * TABLE_SIZE);
    int j = static_cast<int>(b * TABLE_SIZE);
    float fa = std::fmod(a, STEP) * TABLE_SIZE;
    float fb = std::fmod(b, STEP) * TABLE_SIZE;
    auto entry = [this](int k) { return k < TABLE_SIZE ? lengthTable[k] : 0.0f; };
    if (i == j)
        return entry(i) * (fb - fa);
    float sum = (1.0f - fa) * entry(i);
    for (int k = i + 1; k < j; ++k)
        sum += lengthTable[k];
    return sum + fb * entry(j);
}

float BezierCurve::getClosest(Point2D const& p) const
{
    float best = FLT_MAX;
    float result = 0.0f;
    float t = 0.0f;
    for (int i = 0; i <= TABLE_SIZE; ++i) {
        Point2D q = evaluate(t);
        float dx = q.x - p.x, dy = q.y - p.y;
        float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            result = t;
        }
        t += STEP;
    }
    return result;
}

} // namespace Zentor::VG
