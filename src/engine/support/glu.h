// The two projection helpers of the engine, on the OpenGL ES 1.1 matrix
// stack. The matrix arithmetic is exposed separately so it can be checked
// without a GL context.
#pragma once

// Multiplies the current matrix with a perspective frustum.
void gluPerspective(float fovy, float aspect, float zNear, float zFar);
// Multiplies the current matrix with the look-at matrix, then translates by −eye.
void gluLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
               float upY, float upZ);

// The frustum bounds gluPerspective passes on: left, right, bottom, top.
void ccPerspectiveBounds(float fovy, float aspect, float zNear, float out[4]);
// The rotation part of the look-at matrix (column-major, bottom-right 1),
// without the eye translation.
void ccLookAtRotation(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
                      float upY, float upZ, float m[16]);
