/*
 * Supplies the browser's fixed list of toolbar icon names, built once on first call and then
 * shared.
 */
#include "ads/AdWispHelpers.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/uikit/UIViewController.h"

const std::vector<std::string>& AdWispBrowserController::browserIcons() {
    static const std::vector<std::string> names{"back", "back_disable", "forward", "forward_disable"};
    return names;
}
