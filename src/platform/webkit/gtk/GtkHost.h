// GTK and the shared WebKit context, started at the first engine of the
// module (WebPlatform.h says what the start does).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace web::gtk {

// False (and stays false) when GTK finds no display.
bool startHost();
bool hostAvailable();
std::string hostBackend();
bool hostSandboxed();
// The shared context; null without a display.
WebKitWebContext* sharedWebContext();

}  // namespace web::gtk
