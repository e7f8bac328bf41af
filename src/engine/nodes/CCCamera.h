// CCCamera: a node's optional eye/centre/up camera. It changes the matrix
// only once it has been moved (dirty).
#pragma once

#include <string>

#include "platform/foundation/Object.h"

class CCCamera : public ns::Object {
public:
    CCCamera() = default;
    bool init();

    // Eye (0, 0, getZEye()), centre (0, 0, 0), up (0, 1, 0), not dirty.
    void restore();
    // The float epsilon: the default eye distance.
    static float getZEye();

    void setEye(float x, float y, float z);
    void setCenter(float x, float y, float z);
    void setUp(float x, float y, float z);
    void eye(float* x, float* y, float* z) const;
    void center(float* x, float* y, float* z) const;
    void up(float* x, float* y, float* z) const;

    bool dirty() const { return dirty_; }
    void setDirty(bool d) { dirty_ = d; }

    // Multiplies the current GL matrix with the look-at matrix, when dirty.
    void locate();

    std::string description() const override;

private:
    float eyeX_ = 0, eyeY_ = 0, eyeZ_ = 0;
    float centerX_ = 0, centerY_ = 0, centerZ_ = 0;
    float upX_ = 0, upY_ = 0, upZ_ = 0;
    bool dirty_ = false;
};
