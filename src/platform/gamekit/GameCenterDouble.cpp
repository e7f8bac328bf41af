/*
 * Implements the test double: sign-in, score reports and a plain leaderboard screen built from the
 * scores it accepted. The state set by the script methods decides each answer, and each answer
 * reaches the caller through later, so completions arrive on a later main-loop pass.
 * makeLeaderboardViewController keeps the accepted reports of one category, orders them best first
 * and hands them to LeaderboardScreen, whose Done button calls the delegate.
 */
#include "platform/gamekit/GameCenterDouble.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace gamekit {

namespace {

// The double's leaderboard: the title, one line per score, and "Done".
class LeaderboardScreen : public uikit::UIViewController {
public:
    // Returns false, with no fields set, when the base initialisation fails; otherwise it takes
    // the already sorted scores and keeps the delegate pointer.
    bool init(std::string category, std::vector<GameCenterDouble::Report> scores,
              GKLeaderboardViewControllerDelegate* delegate) {
        if (!UIViewController::init()) return false;
        category_ = std::move(category);
        scores_ = std::move(scores);
        delegate_ = delegate;
        return true;
    }

    void viewDidLoad() override {
        uikit::UIView* root = view();
        root->setBackgroundColor(uikit::UIColor::colorWithWhite(0.15f, 1));
        const CGRect b = root->bounds();
        float y = 20;
        // Each call adds one label at the current y, 40 points in from each side, then moves y
        // down 32. y is captured by reference, so the lines stack: the title at 20, the next line
        // at 52, and so on.
        auto line = [&](const std::string& text) {
            auto label = ns::adopt(ns::make<uikit::UILabel>(CGRectMake(40, y, b.size.width - 80, 28)));
            label->setText(text);
            label->setTextColor(uikit::UIColor::colorWithWhite(1, 1));
            label->setBackgroundColor(uikit::UIColor::clearColor());
            label->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
            root->addSubview(label.get());
            y += 32;
        };
        line("Leaderboard " + category_);
        // Stands in for the score lines, just below the title.
        if (scores_.empty()) line("No scores yet");
        int rank = 1;
        for (const auto& s : scores_) {
            // At most 12 scores are listed; the loop stops when rank reaches 13.
            if (rank > 12) break;
            // The cast to long long matches %lld, since std::int64_t need not be long long.
            line(ns::format("%d. %lld", rank++, static_cast<long long>(s.value)));
        }
        uikit::UIButton* done = uikit::UIButton::buttonWithType(uikit::UIButtonType::RoundedRect);
        // With the bounds at load time, the right edge of the 120 by 44 button sits 20 points from
        // the right and its bottom 16 points from the bottom.
        done->setFrame(CGRectMake(b.size.width - 140, b.size.height - 60, 120, 44));
        done->setTitle(std::string("Done"), uikit::UIControlStateNormal);
        // The screen is turned to landscape after this: the button keeps to
        // the bottom right corner.
        done->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleLeftMargin |
                                  uikit::UIViewAutoresizingFlexibleTopMargin);
        done->addTarget(this, NS_SEL(LeaderboardScreen::done), uikit::UIControlEventTouchUpInside);
        root->addSubview(done);
    }

    void done() {
        // Without a delegate the button does nothing; the screen never dismisses itself.
        if (delegate_) delegate_->leaderboardViewControllerDidFinish(this);
    }

private:
    std::string category_;
    std::vector<GameCenterDouble::Report> scores_;
    GKLeaderboardViewControllerDelegate* delegate_ = nullptr;  // not retained, as the platform's
};

}  // namespace

void GameCenterDouble::authenticate(Completion completion) {
    // Counted even when the sign-in then fails.
    ++authenticateCalls_;
    if (signInFails_) {
        // On failure signedIn_ stays as it was and no notification is posted.
        later(std::move(completion), "The player declined to sign in");
        return;
    }
    // Only a change from signed out to signed in posts the notification; authenticating again
    // while signed in only completes.
    const bool changed = !signedIn_;
    // Set now, so isAuthenticated is already true before the completion runs.
    signedIn_ = true;
    later(
        [completion = std::move(completion), changed](std::optional<std::string> error) {
            // Posted on the same later pass just before the completion, so observers of the
            // notification run first.
            if (changed)
                uikit::NSNotificationCenter::defaultCenter()->postNotificationName(
                    GKPlayerAuthenticationDidChangeNotificationName, nullptr);
            // The caller's completion may be empty; later only checked this wrapper, which is
            // never empty.
            if (completion) completion(error);
        },
        std::nullopt);
}

void GameCenterDouble::reportScore(const std::string& category, std::int64_t value, Completion completion) {
    // Recorded before any check, so attempts also holds the reports that fail.
    attempts_.push_back({category, value});
    // Injected failures are used up before the sign-in check. With failreports=2 while signed out,
    // the first two reports fail with "could not be sent" and the third with "not signed in".
    if (failReports_ > 0) {
        --failReports_;
        later(std::move(completion), "The score could not be sent");
        return;
    }
    if (!signedIn_) {
        later(std::move(completion), "The local player is not signed in");
        return;
    }
    // Only here does a score join reported_, which is the source of the leaderboard.
    reported_.push_back({category, value});
    later(std::move(completion), std::nullopt);
}

void GameCenterDouble::reportAchievement(const std::string&, double, Completion completion) {
    // Achievements are not recorded; only the sign-in state decides the answer.
    later(std::move(completion), signedIn_ ? std::nullopt : std::optional<std::string>("Not signed in"));
}

// Always succeeds, whatever the state.
void GameCenterDouble::resetAchievements(Completion completion) { later(std::move(completion), std::nullopt); }

uikit::UIViewController* GameCenterDouble::makeLeaderboardViewController(
    const std::string& category, int, GKLeaderboardViewControllerDelegate* delegate) {
    // The time scope is ignored; every accepted score of the category counts.
    std::vector<Report> scores;
    for (const auto& r : reported_)
        if (r.category == category) scores.push_back(r);
    // The stable sort by descending value keeps equal scores in report order: reports 50a, 80, 50b
    // list as 80, 50a, 50b.
    std::stable_sort(scores.begin(), scores.end(), [](const Report& a, const Report& b) { return a.value > b.value; });
    // The screen returned is the +1 reference promised by GameCenter.
    return ns::make<LeaderboardScreen>(category, std::move(scores), delegate);
}

void GameCenterDouble::signOut() {
    // Unlike authenticate, this posts at once, in the call, and posts even when already signed
    // out.
    signedIn_ = false;
    uikit::NSNotificationCenter::defaultCenter()->postNotificationName(GKPlayerAuthenticationDidChangeNotificationName,
                                                                       nullptr);
}

}  // namespace gamekit
