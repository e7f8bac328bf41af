/*
 * Wraps a UIColor in an object made through ns::create and init, and prints its four components,
 * red to alpha, in its description.
 */
#include "platform/uikit/UIColorObject.h"

#include "platform/foundation/Format.h"

namespace uikit {

UIColorObject* UIColorObject::withColor(UIColor color) { return ns::create<UIColorObject>(color); }

bool UIColorObject::init(UIColor color) {
    color_ = color;
    return true;
}

std::string UIColorObject::description() const {
    return ns::format("UIDeviceRGBColorSpace %g %g %g %g", double(color_.r), double(color_.g), double(color_.b),
                      double(color_.a));
}

}  // namespace uikit
