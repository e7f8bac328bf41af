// Watching an output device's mixer from the outside: the threads of the
// process (OpenAL Soft's null output mixes on a thread of its own, started
// when the device runs and ended when it pauses) and waiting for a state.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace audiotest {

// The ids of the process's threads.
inline std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(pid_t(std::atol(entry->d_name)));
        ::closedir(dir);
    }
    return ids;
}

inline std::set<pid_t> threadsBesides(std::set<pid_t> const& before) {
    std::set<pid_t> added;
    for (pid_t id : threadIds())
        if (!before.count(id)) added.insert(id);
    return added;
}

inline bool anyAlive(std::set<pid_t> const& ids) {
    std::set<pid_t> const now = threadIds();
    for (pid_t id : ids)
        if (now.count(id)) return true;
    return false;
}

// The tests' main chooses OpenAL Soft's null output unless the runner chose
// another: only then is the mixer's thread known to come and go with it.
inline bool nullOutput() {
    char const* drivers = std::getenv("ALSOFT_DRIVERS");
    return drivers && std::strcmp(drivers, "null") == 0;
}

// Calls `step` (which lets time pass: runs a loop, or sleeps a little) until
// `done` holds or `bound` has passed on the real clock; whether it held.
inline bool waitUntil(std::function<bool()> const& done, std::function<void()> const& step = {},
                      std::chrono::seconds bound = std::chrono::seconds(60)) {
    auto const end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace audiotest
