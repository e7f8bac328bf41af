/*
 * Builds colours with every component clamped to 0..1, and compares and prints them component by
 * component.
 */
#include "platform/coregraphics/CGColor.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"

namespace {
// NaN fails every comparison, so it is mapped to 0 before clamping; 1.5 becomes 1 and -0.2 becomes
// 0.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

CGColor* CGColor::createRGB(float red, float green, float blue, float alpha) {
    auto* c = new CGColor();
    c->r_ = unit(red);
    c->g_ = unit(green);
    c->b_ = unit(blue);
    c->a_ = unit(alpha);
    return c;
}

CGColor* CGColor::clearColor() {
    // Created once and never released.
    static CGColor* clear = createRGB(0, 0, 0, 0);  // lives for the process
    return clear;
}

bool CGColor::isEqual(const CGColor* other) const {
    // Null is never equal; components are compared exactly as floats.
    return other && (other == this || (r_ == other->r_ && g_ == other->g_ && b_ == other->b_ && a_ == other->a_));
}

std::string CGColor::description() const {
    return ns::format("<CGColor 0x%@> [%g %g %g %g]", addressString(), double(r_), double(g_), double(b_), double(a_));
}
