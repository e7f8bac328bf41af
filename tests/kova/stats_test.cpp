// Launch and exit counting and the statistics report's counters.
#include <limits>
#include <tuple>
#include <vector>

#include "KovaTestSupport.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"

namespace {

// Each test works on the prefsFile() that KovaHomeTest supplies; countersOnDisk opens that file
// anew instead of asking the shared instance, so it sees only values already written there.
class KovaStats : public KovaHomeTest {
protected:
    ns::AutoreleasePool pool;

    // The counters as the next process reads them from the file.
    std::pair<int, int> countersOnDisk() {
        KOVAPreferences* p = KOVAPreferences::preferencesWithFile(prefsFile().string());
        return {p->getIntPreference("launchCount"), p->getIntPreference("exitCount")};
    }
};

// Each launch counts only after an exit has been counted, and each exit only after a launch: two
// launches in a row give 1, two exits give 1, and the next launch brings the pair to (2, 1) in
// memory and in the file.
TEST_F(KovaStats, LaunchesAndExitsAlternate) {
    EXPECT_FALSE(KOVAStats::countedLaunch());
    KOVAStats::countLaunch();
    KOVAStats::countLaunch();  // no exit between: not counted again
    EXPECT_EQ(KOVAStats::launchCount(), 1);
    EXPECT_TRUE(KOVAStats::countedLaunch());
    EXPECT_FALSE(KOVAStats::countedExit());

    KOVAStats::countExit();
    KOVAStats::countExit();
    EXPECT_EQ(KOVAStats::exitCount(), 1);
    EXPECT_TRUE(KOVAStats::countedExit());
    EXPECT_FALSE(KOVAStats::countedLaunch());

    KOVAStats::countLaunch();
    EXPECT_EQ(KOVAStats::launchCount(), 2);
    // Each count is written at once.
    EXPECT_EQ(countersOnDisk(), std::make_pair(2, 1));
}

TEST_F(KovaStats, CountersCarryOverARestartAndStopAtTheLargestInt) {
    KOVAStats::countLaunch();
    KOVAStats::countExit();
    // Next process.
    KOVAPreferences::resetSharedInstanceForTesting();
    KOVAStats::resetForTesting();
    KOVAStats::countLaunch();
    EXPECT_EQ(KOVAStats::launchCount(), 2);
    EXPECT_EQ(KOVAStats::exitCount(), 1);

    // At the largest int the exit count stays where it is, yet the exit is still marked as
    // counted.
    KOVAPreferences::instance()->setIntValue(std::numeric_limits<int>::max(), "exitCount");
    KOVAStats::countExit();
    EXPECT_EQ(KOVAStats::exitCount(), std::numeric_limits<int>::max());
    EXPECT_TRUE(KOVAStats::countedExit());

    // A counter stored as text (a hand-edited file) still counts on.
    KOVAPreferences::instance()->setStringValue("41", "launchCount");
    KOVAStats::countLaunch();
    EXPECT_EQ(KOVAStats::launchCount(), 42);
}

// The reported exit count is the smaller of the stored exits and launches minus one, never below
// zero: 5 and 7 report 4, 10 and 5 report 5, 0 launches report 0.
TEST_F(KovaStats, ReportKeepsTheExitCountBelowTheLaunchCount) {
    std::vector<std::tuple<std::string, int, int>> reports;
    KOVAStats::setStatisticsReporter(
        [&](const std::string& app, int launches, int exits) { reports.emplace_back(app, launches, exits); });

    struct Case {
        int launches, exits, reportedExits;
    };
    for (const Case& c : {Case{5, 7, 4}, Case{5, 5, 4}, Case{10, 5, 5}, Case{0, 0, 0}, Case{0, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << c.launches << " launches, " << c.exits << " exits");
        reports.clear();
        KOVAPreferences::instance()->setIntValue(c.launches, "launchCount");
        KOVAPreferences::instance()->setIntValue(c.exits, "exitCount");
        // Flushing first means countersOnDisk afterwards shows what the report wrote back: for 5
        // launches and 7 exits the file must then hold 4, not 7.
        KOVAPreferences::instance()->flush();
        KOVAStats::reportWithAppName("Velmora");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], std::make_tuple(std::string("Velmora"), c.launches, c.reportedExits));
        EXPECT_EQ(countersOnDisk().second, c.reportedExits) << "the corrected count is flushed";
    }

    // With no reporter set, the report is not sent and only a log line tells of it.
    KOVAStats::setStatisticsReporter(nullptr);
    ns::LogCapture log;
    KOVAStats::reportWithAppName("Velmora");
    EXPECT_TRUE(log.contains("not sent"));
}

}  // namespace
