// Effects on the continuous mesh (CCGrid3D): every update rewrites the grid
// points from their originals for the progress t.
//
//   CCWaves3D     z waves across the picture
//   CCFlipX3D     the picture turned about its vertical axis (grid 1 x 1);
//   CCFlipY3D     about its horizontal axis
//   CCLens3D      a lens bulging the picture around a point
//   CCRipple3D    circular ripples around a point
//   CCShaky3D     every point shaken by whole random offsets
//   CCLiquid      the inner points swaying in x and y
//   CCWaves       x and/or y waves
//   CCTwirl       a twirl around a point
//   CCPageTurn3D  a page curling away from the bottom-right corner
//
// Random offsets come from ns::rand() (the C library's rand() stream).
#pragma once

#include "engine/grid/CCGridAction.h"

// The base of the effects that have an amplitude and an amplitude rate.
class CCGrid3DAmplitudeAction : public CCGrid3DAction, public CCAmplitudeProtocol {
public:
    float amplitude() const { return amplitude_; }
    void setAmplitude(float a) { amplitude_ = a; }
    float amplitudeRate() const override { return amplitudeRate_; }
    void setAmplitudeRate(float r) override { amplitudeRate_ = r; }

protected:
    float amplitude_ = 0;
    float amplitudeRate_ = 1;
};

class CCWaves3D : public CCGrid3DAmplitudeAction {
public:
    static CCWaves3D* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration) {
        return ns::create<CCWaves3D>(waves, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int waves, float amplitude, ccGridSize gridSize, float duration);
    void update(float t) override;
    CCWaves3D* copy() const override;

private:
    int waves_ = 0;
};

class CCFlipX3D : public CCGrid3DAction {
public:
    static CCFlipX3D* actionWithDuration(float duration) { return ns::create<CCFlipX3D>(duration); }
    bool init(float duration);
    // Only (1, 1): another size throws ns::Exception("FlipX3D", "Grid size must be (1,1)").
    bool init(ccGridSize gridSize, float duration);
    void update(float t) override;
    CCFlipX3D* copy() const override;
};

class CCFlipY3D : public CCFlipX3D {
public:
    static CCFlipY3D* actionWithDuration(float duration) { return ns::create<CCFlipY3D>(duration); }
    void update(float t) override;
    CCFlipY3D* copy() const override;
};

class CCLens3D : public CCGrid3DAction {
public:
    static CCLens3D* actionWithPosition(CGPoint position, float radius, ccGridSize gridSize, float duration) {
        return ns::create<CCLens3D>(position, radius, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(CGPoint position, float radius, ccGridSize gridSize, float duration);

    CGPoint position() const { return position_; }
    void setPosition(CGPoint p) { position_ = p; }
    float lensEffect() const { return lensEffect_; }
    void setLensEffect(float e) { lensEffect_ = e; }

    // Rewrites the mesh only when the position moved since the last time.
    void update(float t) override;
    CCLens3D* copy() const override;

private:
    CGPoint position_;
    float radius_ = 0;
    float lensEffect_ = 0.7f;
    CGPoint lastPosition_{-1, -1};
};

class CCRipple3D : public CCGrid3DAmplitudeAction {
public:
    static CCRipple3D* actionWithPosition(CGPoint position, float radius, int waves, float amplitude,
                                          ccGridSize gridSize, float duration) {
        return ns::create<CCRipple3D>(position, radius, waves, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(CGPoint position, float radius, int waves, float amplitude, ccGridSize gridSize, float duration);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint p) { position_ = p; }
    void update(float t) override;
    CCRipple3D* copy() const override;

private:
    CGPoint position_;
    float radius_ = 0;
    int waves_ = 0;
};

class CCShaky3D : public CCGrid3DAction {
public:
    static CCShaky3D* actionWithRange(int range, bool shakeZ, ccGridSize gridSize, float duration) {
        return ns::create<CCShaky3D>(range, shakeZ, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int range, bool shakeZ, ccGridSize gridSize, float duration);
    // Whole offsets from -range to range - 1; a range of 0 moves nothing.
    void update(float t) override;
    CCShaky3D* copy() const override;

private:
    int randrange_ = 0;
    bool shakeZ_ = false;
};

class CCLiquid : public CCGrid3DAmplitudeAction {
public:
    static CCLiquid* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration) {
        return ns::create<CCLiquid>(waves, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int waves, float amplitude, ccGridSize gridSize, float duration);
    void update(float t) override;
    CCLiquid* copy() const override;

private:
    int waves_ = 0;
};

class CCWaves : public CCGrid3DAmplitudeAction {
public:
    static CCWaves* actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize,
                                    float duration) {
        return ns::create<CCWaves>(waves, amplitude, horizontal, vertical, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize, float duration);
    void update(float t) override;
    CCWaves* copy() const override;

private:
    int waves_ = 0;
    bool vertical_ = false;
    bool horizontal_ = false;
};

class CCTwirl : public CCGrid3DAmplitudeAction {
public:
    static CCTwirl* actionWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize gridSize,
                                       float duration) {
        return ns::create<CCTwirl>(position, twirls, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(CGPoint position, int twirls, float amplitude, ccGridSize gridSize, float duration);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint p) { position_ = p; }
    void update(float t) override;
    CCTwirl* copy() const override;

private:
    CGPoint position_;
    int twirls_ = 0;
};

class CCPageTurn3D : public CCGrid3DAction {
public:
    static CCPageTurn3D* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCPageTurn3D>(gridSize, duration);
    }
    // At t = 1 the page is fully turned: every point on the spine (x 0),
    // z 0.9, as the curl tends to.
    void update(float t) override;
    CCPageTurn3D* copy() const override;
};
