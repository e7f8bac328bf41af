#pragma once

#include "zentor/2d/Point2D.h"
#include "zentor/Math.h"

#include <cstddef>

namespace Zentor::VG {

// The Bernstein sum over i of C(n, i) * (1 - t)^(n - i) * t^i * Pi. The
// degrees the path data makes (lines, quadratics, cubics) are written out
// with exactly the float operations of the general loop below (Math::pow
// multiplies 1 * x, then x * x, then x * (x * x); products by 1 are exact),
// so every degree gives the same bits as the general form.
inline Point2D bernstein(Point2D const* P, std::size_t count, float t)
{
    float s = 1.0f - t;
    float x = 0.0f, y = 0.0f;
    switch (count) {
    case 0:
        return Point2D(0.0f, 0.0f);
    case 1:
        x += P[0].x;
        y += P[0].y;
        return Point2D(x, y);
    case 2:
        x += s * P[0].x;
        y += s * P[0].y;
        x += t * P[1].x;
        y += t * P[1].y;
        return Point2D(x, y);
    case 3: {
        float w0 = s * s, w1 = (2.0f * s) * t, w2 = t * t;
        x += w0 * P[0].x;
        y += w0 * P[0].y;
        x += w1 * P[1].x;
        y += w1 * P[1].y;
        x += w2 * P[2].x;
        y += w2 * P[2].y;
        return Point2D(x, y);
    }
    case 4: {
        float ss = s * s, tt = t * t;
        float w0 = s * ss, w1 = (3.0f * ss) * t, w2 = (3.0f * s) * tt, w3 = t * tt;
        x += w0 * P[0].x;
        y += w0 * P[0].y;
        x += w1 * P[1].x;
        y += w1 * P[1].y;
        x += w2 * P[2].x;
        y += w2 * P[2].y;
        x += w3 * P[3].x;
        y += w3 * P[3].y;
        return Point2D(x, y);
    }
    default:
        break;
    }
    int n = static_cast<int>(count) - 1;
    for (int i = 0; i <= n; ++i) {
        float w = static_cast<float>(Math::binomial(n, i)) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i)) *
                  Math::pow(t, static_cast<unsigned long>(i));
        x += w * P[i].x;
        y += w * P[i].y;
    }
    return Point2D(x, y);
}


} // namespace Zentor::VG
