// A desktop for tests of the velmora program itself: a virtual X display
// (Xvfb, its number chosen by the server), a window manager on it (openbox:
// title bars, the usable area, close requests), the program started in its
// own home with its output in a file, and the player's input injected at
// the X server (XTest).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace desktoptest {

using Clock = std::chrono::steady_clock;

// Polls `done` every 50 ms until it holds or `seconds` have passed.
inline bool waitFor(const std::function<bool()>& done, double seconds = 60) {
    const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Whether an executable of the name is on the PATH.
inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string file = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child process; killed (and reaped) when the object goes unless it ended.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { kill(); }

    // Starts argv[0] (looked up on the PATH) with the environment; stdout
    // and stderr go to `output` ("" keeps them), stdin is /dev/null.
    // `keepFd`: a descriptor the child keeps (others close on exec anyway).
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& output = "") {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) pid_ = -1;
        return error == 0;
    }

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            pid_ = -1;
            return false;
        }
        return r == 0;
    }
    // The wait status once it ended (nullopt while running or never started).
    std::optional<int> status() const { return status_; }
    // Waits up to `seconds` for the end; the exit code, or nullopt when it
    // still runs or did not exit normally.
    std::optional<int> waitForExit(double seconds) {
        waitFor([&] { return !running(); }, seconds);
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The environment of this process with some entries replaced or added.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& c : changes)
            if (c.substr(0, c.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// One client window of the window manager.
struct ClientWindow {
    Window id = 0;
    int x = 0, y = 0;  // the inside's top left on the root window
    int width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;  // the frame (_NET_FRAME_EXTENTS)
};

// Xvfb of the given size and openbox on it.
class Desktop {
public:
    Desktop(int width, int height) : width_(width), height_(height) {}
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() {
        if (display_) XCloseDisplay(display_);
        windowManager_.kill();
        server_.kill();
    }

    // Empty when the desktop is up; otherwise why not (the test skips).
    std::string start() {
        if (!onPath("Xvfb")) return "Xvfb is not installed";
        if (!onPath("openbox")) return "openbox is not installed";
        int fds[2];
        if (::pipe(fds) != 0) return "pipe";
        // Xvfb picks a free display itself and writes its number to the pipe.
        const std::string fd = std::to_string(fds[1]);
        const std::string size = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
        if (!server_.start({"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp"}, environmentWith({}),
                           "/dev/null")) {
            ::close(fds[0]);
            ::close(fds[1]);
            return "Xvfb did not start";
        }
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) == 1) {
                char buf[16];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, std::size_t(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return "Xvfb did not tell its display";
        name_ = ":" + number.substr(0, number.find('\n'));
        // A window may go between listing and asking about it (the game's,
        // as it ends): such errors are no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) return "cannot open " + name_;
        if (!windowManager_.start({"openbox", "--sm-disable"}, environmentWith({"DISPLAY=" + name_}), "/dev/null"))
            return "openbox did not start";
        // Up once it names itself on the root window.
        if (!waitFor([&] { return windowProperty(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1; }))
            return "openbox did not come up";
        return "";
    }

    Display* display() const { return display_; }
    const std::string& name() const { return name_; }
    Window root() const { return DefaultRootWindow(display_); }
    int width() const { return width_; }
    int height() const { return height_; }

    std::vector<long> windowProperty(Window w, const char* name, Atom type) const {
        std::vector<long> values;
        Atom actual;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 64, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (format == 32)
                for (unsigned long i = 0; i < count; ++i) values.push_back(reinterpret_cast<long*>(data)[i]);
            XFree(data);
        }
        return values;
    }

    // The managed window titled `title`, with its place and frame.
    std::optional<ClientWindow> window(const std::string& title) const {
        XSync(display_, False);
        for (long id : windowProperty(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            char* name = nullptr;
            const bool match = XFetchName(display_, Window(id), &name) && name && title == name;
            if (name) XFree(name);
            if (!match) continue;
            ClientWindow w;
            w.id = Window(id);
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, w.id, &attributes)) return std::nullopt;
            w.width = attributes.width;
            w.height = attributes.height;
            Window child;
            XTranslateCoordinates(display_, w.id, root(), 0, 0, &w.x, &w.y, &child);
            const auto extents = windowProperty(w.id, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            if (extents.size() == 4) {
                w.left = int(extents[0]);
                w.right = int(extents[1]);
                w.top = int(extents[2]);
                w.bottom = int(extents[3]);
            }
            return w;
        }
        return std::nullopt;
    }

    // The usable area the window manager publishes (_NET_WORKAREA).
    std::vector<long> workArea() const { return windowProperty(root(), "_NET_WORKAREA", XA_CARDINAL); }

    // Asks the window manager to close the window (what its close button
    // and Alt+F4 do): it sends the window WM_DELETE_WINDOW.
    void requestClose(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2;  // from a pager / the user
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
    }

    // Asks the window manager to show the window full screen (its
    // "fullscreen" key or menu entry).
    void requestFullscreen(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = long(XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False));
        e.xclient.data.l[3] = 1;
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
    }

    // A left click at a root position.
    void click(int x, int y) const {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // The RGB pixels of a rectangle of the root window, row by row.
    std::vector<unsigned long> pixels(int x, int y, int w, int h) const {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display_, root(), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }

private:
    int width_, height_;
    std::string name_;
    Display* display_ = nullptr;
    Process server_, windowManager_;
};

}  // namespace desktoptest
