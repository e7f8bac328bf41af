// What the WebKitGTK engine takes from the GTK start-up (WebPlatform.h).
#pragma once

#include <webkit2/webkit2.h>

namespace web {

// The shared context; null without a display.
WebKitWebContext* sharedWebContext();

}  // namespace web
