#include "ads/AdWispHelpers.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/uikit/UIViewController.h"

bool AdWispModalHelper::isValidViewController(const uikit::UIViewController* controller) {
    return controller != nullptr;
}

const std::vector<std::string>& AdWispBrowserController::browserIcons() {
    static const std::vector<std::string> names{"back", "back_disable", "forward", "forward_disable"};
    return names;
}

int AdWispVideoViewController::audioRoute() {
    // The desktop has no route names; its output is the speaker.
    return 0;
}


