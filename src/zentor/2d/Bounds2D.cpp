/*
 * Unions bounds in place. When either side is empty the result is the other side; otherwise each
 * edge takes the outer of the two values.
 */
#include "zentor/2d/Bounds2D.h"

#include <algorithm>

namespace Zentor {

Bounds2D& Bounds2D::operator+=(Bounds2D const& other)
{
    if (empty) {
        *this = other;
    } else if (!other.empty) {
        minX = std::min(minX, other.minX);
        minY = std::min(minY, other.minY);
        maxX = std::max(maxX, other.maxX);
        maxY = std::max(maxY, other.maxY);
    }
    return *this;
}

} // namespace Zentor
