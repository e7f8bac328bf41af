/*
 * Starts a program with posix_spawn or posix_spawnp and reports the child's pid or an error
 * number. The setup steps chain through e: the first failing call skips the rest and the spawn,
 * and both attribute objects are destroyed on every path once both were initialized.
 */
#include "platform/foundation/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace ns {

Spawned spawnProgram(const std::vector<std::string>& argv, bool searchPath) {
    Spawned out;
    // Nothing to run: reported as ENOENT without spawning.
    if (argv.empty() || argv[0].empty()) {
        out.error = ENOENT;
        return out;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // argv outlives the spawn call, which is all these pointers need; the const_cast only matches
    // posix_spawn's char* parameter.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int e = posix_spawn_file_actions_init(&actions)) {
        out.error = e;
        return out;
    }
    if (int e = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        out.error = e;
        return out;
    }
    int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Everything above standard error is closed in the child (close_range),
    // whether or not it was marked close-on-exec.
    if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (!e) e = posix_spawnattr_setsigmask(&attributes, &none);
    if (!e) e = posix_spawnattr_setsigdefault(&attributes, &pipe);
    // Without these flags the mask and the default set above are not applied.
    if (!e) e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!e) {
        e = searchPath ? ::posix_spawnp(&out.pid, args[0], &actions, &attributes, args.data(), environ)
                       : ::posix_spawn(&out.pid, args[0], &actions, &attributes, args.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return an error number rather than setting errno.
    if (e) {
        out.pid = -1;
        out.error = e;
    }
    return out;
}

}  // namespace ns
