/*
 * Formats a touch for logs and converts its stored window-point locations into a given view's
 * points.
 */
#include "platform/uikit/UITouch.h"

#include "platform/foundation/Format.h"
#include "platform/uikit/UIView.h"

namespace uikit {

std::string UITouch::description() const {
    return ns::format("<%@ = %@ | phase = %i | location = (%.1f, %.1f) | taps = %i>", className(), addressString(),
                      int(phase_), double(location_.x), double(location_.y), tapCount_);
}

CGPoint UITouch::locationInView(const UIView* view) const {
    const CGPoint p = CGPointMake(location_.x, location_.y);
    // A null view skips the conversion, because convertPointFromView with a null source would read
    // p as root points anyway.
    return view ? view->convertPointFromView(p, nullptr) : p;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    const CGPoint p = CGPointMake(previous_.x, previous_.y);
    return view ? view->convertPointFromView(p, nullptr) : p;
}

}  // namespace uikit
