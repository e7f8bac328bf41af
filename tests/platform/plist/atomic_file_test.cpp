// Temporaries of atomic writes: what a killed writer leaves is removed by the
// next write or open; a live writer's file, and every name that is not a
// temporary of that file, are left alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/plist/AtomicFile.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace ns::plist;

namespace {

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void touch(const fs::path& path) { std::ofstream(path) << "partial"; }

const std::vector<std::uint8_t> kBytes{'<', 'p', 'l', 'i', 's', 't', '/', '>'};

}  // namespace

TEST(PlistStaleTemporaries, OnlyUnheldTemporariesOfTheFileAreRemoved) {
    testsupport::ScratchDir scratch("atomic");
    const fs::path& dir = scratch.path();
    const fs::path path = dir / "game_state.plist";
    // Temporaries of this file, as killed writers leave them.
    for (const char* stale : {".game_state.plist.a1B2c3", ".game_state.plist.ZZZZZZ"}) touch(dir / stale);
    // Names that are not: other lengths and characters, other files, no
    // leading dot, the file set aside, a folder and a link of the pattern.
    const std::vector<std::string> kept{".game_state.plist.a1B2c",  ".game_state.plist.a1B2c3d",
                                        ".game_state.plist.a1-2c3", ".other.plist.a1B2c3",
                                        "game_state.plist.a1B2c3",  "game_state.plist.unloadable",
                                        ".game_state.plist.folder", ".game_state.plist.linkto"};
    for (std::size_t i = 0; i + 2 < kept.size(); ++i) touch(dir / kept[i]);
    fs::create_directory(dir / ".game_state.plist.folder");
    fs::create_symlink(dir / "game_state.plist.unloadable", dir / ".game_state.plist.linkto");
    // A live writer's temporary: its lock is held.
    const std::string live = ".game_state.plist.Live01";
    touch(dir / live);
    const int held = ::open((dir / live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    writeFileAtomically(path, kBytes);
    std::vector<std::string> expected = kept;
    expected.push_back(live);
    expected.push_back("game_state.plist");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir), expected);

    // Once its writer is gone, it goes too (stores call this when they open).
    ::close(held);
    EXPECT_EQ(removeStaleTemporaries(path), 1u);
    EXPECT_FALSE(fs::exists(dir / live));
    EXPECT_EQ(removeStaleTemporaries(dir / "missing-folder" / "x.plist"), 0u);
}

TEST(PlistStaleTemporaries, AWriterKilledMidWriteLeavesATemporaryTheNextWriteRemoves) {
    testsupport::ScratchDir scratch("atomic");
    const fs::path& dir = scratch.path();
    const fs::path path = dir / "prefs.plist";
    writeFileAtomically(path, kBytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stops for good before the flush, with the temporary written.
        setWriteFailureHook([](WriteStep step) {
            if (step == WriteStep::Sync)
                for (;;) ::pause();
            return false;
        });
        writeFileAtomically(path, std::vector<std::uint8_t>(100000, 'x'));
        ::_exit(1);
    }
    auto temporaries = [&] {
        std::vector<std::string> names = filesIn(dir);
        names.erase(std::remove(names.begin(), names.end(), "prefs.plist"), names.end());
        return names;
    };
    // The child writes on its own: a minute, however busy the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaries().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(temporaries().size(), 1u);
    // The writer lives: its file stays, while others write beside it.
    EXPECT_EQ(removeStaleTemporaries(path), 0u);
    writeFileAtomically(path, kBytes);
    EXPECT_EQ(temporaries().size(), 1u);

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    writeFileAtomically(path, kBytes);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(readFileBytes(path), kBytes);
}
