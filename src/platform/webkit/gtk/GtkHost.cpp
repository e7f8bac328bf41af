#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/webkit/WebPlatform.h"
#include "platform/webkit/gtk/GLibPump.h"
#include "platform/webkit/gtk/GtkHost.h"
#include "platform/webkit/gtk/GtkWebEngine.h"
#include "platform/webkit/gtk/IdleMemory.h"
#include "platform/webkit/gtk/MemoryGuard.h"

namespace web::gtk {

namespace {

// How long (ms) the shared context outlives the last engine: a page that
// closes as another opens keeps the processes.
constexpr guint kContextLingerMs = 1000;
// How long (ms) after the context's end the program gives back what is left
// of the pages: WebKit is done with its processes' ends by then.
constexpr guint kGiveBackMs = 1000;

struct Host {
    bool started = false;
    bool available = false;
    bool sandboxed = false;
    std::string backend;
    WebKitWebContext* context = nullptr;
    int engines = 0;       // live engines
    guint dropSource = 0;  // the context's end, once the last engine went
    guint giveBackSource = 0;  // then the memory's return
};

Host& host() {
    static Host h;
    return h;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    ns::Log("Web view: download of %s refused", uri ? uri : "(none)");
    webkit_download_cancel(download);
}

std::string backendName(GdkDisplay* display) {
    std::string type = G_OBJECT_TYPE_NAME(display);  // GdkX11Display, GdkBroadwayDisplay, ...
    if (type.find("X11") != std::string::npos) return "x11";
    if (type.find("Broadway") != std::string::npos) return "broadway";
    if (type.find("Wayland") != std::string::npos) return "wayland";
    return type;
}

}  // namespace

bool startHost() {
    Host& h = host();
    if (h.started) return h.available;
    NS_ASSERT(ns::isMainThread(), "GTK starts on the main thread");
    h.started = true;
    prepareEnvironment();
    // Pages are drawn off screen: the popup holding them needs a display that
    // lets a window stand outside the screen.
    gdk_set_allowed_backends("x11,broadway");
    gtk_disable_setlocale();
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
    if (gdk_screen_get_resolution(screen) <= 0 && xftDpi <= 0) gdk_screen_set_resolution(screen, 96.0);
    h.sandboxed = h.backend != "broadway";
    if (!h.sandboxed)
        ns::Log("Web view: the web process runs without its sandbox on the %@ display", h.backend.c_str());
    GLibPump::attach(ns::RunLoop::main());
    h.available = true;
    return true;
}

namespace {

WebKitWebContext* makeContext() {
    Host& h = host();
    // A page's processes may not grow past kPageMemoryLimitMB: WebKit checks
    // and ends a process over it (its memory goes back to the system; its
    // page fails). WebKit no longer tells the UI process how many bytes a
    // resource brought, so a page that reads without end (a body that never
    // ends, a script that keeps fetching) is bounded here. WebKit reads a
    // process's footprint again at most once a second, so a shorter poll
    // interval than that would only look at the same figure again; the
    // closer bound is the program's own watch (MemoryGuard.h).
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kPageMemoryLimitMB);
    webkit_memory_pressure_settings_set_kill_threshold(pressure, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(pressure, 1.0);
    static bool networkLimitSet = false;  // for every network process from now on
    if (!networkLimitSet) webkit_website_data_manager_set_memory_pressure_settings(pressure);
    networkLimitSet = true;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(pressure);
    if (h.sandboxed) webkit_web_context_set_sandbox_enabled(context, TRUE);
    // Pages are a screen at a time: no cache of closed pages or of their
    // processes, so a closed page's process ends with it.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(context),
                                                      WEBKIT_TLS_ERRORS_POLICY_FAIL);
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
    startMemoryGuard(networkProcessEnded);
    return context;
}

gboolean giveBack(gpointer) {
    Host& h = host();
    h.giveBackSource = 0;
    if (h.engines > 0 || h.context) return G_SOURCE_REMOVE;
    // The pages' pictures and WebKit's own state were freed in many pieces
    // between the game's: give what the allocator kept back.
    ::malloc_trim(0);
    // The X image pool GTK painted the pages' windows through.
    releaseXImagePool();
    ns::Log("Web view: no page left; memory given back");
    return G_SOURCE_REMOVE;
}

gboolean dropContext(gpointer) {
    Host& h = host();
    h.dropSource = 0;
    if (h.engines == 0 && h.context) {
        // Its end ends the network process (ephemeral data: nothing is lost).
        stopMemoryGuard();
        g_object_unref(h.context);
        h.context = nullptr;
        if (!h.giveBackSource) h.giveBackSource = g_timeout_add(kGiveBackMs, giveBack, nullptr);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void engineCreated() {
    Host& h = host();
    ++h.engines;
    if (h.dropSource) {
        g_source_remove(h.dropSource);
        h.dropSource = 0;
    }
}

void engineDestroyed() {
    Host& h = host();
    if (h.engines > 0) --h.engines;
    if (h.engines == 0 && h.context && !h.dropSource)
        h.dropSource = g_timeout_add(kContextLingerMs, dropContext, nullptr);
}

bool hostAvailable() { return host().available; }

std::string hostBackend() { return host().backend; }

bool hostSandboxed() { return host().available && host().sandboxed; }

WebKitWebContext* sharedWebContext() {
    Host& h = host();
    if (!h.available) return nullptr;
    if (!h.context) h.context = makeContext();
    return h.context;
}

}  // namespace web::gtk
