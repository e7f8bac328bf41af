// The WebKitGTK engine of the web view.
//
// Each engine owns a WebKitWebView inside its own GTK popup window, moved
// far outside the screen so it never shows (an off-screen GtkOffscreenWindow
// would stop the page's timers and video). GTK paints the popup as the page
// changes; each paint marks the page changed, and updateFrame() then draws
// the web view widget into a picture (at most 30 a second, none while the
// page is idle or nobody asks), kept as the new frame only when it differs
// from the last one.
//
// Load events are taken in the signal handlers and delivered to the
// delegate from the run loop (WebEngine.h): navigation decisions are kept
// and answered when the delegate has been asked. The page's own WebKit
// error pages never show; script dialogs are answered at once (alert
// dismissed, confirm false, prompt empty), permission requests denied,
// new windows opened in the same view, context menus, drop-down menus,
// file and colour choosers, log-in prompts, full screen and printing
// refused. A time-out without load progress stops the load with -1001 (and
// ends the page's process when the page had begun to arrive: it would go on
// with what it read). A web process that ends gives one failure; the next
// load starts a new one. An engine that goes ends its page's process at
// once.
#pragma once

#include <memory>

#include "platform/webkit/WebEngine.h"

namespace web::gtk {

// The engine for this process: WebKitGTK when GTK has a display, otherwise
// one whose loads fail at once.
std::unique_ptr<Engine> createEngine();

// The program ended WebKit's network process (MemoryGuard.h): every page
// still loading through it ends its process and fails with -1005 now,
// without waiting for the page's process to notice.
void networkProcessEnded();

}  // namespace web::gtk
