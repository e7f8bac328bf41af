// Affine transform to OpenGL ES matrix.
#pragma once

#include "platform/coregraphics/CGGeometry.h"

// Writes the 4×4 column-major matrix of `t` into m[16].
void CGAffineToGL(const CGAffineTransform& t, float* m);
