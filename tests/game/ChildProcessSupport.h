// Tests that run two copies of a test binary side by side: the parent starts
// this binary again, running one disabled child test, and drives the child
// over a pair of pipes, one command a line in and one answer a line out.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace childtest {

// ---- the child's side ----------------------------------------------------------------------------------

// Writes one answer line.
inline void reply(int fd, std::string line)
{
    line += "\n";
    (void)!::write(fd, line.data(), line.size());
}

// The next command line from `in`, keeping what follows it in `buffer`;
// `idle` runs while nothing has arrived. Empty once the parent has gone.
inline std::optional<std::string> nextCommand(int in, std::string& buffer, std::function<void()> const& idle)
{
    std::size_t eol;
    while ((eol = buffer.find('\n')) == std::string::npos) {
        pollfd p{in, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) {
            char chunk[256];
            ssize_t n = ::read(in, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, std::size_t(n));
        } else {
            idle();
        }
    }
    std::string command = buffer.substr(0, eol);
    buffer.erase(0, eol + 1);
    return command;
}

// ---- the parent's side ---------------------------------------------------------------------------------

// One copy of this test binary running the test `childTest` (with its
// gtest filter), in its own home `$VELMORA_HOME/homeName`, with the pipe
// ends in VELMORA_CHILD_IN / VELMORA_CHILD_OUT and `extraEnv` added. A
// child still running when this goes is killed.
class Child {
public:
    Child(std::string const& homeName, std::string const& childTest, std::vector<std::string> const& extraEnv,
          int answerTimeoutMs)
        : timeoutMs_(answerTimeoutMs)
    {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        ::fcntl(toChild[1], F_SETFD, FD_CLOEXEC);
        ::fcntl(fromChild[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> env;
        // Each copy its own home (its scratch folders go there).
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VELMORA_HOME=", 13) != 0)
                env.push_back(*e);
        char const* base = std::getenv("VELMORA_HOME");
        env.push_back(std::string("VELMORA_HOME=") + (base ? base : "/tmp") + "/" + homeName);
        env.push_back("VELMORA_CHILD_IN=" + std::to_string(toChild[0]));
        env.push_back("VELMORA_CHILD_OUT=" + std::to_string(fromChild[1]));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=" + childTest;
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(in_);
        ::close(out_);
    }
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;

    // Sends a command and returns the answer ("" after the answer timeout
    // passes in silence).
    std::string ask(std::string const& command)
    {
        std::string line = command + "\n";
        (void)!::write(in_, line.data(), line.size());
        std::string answer;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs_) != 1)
                return answer;
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n')
                return answer;
            answer.push_back(c);
        }
    }
    pid_t pid() const { return pid_; }
    // Sends a signal (SIGSTOP, SIGCONT ...) to the copy.
    void signal(int sig) { ::kill(pid_, sig); }
    void kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int timeoutMs_;
};

} // namespace childtest
