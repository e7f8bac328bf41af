/*
 * Moves a node's camera eye. The camera base snapshots the centre, eye and up vectors at start.
 * The orbit converts its degree parameters to radians, and at start fills any NaN radius or angle
 * from the eye's current spherical position. Each update then places the eye on a sphere around
 * the snapshotted centre. Reversal wraps the action in CCReverseTime.
 */
#include "engine/actions/CCCameraAction.h"

#include <cmath>

#include "engine/nodes/CCCamera.h"
#include "engine/nodes/CCNode.h"

namespace {
// These are the degree/radian factors, plus the float epsilon that stands in for zero lengths.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

void CCCameraAction::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    CCCamera* camera = target->camera();
    // update orbits around this start-time centre, even if the camera's centre moves later.
    camera->center(&centerXOrig_, &centerYOrig_, &centerZOrig_);
    camera->eye(&eyeXOrig_, &eyeYOrig_, &eyeZOrig_);
    camera->up(&upXOrig_, &upYOrig_, &upZOrig_);
}

CCIntervalAction* CCCameraAction::reverse() { return CCReverseTime::actionWithAction(this); }

bool CCOrbitCamera::init(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                         float angleX, float deltaAngleX) {
    if (!CCIntervalAction::init(duration)) return false;
    radius_ = radius;
    deltaRadius_ = deltaRadius;
    angleZ_ = angleZ;
    deltaAngleZ_ = deltaAngleZ;
    angleX_ = angleX;
    deltaAngleX_ = deltaAngleX;
    // The deltas are converted here. The start angles wait for startWithTarget, since they may
    // still be NaN.
    radDeltaZ_ = deltaAngleZ * kDegToRad;
    radDeltaX_ = deltaAngleX * kDegToRad;
    return true;
}

void CCOrbitCamera::sphericalRadius(float* radius, float* zenith, float* azimuth) const {
    float ex, ey, ez, cx, cy, cz;
    CCCamera* camera = target_->camera();
    camera->eye(&ex, &ey, &ez);
    camera->center(&cx, &cy, &cz);
    const float x = ex - cx, y = ey - cy, z = ez - cz;
    float r = std::sqrt(x * x + y * y + z * z);
    // s is the offset's length in the xy plane. asin(y / s) covers -pi/2..pi/2, and for x < 0 the
    // result is mirrored: x = -1, y = 0 gives pi.
    float s = std::sqrt(x * x + y * y);
    // An eye straight above the centre gives azimuth 0. An eye on the centre gives z / r = 0,
    // which is zenith pi/2.
    if (s == 0) s = kEpsilon;
    if (r == 0) r = kEpsilon;
    *zenith = std::acos(z / r);
    *azimuth = x < 0 ? kPi - std::asin(y / s) : std::asin(y / s);
    *radius = r / CCCamera::getZEye();
}

void CCOrbitCamera::startWithTarget(CCNode* target) {
    CCCameraAction::startWithTarget(target);
    float r, zenith, azimuth;
    sphericalRadius(&r, &zenith, &azimuth);
    // The resolved values overwrite the fields, so a copy made after start begins from the same
    // position.
    if (std::isnan(radius_)) radius_ = r;
    if (std::isnan(angleZ_)) angleZ_ = zenith * kRadToDeg;
    if (std::isnan(angleX_)) angleX_ = azimuth * kRadToDeg;
    radZ_ = angleZ_ * kDegToRad;
    radX_ = angleX_ * kDegToRad;
}

void CCOrbitCamera::update(float t) {
    // The radius is kept in units of getZEye() and scaled back to world units here.
    const float r = (radius_ + deltaRadius_ * t) * CCCamera::getZEye();
    const float za = radZ_ + radDeltaZ_ * t;
    const float xa = radX_ + radDeltaX_ * t;
    // This is spherical to Cartesian, with the zenith measured from the z axis. Zenith pi/2 and
    // azimuth 0 put the eye at the centre plus (r, 0, 0).
    const float i = std::sin(za) * std::cos(xa) * r + centerXOrig_;
    const float j = std::sin(za) * std::sin(xa) * r + centerYOrig_;
    const float k = std::cos(za) * r + centerZOrig_;
    target_->camera()->setEye(i, j, k);
}

CCOrbitCamera* CCOrbitCamera::copy() const {
    // Passes the fields as they are now, which are the start-resolved values once the action has
    // started.
    return ns::make<CCOrbitCamera>(duration_, radius_, deltaRadius_, angleZ_, deltaAngleZ_, angleX_, deltaAngleX_);
}
