// Small helpers of the ad pages the ad request needs before the pages
// themselves exist: the audio route, the movie interface and the size
// reading of flex markup. (The view-controller check is AdWispModalHelper's,
// the browser's icon names AdWispBrowserController's.)
#pragma once
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/plist/Value.h"

namespace uikit {
class UIViewController;
}

struct AdWispVideoViewController {
    // 1 headphones or headset, 0 speaker (or unknown), 2 no name, 4 any other route.
    static int audioRoute();
    // The desktop's player has the newer interface.
    static bool hasNewMovieAPI() { return true; }
};

