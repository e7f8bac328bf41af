// A game that ends with Game Center (its test double, signed in): the
// result goes to the level's leaderboard, which shows it, and "Done" leads
// back to the menu.
#include "play_test_support.h"

#include "ViewSearch.h"
#include "game/link/BlueTooth.h"
#include "game/results/GameOverViewController.h"
#include "game/scene/AircraftNode.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/gamekit/GameCenterDouble.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"

namespace {

using viewsearch::buttonTitled;
using viewsearch::showsText;

// Fixture: each test starts with no scores archived under BlueTooth's key and with a signed-in
// Game Center double installed, so reports land in `center`, where the test reads them back.
class PlayGameCenter : public PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        // Clears scores an earlier test may have archived under this key, so this test starts from
        // none.
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
        center = std::make_shared<gamekit::GameCenterDouble>();
        center->setSignedIn(true);
        gamekit::GameCenter::install(center);
    }
    void TearDown() override
    {
        // Drops whatever delegate the game screen set on the shared network object before the base
        // teardown releases the screens.
        BlueTooth::network()->setDelegate(nullptr);
        PlayTest::TearDown();
        // The double is uninstalled only after the base teardown, so screens torn down there still
        // see it.
        gamekit::GameCenter::install(nullptr);
        ns::UserDefaults::standard().removeObject(BlueTooth::kArchivedScoresKey);
    }
    std::shared_ptr<gamekit::GameCenterDouble> center;
};

TEST_F(PlayGameCenter, AFinishedGameOnLevelThreeIsReportedToHS3ShownAndDoneReturnsToTheMenu)
{
    GameViewController* game = newGame(testAirport(0, 0));
    GameModel& model = *game->gameModel();
    // The counters are preset so the game ends with 6400 points, the value expected later in both
    // the report and the leaderboard text.
    model.landings = 3;
    model.takeoffs = 4;
    model.score = 6400;
    game->start();
    // Two arriving aircraft go into the model and, through nodes, into the layer; after 3.5 s of
    // play the game-over screen must be on top.
    for (int k = 0; k < 2; ++k) {
        auto a = std::make_shared<Aircraft>();
        a->spawnArriving(model.airport->runways[0]);
        model.addArrivingAircraft(a);
        AircraftNode* node = AircraftNode::node();
        node->setAircraft(a);
        game->gameLayer()->addAircraftNode(node);
    }
    advance(3.5);
    auto* over = dynamic_cast<GameOverViewController*>(nav_->topViewController());
    ASSERT_NE(over, nullptr);
    // Level index 2 is the one whose board the report names "HS3".
    ASSERT_EQ(over->levelNumber(), 2);
    advance(1.0);
    over->submitAlert();
    advance(1.0);
    // Exactly one report is made: one score to one board.
    EXPECT_EQ(center->reported(), (std::vector<gamekit::GameCenterDouble::Report>{{"HS3", 6400}}));
    // The leaderboard is presented modally over the navigation stack and must show the submitted
    // score.
    uikit::UIViewController* board = nav_->modalViewController();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(showsText(board->view(), "6400"));
    uikit::UIButton* done = buttonTitled(board->view(), "Done");
    ASSERT_NE(done, nullptr);
    done->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    advance(1.5);
    // "Done" dismisses the board and leaves the root menu on top.
    EXPECT_EQ(nav_->modalViewController(), nullptr);
    EXPECT_EQ(nav_->topViewController(), root_.get());
}

} // namespace
