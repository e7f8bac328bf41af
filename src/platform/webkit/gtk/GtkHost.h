// GTK and the shared WebKit context, started at the first engine of the
// module (WebPlatform.h says what the start does). The context lives while
// engines do.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace web::gtk {

// False (and stays false) when GTK finds no display.
bool startHost();
bool hostAvailable();
std::string hostBackend();
bool hostSandboxed();
// The shared context, made when an engine needs one; null without a
// display.
WebKitWebContext* sharedWebContext();
// Engines tell the host they came and went: about a second after the last
// one went the shared context ends, and WebKit's network process with it.
void engineCreated();
void engineDestroyed();

}  // namespace web::gtk
