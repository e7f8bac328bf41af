// The Game Center half of the link, against the Game Center test double:
// availability, sign-in, reports and the archive of unsent scores, the
// leaderboard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/link/BlueTooth.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gamekit/GameCenterDouble.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIViewController.h"

namespace {

using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;
using Report = gamekit::GameCenterDouble::Report;

// Records each delegate callback as words in call order, so a test compares the whole sequence and
// catches extra or missing calls.
class Listener : public BlueToothDelegate {
public:
    void gamecenterPlayerAuthenticationSucceeded() override { events.push_back("succeeded"); }
    void gamecenterPlayerAuthenticationFailed() override { events.push_back("failed"); }
    void gamecenterPlayerLoggedOut() override { events.push_back("logged out"); }
    void returnedFromHighScoreScreen() override { events.push_back("returned"); }
    std::vector<std::string> events;
};

// One score in the shape the archive stores it: a dictionary with "Score" and "Category".
Value entry(std::int64_t score, std::string category)
{
    return Dictionary{{"Score", score}, {"Category", std::move(category)}};
}

class GameCenterLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts on a pad profile with an empty archive and a fresh double installed as
        // the shared Game Center. The link gets an empty random source, since these tests make no
        // toss, and reports to the fixture's listener.
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
        center = std::make_shared<gamekit::GameCenterDouble>();
        gamekit::GameCenter::install(center);
        link = BlueTooth::makeIndependent(nullptr);
        link->setDelegate(&listener);
    }
    void TearDown() override
    {
        // Settling first lets pending callbacks run and raise their alerts before the alerts are
        // closed.
        settle();
        // The alerts keep themselves alive until a button closes them.
        for (int i = 0; i < 20 && !uikit::UIApplication::sharedApplication()->alerts().empty(); ++i) {
            uikit::UIApplication::sharedApplication()->alerts().back()->buttonAtIndex(0)->sendActionsForControlEvents(
                uikit::UIControlEventTouchUpInside);
            settle();
        }
        // The link goes before the double is uninstalled. Then the archive, the application,
        // queued run-loop work and the device profile are reset, so nothing carries into the next
        // test.
        link = nullptr;
        gamekit::GameCenter::install(nullptr);
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().discardAll();
        ns::DeviceProfile::resetCurrent();
    }
    // Runs everything queued on the main run loop inside an autorelease pool. The link answers
    // through the run loop, so results appear only after this call.
    void settle()
    {
        ns::AutoreleasePool pool;
        ns::RunLoop::main().runUntilIdle();
    }
    // The stored archive of unsent scores, read from user defaults.
    Value archive() const { return ns::UserDefaults::standard().objectForKey(BlueTooth::kArchivedScoresKey); }
    // Each open alert as "title: message", in the order the application lists them.
    std::vector<std::string> alertMessages() const
    {
        std::vector<std::string> out;
        for (auto const& a : uikit::UIApplication::sharedApplication()->alerts())
            out.push_back(a->title() + ": " + a->message());
        return out;
    }

    std::shared_ptr<gamekit::GameCenterDouble> center;
    ns::Ref<BlueTooth> link;
    Listener listener;
};

TEST(GameCenterAvailability, TableOfModelVersionClassAndCancel)
{
    struct Case {
        bool cancelled;
        char const* model;
        char const* version;
        bool classPresent;
        bool available;
    } const cases[] = {
        {false, "iPad1,1", "4.1", true, true},   {false, "iPad1,1", "4.0", true, false},
        {false, "iPad1,1", "4.10", true, true},  {false, "iPad1,1", "5.0", true, true},
        {false, "iPad1,1", "4.1.2", true, true}, {false, "iPad1,1", "3.2", true, false},
        {false, "iPhone1,2", "5.0", true, false}, {false, "iPhone2,1", "4.1", true, true},
        {false, "iPad1,1", "5.0", false, false}, {true, "iPad1,1", "5.0", true, false},
        {false, "iPad1,1", "", true, false},
    };
    // The table expects version 4.1 or later: "4.1.2", "4.10" and "5.0" pass, while "4.0", "3.2"
    // and an empty version fail. It rejects iPhone1,2 but accepts iPhone2,1, and a missing class
    // or a cancelled login makes the answer false whatever the model.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        EXPECT_EQ(BlueTooth::gameCenterAvailableFor(c.cancelled, c.model, c.version, c.classPresent), c.available);
    }
}

TEST_F(GameCenterLink, ShippedServiceIsUnavailableAndAnswersEveryCallLater)
{
    // Removing the double leaves no service. The link reports unavailable, and a sign-in fails,
    // but the failure arrives only once the run loop settles. A leaderboard request without a
    // target is expected to do nothing.
    gamekit::GameCenter::install(nullptr);
    EXPECT_FALSE(link->isGameCenterAvailable());
    link->authenticateLocalPlayer();
    EXPECT_TRUE(listener.events.empty()); // never inside the call
    settle();
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    link->setTargetViewController(nullptr);
    link->showLeaderboardForCategory("HS1", 2); // no leaderboard screen: nothing
}

TEST_F(GameCenterLink, DoubleIsAvailableUntilTheLoginIsCancelled)
{
    EXPECT_TRUE(link->isGameCenterAvailable());
    // Cancelling the login turns availability off for good; a later sign-in on the double does not
    // bring it back.
    link->setLoginCancelled();
    EXPECT_FALSE(link->isGameCenterAvailable());
    center->setSignedIn(true);
    EXPECT_FALSE(link->isGameCenterAvailable()); // for the rest of the process
}

TEST_F(GameCenterLink, FailedReportsAreArchivedAtOnceInFailureOrderWithOneAlertEach)
{
    center->setSignedIn(true);
    // The next two reports fail. Each failure is archived as it happens, in that order, with one
    // alert each. saveUnsubmittedScores then adds no duplicates, and nothing reached the service.
    center->failNextReports(2);
    link->reportScore(1200, "HS3");
    link->reportScore(800, "HS1");
    settle();
    EXPECT_EQ(archive(), Value(Array{entry(1200, "HS3"), entry(800, "HS1")}));
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"Error: Score submission to Game Center has failed",
                                                         "Error: Score submission to Game Center has failed"}));
    EXPECT_EQ(link->scoresLeftToSubmit().size(), 2u);
    link->saveUnsubmittedScores(); // nothing more to do: the archive holds them
    EXPECT_EQ(archive(), Value(Array{entry(1200, "HS3"), entry(800, "HS1")}));
    EXPECT_TRUE(center->reported().empty());
}

TEST_F(GameCenterLink, SignInSendsTheArchiveDropsTheSentAndKeepsTheFailed)
{
    // Three archived scores; the first one sent will fail.
    ns::UserDefaults::standard().setObject(Array{entry(10, "HS1"), entry(20, "HS2"), entry(30, "HS3")},
                                           BlueTooth::kArchivedScoresKey);
    center->failNextReports(1); // the first of the round fails
    link->authenticateLocalPlayer();
    settle();
    EXPECT_EQ(listener.events, std::vector<std::string>{"succeeded"});
    // A sign-in sends the whole archive in its stored order, and attempts counts the failure too.
    // The archive keeps only the failed score, and the round raises one alert however many reports
    // fail.
    EXPECT_EQ(center->attempts(), (std::vector<Report>{{"HS1", 10}, {"HS2", 20}, {"HS3", 30}}));
    EXPECT_EQ(center->reported(), (std::vector<Report>{{"HS2", 20}, {"HS3", 30}}));
    EXPECT_EQ(archive(), Value(Array{entry(10, "HS1")}));
    EXPECT_EQ(alertMessages().size(), 1u); // one alert for the round

    // The next sign-in sends what is left, and only that.
    listener.events.clear();
    // The second sign-in sends only HS1, appended after the earlier reports, and empties the
    // archive without a new alert.
    link->authenticateLocalPlayer();
    settle();
    EXPECT_EQ(listener.events, std::vector<std::string>{"succeeded"});
    EXPECT_EQ(center->reported(), (std::vector<Report>{{"HS2", 20}, {"HS3", 30}, {"HS1", 10}}));
    EXPECT_EQ(archive(), Value(Array{}));
    EXPECT_EQ(alertMessages().size(), 1u);

    // And nothing again after that.
    link->authenticateLocalPlayer();
    settle();
    // Three attempts in the first round plus one in the second make 4, so a sign-in with an empty
    // archive sends nothing.
    EXPECT_EQ(center->attempts().size(), 4u);
}

TEST_F(GameCenterLink, OfflineSignInsShowOneAlertPerRoundAndLoseNothing)
{
    ns::UserDefaults::standard().setObject(Array{entry(1, "HS1"), entry(2, "HS2"), entry(3, "HS3")},
                                           BlueTooth::kArchivedScoresKey);
    // Six failures cover both rounds of three. Each round adds one alert, and the archive ends as
    // it began, with the same entries in the same order.
    center->failNextReports(6);
    for (int round = 1; round <= 2; ++round) {
        link->authenticateLocalPlayer();
        settle();
        EXPECT_EQ(alertMessages().size(), std::size_t(round));
    }
    EXPECT_EQ(archive(), Value(Array{entry(1, "HS1"), entry(2, "HS2"), entry(3, "HS3")}));
}

TEST_F(GameCenterLink, BadArchiveEntriesAreSkippedAndTheRestSent)
{
    // Only dictionaries with an integer "Score" and a string "Category" are sent. Extra keys such
    // as "Note" are allowed; a string score, a numeric category, a missing score and a
    // non-dictionary are not.
    Array stored{Dictionary{{"Score", 5}, {"Category", "HS1"}, {"Note", "kept by an older version"}},
                 Value("not a dictionary"),
                 Dictionary{{"Score", "12"}, {"Category", "HS2"}},
                 Dictionary{{"Score", 7}, {"Category", 4}},
                 Dictionary{{"Category", "HS2"}},
                 entry(6, "HS4")};
    ns::UserDefaults::standard().setObject(stored, BlueTooth::kArchivedScoresKey);
    center->setSignedIn(true);
    link->authenticateLocalPlayer();
    settle();
    EXPECT_EQ(center->reported(), (std::vector<Report>{{"HS1", 5}, {"HS4", 6}}));
    // The bad entries are kept as they were; nothing is lost.
    EXPECT_EQ(archive(), Value(Array{stored[1], stored[2], stored[3], stored[4]}));

    // An archive that is not a list: nothing sent, sign-in still succeeds,
    // and a later failure does not throw away more than it must.
    ns::UserDefaults::standard().setObject(Value("junk"), BlueTooth::kArchivedScoresKey);
    listener.events.clear();
    link->authenticateLocalPlayer();
    settle();
    EXPECT_EQ(listener.events, std::vector<std::string>{"succeeded"});
    // An archive that is not a list sends nothing, so the reported count stays at the two sent
    // above.
    EXPECT_EQ(center->reported().size(), 2u);
    center->failNextReports(1);
    link->reportScore(9, "HS2");
    settle();
    // The failed report replaces the junk with a list holding only the new entry.
    EXPECT_EQ(archive(), Value(Array{entry(9, "HS2")}));
}

TEST_F(GameCenterLink, FailedSignInAndSignOutTellOnlyTheirOwnSelector)
{
    ns::UserDefaults::standard().setObject(Array{entry(10, "HS1")}, BlueTooth::kArchivedScoresKey);
    // With sign-in failing, the listener hears only "failed", and no archived score is attempted.
    center->setSignInFails(true);
    link->authenticateLocalPlayer();
    settle();
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    EXPECT_TRUE(center->attempts().empty());

    center->setSignInFails(false);
    center->setSignedIn(true);
    listener.events.clear();
    // Signing out on the double is expected to reach the listener without settling, only as
    // "logged out", and to clear the link's authenticated state.
    center->signOut();
    EXPECT_EQ(listener.events, std::vector<std::string>{"logged out"});
    EXPECT_FALSE(link->isPlayerAuthenticated());
}

// A screen that presents the leaderboard and hears what the link says.
class Presenter : public uikit::UIViewController, public BlueToothDelegate {
public:
    bool init() { return UIViewController::init(); }
    void returnedFromHighScoreScreen() override
    {
        // Records whether a leaderboard is still presented when the callback comes, so the test
        // can see that dismissal happens first.
        events.push_back(modalViewController() ? "returned, leaderboard still up" : "returned");
    }
    std::vector<std::string> events;
};

TEST_F(GameCenterLink, LeaderboardFinishDismissesThenTellsTheCurrentDelegate)
{
    center->setSignedIn(true);
    link->reportScore(4200, "HS3");
    settle();
    auto presenter = ns::adopt(ns::make<Presenter>());
    presenter->view();
    link->setTargetViewController(presenter.get());
    // The delegate is switched to the presenter, so the finish must reach the current delegate and
    // not the fixture's listener.
    link->setDelegate(presenter.get());
    link->showLeaderboardForCategory(BlueTooth::leaderboardCategory(2), gamekit::GKLeaderboardTimeScopeAllTime);
    settle();
    uikit::UIViewController* board = presenter->modalViewController();
    ASSERT_NE(board, nullptr);
    // The finish is called directly with the board the link presented.
    link->leaderboardViewControllerDidFinish(board);
    settle();
    EXPECT_EQ(presenter->events, std::vector<std::string>{"returned"});
    EXPECT_EQ(presenter->modalViewController(), nullptr);
    // Delegate and target are cleared while the presenter still exists; it is destroyed at the end
    // of the test.
    link->setDelegate(nullptr);
    link->setTargetViewController(nullptr);
}

TEST_F(GameCenterLink, TheTestSwitchInstallsAScriptedDouble)
{
    ::setenv("VELMORA_GAMECENTER", "double,signedin,alias=Ana,failreports=1,bogus", 1);
    // The switch names the double and its options: signed in, an alias, and the first report
    // failing. The unknown "bogus" option is not expected to stop installation.
    ASSERT_TRUE(gamekit::installGameCenterFromEnvironment());
    ::unsetenv("VELMORA_GAMECENTER");
    auto* installed = dynamic_cast<gamekit::GameCenterDouble*>(&gamekit::GameCenter::shared());
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->isAuthenticated());
    EXPECT_EQ(installed->alias(), "Ana");
    // The first report fails and is archived; the second reaches the double.
    link->reportScore(1, "HS1");
    link->reportScore(2, "HS1");
    settle();
    EXPECT_EQ(installed->reported(), (std::vector<Report>{{"HS1", 2}}));
    EXPECT_EQ(archive(), Value(Array{entry(1, "HS1")}));
    // With the variable unset, installation is expected to report false.
    EXPECT_FALSE(gamekit::installGameCenterFromEnvironment()); // unset: nothing
}

} // namespace
