// KOVAStats: counts launches and clean exits in the preference store and
// sends the launch statistics report. No instances: class operations only.
//
// The application counts a launch when it finishes launching and when it
// returns to the foreground, and an exit when it goes to the background and
// when it terminates. Launches and exits alternate: a second countLaunch()
// without a countExit() between them counts nothing. The counters
// ("launchCount", "exitCount") stop at 2147483647. The difference between
// them is the crash count of the statistics report.
#pragma once

#include <functional>
#include <string>

class KOVAStats {
public:
    KOVAStats() = delete;

    static void countLaunch();
    static void countExit();
    static int launchCount();
    static int exitCount();
    static bool countedLaunch();
    static bool countedExit();

    // Brings "exitCount" below "launchCount" when it is not (an exit counted
    // without its launch, or a store copied between installations), then
    // hands the name and both counters to the statistics reporter.
    static void reportWithAppName(const std::string& appName);

    // The statistics service installs itself here: it receives the
    // application name, the launch count and the clean-exit count and sends
    // the report on its own. Without one, reportWithAppName only corrects
    // the counters and logs that nothing was sent. Empty clears it.
    using Reporter = std::function<void(const std::string& appName, int launchCount, int cleanExitCount)>;
    static void setStatisticsReporter(Reporter reporter);

    // Test support: both flags back to NO, as at process start.
    static void resetForTesting();
};
