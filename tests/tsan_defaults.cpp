// Built into every test program of a ThreadSanitizer build (VELMORA_TSAN),
// and into the game program there (the tests start it): the runtime asks for
// these before main.
//
// The suppressions drop the libraries' own races, and only those. TSan sees
// what a library not built with it does only through the C library calls
// it intercepts (malloc, free, memcpy, strlen, close ...), and it cannot
// see the library's own locking (futexes and atomics: GMutex, GCond,
// g_atomic, WTF::Lock, a GstMiniObject's reference count), so a message
// made on one of its threads and freed on another looks like a race.
// - "called_from_lib:LIBRARY": the calls LIBRARY makes itself are ignored
//   (those of our code that it calls are not). A plain "race:LIBRARY" entry
//   would drop a report when any frame of any of its stacks is in LIBRARY,
//   and GLib, GObject and libffi sit under every callback GLib dispatches
//   (time-outs, idles, WebKit's signals), JavaScriptCore's run loop under
//   WebKit's, GStreamer and its plug-ins under the movie player's callbacks
//   on their streaming threads, and GLib at the bottom of every thread it
//   makes: a race between two pieces of our own code would be dropped
//   whenever one side ran there. tests/tsan starts a child that races on
//   purpose through each of these and requires the report. One entry must
//   match one library: each GStreamer plug-in the films of the tests load
//   is named (a film of another format that loads another plug-in shows its
//   races until it is added). The dynamic loader's bookkeeping (thread-local
//   blocks made and freed, the scopes of dlopen and dlclose) is its own
//   too, under its own lock.
//   A library named here must name the libraries that unlock what it
//   locked, or TSan sees half of a pair ("unlock of an unlocked mutex"):
//   GObject's type functions take their GRecMutex and end by a tail call to
//   its unlock, which TSan then takes for a call from the library that
//   asked GObject (every GObject-based library: GTK, GDK, GdkPixbuf, Pango,
//   ATK, libsecret ... those the page engine loads are named), and ORC's
//   lock is left by a tail call the same way.
// - "race:LIBRARY" only for libraries that never call our code, so that
//   nothing of ours can run under them: Mesa's software rasteriser (its
//   worker threads), OpenAL Soft with PulseAudio under it (the mixing
//   thread), fontconfig (pango's font matching in a GLib worker), the
//   codecs under GStreamer's plug-ins (libvpx, libvorbis, libogg,
//   libtheora), GIO's modules (TLS, proxies, settings) and what they use
//   (GnuTLS with its libtasn1, GMP, Nettle and p11-kit; libproxy): GIO
//   may unload a module, and "called_from_lib" must not name a library
//   that goes away. For the modules, the half-seen GObject unlocks above
//   are dropped by "mutex:" the same way.
// - Lock orders ("deadlock:", any frame) inside Mesa's EGL, Xlib and libxcb
//   (one thread takes EGL's display lock, Xlib's display lock and xcb's two
//   connection locks) and inside GStreamer (its element, pad and state
//   locks, GRecMutexes TSan sees).
// Where such a library hands data to our code through locks TSan cannot see
// (a GStreamer bus message), the hand-over is marked in our code
// (__tsan_release / __tsan_acquire) instead of being suppressed here.
//
// GLib 2.74's slice allocator hands memory from one object to the next
// without malloc and free, so TSan would take a new object's first use for
// a race with the old one's last: the tests run with G_SLICE=always-malloc
// (their ctest environment; a program a test starts inherits it).
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

extern "C" const char* __tsan_default_suppressions() {
    return
        // Libraries that run our code (or may): only what they do themselves.
        "called_from_lib:libglib-2.0.so\n"
        "called_from_lib:libgobject-2.0.so\n"
        "called_from_lib:libgio-2.0.so\n"
        "called_from_lib:libgmodule-2.0.so\n"
        "called_from_lib:libffi.so\n"
        "called_from_lib:libgstreamer-1.0.so\n"
        "called_from_lib:libgstbase-1.0.so\n"
        "called_from_lib:libgstapp-1.0.so\n"
        "called_from_lib:libgstaudio-1.0.so\n"
        "called_from_lib:libgstvideo-1.0.so\n"
        "called_from_lib:libgsttag-1.0.so\n"
        "called_from_lib:libgstpbutils-1.0.so\n"
        "called_from_lib:/libgstapp.so\n"
        "called_from_lib:/libgstaudioconvert.so\n"
        "called_from_lib:/libgstaudioresample.so\n"
        "called_from_lib:/libgstcoreelements.so\n"
        "called_from_lib:/libgstdeinterlace.so\n"
        "called_from_lib:/libgstmatroska.so\n"
        "called_from_lib:/libgstogg.so\n"
        "called_from_lib:/libgstplayback.so\n"
        "called_from_lib:/libgstsoup.so\n"
        "called_from_lib:/libgstsubparse.so\n"
        "called_from_lib:/libgsttheora.so\n"
        "called_from_lib:/libgsttypefindfunctions.so\n"
        "called_from_lib:/libgstvideoconvertscale.so\n"
        "called_from_lib:/libgstvideofilter.so\n"
        "called_from_lib:/libgstvolume.so\n"
        "called_from_lib:/libgstvorbis.so\n"
        "called_from_lib:/libgstvpx.so\n"
        "called_from_lib:liborc-0.4.so\n"
        // GObject-based libraries of the page engine's: see above.
        "called_from_lib:libgtk-3.so\n"
        "called_from_lib:libgdk-3.so\n"
        "called_from_lib:libgdk_pixbuf-2.0.so\n"
        "called_from_lib:libpango-1.0.so\n"
        "called_from_lib:libpangocairo-1.0.so\n"
        "called_from_lib:libpangoft2-1.0.so\n"
        "called_from_lib:libatk-1.0.so\n"
        "called_from_lib:libatk-bridge-2.0.so\n"
        "called_from_lib:libatspi.so\n"
        "called_from_lib:libsecret-1.so\n"
        "called_from_lib:libgudev-1.0.so\n"
        "called_from_lib:libmanette-0.2.so\n"
        "called_from_lib:libgstallocators-1.0.so\n"
        "called_from_lib:libgstgl-1.0.so\n"
        "called_from_lib:libwebkit2gtk-4.1.so\n"
        "called_from_lib:libjavascriptcoregtk-4.1.so\n"
        "called_from_lib:libsoup-3.0.so\n"
        "called_from_lib:swrast_dri.so\n"
        "called_from_lib:ld-linux-x86-64.so.2\n"
        // Libraries that never run our code: anything under them.
        "race:swrast_dri.so\n"
        "race:libopenal.so\n"
        "race:libpulse.so\n"
        "race:libpulsecommon\n"
        "race:libfontconfig.so\n"
        "race:libvpx.so\n"
        "race:libvorbis.so\n"
        "race:libogg.so\n"
        "race:libtheoradec.so\n"
        "race:libproxy.so\n"
        "race:/gio/modules/\n"
        "race:libgnutls.so\n"
        "race:libtasn1.so\n"
        "race:libgmp.so\n"
        "race:libnettle.so\n"
        "race:libhogweed.so\n"
        "race:libp11-kit.so\n"
        "mutex:/gio/modules/\n"
        // Lock orders inside the window's libraries and GStreamer.
        "deadlock:libEGL_mesa.so\n"
        "deadlock:libX11.so\n"
        "deadlock:libxcb.so\n"
        "deadlock:libgstreamer-1.0.so\n"
        "deadlock:/gstreamer-1.0/libgst\n"
        "deadlock:libgstbase-1.0.so\n"
        "deadlock:libgstaudio-1.0.so\n"
        "deadlock:libgstvideo-1.0.so\n";
}
