/*
 * Provides the two classic projection helpers for GL ES 1.1. The frustum bounds and the look-at
 * rotation are computed by plain functions, and gluPerspective and gluLookAt apply them to the
 * current matrix.
 */
#include "engine/support/glu.h"

#include <GLES/gl.h>

#include <cmath>

void ccPerspectiveBounds(float fovy, float aspect, float zNear, float out[4]) {
    // fovy is in degrees, and fovy·π/360 is half of it in radians. For example, fovy 60 and zNear
    // 1 give ymax = tan 30° ≈ 0.577, and aspect 1.5 then gives x bounds of ±0.866.
    float ymax = zNear * std::tan(fovy * 3.1415927f / 360.0f);
    out[0] = -ymax * aspect;
    out[1] = ymax * aspect;
    out[2] = -ymax;
    out[3] = ymax;
}

void gluPerspective(float fovy, float aspect, float zNear, float zFar) {
    float b[4];
    ccPerspectiveBounds(fovy, aspect, zNear, b);
    glFrustumf(b[0], b[1], b[2], b[3], zNear, zFar);
}

namespace {
void normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector, such as x when up is parallel to the view direction, is left as is instead of
    // being divided by zero.
    if (len == 0) return;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}
void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void ccLookAtRotation(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
                      float upY, float upZ, float m[16]) {
    float z[3] = {eyeX - centerX, eyeY - centerY, eyeZ - centerZ};
    normalize(z);
    float up[3] = {upX, upY, upZ};
    float x[3];
    cross(up, z, x);
    normalize(x);
    float y[3];
    // y is built from z and x, so the three axes are perpendicular even when up is not.
    cross(z, x, y);
    normalize(y);
    // Rows x, y, z; stored column-major.
    for (int i = 0; i < 16; ++i) m[i] = 0;
    for (int c = 0; c < 3; ++c) {
        m[c * 4 + 0] = x[c];
        m[c * 4 + 1] = y[c];
        m[c * 4 + 2] = z[c];
    }
    m[15] = 1;
}

void gluLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
               float upY, float upZ) {
    float m[16];
    ccLookAtRotation(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ, m);
    glMultMatrixf(m);
    // GL multiplies on the right, so vertices are translated by −eye first and then rotated.
    glTranslatef(-eyeX, -eyeY, -eyeZ);
}
