// Where the web page module comes from: only from beside the program, and
// only when it was made by the program's own build. Copies of a small
// program that opens the module (web_module_probe) stand in for copies of
// the game, with nothing, a module of another build, a file that is no
// module, or the build's own module beside them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/foundation/Spawn.h"
#include "platform/webkit/WebModule.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a copy of the probe in `folder`; what it wrote ("" when it did not end well).
std::string runProbeIn(const fs::path& folder) {
    const fs::path probe = folder / "web_module_probe";
    fs::copy_file(WEB_MODULE_PROBE, probe, fs::copy_options::overwrite_existing);
    const fs::path out = folder / "probe.txt";
    const ns::Spawned child = ns::spawnProgram({probe.string(), out.string()});
    EXPECT_EQ(child.error, 0);
    if (child.error) return "";
    // Another process does the work: one generous bound.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) break;
        if (r < 0 && errno != EINTR) return "";
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            ADD_FAILURE() << "the probe did not end";
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return readFile(out);
}

TEST(WebModuleLoader, OnlyAModuleOfTheProgramsBuildBesideItIsOpened) {
    testsupport::ScratchDir dir("web-module");
    const std::string own = web::programModuleBuild();
    ASSERT_EQ(own.size(), 32u);
    ASSERT_EQ(web::moduleBuildOf(WEB_MODULE), own) << "the build's module is of another build";
    struct Case {
        const char* what;
        std::function<void(const fs::path& module)> place;  // puts something where the module goes
        bool opened;
        std::string said;  // in the log when not opened
    };
    const Case cases[] = {
        {"nothing beside it (the build folder's module is not looked for)", [](const fs::path&) {}, false,
         "velmora-webkit.so: not there"},
        {"a module of another build", [](const fs::path& m) { fs::copy_file(WEB_MODULE_OTHER_BUILD, m); }, false,
         "velmora-webkit.so: not of this program's build (build 0123456789abcdef0123456789abcdef, the program's " +
             own + "), not opened"},
        {"a file that is no module", [](const fs::path& m) { std::ofstream(m) << "not a module\n"; }, false,
         "velmora-webkit.so: not of this program's build (no build identifier, the program's " + own + ")"},
        {"the build's own module, linked as in the test folders",
         [](const fs::path& m) { fs::create_symlink(WEB_MODULE, m); }, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path() / std::to_string(++n);
        fs::create_directories(folder);
        c.place(folder / "velmora-webkit.so");
        const std::string said = runProbeIn(folder);
        if (c.opened) {
            EXPECT_EQ(said.rfind("opened\n", 0), 0u) << said;
            continue;
        }
        EXPECT_EQ(said.rfind("not opened\n", 0), 0u) << said;
        EXPECT_NE(said.find("the web page module could not be opened; web pages will not load"), std::string::npos)
            << said;
        EXPECT_NE(said.find((folder / c.said).string()), std::string::npos) << said;
        EXPECT_EQ(said.find(fs::path(WEB_MODULE).parent_path().string() + "/velmora-webkit.so"), std::string::npos)
            << "looked in the build folder: " << said;
    }
}

// The identifier is read from the file as it is, wherever the marker lies.
TEST(WebModuleLoader, TheBuildIdentifierIsReadFromTheFile) {
    testsupport::ScratchDir dir("web-module-files");
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string marker = std::string(web::kModuleBuildMarker) + id;
    struct Case {
        const char* what;
        std::string bytes;
        std::string build;
    } cases[] = {
        {"at the start", marker + std::string(10, '\0'), id},
        {"across two reads", std::string((1 << 16) - 7, 'x') + marker + '\0', id},
        {"its digits across two reads", std::string((1 << 16) - 25, 'x') + marker + '\0', id},
        {"at the very end", std::string(70000, '\0') + marker, id},
        {"cut short", std::string(web::kModuleBuildMarker) + "abc", "abc"},
        {"without digits", std::string(web::kModuleBuildMarker) + "zz", ""},
        {"none", std::string(100000, 'v'), ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.what, c.bytes);
        EXPECT_EQ(web::moduleBuildOf(path), c.build) << c.what;
    }
    EXPECT_EQ(web::moduleBuildOf((dir.path() / "missing").string()), "");
    EXPECT_EQ(web::moduleBuildOf(dir.path().string()), "") << "a folder";
}

}  // namespace
