// Starting another program (the desktop's mail hand-over, the address
// opener) without a shell.
//
//   ns::Spawned child = ns::spawnProgram({"/usr/bin/xdg-email", "--utf8", url});
//   if (child.error) ns::Log("cannot start: %@", std::string(std::strerror(child.error)));
//
// The child gets standard input from /dev/null, the program's standard
// output and error, and no other descriptor: the program's sockets, pipes
// and files (libcurl's among them, which are not close-on-exec) stay with
// the program, so a connection never outlives its use in a mail program or
// a browser. Its signal mask is empty and SIGPIPE has its default action,
// as in a program started from a shell. posix_spawn does it all between
// the clone and the exec, which is safe while other threads run.
//
// The caller reaps the child (waitpid).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ns {

struct Spawned {
    pid_t pid = -1;
    int error = 0;  // an errno value when the program could not be started
};

// argv[0] is the program: a path, or, with `searchPath`, a name looked up
// on the PATH.
Spawned spawnProgram(const std::vector<std::string>& argv, bool searchPath = false);

}  // namespace ns
