// Scratch folders and environment variables for tests.
//
//   testsupport::ScratchDir dir("plist");      // fresh, empty, per test
//   std::ofstream(dir.path() / "a.txt") << "x";
//   testsupport::ScopedEnv home("VELMORA_HOME", (dir.path() / "home").string());
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace testsupport {

// The folder scratch folders go under: the test program's home
// (VELMORA_HOME, which ctest points into the build tree), else a folder of
// this process in the system's temporary folder.
inline std::filesystem::path scratchRoot() {
    const char* home = std::getenv("VELMORA_HOME");
    if (home && *home) return home;
    return std::filesystem::temp_directory_path() / ("velmora-tests-" + std::to_string(::getpid()));
}

// "Suite.Name" of the running test ("no-test" outside one), with the '/'
// of parameterised names turned into '_'.
inline std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "no-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// A fresh, empty folder <scratchRoot>/<group>/<name>: whatever an earlier
// run left there is removed first. It stays after the test, for a look at
// what the test wrote.
inline std::filesystem::path freshDir(const std::string& group, const std::string& name) {
    std::filesystem::path dir = scratchRoot() / group / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh, empty folder for the running test, named after it (a second one
// in the same test gets "-2", "-3" ...), removed again with the object.
// Take it before the test changes VELMORA_HOME.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& group = "scratch") {
        static std::map<std::string, int> made;  // per group and test
        std::string name = currentTestName();
        int n = ++made[group + "/" + name];
        if (n > 1) name += "-" + std::to_string(n);
        path_ = freshDir(group, name);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file (and the folders it needs) below the folder; returns its
    // path.
    std::string write(const std::string& relative, const std::string& content) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for a scope and
// puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace testsupport
