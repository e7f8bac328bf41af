/*
 * Mesh effects for the continuous grid: each update(t) reads the points it moves from
 * originalVertex, computes a displaced copy for progress t and writes it back with setVertex, so
 * frames never build on one another. The wave-like effects share a phase of 2π·t·waves and scale
 * their swing by amplitude_ times amplitudeRate_. An amplitude envelope may set that rate before
 * each update. The flips need a 1 x 1 grid and move its four corners as two pairs. The page turn
 * bends each point around an apex at (0, ay) below the page that drops as t grows. Each copy()
 * rebuilds the effect from its init arguments only.
 */
#include "engine/grid/CCGrid3DEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/support/CGPointExtension.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Random.h"

namespace {

// Float π; kPi2 below is π/2, the start angle of the page turn and the phase shift of the twirl.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kPi2 = kPi / 2;

// A whole offset from -range to range - 1 (none for a range of 0).
float shake(int range) { return range == 0 ? 0.0f : float(ns::rand() % (range * 2) - range); }

}  // namespace

// ---- CCWaves3D ----------------------------------------------------------------------------------

bool CCWaves3D::init(int waves, float amplitude, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    // Full strength until an envelope calls setAmplitudeRate.
    amplitudeRate_ = 1;
    return true;
}

void CCWaves3D::update(float t) {
    // One full sine cycle per wave over the action: with waves 2 at t 0.25 the phase is π.
    const float phase = kPi * t * float(waves_) * 2;
    const float amp = amplitude_ * amplitudeRate_;
    // Inclusive bounds: a grid of X by Y cells has (X + 1) by (Y + 1) points.
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            // The (x + y) term puts the crests along diagonal lines. Only z changes, so the
            // picture keeps its outline and only its depth ripples.
            v.z += std::sin(phase + (v.y + v.x) * 0.01f) * amp;
            setVertex(ccg(i, j), v);
        }
    }
}

// A copy starts again at amplitude rate 1, whatever rate this one has.
CCWaves3D* CCWaves3D::copy() const { return ns::make<CCWaves3D>(waves_, amplitude_, gridSize_, duration_); }

// ---- CCFlipX3D / CCFlipY3D ------------------------------------------------------------------------

bool CCFlipX3D::init(float duration) { return init(ccg(1, 1), duration); }

bool CCFlipX3D::init(ccGridSize gridSize, float duration) {
    // The flip moves exactly four corners, so any other size throws instead of returning false.
    // CCFlipY3D inherits this check through these init overloads.
    if (gridSize.x != 1 || gridSize.y != 1) throw ns::Exception("FlipX3D", "Grid size must be (1,1)");
    return CCGridAction::init(gridSize, duration);
}

void CCFlipX3D::update(float t) {
    const float angle = kPi * t;
    const float mz = std::sin(angle);
    // mz rises from 0 to 1 at half time and falls back to 0. mx falls from 1 at t 0 to 0 at t 1.
    const float mx = std::cos(angle / 2);

    const ccVertex3F v0 = originalVertex(ccg(1, 1));
    const ccVertex3F v1 = originalVertex(ccg(0, 0));
    ccGridSize a, b, c, d;
    float x;
    // Picks which column of corners moves. When (1,1) lies right of (0,0), the left column (a, b)
    // moves and x comes from (1,1). Otherwise the roles swap and x comes from (0,0).
    if (v0.x > v1.x) {
        a = ccg(0, 0), b = ccg(0, 1), c = ccg(1, 0), d = ccg(1, 1);
        x = v0.x;
    } else {
        c = ccg(0, 0), d = ccg(0, 1), a = ccg(1, 0), b = ccg(1, 1);
        x = v1.x;
    }
    // Example with x 480 at t 0.5: mx ≈ 0.707, so dx ≈ 140.6; mz is 1, so dz = |floor(120)| = 120.
    // At t 1, dx equals x and the two pairs have traded sides.
    const float dx = x - x * mx;
    const float dz = std::fabs(std::floor((x * mz) / 4.0f));

    for (ccGridSize p : {a, b}) {
        ccVertex3F v = originalVertex(p);
        // a and b are set to dx outright rather than shifted, and raised by dz. c and d are
        // shifted back by dx and lowered by dz.
        v.x = dx;
        v.z += dz;
        setVertex(p, v);
    }
    for (ccGridSize p : {c, d}) {
        ccVertex3F v = originalVertex(p);
        v.x -= dx;
        v.z -= dz;
        setVertex(p, v);
    }
}

CCFlipX3D* CCFlipX3D::copy() const { return ns::make<CCFlipX3D>(duration_); }

// The same turn about the horizontal axis. y takes the role of x, and the pairs are (a, c), the
// bottom row, and (b, d), the top row.
void CCFlipY3D::update(float t) {
    const float angle = kPi * t;
    const float mz = std::sin(angle);
    const float my = std::cos(angle / 2);

    const ccVertex3F v0 = originalVertex(ccg(1, 1));
    const ccVertex3F v1 = originalVertex(ccg(0, 0));
    ccGridSize a, b, c, d;
    float y;
    if (v0.y > v1.y) {
        a = ccg(0, 0), b = ccg(0, 1), c = ccg(1, 0), d = ccg(1, 1);
        y = v0.y;
    } else {
        // Here the swap is within each column (b with a, d with c), where the flip in x swaps the
        // columns.
        b = ccg(0, 0), a = ccg(0, 1), d = ccg(1, 0), c = ccg(1, 1);
        y = v1.y;
    }
    const float dy = y - y * my;
    const float dz = std::fabs(std::floor((y * mz) / 4.0f));

    for (ccGridSize p : {a, c}) {
        ccVertex3F v = originalVertex(p);
        v.y = dy;
        v.z += dz;
        setVertex(p, v);
    }
    for (ccGridSize p : {b, d}) {
        ccVertex3F v = originalVertex(p);
        v.y -= dy;
        v.z -= dz;
        setVertex(p, v);
    }
}

CCFlipY3D* CCFlipY3D::copy() const { return ns::make<CCFlipY3D>(duration_); }

// ---- CCLens3D ---------------------------------------------------------------------------------------

bool CCLens3D::init(CGPoint position, float radius, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    position_ = position;
    radius_ = radius;
    // Reset on every init, so a copy or re-init starts at 0.7 even after setLensEffect.
    lensEffect_ = 0.7f;
    // Starts off any real position, so the first update rewrites the mesh unless position_ itself
    // is (-1, -1).
    lastPosition_ = CGPointMake(-1, -1);
    return true;
}

void CCLens3D::update(float) {
    // Exact comparison: while the lens does not move, the mesh stays as last written, whatever t
    // is.
    if (position_.x == lastPosition_.x && position_.y == lastPosition_.y) return;
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            const float d = ccpLength(ccpSub(position_, CGPointMake(v.x, v.y)));
            // d < radius_ keeps p above 0, so the log is defined. Points outside still get their
            // original written back, so a moved lens leaves no old bulge.
            if (d < radius_ && d > 0) {
                const float p = (radius_ - d) / radius_;
                // p raised to lensEffect_, times the radius. With radius 100, d 50 and effect 0.7:
                // p is 0.5, newR ≈ 61.6, and z rises by ≈ 43.1.
                const float newR = std::exp(std::log(p) * lensEffect_) * radius_;
                v.z += newR * lensEffect_;
            }
            setVertex(ccg(i, j), v);
        }
    }
    // Recorded only after the whole mesh is written.
    lastPosition_ = position_;
}

CCLens3D* CCLens3D::copy() const { return ns::make<CCLens3D>(position_, radius_, gridSize_, duration_); }

// ---- CCRipple3D -----------------------------------------------------------------------------------------

bool CCRipple3D::init(CGPoint position, float radius, int waves, float amplitude, ccGridSize gridSize,
                      float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    position_ = position;
    radius_ = radius;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

void CCRipple3D::update(float t) {
    const float phase = kPi * t * float(waves_) * 2;
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            const float d = ccpLength(ccpSub(position_, CGPointMake(v.x, v.y)));
            // The squared rate fades the swing to 0 at the rim. Radius 100 and d 50 give r 50,
            // rate 0.25, and a phase offset of 5 from r·0.1, so rings of equal distance move
            // together.
            if (d < radius_) {
                const float r = radius_ - d;
                const float rate = std::pow(r / radius_, 2.0f);
                v.z += std::sin(phase + r * 0.1f) * amplitude_ * amplitudeRate_ * rate;
            }
            setVertex(ccg(i, j), v);
        }
    }
}

CCRipple3D* CCRipple3D::copy() const {
    return ns::make<CCRipple3D>(position_, radius_, waves_, amplitude_, gridSize_, duration_);
}

// ---- CCShaky3D ----------------------------------------------------------------------------------------------

bool CCShaky3D::init(int range, bool shakeZ, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

// Fresh offsets from the originals each frame, so the picture jitters in place instead of
// drifting. z stays as it is unless shakeZ_ is set.
void CCShaky3D::update(float) {
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            v.x += shake(randrange_);
            v.y += shake(randrange_);
            if (shakeZ_) v.z += shake(randrange_);
            setVertex(ccg(i, j), v);
        }
    }
}

CCShaky3D* CCShaky3D::copy() const { return ns::make<CCShaky3D>(randrange_, shakeZ_, gridSize_, duration_); }

// ---- CCLiquid ---------------------------------------------------------------------------------------------------

bool CCLiquid::init(int waves, float amplitude, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

void CCLiquid::update(float t) {
    const float phase = kPi * t * float(waves_) * 2;
    const float amp = amplitude_ * amplitudeRate_;
    // Inner points only: border rows and columns are never written, so the mesh edges keep their
    // current positions.
    for (int i = 1; i < gridSize_.x; ++i) {
        for (int j = 1; j < gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            // Each axis is driven by its own coordinate: x sways with x, y with y.
            v.x += std::sin(phase + v.x * 0.01f) * amp;
            v.y += std::sin(phase + v.y * 0.01f) * amp;
            setVertex(ccg(i, j), v);
        }
    }
}

CCLiquid* CCLiquid::copy() const { return ns::make<CCLiquid>(waves_, amplitude_, gridSize_, duration_); }

// ---- CCWaves ------------------------------------------------------------------------------------------------------

bool CCWaves::init(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    horizontal_ = horizontal;
    vertical_ = vertical;
    return true;
}

void CCWaves::update(float t) {
    const float phase = kPi * t * float(waves_) * 2;
    const float amp = amplitude_ * amplitudeRate_;
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            // vertical_ bends columns, because the x offset depends on y. horizontal_ bends rows
            // the same way. With both off, the mesh is reset to the originals.
            if (vertical_) v.x += std::sin(phase + v.y * 0.01f) * amp;
            if (horizontal_) v.y += std::sin(phase + v.x * 0.01f) * amp;
            setVertex(ccg(i, j), v);
        }
    }
}

CCWaves* CCWaves::copy() const {
    return ns::make<CCWaves>(waves_, amplitude_, horizontal_, vertical_, gridSize_, duration_);
}

// ---- CCTwirl --------------------------------------------------------------------------------------------------------

bool CCTwirl::init(CGPoint position, int twirls, float amplitude, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    position_ = position;
    twirls_ = twirls;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

void CCTwirl::update(float t) {
    const CGPoint c = position_;
    const float amp = 0.1f * amplitude_ * amplitudeRate_;
    // cos(π/2 + a) = -sin(a), so the twist is 0 at t 0 and swings one way and then the other,
    // twirls times over the action.
    const float turn = std::cos(kPi2 + t * kPi * float(twirls_) * 2);
    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            // Distance from the grid centre counted in cells, not pixels, so the twist grows
            // toward the mesh edges wherever position_ is.
            const CGPoint avg = CGPointMake(float(i) - float(gridSize_.x) * 0.5f, float(j) - float(gridSize_.y) * 0.5f);
            const float r = ccpLength(avg);
            // Example: a 10 x 10 grid, point (10, 5), amplitude 1, twirls 1, t 0.125. This gives r
            // 5, turn ≈ -0.707, amp 0.1 and a ≈ -0.354 radians.
            const float a = r * turn * amp;
            // Rotates the point by a about c; z keeps its original value.
            const float dx = std::cos(a) * (v.x - c.x) + std::sin(a) * (v.y - c.y);
            const float dy = std::cos(a) * (v.y - c.y) - std::sin(a) * (v.x - c.x);
            v.x = c.x + dx;
            v.y = c.y + dy;
            setVertex(ccg(i, j), v);
        }
    }
}

CCTwirl* CCTwirl::copy() const { return ns::make<CCTwirl>(position_, twirls_, amplitude_, gridSize_, duration_); }

// ---- CCPageTurn3D ------------------------------------------------------------------------------------------------------

void CCPageTurn3D::update(float t) {
    // The apex stays at y -100 for the first quarter and then drops: at t 1, tt is 0.75 and ay is
    // -381.25.
    const float tt = std::max(0.0f, t - 0.25f);
    const float ay = -100 - tt * tt * 500;
    // θ goes from π/2 at t 0 to 0 at t 1; the square root makes the turn start fast.
    const float theta = kPi2 - kPi2 * std::sqrt(t);
    const float sinTheta = std::sin(theta);
    const float cosTheta = std::cos(theta);

    for (int i = 0; i <= gridSize_.x; ++i) {
        for (int j = 0; j <= gridSize_.y; ++j) {
            ccVertex3F p = originalVertex(ccg(i, j));
            // Distance from the apex (0, ay) in the x-y plane.
            const float R = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
            if (sinTheta == 0) {
                // Fully turned (t = 1): the curl's radius is 0 and its angle
                // unbounded; every point lies on the spine.
                setVertex(ccg(i, j), ccVertex3F{0, R + ay, 0.9f});
                continue;
            }
            // At t 0, sinθ is 1 and cosθ is 0, so beta = alpha, x = R·sinα = x and y = R·cosα + ay
            // = y, and z is clamped to 0.9: the page lies flat.
            const float r = R * sinTheta;
            const float alpha = std::asin(p.x / R);
            const float beta = alpha / sinTheta;
            const float cosBeta = std::cos(beta);
            // A beta beyond π would carry the point past the spine, so such points are laid on it
            // at x 0 instead.
            if (double(beta) <= 3.141592653589793) {
                p.x = r * std::sin(beta);
                p.z = r * (1 - cosBeta) * cosTheta / 100;
                // 0.9 is the lowest depth any point gets, so curled parts only rise from it.
                if (p.z < 0.9f) p.z = 0.9f;
            } else {
                p.x = 0;
                p.z = 0.9f;
            }
            p.y = R + ay - r * (1 - cosBeta) * sinTheta;
            setVertex(ccg(i, j), p);
        }
    }
}

CCPageTurn3D* CCPageTurn3D::copy() const { return ns::make<CCPageTurn3D>(gridSize_, duration_); }
