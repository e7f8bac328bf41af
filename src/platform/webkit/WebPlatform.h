// Starting GTK for the web view.
//
// prepareEnvironment() belongs at the top of main(), before any thread
// starts: it sets WEBKIT_DISABLE_DMABUF_RENDERER=1 (with the DMA-BUF
// renderer WebKit makes EGL contexts of its own on the display the game's
// context lives on). startGtk() runs on the main thread at the first page
// (it opens the WebKitGTK module, WebModule.h, first): GTK on the X11
// display (or a broadway display named by GDK_BACKEND),
// never setting the locale, the screen's resolution forced to 96 DPI when
// GTK reports none (WebKit lays pages out wrong without one), GLib hooked
// into the main run loop (GLibPump.h) and one WebKit context shared by
// every view: ephemeral, certificate errors fatal, downloads cancelled,
// the web process sandboxed where WebKit's sandbox can reach the display
// (X11, Wayland; not broadway, whose socket it does not expose). The other
// questions never open the module: before the first page GTK is simply not
// there.
#pragma once

#include <string>

namespace web {

// The most memory of its own a page's web process (and the network process)
// may hold; past it the process is ended (by WebKit, or sooner by the
// program's own watch, gtk/MemoryGuard.h) and the page fails.
inline constexpr unsigned kPageMemoryLimitMB = 256;

void prepareEnvironment();
// False (and stays false) when GTK finds no display or the module cannot be
// opened.
bool startGtk();
bool gtkAvailable();
// "x11", "broadway", ... ("" before start or without a display).
std::string gtkBackend();
bool webProcessSandboxed();

}  // namespace web
