// The ThreadSanitizer build's suppressions (tests/tsan_defaults.cpp) drop
// the libraries' own races only: a race between two pieces of our code is
// reported also where one of them runs under GLib (a callback it
// dispatches, a signal handler, a thread it made). The child races on
// purpose (race_child.cpp) and carries the same suppressions as every test
// program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchDir.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string errors;
};

// Runs the child in one mode, its standard error into a file. The child's
// own TSan options send reports to standard error, whatever the caller's
// say; its built-in defaults and suppressions stay.
Outcome runChild(const std::string& mode, const std::filesystem::path& dir) {
    const std::string errorsPath = (dir / (mode + ".err")).string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    env.emplace_back("TSAN_OPTIONS=log_path=stderr:exitcode=66");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TSAN_RACE_CHILD;
    std::vector<char*> argv{program.data(), const_cast<char*>(mode.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome out;
    if (spawnError != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawnError);
        return out;
    }
    // The child's work takes well under a second; the bound is for a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child (" << mode << ") did not end within two minutes";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
    std::ifstream in(errorsPath);
    out.errors.assign(std::istreambuf_iterator<char>(in), {});
    return out;
}

TEST(TsanSuppressions, OurOwnRacesAreReportedWhereverGLibRunsOurCode) {
    testsupport::ScratchDir dir("tsan");
    const struct {
        const char* mode;
        bool race;
    } cases[] = {
        {"idle", true},         // a callback GLib's main loop dispatches
        {"signal", true},       // a signal handler GObject (and libffi) calls
        {"glib-thread", true},  // a thread GLib made
        {"guarded", false},     // the same writes under one mutex
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome out = runChild(c.mode, dir.path());
        if (c.race) {
            EXPECT_EQ(out.status, 66) << out.errors;
            EXPECT_NE(out.errors.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << out.errors;
            // Both writes, ours, are named.
            EXPECT_NE(out.errors.find("secondWrite"), std::string::npos) << out.errors;
            EXPECT_NE(out.errors.find("firstWrite"), std::string::npos) << out.errors;
        } else {
            EXPECT_EQ(out.status, 0) << out.errors;
            EXPECT_EQ(out.errors.find("ThreadSanitizer"), std::string::npos) << out.errors;
        }
    }
}

}  // namespace
