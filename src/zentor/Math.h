#pragma once

#include "zentor/2d/Point2D.h"

namespace Zentor::Math {

inline float interpolate(float a, float b, float t) { return a + (b - a) * t; }

inline Point2D interpolate(Point2D const& a, Point2D const& b, float t)
{
    return Point2D(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

float interpolateExp(float a, float b, float t, float e);

// x to the integer power n by repeated squaring; n = 0 gives exactly 1.
template <typename T, typename N>
T pow(T x, N n)
{
    T result = T(1);
    while (n > 0) {
        if (n & 1)
            result *= x;
        n >>= 1;
        if (n > 0)
            x *= x;
    }
    return result;
}

// C(n, k) from a cache of Pascal's triangle that grows on demand.
// Arguments outside 0 <= k <= n give 0; a coefficient too large for an int
// throws std::overflow_error.
int binomial(int n, int k);

} // namespace Zentor::Math
