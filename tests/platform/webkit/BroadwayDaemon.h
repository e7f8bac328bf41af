// A private broadway display for tests and benchmarks that need GTK: broadwayd on
// 127.0.0.1 with its own runtime folder, started before the first test of
// the process and stopped after the last. GTK is pointed at it through the
// environment (GDK_BACKEND, BROADWAY_DISPLAY, XDG_RUNTIME_DIR); X11 and
// Wayland displays of the session are hidden from the test.
#pragma once
// (BroadwayDaemon; Broadway.h makes it a GoogleTest environment.)

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace velmora::test {

class BroadwayDaemon {
public:
    // False when broadwayd could not be started.
    bool start() {
        char dir[] = "/tmp/velmora-broadway-XXXXXX";
        if (!::mkdtemp(dir)) return false;
        runtimeDir_ = dir;
        ::chmod(dir, 0700);
        const int display = 5;
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            int port = freePort();
            pid_ = ::fork();
            if (pid_ == 0) {
                ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
                std::string p = std::to_string(port), d = displayName(display);
                int devnull = ::open("/dev/null", O_WRONLY);
                if (devnull >= 0) {
                    ::dup2(devnull, 1);
                    ::dup2(devnull, 2);
                }
                ::execlp("broadwayd", "broadwayd", "-a", "127.0.0.1", "-p", p.c_str(), d.c_str(), (char*)nullptr);
                ::_exit(127);
            }
            if (!waitForPort(port) || !waitForClientSocket()) {
                stopDaemon();
                pid_ = -1;
            }
        }
        if (pid_ <= 0) return false;
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        ::setenv("GDK_BACKEND", "broadway", 1);
        ::setenv("BROADWAY_DISPLAY", displayName(display).c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        return true;
    }

    void stop() {
        stopDaemon();
        std::error_code ec;
        if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ec);
    }

private:
    static std::string displayName(int display) {
        std::string name(1, ':');
        name += std::to_string(display);
        return name;
    }

    static int freePort() {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

    // How long broadwayd may take to come up: generous, as it starts many
    // times slower on a busy machine; a daemon that ends is seen at once.
    static constexpr std::chrono::seconds kStartWait{60};

    // broadwayd's client socket is an abstract one (named after the runtime
    // folder): ready once its web port answers.
    bool waitForPort(int port) {
        const auto end = std::chrono::steady_clock::now() + kStartWait;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // GTK connects to the abstract socket, which broadwayd may open a little
    // after its web port: ready once the kernel lists it as listening.
    bool waitForClientSocket() {
        const std::string name = "@" + runtimeDir_ + "/";
        const auto end = std::chrono::steady_clock::now() + kStartWait;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
            std::ifstream unixSockets("/proc/net/unix");
            std::string line;
            while (std::getline(unixSockets, line))
                if (line.find(name) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void stopDaemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string runtimeDir_;
    pid_t pid_ = -1;
};

}  // namespace velmora::test
