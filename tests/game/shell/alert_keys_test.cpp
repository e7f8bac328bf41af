// The game's alerts answer the keyboard as a desktop player expects, in the
// real program with keys where SDL's events enter: Escape backs out (a
// one-button alert's only button, "Quit?"'s Cancel, "Submit Score"'s No
// Thanks), Return presses the default button.
#include "ShellTestSupport.h"

#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "game/results/GameOverViewController.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/Button.h"
#include "game/scene/GameLayer.h"
#include "game/scene/HUDNode.h"
#include "kova/ScoreQueue.h"
#include "platform/bundle/Home.h"
#include "platform/uikit/UITextField.h"

#include <functional>

using namespace shelltest;

namespace {

class ShellAlertKeys : public ShellTest {
protected:
    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }

    uikit::UIAlertView* frontAlert()
    {
        auto const& alerts = uikit::UIApplication::sharedApplication()->alerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
    std::string frontTitle()
    {
        uikit::UIAlertView* alert = frontAlert();
        return alert ? alert->title() : "(no alert)";
    }

    // A click on an engine node's centre (GL points: landscape, y up).
    void clickNode(CCNode* node)
    {
        ASSERT_NE(node, nullptr);
        CGSize const size = node->contentSize();
        CGPoint const gl = node->convertToWorldSpace(CGPointMake(size.width / 2, size.height / 2));
        tap(gl.x, 768 - gl.y);
    }

    // From the menu into a running game of the first level.
    void startGame()
    {
        tapView(menu()->levelButton(0));
        settle(0.6);
        auto* preview = dynamic_cast<PlayViewController*>(top());
        ASSERT_NE(preview, nullptr);
        tapView(buttonWithImage(preview->view(), "play_button-iPad.png"));
        settle(0.3);
        ASSERT_NE(game(), nullptr);
        ASSERT_TRUE(game()->isRunning());
    }
};

// Every one-button alert of the menu backs out on Escape: its one button
// closes it and the menu takes clicks again.
TEST_F(ShellAlertKeys, EscapeClosesTheMenusOneButtonAlerts)
{
    launch();
    settle(0.3);
    ASSERT_EQ(top(), menu());
    testsupport::ScratchDir noTools("no-tools");
    struct Case {
        char const* title;
        std::function<void()> bringUp;
    };
    Case const cases[] = {
        {"Progress Will Not Be Saved", [] { ns::home::reportSaveFailure("preferences", "the disk is full"); }},
        {"Tell a friend",
         [&] {
             testsupport::ScopedEnv path("PATH", noTools.path().string()); // no mail program
             tapView(buttonWithImage(menu()->view(), "tellAFriend_button-iPad.png"));
         }},
        {"Connection Lost", [] { BlueTooth::network()->getDelegate()->peerHasDisconnected("peer"); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        c.bringUp();
        settle(0.3);
        ASSERT_EQ(frontTitle(), c.title);
        ASSERT_EQ(frontAlert()->numberOfButtons(), 1);
        key(SDLK_ESCAPE);
        settle(0.3);
        EXPECT_EQ(frontAlert(), nullptr);
        EXPECT_EQ(top(), menu());
        EXPECT_EQ(navigation()->modalViewController(), nullptr);
    }
    // Clicks reach the menu again: a level opens.
    tapView(menu()->levelButton(1));
    settle(0.6);
    EXPECT_NE(dynamic_cast<PlayViewController*>(top()), nullptr);
}

// "Quit?": Escape is Cancel (the game goes on), Return is Quit.
TEST_F(ShellAlertKeys, EscapeOnQuitGoesOnPlayingAndReturnQuits)
{
    launch();
    settle(0.3);
    startGame();
    GameViewController* playing = game();
    clickNode(playing->hudNode()->quitButton());
    ASSERT_EQ(frontTitle(), "Quit?");
    EXPECT_FALSE(playing->isRunning());
    key(SDLK_ESCAPE);
    settle(0.5);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(top(), playing);
    EXPECT_TRUE(playing->isRunning()) << "Cancel goes on with the game";
    double const before = playing->gameModel()->elapsedTime.getSeconds();
    settle(2.0);
    EXPECT_GT(playing->gameModel()->elapsedTime.getSeconds(), before);

    clickNode(playing->hudNode()->quitButton());
    ASSERT_EQ(frontTitle(), "Quit?");
    key(SDLK_RETURN);
    settle(1.0);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(top(), menu());
}

// The game-over screen: "Please enter your name" closes on Escape; "Submit
// Score" backs out with No Thanks: nothing agreed, nothing queued, the
// screen stays.
TEST_F(ShellAlertKeys, EscapeOnTheGameOverAlertsSubmitsNothing)
{
    launch();
    settle(0.3);
    startGame();
    game()->gameModel()->landings = 3; // a score worth submitting
    crashTwoArrivals();
    settle(4.0);
    auto* over = dynamic_cast<GameOverViewController*>(top());
    ASSERT_NE(over, nullptr) << "the game did not end";
    ASSERT_NE(over->nameTextField(), nullptr);
    ASSERT_TRUE(over->nameTextField()->text().empty());

    tapView(over->submitButton());
    settle(0.3);
    ASSERT_EQ(frontTitle(), "Please enter your name");
    key(SDLK_ESCAPE);
    settle(0.3);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(top(), over);

    tapView(over->nameTextField());
    type("Ada");
    key(SDLK_RETURN); // ends editing: the name is kept
    settle(0.3);
    ASSERT_EQ(over->nameTextField()->text(), "Ada");
    tapView(over->submitButton());
    settle(0.3);
    ASSERT_EQ(frontTitle(), "Submit Score");
    key(SDLK_ESCAPE);
    settle(0.5);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(top(), over) << "No Thanks leaves the screen as it was";
    EXPECT_FALSE(preferences()->getBoolPreference("agreedToScorePosting", false));
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty()) << "a score was queued";

    // Asked again, the consent is still asked for.
    tapView(over->submitButton());
    settle(0.3);
    EXPECT_EQ(frontTitle(), "Submit Score");
    key(SDLK_ESCAPE);
    settle(0.3);
    EXPECT_EQ(frontAlert(), nullptr);
    ScoreQueue::resetSharedInstanceForTesting();
}

} // namespace
