#include "platform/webkit/gtk/MemoryGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/webkit/WebPlatform.h"

namespace web::gtk {

namespace {

// The names the kernel gives WebKit's processes (15 characters at most) and
// the sandbox that starts them.
constexpr std::string_view kPageProcess = "WebKitWebProces";
constexpr std::string_view kNetworkProcess = "WebKitNetworkPr";
constexpr std::string_view kSandbox = "bwrap";

struct Guard {
    guint source = 0;
    std::function<void()> networkEnded;
    std::set<pid_t> ended;  // signalled, not yet gone: not counted twice
    int unclaimedPageEnds = 0;
};

Guard& guard() {
    static Guard g;
    return g;
}

// A small file of /proc, whole ("" when it cannot be read).
std::string readProc(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    std::string text;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string nameOf(pid_t pid) {
    std::string name = readProc("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

void addNumbers(const std::string& text, std::vector<pid_t>& out) {
    const char* p = text.c_str();
    char* end = nullptr;
    for (long n = std::strtol(p, &end, 10); end != p; p = end, n = std::strtol(p, &end, 10))
        if (n > 0) out.push_back(static_cast<pid_t>(n));
}

// The processes `pid` started: the children its threads list (the kernel
// keeps such a list per thread), or, on a kernel without those lists, every
// process whose parent it is.
std::vector<pid_t> childrenOf(pid_t pid) {
    static const bool lists =
        ::access(("/proc/self/task/" + std::to_string(::getpid()) + "/children").c_str(), R_OK) == 0;
    std::vector<pid_t> out;
    const std::string base = "/proc/" + std::to_string(pid);
    if (lists) {
        DIR* tasks = ::opendir((base + "/task").c_str());
        if (!tasks) return out;
        while (dirent* t = ::readdir(tasks))
            if (t->d_name[0] != '.') addNumbers(readProc(base + "/task/" + t->d_name + "/children"), out);
        ::closedir(tasks);
        return out;
    }
    DIR* all = ::opendir("/proc");
    if (!all) return out;
    while (dirent* e = ::readdir(all)) {
        const long other = std::strtol(e->d_name, nullptr, 10);
        if (other <= 0) continue;
        const std::string stat = readProc("/proc/" + std::string(e->d_name) + "/stat");
        const auto close = stat.rfind(')');
        int parent = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1 &&
            parent == pid)
            out.push_back(static_cast<pid_t>(other));
    }
    ::closedir(all);
    return out;
}

// Resident memory of its own (resident less what is shared with files and
// other processes), in MiB: close to WebKit's own measure of a process.
unsigned privateMB(pid_t pid) {
    unsigned long size = 0, resident = 0, shared = 0;
    const std::string statm = readProc("/proc/" + std::to_string(pid) + "/statm");
    if (std::sscanf(statm.c_str(), "%lu %lu %lu", &size, &resident, &shared) != 3 || resident < shared) return 0;
    static const unsigned long page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
    return static_cast<unsigned>((resident - shared) * page >> 20);
}

// Ends the process if it is still the one of that name (its number may have
// gone to another process since it was read). A pidfd names the process
// itself, so the signal cannot reach another that takes the number after
// the check.
bool endProcess(pid_t pid, std::string_view name) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ENOSYS && nameOf(pid) == name && ::kill(pid, SIGKILL) == 0;
    const bool sent = nameOf(pid) == name && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

gboolean check(gpointer) {
    Guard& g = guard();
    std::vector<std::pair<pid_t, std::string>> found;
    std::vector<pid_t> next = childrenOf(::getpid());
    while (!next.empty()) {
        const pid_t pid = next.back();
        next.pop_back();
        std::string name = nameOf(pid);
        if (name == kSandbox) {
            for (pid_t child : childrenOf(pid)) next.push_back(child);
        } else if (name == kPageProcess || name == kNetworkProcess) {
            found.emplace_back(pid, std::move(name));
        }
    }
    std::set<pid_t> stillThere;
    bool networkEnded = false;
    for (const auto& [pid, name] : found) {
        if (g.ended.count(pid)) {
            stillThere.insert(pid);
            continue;
        }
        const unsigned mb = privateMB(pid);
        if (mb <= kPageMemoryLimitMB || !endProcess(pid, name)) continue;
        stillThere.insert(pid);
        if (name == kPageProcess) {
            ns::Log("Web view: a page's process held %u MB, more than %u MB; it was ended", mb, kPageMemoryLimitMB);
            ++g.unclaimedPageEnds;
        } else {
            ns::Log("Web view: the network process held %u MB, more than %u MB; it was ended", mb, kPageMemoryLimitMB);
            networkEnded = true;
        }
    }
    g.ended.swap(stillThere);
    if (networkEnded && g.networkEnded) {
        std::function<void()> tell = g.networkEnded;
        tell();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void startMemoryGuard(std::function<void()> networkEnded) {
    Guard& g = guard();
    g.networkEnded = std::move(networkEnded);
    if (!g.source) g.source = g_timeout_add(kGuardIntervalMs, check, nullptr);
}

void stopMemoryGuard() {
    Guard& g = guard();
    if (g.source) g_source_remove(g.source);
    g.source = 0;
    g.ended.clear();
    g.unclaimedPageEnds = 0;
}

bool claimPageEndedForMemory() {
    Guard& g = guard();
    if (g.unclaimedPageEnds == 0) return false;
    --g.unclaimedPageEnds;
    return true;
}

}  // namespace web::gtk
