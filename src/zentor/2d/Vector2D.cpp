#include "zentor/2d/Point2D.h"

#include <cmath>

namespace Zentor {

void Vector2D::normalize()
{
    float length = std::sqrt(x * x + y * y);
    if (length == 0.0f)
        return;
    float r = 1.0f / length;
    x *= r;
    y *= r;
}

Vector2D Vector2D::normal() const
{
    float length = std::sqrt(x * x + y * y);
    // 1/0 would give an infinite factor and 0 * inf a NaN result.
    if (length == 0.0f || std::isnan(length))
        return *this;
    float r = 1.0f / length;
    return Vector2D(x * r, y * r);
}

} // namespace Zentor
