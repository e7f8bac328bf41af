// A Game Center that works, for tests: it can be signed in or not, fail the
// sign-in or the next N score reports, post a sign-out, and it keeps the
// scores reported to it. Its leaderboard screen lists the category's scores
// (best first) with a "Done" button that tells the delegate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamekit/GameCenter.h"

namespace gamekit {

class GameCenterDouble : public GameCenter {
public:
    struct Report {
        std::string category;
        std::int64_t value = 0;
        bool operator==(const Report&) const = default;
    };

    bool localPlayerClassExists() const override { return true; }
    bool isAuthenticated() const override { return signedIn_; }
    std::string alias() const override { return alias_; }
    void authenticate(Completion completion) override;
    void reportScore(const std::string& category, std::int64_t value, Completion completion) override;
    void reportAchievement(const std::string& identifier, double percentComplete, Completion completion) override;
    void resetAchievements(Completion completion) override;
    uikit::UIViewController* makeLeaderboardViewController(const std::string& category, int timeScope,
                                                           GKLeaderboardViewControllerDelegate* delegate) override;

    // ---- the script ----
    // Signed in now (no notification).
    void setSignedIn(bool signedIn) { signedIn_ = signedIn; }
    void setAlias(std::string alias) { alias_ = std::move(alias); }
    // Whether sign-ins fail (the player declines).
    void setSignInFails(bool fails) { signInFails_ = fails; }
    // The next `count` reports fail.
    void failNextReports(int count) { failReports_ = count; }
    // Signs out and posts the authentication-changed notification.
    void signOut();

    // ---- what happened ----
    // The scores reported successfully, in order.
    const std::vector<Report>& reported() const { return reported_; }
    // Every report asked for, failed or not.
    const std::vector<Report>& attempts() const { return attempts_; }
    int authenticateCalls() const { return authenticateCalls_; }

private:
    bool signedIn_ = false;
    bool signInFails_ = false;
    int failReports_ = 0;
    int authenticateCalls_ = 0;
    std::string alias_ = "Tester";
    std::vector<Report> reported_;
    std::vector<Report> attempts_;
};

}  // namespace gamekit
