// The main menu's two-player set-up, through the real program's window:
// this copy's link is the program's own, joined in this process to a
// second link that plays the other device (it records what arrives and
// sends what the test says). Clicks enter where SDL's events do.
#include "ShellTestSupport.h"

#include "PeerTestSupport.h"
#include "game/link/PeerMessage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <optional>

using namespace shelltest;

namespace {

// Hands out the given toss values (1 to 100), then 1, 2, 3, ...
std::function<std::uint32_t()> tosses(std::vector<std::uint32_t> values)
{
    // The index sits in a shared pair so that every copy of the returned function moves through
    // the same list. A copy that kept its own index would hand out the first value again.
    auto state = std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(values), 0);
    return [state]() -> std::uint32_t {
        auto& [v, i] = *state;
        // Each listed value is handed out minus one, so values 1 to 100 become 0 to 99. After the
        // list runs out, the call's own count is returned. With {80} the calls give 79, 1, 2, 3.
        // With an empty list they give 0, 1, 2.
        return i < v.size() ? v[i++] - 1 : std::uint32_t(i++);
    };
}

// The other device: what reaches it, decoded.
class OtherDevice : public BlueToothDelegate {
public:
    // Bytes that decodePeerMessage cannot decode are dropped, so messages holds only decoded
    // messages, in order of arrival.
    void didRecieveData(std::vector<std::uint8_t> const& data) override
    {
        if (auto m = decodePeerMessage(data))
            messages.push_back(*m);
    }
    void coinTossResults(int result) override { results.push_back(result); }
    void peerHasDisconnected(std::string const&) override { disconnected = true; }
    // Lists only the message types, in arrival order, so a test can compare them with a vector
    // such as {9}.
    std::vector<std::int64_t> types() const
    {
        std::vector<std::int64_t> t;
        for (auto const& m : messages)
            t.push_back(m.type);
        return t;
    }
    std::vector<PeerMessage> messages;
    std::vector<int> results;
    bool disconnected = false;
};

class ShellTwoPlayer : public ShellTest {
protected:
    // The other link starts on tosses({}), which gives 0, 1, 2 and so on, until connect gives it a
    // list of its own. Its delegate is the fixture's own device member.
    void SetUp() override
    {
        ShellTest::SetUp();
        other = BlueTooth::makeIndependent(tosses({}));
        other->setDelegate(&device);
    }
    // Both links are cut, and the program's toss source is cleared, before alerts are dismissed.
    // This way the next SetUp starts with no link and no leftover tosses.
    void TearDown() override
    {
        BlueTooth::network()->disconnect();
        other->disconnect();
        BlueTooth::network()->setRandomSource(nullptr);
        // Walks a copy of the alert list, because pressing a button takes that alert off the
        // application's list.
        for (auto const& alert :
             std::vector<ns::Ref<uikit::UIAlertView>>(uikit::UIApplication::sharedApplication()->alerts()))
            alert->pressButtonAtIndex(0);
        // Lets the callbacks queued by the disconnects and dismissals run before the other link is
        // released.
        ns::RunLoop::main().runUntilIdle();
        other = nullptr;
        ShellTest::TearDown();
    }

    // Stays null until launch has made the application delegate.
    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }

    bool pump(std::function<bool()> const& done) { return pumpUntil(done, true); }
    // Twenty rounds of running the loop for up to 5 ms and then moving loop time on by 10 ms,
    // which is 0.2 s of loop time. Tests use it where they expect nothing to happen, since there
    // is no condition to wait for.
    void pumpAWhile()
    {
        for (int i = 0; i < 20; ++i) {
            ns::RunLoop::main().runOnce(0.005);
            ns::RunLoop::main().advance(0.01);
        }
    }

    // Joins the program's link and the other device's, as two pickers
    // would, with these toss values; waits for both results.
    void connect(std::vector<std::uint32_t> mine, std::vector<std::uint32_t> theirs)
    {
        BlueTooth::network()->setRandomSource(tosses(std::move(mine)));
        other->setRandomSource(tosses(std::move(theirs)));
        auto [here, there] = gamekit::GKSession::connectedPair(BlueTooth::kSessionID, "Here", "There");
        SessionRecorder waitHere, waitThere;
        here->setDelegate(&waitHere);
        there->setDelegate(&waitThere);
        // Both sessions must have recorded an event before they are handed to the links, as a
        // picker would do only after they connect.
        ASSERT_TRUE(pump([&] { return !waitHere.events.empty() && !waitThere.events.empty(); }));
        // Each link is given the peer ID of the other side's session, together with its own
        // session.
        BlueTooth::network()->peerPickerControllerDidConnectPeer(nullptr, there->peerID(), here.get());
        other->peerPickerControllerDidConnectPeer(nullptr, here->peerID(), there.get());
        // While the program's side is still waiting for the other toss, its type is 2 (see
        // WhileTheTossIsPendingTheMenuShowsNeitherView). So this waits until both sides have
        // decided.
        ASSERT_TRUE(pump([&] { return BlueTooth::network()->getClientServerType() != 2 && !device.results.empty(); }));
    }
    // Won or lost, with the other device's answers through.
    void connectAsWinner()
    {
        // The tosses become 79 here against 19 there. The program wins, so the other device is
        // told 1, and the program becomes type 0.
        connect({80}, {20});
        ASSERT_TRUE(pump([&] { return device.results == std::vector<int>{1}; }));
        ASSERT_EQ(BlueTooth::network()->getClientServerType(), 0);
        // The winner's levels 2 to 5 stay disabled until the loser's TOSS_RESULT arrives.
        ASSERT_TRUE(levelsDisabled(2, 5));
        fromOther(encodePeerMessage(BlueTooth::TOSS_RESULT)); // the loser's menu says so
    }
    void connectAsLoser()
    {
        // The tosses become 19 here against 79 there, so the program loses. It sends TOSS_RESULT
        // (type 9) to the other device and becomes type 1.
        connect({20}, {80});
        ASSERT_TRUE(pump([&] { return device.types() == std::vector<std::int64_t>{9}; }));
        ASSERT_EQ(BlueTooth::network()->getClientServerType(), 1);
    }
    void fromOther(std::vector<std::uint8_t> const& bytes)
    {
        other->sendData(bytes);
        pumpAWhile();
    }

    // A null view, a view in no window, or a hidden view all count as not shown.
    static bool onScreen(uikit::UIView* v) { return v && v->window() != nullptr && !v->isHidden(); }
    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (auto const& a : uikit::UIApplication::sharedApplication()->alerts())
            titles.push_back(a->title());
        return titles;
    }
    // Which of the two-player views shows (front last).
    std::string shownViews()
    {
        std::string s;
        for (auto const& [name, v] :
             {std::pair{"select", menu()->multiSelectView()}, std::pair{"waiting", menu()->multiLoadingView()},
              std::pair{"confirm", menu()->multiConfirmView()}})
            if (onScreen(v))
                s += std::string(s.empty() ? "" : " ") + name;
        return s.empty() ? "none" : s;
    }
    // A missing button makes this false. It also makes levelsDisabled false, so the two helpers
    // are not each other's negation.
    bool levelsEnabled(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            if (!menu()->multiLevelButton(i) || !menu()->multiLevelButton(i)->isEnabled())
                return false;
        return true;
    }
    bool levelsDisabled(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            if (!menu()->multiLevelButton(i) || menu()->multiLevelButton(i)->isEnabled())
                return false;
        return true;
    }
    // Returns the first PlayViewController on the navigation stack, or nullptr when no preview is
    // open.
    PlayViewController* preview()
    {
        for (auto const& c : navigation()->viewControllers())
            if (auto* p = dynamic_cast<PlayViewController*>(c.get()))
                return p;
        return nullptr;
    }

    ns::Ref<BlueTooth> other;
    // Tests reset it between cases, because SetUp does not empty it.
    OtherDevice device;
};

} // namespace

TEST_F(ShellTwoPlayer, TheTwoPlayerButtonOpensThePickerAndTheViewsStartClosed)
{
    // Checks the menu's single-player defaults before any link exists. Survival's button is
    // disabled because it is the selected mode.
    launch();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(shownViews(), "none");
    EXPECT_TRUE(levelsEnabled(0, 1));
    EXPECT_TRUE(levelsDisabled(2, 5));
    EXPECT_EQ(menu()->modeDescriptionLabel()->text(), "First crash loses");
    EXPECT_FALSE(menu()->survivalButton()->isEnabled());
    EXPECT_TRUE(menu()->tycoonButton()->isEnabled());
    EXPECT_EQ(menu()->survivalView()->image(), uikit::UIImage::imageNamed("survival_downSkin-iPad.png"));
    EXPECT_EQ(menu()->tycoonView()->image(), uikit::UIImage::imageNamed("tycoon_upSkin-iPad.png"));

    ScopedPeerEnvironment env;
    tapView(buttonWithImage(menu()->view(), "twoPlayer_button-iPad.png"));
    ASSERT_NE(BlueTooth::network()->picker(), nullptr);
    // Cancelling releases the picker and leaves every two-player view closed.
    BlueTooth::network()->picker()->pressCancel();
    EXPECT_EQ(BlueTooth::network()->picker(), nullptr);
    EXPECT_EQ(shownViews(), "none");
}

TEST_F(ShellTwoPlayer, TheTossResultShowsEachSideItsView)
{
    struct Case {
        char const* what;
        bool win;
        char const* view;
    };
    // Both cases run in one test. TearDown and SetUp at the end of each pass give the next case a
    // fresh program, and gtest's own TearDown closes the last one.
    for (Case c : {Case{"won", true, "select"}, Case{"lost", false, "waiting"}}) {
        SCOPED_TRACE(c.what);
        launch();
        if (c.win)
            connectAsWinner();
        else
            connectAsLoser();
        EXPECT_EQ(shownViews(), c.view);
        if (c.win) {
            EXPECT_FALSE(onScreen(menu()->confirmationLabel()));
            // The loser's word (9) enabled levels 2 to 5; nothing went to the other side.
            ASSERT_TRUE(pump([&] { return levelsEnabled(0, 5); }));
            EXPECT_TRUE(device.messages.empty());
        } else {
            // The loser said so (9) and waits; it sends nothing else.
            EXPECT_EQ(device.types(), std::vector<std::int64_t>{BlueTooth::TOSS_RESULT});
            EXPECT_TRUE(levelsDisabled(2, 5));
        }
        TearDown();
        SetUp();
        // Replaces the recorder, so the messages and results of the previous case do not leak into
        // the next.
        device = OtherDevice();
        other->setDelegate(&device);
    }
}

TEST_F(ShellTwoPlayer, TheWinnerProposesInTycoonAndARejectionLetsItChooseAgain)
{
    launch();
    connectAsWinner();
    ASSERT_TRUE(pump([&] { return levelsEnabled(0, 5); }));

    tapView(menu()->tycoonButton());
    // The chosen mode's button is disabled and its image is swapped to the down skin; the other
    // mode becomes selectable.
    EXPECT_FALSE(menu()->tycoonButton()->isEnabled());
    EXPECT_TRUE(menu()->survivalButton()->isEnabled());
    EXPECT_EQ(menu()->survivalView()->image(), uikit::UIImage::imageNamed("survival_upSkin-iPad.png"));
    EXPECT_EQ(menu()->tycoonView()->image(), uikit::UIImage::imageNamed("tycoon_downSkin-iPad.png"));

    tapView(menu()->multiLevelButton(4));
    ASSERT_TRUE(pump([&] { return device.messages.size() == 1; }));
    EXPECT_EQ(device.messages[0].type, BlueTooth::LEVEL_PROPOSAL);
    EXPECT_EQ(device.messages[0].buttonIndex, 4);
    // gameMode 1 is sent for Tycoon, and 0 for Survival (see message 1 below).
    EXPECT_EQ(device.messages[0].gameMode, 1);
    EXPECT_EQ(BlueTooth::network()->getGameType(), BlueTooth::TYCOON);
    EXPECT_TRUE(onScreen(menu()->confirmationLabel()));

    // While it waits for the answer, another level proposes nothing.
    tapView(menu()->multiLevelButton(1));
    pumpAWhile();
    EXPECT_EQ(device.messages.size(), 1u);
    // The pending proposal keeps level 4 selected.
    EXPECT_EQ(menu()->selectedLevel(), 4);

    fromOther(encodePeerMessage(BlueTooth::PROPOSAL_REJECTED));
    // A rejection of a pending proposal raises one "Rejected" alert and returns the winner to the
    // selection view.
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Rejected"});
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->alerts().back()->message(),
              "The other player has rejected this level");
    EXPECT_FALSE(onScreen(menu()->confirmationLabel()));
    EXPECT_EQ(shownViews(), "select");
    // The alert is dismissed, so that the check after the next rejection sees an empty list.
    uikit::UIApplication::sharedApplication()->alerts().back()->pressButtonAtIndex(0);

    // A second rejection, with nothing waiting, is no news.
    fromOther(encodePeerMessage(BlueTooth::PROPOSAL_REJECTED));
    EXPECT_TRUE(alertTitles().empty());

    // Survival this time, and the other side accepts: the preview opens.
    tapView(menu()->survivalButton());
    tapView(menu()->multiLevelButton(1));
    ASSERT_TRUE(pump([&] { return device.messages.size() == 2; }));
    EXPECT_EQ(device.messages[1].buttonIndex, 1);
    EXPECT_EQ(device.messages[1].gameMode, 0);
    EXPECT_EQ(BlueTooth::network()->getGameType(), BlueTooth::SURVIVAL);
    // The acceptance answers the pending Survival proposal of level 1. The preview opens for that
    // level and closes every two-player view.
    fromOther(encodePeerMessage(BlueTooth::PROPOSAL_ACCEPTED));
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->levelNumber(), 1);
    EXPECT_EQ(shownViews(), "none");
}

TEST_F(ShellTwoPlayer, AnAcceptanceWithNoProposalWaitingOpensNothing)
{
    launch();
    connectAsWinner();
    // With no proposal pending, an acceptance leaves the winner on the selection view.
    fromOther(encodePeerMessage(BlueTooth::PROPOSAL_ACCEPTED));
    EXPECT_EQ(preview(), nullptr);
    EXPECT_EQ(shownViews(), "select");
}

TEST_F(ShellTwoPlayer, TheLoserSeesTheProposalAndAcceptsOrDeclines)
{
    struct Case {
        char const* what;
        int index, mode;
        char const* title;
        char const* description;
        int gameType;
        bool accept;
    };
    // The third case sends mode 7. Any non-zero mode is shown and stored as Tycoon, game type 1.
    for (Case c :
         {Case{"Tycoon, accepted", 2, 1, "Tycoon Mode", "Drive your opponent into bankruptcy", 1, true},
          Case{"Survival, declined", 5, 0, "Survival Mode", "First crash loses", 0, false},
          Case{"any non-zero mode is Tycoon", 0, 7, "Tycoon Mode", "Drive your opponent into bankruptcy", 1, false}}) {
        SCOPED_TRACE(c.what);
        launch();
        connectAsLoser();
        fromOther(encodeProposalMessage(c.index, c.mode));
        EXPECT_EQ(shownViews(), "waiting confirm");
        EXPECT_EQ(menu()->gameModeLabel()->text(), c.title);
        EXPECT_EQ(menu()->modeDescriptionLabel()->text(), c.description);
        EXPECT_EQ(BlueTooth::network()->getGameType(), c.gameType);
        // The airport image is named from the index plus one: index 2 gives "play3-iPad.png".
        EXPECT_EQ(menu()->selectedAirportImage()->image(),
                  uikit::UIImage::imageNamed("play" + std::to_string(c.index + 1) + "-iPad.png"));
        // Without this, two null images would pass the comparison above.
        EXPECT_NE(menu()->selectedAirportImage()->image(), nullptr);

        tapView(buttonWithImage(menu()->multiConfirmView(),
                                c.accept ? "accept_button-iPad.png" : "decline_button-iPad.png"));
        // The first message is the loser's TOSS_RESULT from connectAsLoser, so the answer is the
        // second.
        ASSERT_TRUE(pump([&] { return device.messages.size() == 2; }));
        EXPECT_EQ(device.messages[1].type, c.accept ? BlueTooth::PROPOSAL_ACCEPTED : BlueTooth::PROPOSAL_REJECTED);
        if (c.accept) {
            ASSERT_NE(preview(), nullptr);
            EXPECT_EQ(preview()->levelNumber(), c.index);
        } else {
            EXPECT_EQ(preview(), nullptr);
            EXPECT_EQ(shownViews(), "waiting"); // for the next proposal
        }
        TearDown();
        SetUp();
        device = OtherDevice();
        other->setDelegate(&device);
    }
}

TEST_F(ShellTwoPlayer, AProposalOfALevelOutsideTheListIsRejectedAndShowsNothing)
{
    launch();
    connectAsLoser();
    int const levels = int(menu()->airports().size());
    // Tries one past the last airport, a negative index, and a far larger one.
    for (int index : {levels, -1, 1 << 30}) {
        SCOPED_TRACE(index);
        fromOther(encodeProposalMessage(index, 1));
        ASSERT_TRUE(pump([&] { return device.messages.back().type == BlueTooth::PROPOSAL_REJECTED; }));
        EXPECT_EQ(shownViews(), "waiting");
        // The proposal asked for Tycoon (mode 1), yet the game type stays Survival, so a rejected
        // proposal leaves the mode unchanged.
        EXPECT_EQ(BlueTooth::network()->getGameType(), BlueTooth::SURVIVAL);
        EXPECT_TRUE(alertTitles().empty());
        // Cleared so that each index's check sees only its own answer.
        device.messages.clear();
    }
}

TEST_F(ShellTwoPlayer, WhileTheTossIsPendingTheMenuShowsNeitherView)
{
    launch();
    // The program's side is connected and has tossed; the other's toss has
    // not come yet.
    auto [here, there] = gamekit::GKSession::connectedPair(BlueTooth::kSessionID, "Here", "There");
    SessionRecorder waitHere, waitThere;
    here->setDelegate(&waitHere);
    there->setDelegate(&waitThere);
    // The other session's data goes to the recorder, and no link sees it. The program's toss
    // therefore gets no answer, and the program stays at type 2.
    there->setDataReceiveHandler(&waitThere, nullptr);
    ASSERT_TRUE(pump([&] { return !waitHere.events.empty() && !waitThere.events.empty(); }));
    BlueTooth::network()->peerPickerControllerDidConnectPeer(nullptr, there->peerID(), here.get());
    ASSERT_TRUE(BlueTooth::network()->hasConnection());
    // The first event is the connection; the second is the program's toss arriving.
    ASSERT_TRUE(pump([&] { return waitThere.events.size() == 2; })); // the toss arrived there
    ASSERT_EQ(BlueTooth::network()->getClientServerType(), 2);
    // Leaving the menu and coming back, which is the menu's path back from a game, must not show
    // either view while the toss is undecided.
    menu()->viewWillDisappear(false);
    menu()->viewWillAppear(false);
    EXPECT_EQ(shownViews(), "none");
    BlueTooth::network()->disconnect();
    // The third event is the disconnection, seen before the recorders are detached.
    ASSERT_TRUE(pump([&] { return waitThere.events.size() == 3; }));
    // The recorders are detached before they leave scope, since the session lives on inside the
    // pair.
    there->setDelegate(nullptr);
    there->setDataReceiveHandler(nullptr, nullptr);
}

TEST_F(ShellTwoPlayer, BackOnTheMenuEachSideSeesItsView)
{
    struct Case {
        char const* what;
        bool win;
        char const* view;
    };
    for (Case c : {Case{"winner", true, "select"}, Case{"loser", false, "waiting"}}) {
        SCOPED_TRACE(c.what);
        launch();
        if (c.win) {
            connectAsWinner();
            ASSERT_TRUE(pump([&] { return levelsEnabled(0, 5); }));
            // The winner proposes level 3, and the other device accepts below; the loser's case
            // accepts a Survival proposal of level 3.
            tapView(menu()->multiLevelButton(3));
            ASSERT_TRUE(pump([&] { return !device.messages.empty(); }));
            fromOther(encodePeerMessage(BlueTooth::PROPOSAL_ACCEPTED));
        } else {
            connectAsLoser();
            fromOther(encodeProposalMessage(3, 0));
            tapView(buttonWithImage(menu()->multiConfirmView(), "accept_button-iPad.png"));
        }
        ASSERT_NE(preview(), nullptr);
        EXPECT_EQ(shownViews(), "none");
        // The game ends (or is left): back to the root, the link still up.
        settle(0.5);
        // Returns to the menu as leaving a game does, with the link still connected.
        navigation()->popToRootViewControllerAnimated(false);
        settle(0.5);
        ASSERT_EQ(top(), menu());
        EXPECT_EQ(shownViews(), c.view);
        if (c.win) {
            EXPECT_TRUE(levelsEnabled(0, 5));
            EXPECT_FALSE(onScreen(menu()->confirmationLabel()));
            // A new proposal goes out (the old one is answered).
            tapView(menu()->multiLevelButton(2));
            // The earlier proposal was answered, so the winner is not blocked and a new
            // LEVEL_PROPOSAL goes out.
            ASSERT_TRUE(pump([&] { return device.types().back() == BlueTooth::LEVEL_PROPOSAL; }));
        }
        TearDown();
        SetUp();
        device = OtherDevice();
        other->setDelegate(&device);
    }
}

TEST_F(ShellTwoPlayer, LosingThePeerOrLeavingClosesTheViews)
{
    launch();
    connectAsLoser();
    fromOther(encodeProposalMessage(1, 1));
    ASSERT_EQ(shownViews(), "waiting confirm");
    // The other side goes away while a Tycoon proposal is shown.
    other->disconnect();
    ASSERT_TRUE(pump([&] { return !BlueTooth::network()->hasConnection(); }));
    EXPECT_EQ(shownViews(), "none");
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Connection Lost"});
    // Losing the peer puts the game type back to Survival and raises a single "Connection Lost"
    // alert.
    EXPECT_EQ(BlueTooth::network()->getGameType(), BlueTooth::SURVIVAL);
    uikit::UIApplication::sharedApplication()->alerts().back()->pressButtonAtIndex(0);

    // Leaving with the selection view's disconnect: the other side hears of it.
    device = OtherDevice();
    other->setDelegate(&device);
    connectAsWinner();
    ASSERT_EQ(shownViews(), "select");
    tapView(buttonWithImage(menu()->multiSelectView(), "disconnect_button-iPad.png"));
    EXPECT_EQ(shownViews(), "none");
    EXPECT_FALSE(BlueTooth::network()->hasConnection());
    // The other device learns of it through peerHasDisconnected.
    ASSERT_TRUE(pump([&] { return device.disconnected; }));
    // Leaving of one's own accord raises no "Connection Lost" alert.
    EXPECT_TRUE(alertTitles().empty());
}
