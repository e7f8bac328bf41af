// UIScreen: the device's screen, from the device profile (ns::DeviceProfile):
// portrait bounds in points (768 x 1024 on a pad, 320 x 480 on a phone),
// no status bar (the application frame is the whole screen), and the scale.
#pragma once

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"

namespace uikit {

class UIScreen : public ns::Object {
public:
    static UIScreen* mainScreen();
    bool init() { return true; }

    CGRect bounds() const;
    CGRect applicationFrame() const { return bounds(); }
    float scale() const;
};

}  // namespace uikit
