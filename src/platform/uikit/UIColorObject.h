// UIColorObject: a UIColor where an object is needed, such as the colour
// attributes of attributed strings (whose values are objects or plain
// property-list values). Immutable; two are equal when their components are.
//
//   attributes[ZForegroundColorAttributeName] = UIColorObject::withColor(UIColor::redColor());
#pragma once

#include <string>

#include "platform/foundation/Object.h"
#include "platform/uikit/UIKitTypes.h"

namespace uikit {

class UIColorObject : public ns::Object {
public:
    // +0.
    static UIColorObject* withColor(UIColor color);
    bool init(UIColor color);

    UIColor color() const { return color_; }
    bool isEqual(const UIColorObject* other) const { return other && other->color_ == color_; }
    // "UIDeviceRGBColorSpace r g b a".
    std::string description() const override;

private:
    UIColor color_;
};

}  // namespace uikit
