// Starting another program: the child gets standard input from /dev/null,
// the program's output and error, and none of the program's other
// descriptors, marked close-on-exec or not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "platform/foundation/Spawn.h"
#include "support/ChildDescriptors.h"
#include "support/ScratchDir.h"

namespace {

// Descriptors as libcurl leaves its own: not close-on-exec.
struct Inheritable {
    // Both ends of a connected Unix stream pair. The close-on-connection test closes socket[0]
    // itself and sets it to -1 so the destructor skips it.
    int socket[2] = {-1, -1};
    int pipe[2] = {-1, -1};
    int file = -1;
    int high = -1;  // far above the others
    Inheritable() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket), 0);
        EXPECT_EQ(::pipe(pipe), 0);
        file = ::open("/dev/zero", O_RDONLY);
        // F_DUPFD returns the lowest free descriptor at or above 600, so the child's descriptor
        // list is also checked for one well above the usual low numbers.
        high = ::fcntl(file, F_DUPFD, 600);
        EXPECT_GE(high, 600);
    }
    // Closes each descriptor that is still open. A value of -1 marks one that failed to open or
    // that a test already closed.
    ~Inheritable() {
        for (int fd : {socket[0], socket[1], pipe[0], pipe[1], file, high})
            if (fd >= 0) ::close(fd);
    }
};

// Writes a shell script with the given body into the scratch directory and makes it executable.
// The returned path is used directly, and the name lets PATH lookup find it when PATH is the
// scratch directory.
std::string script(const testsupport::ScratchDir& dir, const std::string& name, const std::string& lines) {
    const std::string path = dir.write(name, "#!/bin/sh\n" + lines + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Retries waitpid when a signal interrupts it. Returns the exit code, or -1 if the wait failed or
// the child did not exit normally, for example when it was killed.
int reap(pid_t pid) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FoundationSpawn, TheChildHasOnlyStandardInputOutputAndError) {
    testsupport::ScratchDir dir("spawn");
    Inheritable held;
    const auto list = dir.path() / "fds";
    // By path, and by name on the PATH.
    for (bool searchPath : {false, true}) {
        SCOPED_TRACE(searchPath ? "on the PATH" : "by path");
        // The list is removed on each pass so the second pass cannot read what the first child
        // wrote.
        std::filesystem::remove(list);
        const std::string tool = script(dir, "lister", testsupport::listDescriptorsInto(list));
        // PATH holds only the scratch directory, so the bare name "lister" can resolve only to the
        // script just written.
        testsupport::ScopedEnv path("PATH", dir.path().string());
        const ns::Spawned child = ns::spawnProgram({searchPath ? "lister" : tool}, searchPath);
        ASSERT_EQ(child.error, 0);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(reap(child.pid), 0);
        // Only 0, 1 and 2 may appear. The socket pair, pipe, file and descriptor 600+ held by this
        // process must all be absent from the child.
        EXPECT_EQ(testsupport::listedDescriptors(list), (std::set<int>{0, 1, 2}));
        std::ifstream in(list);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The listing's entry for descriptor 0 must name /dev/null as its target.
        EXPECT_NE(text.find(" 0 -> /dev/null"), std::string::npos) << text;
    }
}

// A connection's other end learns of its close at once, though the child
// started while it was open still runs.
TEST(FoundationSpawn, AConnectionClosedByTheProgramIsClosedThoughAChildRuns) {
    testsupport::ScratchDir dir("spawn");
    Inheritable held;
    const ns::Spawned child = ns::spawnProgram({script(dir, "stays", "exec /bin/sleep 120")});
    ASSERT_EQ(child.error, 0);
    ::close(held.socket[0]);
    held.socket[0] = -1;
    pollfd p{held.socket[1], POLLIN, 0};
    // Waits up to 60 seconds. One ready descriptor means socket[1] saw the close.
    ASSERT_EQ(::poll(&p, 1, 60'000), 1) << "the child holds the connection open";
    char c;
    // recv returning 0 means an orderly end of stream, not a byte of data.
    EXPECT_EQ(::recv(held.socket[1], &c, 1, 0), 0) << "end of stream";
    ::kill(child.pid, SIGKILL);
    reap(child.pid);
}

TEST(FoundationSpawn, AProgramThatCannotStartGivesItsError) {
    testsupport::ScratchDir dir("spawn");
    testsupport::ScopedEnv path("PATH", dir.path().string());
    // The cases are a missing absolute path, a name absent from PATH, a file written without the
    // chmod that script applies, and an empty argument list. Each one gives the errno listed
    // beside it.
    struct Case {
        std::vector<std::string> argv;
        bool searchPath;
        int error;
    } cases[] = {
        {{"/nonexistent/tool"}, false, ENOENT},
        {{"tool-nowhere"}, true, ENOENT},
        {{dir.write("plain", "not a program")}, false, EACCES},
        {{}, false, ENOENT},
    };
    for (const Case& c : cases) {
        const ns::Spawned child = ns::spawnProgram(c.argv, c.searchPath);
        EXPECT_EQ(child.error, c.error) << (c.argv.empty() ? "(none)" : c.argv[0]);
        // A failed start leaves no child, so pid is -1.
        EXPECT_EQ(child.pid, -1);
    }
}

}  // namespace
