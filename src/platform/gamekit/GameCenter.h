// Game Center, as far as the game uses it: the local player's sign-in, score
// reports, the leaderboard screen and (unused) achievements.
//
// There is no Game Center on Linux. The shipped service answers that the
// local-player class does not exist, so callers treat Game Center as
// unavailable; it still answers every call (with an error, or no leaderboard
// screen). GameCenterDouble is a working service for tests, installed with
// GameCenter::install (or, in test builds, with VELMORA_GAMECENTER; see
// installGameCenterFromEnvironment).
//
// Every completion runs on the main loop on a later pass, never inside the
// call that started it, and always runs.
//
//   gamekit::GameCenter& gc = gamekit::GameCenter::shared();
//   gc.authenticate([](std::optional<std::string> error) { ... });
//   gc.reportScore("HS3", 4200, [](std::optional<std::string> error) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Ref.h"

namespace uikit {
class UIViewController;
}

namespace gamekit {

// Posted through the default notification centre (no sender) when the local
// player signs in or out.
inline constexpr const char* GKPlayerAuthenticationDidChangeNotificationName =
    "GKPlayerAuthenticationDidChangeNotificationName";

// The time scopes of a leaderboard.
enum GKLeaderboardTimeScope : int { GKLeaderboardTimeScopeToday = 0, GKLeaderboardTimeScopeWeek = 1,
                                    GKLeaderboardTimeScopeAllTime = 2 };

class GKLeaderboardViewControllerDelegate {
public:
    virtual ~GKLeaderboardViewControllerDelegate() = default;
    // The player closed the leaderboard; the delegate dismisses it.
    virtual void leaderboardViewControllerDidFinish(uikit::UIViewController* leaderboard) = 0;
};

class GameCenter {
public:
    // Nothing: it worked; else what went wrong.
    using Completion = std::function<void(std::optional<std::string> error)>;

    virtual ~GameCenter() = default;

    // Whether the local-player class exists at run time.
    virtual bool localPlayerClassExists() const = 0;
    // The local player.
    virtual bool isAuthenticated() const = 0;
    virtual std::string alias() const { return {}; }
    virtual void authenticate(Completion completion) = 0;
    // A score of `value` on the leaderboard `category`.
    virtual void reportScore(const std::string& category, std::int64_t value, Completion completion) = 0;
    // An achievement's progress (0 to 100).
    virtual void reportAchievement(const std::string& identifier, double percentComplete, Completion completion) = 0;
    virtual void resetAchievements(Completion completion) = 0;
    // The leaderboard screen of `category` (+1), or null when there is none.
    virtual uikit::UIViewController* makeLeaderboardViewController(const std::string& category, int timeScope,
                                                                   GKLeaderboardViewControllerDelegate* delegate) = 0;

    // The installed service (the shipped, unavailable one by default).
    static GameCenter& shared();
    // Installs a service; null puts the shipped one back.
    static void install(std::shared_ptr<GameCenter> service);

protected:
    // Runs the completion on the main loop on a later pass.
    static void later(Completion completion, std::optional<std::string> error);
};

// The hardware model string ("hw.machine") and the system version, from the
// device profile.
std::string hardwareModel();
std::string systemVersion();

// Test builds: VELMORA_GAMECENTER installs a GameCenterDouble before the
// first screen asks. Its value is a comma-separated list of "double" (signed
// out), "signedin", "alias=NAME", "failsignin", "failreports=N". Other
// builds do nothing and read nothing. True when a double was installed.
bool installGameCenterFromEnvironment();

}  // namespace gamekit
