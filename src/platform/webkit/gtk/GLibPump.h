// The GLib main context driven by ns::RunLoop::main().
//
// GTK and WebKitGTK run on GLib's default main context. Instead of a GLib
// loop of its own, the program lets its run loop drive that context:
//  - the context's descriptors sit in an epoll set, itself in the epoll set
//    that is a read source of the run loop, so any GLib event (also one
//    posted from another thread, through the context's wake-up descriptor)
//    wakes the loop; the inner set is made anew whenever the descriptors
//    change, so a descriptor GLib closed is never named again;
//  - GLib's next time-out is a frame driver of the run loop;
//  - when either is due the loop drains the context: check and dispatch,
//    again and again, for at most `slice` seconds, then prepares and queries
//    it once more, leaving it waiting for the next pass.
// Nested waits (script evaluation) iterate GLib alone with iterateUntil();
// run-loop tasks posted meanwhile run once the wait is over.
//
// Main thread only.
#pragma once

#include <functional>

namespace ns {
class RunLoop;
}

namespace web::gtk {

class GLibPump {
public:
    // Hooks the default main context into `loop` (idempotent). `slice`:
    // the longest stretch of GLib dispatching one pass of the loop runs.
    static void attach(ns::RunLoop& loop, double slice = 0.005);
    static void detach();
    static bool attached();

    // Dispatches whatever GLib has ready now, for at most `slice` seconds.
    // Returns how many dispatch rounds ran.
    static int drain(double slice);

    // Iterates GLib (only) until `done()` answers true or `timeout` seconds
    // have passed; returns done(). The run loop is not run meanwhile.
    static bool iterateUntil(const std::function<bool()>& done, double timeout);

    // How deep in iterateUntil() the main thread is (0 outside).
    static int nestingDepth();
};

}  // namespace web::gtk
