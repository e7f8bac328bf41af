// CGColor: an immutable colour of the Core Graphics stand-in, four float
// components (red, green, blue, alpha, each 0 to 1; straight, not
// premultiplied). A grey colour is stored with red = green = blue.
#pragma once

#include <string>

#include "platform/foundation/Object.h"

class CGColor : public ns::Object {
public:
    // Owned (+1). Components are clamped to 0..1 (NaN becomes 0).
    static CGColor* createRGB(float red, float green, float blue, float alpha);
    static CGColor* createGray(float gray, float alpha) { return createRGB(gray, gray, gray, alpha); }
    // The shared clear colour (0, 0, 0, 0); lives for the process (+0).
    static CGColor* clearColor();

    float red() const { return r_; }
    float green() const { return g_; }
    float blue() const { return b_; }
    float alpha() const { return a_; }

    // Equal components.
    bool isEqual(const CGColor* other) const;

    // "<CGColor 0x%08X> [r g b a]".
    std::string description() const override;

private:
    CGColor() = default;
    float r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};
