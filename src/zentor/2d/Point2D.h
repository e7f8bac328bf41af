#pragma once

namespace Zentor {

struct Vector2D;

// A position in level units.
struct Point2D {
    float x = 0.0f;
    float y = 0.0f;

    Point2D() = default;
    Point2D(float x_, float y_) : x(x_), y(y_) {}
    explicit Point2D(Vector2D const& v);

    bool operator==(Point2D const& o) const { return x == o.x && y == o.y; }
    bool operator!=(Point2D const& o) const { return !(*this == o); }
};

// A direction or offset in level units.
struct Vector2D {
    float x = 0.0f;
    float y = 0.0f;

    Vector2D() = default;
    Vector2D(float x_, float y_) : x(x_), y(y_) {}
    explicit Vector2D(Point2D const& p) : x(p.x), y(p.y) {}

    bool operator==(Vector2D const& o) const { return x == o.x && y == o.y; }
    bool operator!=(Vector2D const& o) const { return !(*this == o); }

    // Scales to length 1; the zero vector is left unchanged.
    void normalize();
    // A copy scaled to length 1. The zero vector (and a vector with NaN
    // components) has no direction and comes back unchanged.
    Vector2D normal() const;
};

inline Point2D::Point2D(Vector2D const& v) : x(v.x), y(v.y) {}

} // namespace Zentor
