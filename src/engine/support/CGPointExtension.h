// Point helpers on CGPoint, all in 32-bit float arithmetic.
#pragma once

#include <cmath>

#include "platform/coregraphics/CGGeometry.h"

// The float epsilon (2^-23), the tolerance of the fuzzy comparisons.
inline constexpr float kCCPointEpsilon = 1.1920929e-07f;

inline CGPoint ccp(float x, float y) { return CGPoint{x, y}; }
inline CGPoint ccpNeg(CGPoint v) { return ccp(-v.x, -v.y); }
inline CGPoint ccpAdd(CGPoint a, CGPoint b) { return ccp(a.x + b.x, a.y + b.y); }
inline CGPoint ccpSub(CGPoint a, CGPoint b) { return ccp(a.x - b.x, a.y - b.y); }
inline CGPoint ccpMult(CGPoint v, float s) { return ccp(v.x * s, v.y * s); }
inline CGPoint ccpMidpoint(CGPoint a, CGPoint b) { return ccpMult(ccpAdd(a, b), 0.5f); }
inline float ccpDot(CGPoint a, CGPoint b) { return a.x * b.x + a.y * b.y; }
inline float ccpCross(CGPoint a, CGPoint b) { return a.x * b.y - a.y * b.x; }
inline float ccpLengthSQ(CGPoint v) { return ccpDot(v, v); }
inline float ccpDistance(CGPoint a, CGPoint b);

float ccpLength(CGPoint v);
// No guard against the zero vector (the result is then not finite).
CGPoint ccpNormalize(CGPoint v);
float ccpToAngle(CGPoint v);
// Counter-clockwise about `pivot` by `angle` radians.
CGPoint ccpRotateByAngle(CGPoint v, CGPoint pivot, float angle);
CGPoint ccpLerp(CGPoint a, CGPoint b, float alpha);
bool ccpFuzzyEqual(CGPoint a, CGPoint b, float variance);
CGPoint ccpCompMult(CGPoint a, CGPoint b);
// Parameters s and t of the intersection p1 + s·(p2 − p1) = p3 + t·(p4 − p3).
// Returns false (leaving s and t alone) for parallel lines or a degenerate
// segment. s and t are not limited to [0, 1].
bool ccpLineIntersect(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, float* s, float* t);

inline float ccpDistance(CGPoint a, CGPoint b) { return ccpLength(ccpSub(a, b)); }
