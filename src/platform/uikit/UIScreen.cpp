/*
 * Answers screen questions from the current device profile: portrait bounds at origin zero, and
 * the device's scale.
 */
#include "platform/uikit/UIScreen.h"

#include "platform/bundle/Device.h"

namespace uikit {

UIScreen* UIScreen::mainScreen() {
    // Made on the first call and kept from then on.
    static UIScreen* screen = ns::make<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    const ns::ScreenSize size = ns::DeviceProfile::current().portraitScreenSize();
    return CGRectMake(0, 0, size.width, size.height);
}

float UIScreen::scale() const { return ns::device::screenScale(); }

}  // namespace uikit
