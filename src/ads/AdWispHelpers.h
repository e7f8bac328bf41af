// Small helpers of the ad pages the ad request needs before the pages
// themselves exist: the browser's icon names and the size reading of flex
// markup (the view-controller check is AdWispModalHelper's, the audio route
// and the movie interface the video page's: AdWispVideo.h).
#pragma once
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/plist/Value.h"

namespace uikit {
class UIViewController;
}

struct AdWispBrowserController {
    // "back", "back_disable", "forward", "forward_disable".
    static const std::vector<std::string>& browserIcons();
};
