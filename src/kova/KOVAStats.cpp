/*
 * Keeps counts of launches and clean exits in the preference store and hands them to a reporter
 * that can be installed at run time. Two process-wide flags make countLaunch and countExit
 * alternate: each one counts only when its own flag is clear, then sets it and clears the other's.
 * reportWithAppName reads both counters and stores a corrected exit count when needed. It then
 * copies the reporter under the mutex and calls that copy after the lock is released.
 */
#include "kova/KOVAStats.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "kova/KOVAPreferences.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* LAUNCH_COUNT = "launchCount";
constexpr const char* EXIT_COUNT = "exitCount";

// True from a counted launch until the next counted exit, and the other way round for
// g_countedExit; both start false, so the first call of each kind counts.
std::atomic<bool> g_countedLaunch{false};
std::atomic<bool> g_countedExit{false};

// Guards only g_reporter, and the reporter is called with the lock released, so a reporter that
// calls setStatisticsReporter itself does not block on this mutex.
std::mutex g_reporterMutex;
KOVAStats::Reporter g_reporter;

// Adds one to the counter unless it has reached the largest int, and writes
// the store.
void countOnce(const char* key) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    const int count = prefs->getIntPreference(key, 0);
    // At the largest int the stored value is left alone and nothing is flushed, so count + 1
    // cannot overflow.
    if (count != std::numeric_limits<int>::max()) {
        prefs->setIntValue(count + 1, key);
        prefs->flush();
    }
}

}  // namespace

void KOVAStats::countLaunch() {
    if (g_countedLaunch) return;
    countOnce(LAUNCH_COUNT);
    g_countedLaunch = true;
    // Clearing the exit flag lets the next countExit count: launch, launch, exit, launch adds 2 to
    // launchCount and 1 to exitCount.
    g_countedExit = false;
}

void KOVAStats::countExit() {
    if (g_countedExit) return;
    countOnce(EXIT_COUNT);
    g_countedExit = true;
    g_countedLaunch = false;
}

int KOVAStats::launchCount() { return KOVAPreferences::instance()->getIntPreference(LAUNCH_COUNT, 0); }

int KOVAStats::exitCount() { return KOVAPreferences::instance()->getIntPreference(EXIT_COUNT, 0); }

bool KOVAStats::countedLaunch() { return g_countedLaunch; }

bool KOVAStats::countedExit() { return g_countedExit; }

void KOVAStats::reportWithAppName(const std::string& appName) {
    const int launches = launchCount();
    int exits = exitCount();
    // Example: 5 launches and 5 exits give exits = 4, and 4 is written back; 0 launches and 3
    // exits give 0. The corrected value is stored, not only reported.
    if (exits >= launches) {
        // The launch being reported has not exited yet; never below zero.
        exits = launches > 0 ? launches - 1 : 0;
        KOVAPreferences* prefs = KOVAPreferences::instance();
        prefs->setIntValue(exits, EXIT_COUNT);
        prefs->flush();
    }
    Reporter reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(appName, launches, exits);
    else
        ns::Log("Statistics for %@ not sent: no statistics service", appName);
}

void KOVAStats::setStatisticsReporter(Reporter reporter) {
    std::lock_guard lock(g_reporterMutex);
    g_reporter = std::move(reporter);
}

void KOVAStats::resetForTesting() {
    g_countedLaunch = false;
    g_countedExit = false;
}
