// Saving that fails: each store's first failure of a run is logged, the
// run's first failure calls the program's handler once, and a home that
// cannot hold the device identifier has none for the rest of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace ns;

namespace {

class BundleSaveFailure : public ::testing::Test {
protected:
    void SetUp() override { home::resetSaveFailuresForTesting(); }
    void TearDown() override {
        plist::setWriteFailureHook(nullptr);
        home::resetSaveFailuresForTesting();
    }

    static long count(const LogCapture& log, const std::string& needle) {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }

    testsupport::ScratchDir scratch_{"save-failure"};
};

TEST_F(BundleSaveFailure, EachStoreIsLoggedOnceAndThePlayerIsToldOnce) {
    int told = 0;
    home::setSaveFailureHandler([&] { ++told; });
    LogCapture log;
    EXPECT_FALSE(home::saveHasFailed());
    for (int round = 0; round < 3; ++round) {
        home::reportSaveFailure("preferences", "Read-only file system");
        home::reportSaveFailure("the score queue", "No space left on device");
    }
    EXPECT_TRUE(home::saveHasFailed());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(count(log, "Cannot save preferences: Read-only file system"), 1);
    EXPECT_EQ(count(log, "Cannot save the score queue: No space left on device"), 1);
    EXPECT_EQ(log.lines().size(), 2u);

    // A new run (the same process in tests) starts afresh.
    home::resetSaveFailuresForTesting();
    EXPECT_FALSE(home::saveHasFailed());
    home::reportSaveFailure("preferences", "again");
    EXPECT_EQ(told, 1) << "the handler went with the run";
}

TEST_F(BundleSaveFailure, AHandlerSetAfterTheFirstFailureRunsAtOnce) {
    home::reportSaveFailure("resume", "File too large");
    int told = 0;
    home::setSaveFailureHandler([&] { ++told; });
    EXPECT_EQ(told, 1);
    home::reportSaveFailure("user defaults", "File too large");
    home::setSaveFailureHandler([&] { ++told; });
    EXPECT_EQ(told, 1);
}

// The identifier of a home that cannot hold it: one kept in memory (the
// requests, a score's among them, need one), the failure reported, and the
// same one for the rest of the run even once the home could hold it; another
// home still has its own.
TEST_F(BundleSaveFailure, AHomeThatCannotHoldTheIdentifierKeepsOneForTheRun) {
    struct Case {
        const char* name;
        void (*block)(const fs::path& home);
        void (*unblock)(const fs::path& home);
    };
    const Case cases[] = {
        {"the home is a file", [](const fs::path& h) { std::ofstream(h) << "not a folder"; },
         [](const fs::path& h) { fs::remove(h); }},
        {"a folder stands where the identifier goes",
         [](const fs::path& h) { fs::create_directories(h / "Application Support" / "device-identifier" / "x"); },
         [](const fs::path& h) { fs::remove_all(h / "Application Support" / "device-identifier"); }},
    };
    int n = 0;
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home::resetSaveFailuresForTesting();
        const fs::path home = scratch_.path() / ("home-" + std::to_string(++n));
        c.block(home);
        testsupport::ScopedEnv env("VELMORA_HOME", home.string());
        LogCapture log;
        const std::string id = device::uniqueIdentifier();
        EXPECT_EQ(id.size(), 40u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(device::uniqueIdentifier(), id);
        EXPECT_TRUE(home::saveHasFailed());
        EXPECT_EQ(count(log, "Cannot save the device identifier"), 1);
        c.unblock(home);
        EXPECT_EQ(device::uniqueIdentifier(), id) << "the same for the rest of the run";
        EXPECT_FALSE(fs::exists(home / "Application Support" / "device-identifier"));
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
    testsupport::ScopedEnv env("VELMORA_HOME", (scratch_.path() / "home-whole").string());
    EXPECT_EQ(device::uniqueIdentifier().size(), 40u);
    EXPECT_NE(device::uniqueIdentifier(), ids[0]);
}

TEST_F(BundleSaveFailure, UserDefaultsThatCannotBeWrittenKeepTheirValuesAndSayItOnce) {
    UserDefaults defaults((scratch_.path() / "defaults.plist").string());
    plist::setWriteFailureHook([](plist::WriteStep step) { return step == plist::WriteStep::Write; });
    LogCapture log;
    defaults.setInteger(1, "a");
    defaults.setInteger(2, "b");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    EXPECT_EQ(defaults.integerForKey("b"), 2);
    EXPECT_EQ(count(log, "Cannot save user defaults"), 1);
    plist::setWriteFailureHook(nullptr);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults((scratch_.path() / "defaults.plist").string()).integerForKey("b"), 2);
}

}  // namespace
