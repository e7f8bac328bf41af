/*
 * Float arithmetic over CGPoint: lengths, normalization, angles, rotation about a pivot,
 * interpolation, a box-shaped fuzzy comparison and the crossing parameters of two lines, all built
 * on the inline helpers of the header.
 */
#include "engine/support/CGPointExtension.h"

float ccpLength(CGPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }

CGPoint ccpNormalize(CGPoint v) { return ccpMult(v, 1.0f / ccpLength(v)); }

float ccpToAngle(CGPoint v) { return std::atan2(v.y, v.x); }

CGPoint ccpRotateByAngle(CGPoint v, CGPoint pivot, float angle) {
    CGPoint r = ccpSub(v, pivot);
    float c = std::cos(angle), s = std::sin(angle);
    return ccpAdd(ccp(r.x * c - r.y * s, r.x * s + r.y * c), pivot);
}

CGPoint ccpLerp(CGPoint a, CGPoint b, float alpha) { return ccpAdd(ccpMult(a, 1.0f - alpha), ccpMult(b, alpha)); }

bool ccpFuzzyEqual(CGPoint a, CGPoint b, float var) {
    // Each axis is tested alone, so the tolerance is a square of half-side var around a, not a
    // circle.
    return a.x - var <= b.x && b.x <= a.x + var && a.y - var <= b.y && b.y <= a.y + var;
}

CGPoint ccpCompMult(CGPoint a, CGPoint b) { return ccp(a.x * b.x, a.y * b.y); }

bool ccpLineIntersect(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, float* s, float* t) {
    CGPoint p43 = ccpSub(p4, p3);
    if (ccpFuzzyEqual(p43, CGPointZero, kCCPointEpsilon)) return false;
    CGPoint p21 = ccpSub(p2, p1);
    if (ccpFuzzyEqual(p21, CGPointZero, kCCPointEpsilon)) return false;
    CGPoint p13 = ccpSub(p1, p3);

    float d1343 = p13.x * p43.x + p13.y * p43.y;
    float d4321 = p43.x * p21.x + p43.y * p21.y;
    float d1321 = p13.x * p21.x + p13.y * p21.y;
    float d4343 = p43.x * p43.x + p43.y * p43.y;
    float d2121 = p21.x * p21.x + p21.y * p21.y;

    float denom = d2121 * d4343 - d4321 * d4321;
    if (std::fabs(denom) < kCCPointEpsilon) return false;

    // Example: p1 (0,0), p2 (2,0), p3 (1,-1), p4 (1,1) give d1343 2, d4321 0, d1321 -2, d4343 4
    // and denom 16, so s = 0.5 and t = 0.5, both naming the point (1,0).
    float ss = (d1343 * d4321 - d1321 * d4343) / denom;
    *s = ss;
    *t = (d1343 + d4321 * ss) / d4343;
    return true;
}
