#include "platform/webkit/gtk/GLibPump.h"

#include <glib.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace web::gtk {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

struct PumpState {
    ns::RunLoop* loop = nullptr;
    double slice = 0.005;
    int epollFd = -1;  // watched by the run loop; holds innerFd
    int innerFd = -1;  // watches GLib's descriptors
    ns::RunLoop::SourceId readSource = 0;
    ns::RunLoop::SourceId timeSource = 0;
    double nextDue = kNever;  // in loop time
    std::map<int, std::uint32_t> watched;  // fd -> epoll events in the inner set
    bool unwatchable = false;              // one of them could not be added
    std::vector<GPollFD> fds;              // of the last query
    gint maxPriority = 0;
    gint timeout = -1;      // of the last query, in milliseconds (-1: none)
    bool prepared = false;  // the context was prepared and queried and waits for check
    bool inDrain = false;
    int nesting = 0;
};

PumpState& state() {
    static PumpState s;
    return s;
}

std::uint32_t epollEvents(gushort glibEvents) {
    std::uint32_t e = 0;
    if (glibEvents & (G_IO_IN | G_IO_PRI)) e |= EPOLLIN;
    if (glibEvents & G_IO_PRI) e |= EPOLLPRI;
    if (glibEvents & G_IO_OUT) e |= EPOLLOUT;
    return e;
}

// Prepares the context and queries its descriptors and time-out. Returns the
// time-out in milliseconds (-1: none).
gint prepareAndQuery(GMainContext* context) {
    PumpState& s = state();
    g_main_context_prepare(context, &s.maxPriority);
    gint timeout = -1;
    gint n = static_cast<gint>(s.fds.size());
    for (;;) {
        gint needed = g_main_context_query(context, s.maxPriority, &timeout, s.fds.data(), n);
        if (needed <= n) {
            s.fds.resize(static_cast<std::size_t>(needed));
            break;
        }
        n = needed;
        s.fds.resize(static_cast<std::size_t>(n));
    }
    s.prepared = true;
    s.timeout = timeout;
    return timeout;
}

// Polls the queried descriptors without waiting, then checks and, when
// something is ready, dispatches. True when something was dispatched.
bool checkAndDispatch(GMainContext* context, int pollMs) {
    PumpState& s = state();
    for (GPollFD& f : s.fds) f.revents = 0;
    if (!s.fds.empty()) {
        std::vector<pollfd> p(s.fds.size());
        for (std::size_t i = 0; i < s.fds.size(); ++i) p[i] = pollfd{s.fds[i].fd, static_cast<short>(s.fds[i].events), 0};
        int r;
        do {
            r = ::poll(p.data(), p.size(), pollMs);
        } while (r < 0 && errno == EINTR);
        for (std::size_t i = 0; i < s.fds.size(); ++i) s.fds[i].revents = static_cast<gushort>(p[i].revents);
    } else if (pollMs > 0) {
        ::poll(nullptr, 0, pollMs);
    }
    s.prepared = false;
    bool ready = g_main_context_check(context, s.maxPriority, s.fds.data(), static_cast<gint>(s.fds.size()));
    if (ready) g_main_context_dispatch(context);
    return ready;
}

// Puts the descriptors of the last query into the epoll set and notes when
// GLib wants to be called next. The descriptors are watched by an inner set,
// itself in the set the run loop watches; when they change, a new inner set
// replaces the old one. A descriptor GLib has closed may have been reused
// already (by any thread) under the same number: no call is ever made about
// a number GLib no longer gave us, and a number that comes back after a query
// without it is added anew rather than taken for the old, which the kernel
// dropped when it was closed.
void syncWatch(gint timeoutMs) {
    PumpState& s = state();
    if (!s.loop || s.epollFd < 0) return;
    std::map<int, std::uint32_t> wanted;
    for (const GPollFD& f : s.fds) wanted[f.fd] |= epollEvents(f.events);
    if (s.innerFd < 0 || wanted != s.watched) {
        int inner = ::epoll_create1(EPOLL_CLOEXEC);
        if (inner < 0) {
            timeoutMs = timeoutMs < 0 ? 10 : std::min(timeoutMs, 10);
        } else {
            s.unwatchable = false;
            for (auto& [fd, events] : wanted) {
                epoll_event ev{};
                ev.events = events;
                ev.data.fd = fd;
                // A descriptor epoll cannot watch (a regular file): poll GLib
                // again soon instead.
                if (::epoll_ctl(inner, EPOLL_CTL_ADD, fd, &ev) != 0) s.unwatchable = true;
            }
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = inner;
            ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, inner, &ev);
            if (s.innerFd >= 0) {
                ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, s.innerFd, nullptr);
                ::close(s.innerFd);
            }
            s.innerFd = inner;
            s.watched = std::move(wanted);
        }
    }
    if (s.unwatchable) timeoutMs = timeoutMs < 0 ? 10 : std::min(timeoutMs, 10);
    s.nextDue = timeoutMs < 0 ? kNever : s.loop->now() + timeoutMs / 1000.0;
}

void drainFromLoop() {
    PumpState& s = state();
    if (s.inDrain || s.nesting > 0) return;
    GLibPump::drain(s.slice);
}

}  // namespace

void GLibPump::attach(ns::RunLoop& loop, double slice) {
    PumpState& s = state();
    if (s.loop) return;
    s.loop = &loop;
    s.slice = slice;
    s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (s.epollFd < 0) {
        ns::Log("GLibPump: epoll_create1 failed (errno %d); GLib runs only when polled", errno);
    } else {
        s.readSource = loop.addReadSource(s.epollFd, [] { drainFromLoop(); });
    }
    s.timeSource = loop.addFrameDriver([] { return state().nextDue; }, [] { drainFromLoop(); });
    GMainContext* context = g_main_context_default();
    if (g_main_context_acquire(context)) {
        syncWatch(prepareAndQuery(context));
        g_main_context_release(context);
    }
}

void GLibPump::detach() {
    PumpState& s = state();
    if (!s.loop) return;
    if (s.readSource) s.loop->removeSource(s.readSource);
    if (s.timeSource) s.loop->removeSource(s.timeSource);
    s.readSource = s.timeSource = 0;
    if (s.innerFd >= 0) ::close(s.innerFd);
    if (s.epollFd >= 0) ::close(s.epollFd);
    s.innerFd = s.epollFd = -1;
    s.watched.clear();
    s.unwatchable = false;
    s.nextDue = kNever;
    s.loop = nullptr;
}

bool GLibPump::attached() { return state().loop != nullptr; }

int GLibPump::nestingDepth() { return state().nesting; }

int GLibPump::drain(double slice) {
    PumpState& s = state();
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return 0;
    bool outer = !s.inDrain;
    s.inDrain = true;
    const double end = ns::monotonicNow() + std::max(slice, 0.0);
    int rounds = 0;
    if (!s.prepared) prepareAndQuery(context);
    for (;;) {
        bool dispatched = checkAndDispatch(context, 0);
        if (dispatched) ++rounds;
        gint timeout = prepareAndQuery(context);
        if (!dispatched && timeout != 0) break;
        if (ns::monotonicNow() >= end) break;
    }
    // The context is left prepared and queried: a source attached from
    // another thread now signals the wake-up descriptor.
    syncWatch(s.timeout);
    if (outer) s.inDrain = false;
    g_main_context_release(context);
    return rounds;
}

bool GLibPump::iterateUntil(const std::function<bool()>& done, double timeout) {
    PumpState& s = state();
    GMainContext* context = g_main_context_default();
    if (done()) return true;
    if (!g_main_context_acquire(context)) return done();
    ++s.nesting;
    const double end = ns::monotonicNow() + std::max(timeout, 0.0);
    while (!done()) {
        double left = end - ns::monotonicNow();
        if (left <= 0) break;
        gint glibTimeout = s.prepared ? s.timeout : prepareAndQuery(context);
        int waitMs = static_cast<int>(std::ceil(left * 1000.0));
        if (glibTimeout >= 0) waitMs = std::min(waitMs, static_cast<int>(glibTimeout));
        checkAndDispatch(context, waitMs);
        prepareAndQuery(context);
    }
    --s.nesting;
    if (!s.prepared) prepareAndQuery(context);
    if (s.loop) syncWatch(s.timeout);
    g_main_context_release(context);
    return done();
}

}  // namespace web::gtk
