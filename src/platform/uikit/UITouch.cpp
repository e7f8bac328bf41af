#include "platform/uikit/UITouch.h"

#include "platform/foundation/Format.h"

namespace uikit {

std::string UITouch::description() const {
    return ns::format("<%@ = %@ | phase = %i | location = (%.1f, %.1f) | taps = %i>", className(), addressString(),
                      int(phase_), double(location_.x), double(location_.y), tapCount_);
}

}  // namespace uikit
