/*
 * Spreads a 2D affine transform over a 4×4 column-major GL matrix whose z and w axes stay
 * identity.
 */
#include "engine/support/TransformUtils.h"

void CGAffineToGL(const CGAffineTransform& t, float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[12] = t.tx;
    m[13] = t.ty;
    m[10] = 1;
    m[15] = 1;
}
