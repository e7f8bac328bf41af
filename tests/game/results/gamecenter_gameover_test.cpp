// The game-over screen with Game Center (its test double installed): a
// submit reports to the level's leaderboard and shows it; "Done" ends in the
// screen's dismiss. Without Game Center the score server's road is kept.
#include <gtest/gtest.h>

#include "ResultsTestSupport.h"
#include "ViewSearch.h"
#include "game/link/BlueTooth.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/gamekit/GameCenterDouble.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

namespace {

using viewsearch::buttonTitled;
using viewsearch::showsText;

using Report = gamekit::GameCenterDouble::Report;

// Fixture: each test gets a fresh Game Center double, and the archived scores are cleared before
// and after, so an entry left by one test cannot show up in the next one's archive check.
class GameOverWithGameCenter : public ResultsTest {
protected:
    void SetUp() override
    {
        ResultsTest::SetUp();
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
        center = std::make_shared<gamekit::GameCenterDouble>();
        gamekit::GameCenter::install(center);
    }
    void TearDown() override
    {
        BlueTooth::network()->setDelegate(nullptr);
        ResultsTest::TearDown();
        // The double is uninstalled only after the base teardown, so it stays installed while the
        // screens are popped, waited for and the score queue is reset.
        gamekit::GameCenter::install(nullptr);
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
    }
    std::shared_ptr<gamekit::GameCenterDouble> center;
    ns::AutoreleasePool pool_;
};

TEST_F(GameOverWithGameCenter, SubmitReportsToTheLevelsLeaderboardAndDoneEndsTheGame)
{
    ASSERT_TRUE(showMenu());
    center->setSignedIn(true);
    // Score 9, cash 4200, level 2: the report goes to "HS3" (level number plus one) and carries
    // the cash, not the score.
    GameOverViewController* over = endGame(9, 4200, 2);
    EXPECT_TRUE(over->nameTextField()->isHidden()); // a signed-in player needs no name
    over->submitAlert();                              // no consent asked
    EXPECT_EQ(alert(), nullptr);
    // The leaderboard is shown modally on the navigation controller after submitAlert returns, so
    // the real main loop is pumped until it appears.
    ASSERT_TRUE(pumpUntil([&] { return nav_->modalViewController() != nullptr; })) << "no leaderboard came up";
    waitForScreens();
    EXPECT_EQ(center->reported(), (std::vector<Report>{{"HS3", 4200}}));
    uikit::UIViewController* board = nav_->modalViewController();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(showsText(board->view(), "HS3"));
    EXPECT_TRUE(showsText(board->view(), "4200"));
    tap(buttonTitled(board->view(), "Done"));
    ASSERT_TRUE(pumpUntil([&] { return nav_->modalViewController() == nullptr && game_->dismissed > 0; }));
    waitForScreens();
    EXPECT_EQ(nav_->modalViewController(), nullptr);
    EXPECT_EQ(game_->dismissed, 1);
    EXPECT_EQ(nav_->topViewController(), menu_);
    // An empty score queue and no submit on the local server show the score server's road was not
    // taken.
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty()); // not the score server's road
    EXPECT_EQ(routes_->submitCount(), 0);
}

TEST_F(GameOverWithGameCenter, AFailedReportIsArchivedWithItsOwnAlert)
{
    ASSERT_TRUE(showMenu());
    center->setSignedIn(true);
    // Only the next single report fails.
    center->failNextReports(1);
    GameOverViewController* over = endGame(9, 700, 0);
    over->submitAlert();
    ASSERT_TRUE(pumpUntil([&] { return alert() != nullptr; })) << "no alert came up";
    waitForScreens();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "Score submission to Game Center has failed");
    ns::plist::Array const archived =
        ns::UserDefaults::standard().arrayForKey(BlueTooth::kArchivedScoresKey);
    ASSERT_EQ(archived.size(), 1u);
    // The archive holds the cash under "Score" and the level's category: level 0 gives "HS1".
    EXPECT_EQ(archived[0], ns::plist::Value(ns::plist::Dictionary{{"Score", 700}, {"Category", "HS1"}}));
    pressAlertButton("OK");
    // After the failure alert is closed, the leaderboard is still on screen and "Done" still ends
    // the game.
    ASSERT_NE(nav_->modalViewController(), nullptr);
    tap(buttonTitled(nav_->modalViewController()->view(), "Done"));
    waitForScreens();
    EXPECT_EQ(game_->dismissed, 1);
}

} // namespace
