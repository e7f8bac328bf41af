// Small helpers of the ad pages the ad request needs before the pages
// themselves exist: the view-controller check, the browser's icon names,
// the audio route, the movie interface and the size reading of flex markup.
#pragma once
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/plist/Value.h"

namespace uikit {
class UIViewController;
}

struct AdWispModalHelper {
    // Non-null and a view controller.
    static bool isValidViewController(const uikit::UIViewController* controller);
};

struct AdWispBrowserController {
    // "back", "back_disable", "forward", "forward_disable".
    static const std::vector<std::string>& browserIcons();
};

struct AdWispVideoViewController {
    // 1 headphones or headset, 0 speaker (or unknown), 2 no name, 4 any other route.
    static int audioRoute();
    // The desktop's player has the newer interface.
    static bool hasNewMovieAPI() { return true; }
};

