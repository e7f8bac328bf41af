// The program's own watch over the memory of WebKit's processes.
//
// WebKit bounds a page's process and the network process itself (the
// context's memory pressure settings), but it checks a process on that
// process's main thread, against a figure it reads again at most once a
// second: a page that reads fast is several times over the limit by the
// time it is ended, and a page busy building a large document is not
// checked until it yields (seconds, with a document of a million
// elements). So the program looks too: every kGuardIntervalMs, while the
// shared context lives, it reads the private resident memory of each of its
// page and network processes (its children, or the children of the sandbox
// that starts them) and ends at once one that holds more than
// kPageMemoryLimitMB.
#pragma once

#include <functional>

namespace web::gtk {

inline constexpr unsigned kGuardIntervalMs = 100;

// Starts the watch (main thread); `networkEnded` runs (main thread) after
// the watch ended the network process. Again while watching: nothing.
void startMemoryGuard(std::function<void()> networkEnded);
// Stops the watch; ends of page processes not yet claimed are forgotten.
void stopMemoryGuard();
// Whether a page process was ended for its memory and no page has said so
// yet: a page whose process ended (WebKit reports such an end as a crash)
// takes one such end.
bool claimPageEndedForMemory();

}  // namespace web::gtk
