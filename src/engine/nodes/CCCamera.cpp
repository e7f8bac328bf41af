/*
 * Holds a look-at camera's eye, centre and up vectors. Each setter marks it dirty, and locate
 * applies gluLookAt to the current matrix only while dirty, so a restored camera leaves the matrix
 * untouched.
 */
#include "engine/nodes/CCCamera.h"

#include "engine/support/glu.h"
#include "platform/foundation/Format.h"

bool CCCamera::init() {
    restore();
    return true;
}

float CCCamera::getZEye() { return 1.1920929e-07f; }

void CCCamera::restore() {
    eyeX_ = eyeY_ = 0;
    eyeZ_ = getZEye();
    centerX_ = centerY_ = centerZ_ = 0;
    upX_ = 0;
    upY_ = 1;
    upZ_ = 0;
    // Not dirty after a restore, so locate does nothing until a setter moves the camera.
    dirty_ = false;
}

void CCCamera::setEye(float x, float y, float z) {
    eyeX_ = x;
    eyeY_ = y;
    eyeZ_ = z;
    dirty_ = true;
}

void CCCamera::setCenter(float x, float y, float z) {
    centerX_ = x;
    centerY_ = y;
    centerZ_ = z;
    dirty_ = true;
}

void CCCamera::setUp(float x, float y, float z) {
    upX_ = x;
    upY_ = y;
    upZ_ = z;
    dirty_ = true;
}

void CCCamera::eye(float* x, float* y, float* z) const {
    *x = eyeX_;
    *y = eyeY_;
    *z = eyeZ_;
}

void CCCamera::center(float* x, float* y, float* z) const {
    *x = centerX_;
    *y = centerY_;
    *z = centerZ_;
}

void CCCamera::up(float* x, float* y, float* z) const {
    *x = upX_;
    *y = upY_;
    *z = upZ_;
}

void CCCamera::locate() {
    // dirty_ is not cleared here: once moved, the camera multiplies the matrix on every call.
    if (dirty_) gluLookAt(eyeX_, eyeY_, eyeZ_, centerX_, centerY_, centerZ_, upX_, upY_, upZ_);
}

std::string CCCamera::description() const {
    return ns::format("<%@ = %@ | center = (%.2f,%.2f,%.2f)>", className(), addressString(), centerX_, centerY_,
                      centerZ_);
}
