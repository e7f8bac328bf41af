// velmora-test-server, the test server started by hand, as a program: its
// usage, its refusal of options it does not know, and a port it cannot have.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchDir.h"

// posix_spawn takes the environment explicitly, so the child is handed the test's own environment
// through this.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One run of the program: its exit code and everything it wrote to stdout and stderr.
struct Outcome {
    int status = -1;  // the exit status; -1 when it did not end by itself
    std::string out, err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because the
// failed stream yields an empty iterator range.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program with these arguments, its output into files of `dir`,
// and waits for its end (a minute at most: the machine may be busy; a
// program still running then, serving, is killed).
Outcome run(const fs::path& dir, const std::vector<std::string>& args) {
    // Output goes to files and not pipes, so the child cannot block on a full pipe while the test
    // only polls for its end.
    const fs::path out = dir / "stdout", err = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, so the program never waits for input from the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the path in VELMORA_TEST_SERVER_PROGRAM, followed by the test's arguments.
    std::vector<std::string> all{VELMORA_TEST_SERVER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // posix_spawn wants non-const char*, so these point into the strings of `all`, which must stay
    // alive until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The path is used as given, with no PATH search, and the redirections above are applied in
    // the child.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno, hence strerror(spawned).
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    pid_t ended = 0;
    // Polls every 10 ms; with WNOHANG, waitpid returns 0 while the child still runs.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still running at the deadline, the child is killed and reaped, which leaves status at -1.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        // Only a normal exit sets status; a death by signal also leaves -1.
        outcome.status = WEXITSTATUS(status);
    }
    // Read only after the child has ended, so both files are complete.
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
}

// A socket listening on an ephemeral loopback port, held for the test.
struct TakenPort {
    int fd = -1;
    // Stays 0 if any step of the constructor fails, which the test catches with ASSERT_GT.
    int port = 0;
    TakenPort() {
        // SOCK_CLOEXEC keeps the descriptor out of the spawned program, so only the test holds the
        // port.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address has port 0, so bind lets the kernel choose a free port, and
        // getsockname then reads which one it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    // Closing the socket releases the port at the end of the test.
    ~TakenPort() { ::close(fd); }
};

class TestServerProgram : public ::testing::Test {
protected:
    // Each test gets its own directory for the child's output files.
    testsupport::ScratchDir scratch_;
};

// Both spellings must exit 0, print the usage on stdout naming every option, and write nothing to
// stderr.
TEST_F(TestServerProgram, HelpPrintsTheUsage) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Outcome o = run(scratch_.path(), {option});
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.out.starts_with("usage: velmora-test-server ")) << o.out;
        for (const char* named : {"--http-port", "--https-port", "--untrusted-port", "--message", "--ad"})
            EXPECT_NE(o.out.find(named), std::string::npos) << named;
        EXPECT_EQ(o.err, "");
    }
}

// Each bad argument list must exit with status 2 before serving. It must write nothing to stdout,
// and stderr must start with the program name, the problem, then the usage.
TEST_F(TestServerProgram, UnusableArgumentsPrintTheUsageAndServeNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"--http-port", "0", "--verbose"}, "unknown option \"--verbose\""},
        {{"47180"}, "unknown option \"47180\""},
        {{"--http-port"}, "--http-port needs a value"},
        {{"--https-port", "443x"}, "--https-port takes a port from 0 to 65535, not \"443x\""},
        {{"--untrusted-port", "70000"}, "--untrusted-port takes a port from 0 to 65535, not \"70000\""},
        {{"--http-port", "-1"}, "--http-port takes a port from 0 to 65535, not \"-1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        Outcome o = run(scratch_.path(), c.args);
        EXPECT_EQ(o.status, 2);
        // Anything on stdout here would mean the server started.
        EXPECT_EQ(o.out, "") << "it served";
        EXPECT_TRUE(o.err.starts_with("velmora-test-server: " + c.problem + "\nusage: velmora-test-server ")) << o.err;
    }
    // A file it cannot read is named, without the usage.
    Outcome o = run(scratch_.path(), {"--message", (scratch_.path() / "absent.xml").string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // An unreadable --message file also exits with 2, but stderr holds only one line naming the
    // path.
    EXPECT_EQ(o.err, "velmora-test-server: cannot read " + (scratch_.path() / "absent.xml").string() + "\n");
}

// A port the test already holds makes the program exit 1, with a single line on stderr and no
// usage.
TEST_F(TestServerProgram, APortInUseIsOnePlainLine) {
    TakenPort taken;
    ASSERT_GT(taken.port, 0);
    const std::string port = std::to_string(taken.port);
    // The first listener, and the last (the others already open then).
    for (const char* option : {"--http-port", "--untrusted-port"}) {
        SCOPED_TRACE(option);
        // Every port starts at 0, which is a valid value; only the option under test is given the
        // taken port.
        std::vector<std::string> args = {"--http-port", "0", "--https-port", "0", "--untrusted-port", "0"};
        // Arguments come in option/value pairs, so even indices are options and the next index
        // holds the value.
        for (std::size_t i = 0; i < args.size(); i += 2)
            if (args[i] == option) args[i + 1] = port;
        Outcome o = run(scratch_.path(), args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "velmora-test-server: port " + port + " is in use\n");
    }
}

}  // namespace
