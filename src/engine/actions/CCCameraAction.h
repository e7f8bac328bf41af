// Camera actions: interval actions that move the eye of the target node's
// CCCamera. CCOrbitCamera moves it over a sphere around the camera's centre
// (the flip transitions turn scenes with it); angles are in degrees.
#pragma once

#include "engine/actions/CCIntervalAction.h"

class CCCameraAction : public CCIntervalAction {
public:
    // Reads the camera's centre, eye and up vectors as they are.
    void startWithTarget(CCNode* target) override;
    // CCReverseTime of this action.
    CCIntervalAction* reverse() override;

protected:
    float centerXOrig_ = 0, centerYOrig_ = 0, centerZOrig_ = 0;
    float eyeXOrig_ = 0, eyeYOrig_ = 0, eyeZOrig_ = 0;
    float upXOrig_ = 0, upYOrig_ = 0, upZOrig_ = 0;
};

class CCOrbitCamera : public CCCameraAction {
public:
    // A NaN radius or angle is taken from the camera's position at start.
    static CCOrbitCamera* actionWithDuration(float duration, float radius, float deltaRadius, float angleZ,
                                             float deltaAngleZ, float angleX, float deltaAngleX) {
        return ns::create<CCOrbitCamera>(duration, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
    }
    using CCIntervalAction::init;
    bool init(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
              float deltaAngleX);

    // The target camera's eye relative to its centre: the distance in units
    // of CCCamera::getZEye(), the zenith and the azimuth (radians). A zero
    // distance counts as the float epsilon, so an eye on the centre gives
    // zenith pi/2.
    void sphericalRadius(float* radius, float* zenith, float* azimuth) const;

    void startWithTarget(CCNode* target) override;
    // Eye = centre + the point of the sphere at (radius + deltaRadius t,
    // angleZ + deltaAngleZ t, angleX + deltaAngleX t).
    void update(float t) override;
    CCOrbitCamera* copy() const override;

    float radius() const { return radius_; }
    float angleZ() const { return angleZ_; }
    float angleX() const { return angleX_; }

private:
    float radius_ = 0, deltaRadius_ = 0;
    float angleZ_ = 0, deltaAngleZ_ = 0;
    float angleX_ = 0, deltaAngleX_ = 0;
    float radZ_ = 0, radDeltaZ_ = 0, radX_ = 0, radDeltaX_ = 0;
};
