// Built into every test program of a ThreadSanitizer build (VELMORA_TSAN),
// and into the game program there (the tests start it): the runtime asks for
// these before main.
//
// The suppressions: TSan cannot see the locking inside libraries that are
// not built with it, so whatever one of their threads hands to another looks
// unordered to it. Reports whose stacks run through these libraries are about
// them, not about Velmora:
// - Mesa's software rasteriser (its own worker threads), and for a window
//   Mesa's EGL, Xlib and libxcb: the orders of EGL's display lock, Xlib's
//   display lock and xcb's two connection locks are theirs (one thread takes
//   them all);
// - OpenAL Soft with PulseAudio under it (the mixing thread);
// - GLib, GObject and GIO: GMutex, GCond, GAsyncQueue, GSlice and g_atomic
//   are futexes and atomics in uninstrumented code, so a message made on a
//   GStreamer or WebKit thread and read on ours, or a GLib worker's result
//   (pango's font matching on fontconfig), looks like a race; libffi is
//   GObject's signal marshalling, GModule loads GStreamer's plug-ins on its
//   threads (the dynamic linker's own lock is not seen either);
// - GStreamer, its libraries and its plug-ins (the players' streaming
//   threads): data races on the same grounds, and lock-order reports about
//   the orders of its own element, pad and state locks;
// - WebKitGTK and JavaScriptCore: WTF::Lock and WTF::ParkingLot are atomics
//   and futexes of their own, and libsoup and libproxy are its network side.
// Only data races and lock orders are suppressed. A report is dropped when
// any of its stacks (or the stack that made one of its threads) runs through
// one of these libraries; races between our own threads elsewhere stay.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "race:swrast_dri.so\n"
           "deadlock:libEGL_mesa.so\n"
           "deadlock:libX11.so\n"
           "deadlock:libxcb.so\n"
           "race:libpulsecommon\n"
           "race:libpulse.so\n"
           "race:libopenal.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgmodule-2.0.so\n"
           "race:libffi.so\n"
           "race:libfontconfig.so\n"
           "race:libgstreamer-1.0.so\n"
           "race:/gstreamer-1.0/libgst\n"
           "race:libgstbase-1.0.so\n"
           "race:libgstaudio-1.0.so\n"
           "race:libgstvideo-1.0.so\n"
           "race:libgstapp-1.0.so\n"
           "deadlock:libgstreamer-1.0.so\n"
           "deadlock:/gstreamer-1.0/libgst\n"
           "deadlock:libgstbase-1.0.so\n"
           "deadlock:libgstaudio-1.0.so\n"
           "deadlock:libgstvideo-1.0.so\n"
           "race:libjavascriptcoregtk-4.1.so\n"
           "race:libwebkit2gtk-4.1.so\n"
           "race:libsoup-3.0.so\n"
           "race:libproxy.so\n";
}
