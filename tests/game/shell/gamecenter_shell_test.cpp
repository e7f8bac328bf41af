// Game Center in the real program, with the test double installed: the
// menu's sign-in on appearance, the preview's leaderboard, and the preview
// that turns Game Center off when the player is not signed in.
#include "ShellTestSupport.h"
#include "ViewSearch.h"

#include "app/DesktopLifecycle.h"
#include "game/link/BlueTooth.h"
#include "game/results/HighScoresViewController.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/gamekit/GameCenterDouble.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

using namespace shelltest;

namespace {

using viewsearch::buttonTitled;
using viewsearch::showsText;

// Fixture for the Game Center tests: each test gets a new double as the installed Game Center, and
// starts and ends with the link's cancelled-login flag reset and the archived scores removed from
// the standard defaults, so no test inherits another's sign-in state or unsent scores.
class ShellGameCenter : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        center = std::make_shared<gamekit::GameCenterDouble>();
        gamekit::GameCenter::install(center);
        BlueTooth::network()->resetLoginCancelledForTesting();
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
    }
    void TearDown() override
    {
        BlueTooth::network()->setTargetViewController(nullptr);
        ShellTest::TearDown();
        // The double is uninstalled only after the base TearDown has released the delegate and its
        // controllers.
        gamekit::GameCenter::install(nullptr);
        BlueTooth::network()->resetLoginCancelledForTesting();
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
    }
    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }
    // The loading view counts as shown only while it exists and is attached to a superview; one
    // that is detached but kept alive reads as gone.
    bool loadingShown() { return menu()->loadingView() && menu()->loadingView()->superview(); }

    std::shared_ptr<gamekit::GameCenterDouble> center;
};

TEST_F(ShellGameCenter, TheMenuShowsItsLoadingViewUntilTheSignInAnswersAndSendsTheArchive)
{
    ns::UserDefaults::standard().setObject(
        ns::plist::Array{ns::plist::Dictionary{{"Score", 3100}, {"Category", "HS2"}}}, BlueTooth::kArchivedScoresKey);
    launch();
    // Runs the loop one pass at a time, up to 100 passes, and stops at the first sign-in request,
    // so the state between the request and its answer can be checked.
    for (int i = 0; i < 100 && center->authenticateCalls() == 0; ++i)
        ns::RunLoop::main().runOnce(0);
    ASSERT_EQ(center->authenticateCalls(), 1);
    EXPECT_TRUE(loadingShown()); // the answer comes on a later pass
    settle();
    EXPECT_FALSE(loadingShown());
    EXPECT_TRUE(center->isAuthenticated());
    // The archived entry set before launch (HS2, 3100) is reported once sign-in succeeds, and the
    // key is then left holding an empty array rather than being removed.
    EXPECT_EQ(center->reported(), (std::vector<gamekit::GameCenterDouble::Report>{{"HS2", 3100}}));
    EXPECT_EQ(ns::UserDefaults::standard().objectForKey(BlueTooth::kArchivedScoresKey),
              ns::plist::Value(ns::plist::Array{}));
}

TEST_F(ShellGameCenter, AFailedSignInAlsoTakesTheLoadingViewAway)
{
    center->setSignInFails(true);
    launch();
    settle();
    EXPECT_EQ(center->authenticateCalls(), 1);
    EXPECT_FALSE(loadingShown());
}

TEST_F(ShellGameCenter, ThePreviewShowsTheLevelsLeaderboardAndDoneReturnsToIt)
{
    center->setSignedIn(true);
    launch();
    settle();
    // Reported straight to the double, so the leaderboard has an entry to show; HS3 is the
    // category that leaderboardCategory(2) yields further down.
    center->reportScore("HS3", 5100, nullptr);
    tapView(menu()->levelButton(2));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(BlueTooth::network()->isGameCenterAvailable());
    tapView(buttonWithImage(preview->view(), "highScores_button-iPad.png"));
    settle(0.6);
    uikit::UIViewController* board = navigation()->modalViewController();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(showsText(board->view(), "HS3"));
    EXPECT_TRUE(showsText(board->view(), "5100"));
    tapView(buttonTitled(board->view(), "Done"));
    settle(0.6);
    EXPECT_EQ(navigation()->modalViewController(), nullptr);
    EXPECT_EQ(top(), preview);
}

TEST_F(ShellGameCenter, APreviewOpenedWhileSignedOutTurnsGameCenterOffAndOpensTheOnlineList)
{
    center->setSignInFails(true);
    launch();
    settle();
    // A failed sign-in alone does not turn Game Center off; it goes off only once the preview
    // opens.
    EXPECT_TRUE(BlueTooth::network()->isGameCenterAvailable());
    tapView(menu()->levelButton(2));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(BlueTooth::network()->isGameCenterAvailable());
    tapView(buttonWithImage(preview->view(), "highScores_button-iPad.png"));
    settle(0.6);
    // With Game Center off, the high-scores button pushes the online list instead of presenting a
    // modal board.
    EXPECT_EQ(navigation()->modalViewController(), nullptr);
    EXPECT_NE(dynamic_cast<HighScoresViewController*>(top()), nullptr);
    // Back on the menu, no more sign-ins: Game Center is off for the process.
    navigation()->popToRootViewControllerAnimated(false);
    settle(0.6);
    EXPECT_EQ(center->authenticateCalls(), 1);
}

TEST_F(ShellGameCenter, TheDesktopServiceLeavesEverythingToTheScoreServer)
{
    // Installing nullptr replaces the fixture's double; `center` is kept only to show that no
    // sign-in reached it.
    gamekit::GameCenter::install(nullptr);
    launch();
    settle();
    EXPECT_FALSE(BlueTooth::network()->isGameCenterAvailable());
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(center->authenticateCalls(), 0);
}

TEST_F(ShellGameCenter, AScoreThatFailedSurvivesARelaunchAndIsSentAtTheNextSignIn)
{
    center->setSignedIn(true);
    launch();
    settle();
    // Only the next report fails, so the score is archived and an alert appears; pressing its
    // first button dismisses it.
    center->failNextReports(1);
    BlueTooth::network()->reportScore(4200, BlueTooth::leaderboardCategory(2)); // as the game-over screen does
    settle();
    EXPECT_TRUE(center->reported().empty());
    auto const& alerts = uikit::UIApplication::sharedApplication()->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.back()->message(), "Score submission to Game Center has failed");
    alerts.back()->buttonAtIndex(0)->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    settle();
    // The window closes (no resign first): the score is on disk already.
    DesktopLifecycle(uikit::UIApplication::sharedApplication()).close();
    // The rest clears the application, transition queue, run loop, director and preferences, so
    // the next launch starts as a new process would, on the same scratch home and defaults.
    uikit::UIApplication::sharedApplication()->setDelegate(nullptr);
    delegate_ = nullptr;
    uikit::UIApplication::resetSharedApplication();
    uikit::UITransitionQueue::reset();
    ns::RunLoop::main().discardAll();
    CCDirector::resetSharedDirector();
    KOVAPreferences::resetSharedInstanceForTesting();

    // The relaunch's sign-in sends the archived 4200 under HS3, and the archive is left empty.
    center = std::make_shared<gamekit::GameCenterDouble>(); // the next run's Game Center
    gamekit::GameCenter::install(center);
    launch();
    settle();
    EXPECT_EQ(center->reported(), (std::vector<gamekit::GameCenterDouble::Report>{{"HS3", 4200}}));
    EXPECT_EQ(ns::UserDefaults::standard().objectForKey(BlueTooth::kArchivedScoresKey),
              ns::plist::Value(ns::plist::Array{}));
}

TEST_F(ShellGameCenter, TheProgramsServicesFollowTheLinksAvailability)
{
    // The same `standard` object answers differently after each change, so availability is read at
    // each call rather than fixed when the services are made.
    AppServices const standard = AppServices::standard();
    EXPECT_TRUE(standard.gameCenterAvailable());
    BlueTooth::network()->setLoginCancelled();
    EXPECT_FALSE(standard.gameCenterAvailable());
    // The cancelled flag is reset before the double is removed, so the last check depends only on
    // there being no Game Center.
    BlueTooth::network()->resetLoginCancelledForTesting();
    gamekit::GameCenter::install(nullptr);
    EXPECT_FALSE(standard.gameCenterAvailable());
}

} // namespace
