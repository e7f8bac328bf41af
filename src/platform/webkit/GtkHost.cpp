/*
 * Starts GTK once on the main thread and builds one ephemeral WebKit context that the pages share.
 * The outcome is kept in one static Host: whether GTK came up, which display backend it uses, and
 * whether the web process is sandboxed. startGtk must run before the query functions mean
 * anything. Until then they report no GTK, an empty backend and a null context. Later calls return
 * the first outcome, failure included. On success the main run loop also drives GLib, so GTK and
 * WebKit events make progress.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/webkit/GLibPump.h"
#include "platform/webkit/GtkHost.h"
#include "platform/webkit/WebPlatform.h"

namespace web {

namespace {

// Process-wide start-up state: started marks that a start was tried, available that it fully
// succeeded.
struct Host {
    bool environmentReady = false;
    bool started = false;
    bool available = false;
    bool sandboxed = false;
    std::string backend;
    WebKitWebContext* context = nullptr;
};

Host& host() {
    static Host h;
    return h;
}

// Each download the shared context begins is logged and cancelled at once.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    ns::Log("Web view: download of %s refused", uri ? uri : "(none)");
    webkit_download_cancel(download);
}

// Maps the display's class name to a short name by substring, so "GdkX11Display" gives "x11"; an
// unknown class gives its full name.
std::string backendName(GdkDisplay* display) {
    std::string type = G_OBJECT_TYPE_NAME(display);  // GdkX11Display, GdkBroadwayDisplay, ...
    if (type.find("X11") != std::string::npos) return "x11";
    if (type.find("Broadway") != std::string::npos) return "broadway";
    if (type.find("Wayland") != std::string::npos) return "wayland";
    return type;
}

}  // namespace

// Runs at most once; startGtk calls it before GTK and the context are made.
void prepareEnvironment() {
    Host& h = host();
    if (h.environmentReady) return;
    h.environmentReady = true;
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
}

bool startGtk() {
    Host& h = host();
    if (h.started) return h.available;
    NS_ASSERT(ns::isMainThread(), "GTK starts on the main thread");
    // Set before any check can fail, so a failed start is never tried again and later calls return
    // false.
    h.started = true;
    prepareEnvironment();
    // Pages are drawn off screen: the popup holding them needs a display that
    // lets a window stand outside the screen.
    gdk_set_allowed_backends("x11,broadway");
    // Keeps the program's locale: gtk_init would otherwise call setlocale.
    gtk_disable_setlocale();
    // gtk_init_check returns false instead of ending the program when no display opens.
    if (!gtk_init_check(nullptr, nullptr)) {
        ns::Log("Web view: no display for GTK; web pages will not load");
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    if (!display || !screen) {
        ns::Log("Web view: GTK has no default display; web pages will not load");
        return false;
    }
    h.backend = backendName(display);
    gint xftDpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xftDpi, nullptr);
    // Falls back to 96 DPI only when neither the screen nor gtk-xft-dpi gives a resolution.
    if (gdk_screen_get_resolution(screen) <= 0 && xftDpi <= 0) gdk_screen_set_resolution(screen, 96.0);

    h.context = webkit_web_context_new_ephemeral();
    // The sandbox is turned on for every backend except broadway.
    h.sandboxed = h.backend != "broadway";
    if (h.sandboxed) {
        webkit_web_context_set_sandbox_enabled(h.context, TRUE);
    } else {
        ns::Log("Web view: the web process runs without its sandbox on the %@ display", h.backend.c_str());
    }
    // Certificate errors end the load instead of being ignored.
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(h.context),
                                                      WEBKIT_TLS_ERRORS_POLICY_FAIL);
    g_signal_connect(h.context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
    GLibPump::attach(ns::RunLoop::main());
    // Set only after every step above succeeded; webProcessSandboxed also depends on it.
    h.available = true;
    return true;
}

bool gtkAvailable() { return host().available; }

std::string gtkBackend() { return host().backend; }

bool webProcessSandboxed() { return host().available && host().sandboxed; }

WebKitWebContext* sharedWebContext() { return host().context; }

}  // namespace web
