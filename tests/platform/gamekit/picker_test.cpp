// The peer picker as the player sees it: an overlay over the window's
// screens, taps through the event pump, with a bare session on the other
// side (a private rendezvous directory, loopback TCP).
#include <gtest/gtest.h>

#include "PeerTestSupport.h"
#include "UIKitTestSupport.h"
#include "platform/gamekit/GKPeerPickerController.h"
#include "platform/uikit/UIButton.h"

using gamekit::GKPeerPickerController;
using gamekit::GKSession;

namespace {

class PickerDelegate : public gamekit::GKPeerPickerControllerDelegate {
public:
    // Records the requested type and gives the picker a new peer-mode session named Ana. It is
    // kept here so later checks can compare against it.
    GKSession* peerPickerControllerSessionForConnectionType(GKPeerPickerController*, int type) override {
        types.push_back(type);
        session = ns::adopt(ns::make<GKSession>("VLM", "Ana", gamekit::GKSessionModePeer));
        return session.get();
    }
    // Checks that the connected session is the one this delegate supplied, then dismisses the
    // picker. The tests then expect the overlay to be gone.
    void peerPickerControllerDidConnectPeer(GKPeerPickerController* picker, std::string const& peer,
                                            GKSession* s) override {
        connected.push_back(peer);
        EXPECT_EQ(s, session.get());
        picker->dismiss();
    }
    // Counts cancels so a test can check that exactly one arrived.
    void peerPickerControllerDidCancel(GKPeerPickerController*) override { ++cancelled; }

    ns::Ref<GKSession> session;
    std::vector<int> types;
    std::vector<std::string> connected;
    int cancelled = 0;
};

// Counts the appearance callbacks of the screen under the picker.
class Screen : public uikit::UIViewController {
public:
    // Every appearance callback adds one, so any nonzero count means the picker treated this
    // screen as hidden or shown.
    void viewWillAppear(bool) override { ++calls; }
    void viewDidAppear(bool) override { ++calls; }
    void viewWillDisappear(bool) override { ++calls; }
    void viewDidDisappear(bool) override { ++calls; }
    int calls = 0;
};

// Members are destroyed in reverse order, so env and its runtime directory outlive both sessions.
class GameKitPicker : public UIKitTest {
protected:
    // The picker and Bo's session are released before UIKitTest::TearDown runs.
    void TearDown() override {
        picker = nullptr;
        other = nullptr;
        UIKitTest::TearDown();
    }

    // The button titled so in the picker's panel, in landscape points.
    std::optional<CGPoint> buttonCentre(std::string const& title) {
        // The overlay's first subview is taken as the panel. A button's centre is its frame centre
        // plus the panel's origin. For example, panel origin (100,50) and button frame
        // (10,20,80,40) give (150,90).
        uikit::UIView* panel = picker->overlay()->subviews().at(0).get();
        for (auto const& v : panel->subviews())
            if (auto* b = dynamic_cast<uikit::UIButton*>(v.get());
                b && b->titleForState(uikit::UIControlStateNormal) == title) {
                CGRect p = panel->frame(), f = b->frame();
                return CGPointMake(p.origin.x + f.origin.x + f.size.width / 2,
                                   p.origin.y + f.origin.y + f.size.height / 2);
            }
        // With no button of that title, tapButton returns false and the caller's assertion fails
        // instead of tapping somewhere else.
        return std::nullopt;
    }
    bool tapButton(std::string const& title) {
        auto at = buttonCentre(title);
        if (!at) return false;
        tap(at->x, at->y);
        return true;
    }

    // Built first, so the private runtime directory and local-only discovery are set before any
    // session exists.
    ScopedPeerEnvironment env;
    PickerDelegate delegate;
    SessionRecorder otherSide;
    ns::Ref<GKPeerPickerController> picker;
    ns::Ref<GKSession> other;
};

}  // namespace

TEST_F(GameKitPicker, ListsTheOtherPlayerAndConnectsOnATap) {
    ASSERT_TRUE(makeWindow());
    auto screen = ns::adopt(ns::make<Screen>());
    window_->addSubview(screen->view());
    // Adding the view may send appearance callbacks of its own. Zeroing the count here leaves only
    // those the picker causes.
    screen->calls = 0;

    other = ns::adopt(ns::make<GKSession>("VLM", "Bo", gamekit::GKSessionModePeer));
    other->setDelegate(&otherSide);
    // Bo accepts every request, so tapping Bo's row can complete the connection.
    otherSide.answer = 1;
    other->setAvailable(true);

    picker = ns::adopt(ns::make<GKPeerPickerController>());
    picker->setDelegate(&delegate);
    picker->show();
    // show asks the delegate for a session at once, with the nearby type only.
    EXPECT_EQ(delegate.types, std::vector<int>{gamekit::GKPeerPickerConnectionTypeNearby});
    // The fake clock moves 10 ms per pass so discovery timers fire. The wait ends when Bo is the
    // only row.
    ASSERT_TRUE(pumpUntil([&] { return picker->listedNames() == std::vector<std::string>{"Bo"}; }, true));
    EXPECT_EQ(picker->statusText(), "Choose a player:");
    ASSERT_EQ(picker->overlay()->window(), window_.get());
    // Over the screen: the panel's dark grey shows beside the rows, the row in white.
    Picture shown = draw();
    // At x 307 the panel's dark grey shows, within 12 of 31 per channel. At x 400 the row is
    // white.
    EXPECT_TRUE(near(shown.at(307, 384), {31, 31, 31, 255}, 12)) << rgbText(shown.at(307, 384));
    EXPECT_TRUE(near(shown.at(400, 384), {255, 255, 255, 255})) << rgbText(shown.at(400, 384));

    ASSERT_TRUE(tapButton("Bo"));
    ASSERT_TRUE(pumpUntil([&] { return !delegate.connected.empty(); }, true));
    EXPECT_EQ(delegate.connected, std::vector<std::string>{other->peerID()});
    // Bo's side received the request under Ana's session's peer id, so the link went through the
    // delegate's session.
    EXPECT_TRUE(otherSide.has("request " + delegate.session->peerID()));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->overlay()->window(), nullptr);
    // Once connected, Ana's session stops being available.
    EXPECT_FALSE(delegate.session->isAvailable());
    // Still zero, because the picker is an overlay on the window and not a presented screen.
    EXPECT_EQ(screen->calls, 0);  // an overlay, not a screen
}

TEST_F(GameKitPicker, TheChosenSideAcceptsOrDeclines) {
    ASSERT_TRUE(makeWindow());
    picker = ns::adopt(ns::make<GKPeerPickerController>());
    picker->setDelegate(&delegate);
    picker->show();
    other = ns::adopt(ns::make<GKSession>("VLM", "Bo", gamekit::GKSessionModePeer));
    other->setDelegate(&otherSide);
    other->setAvailable(true);
    std::string const ana = delegate.session->peerID();
    // Bo can only ask once its delegate has a state-0 event for Ana, so the test waits for that
    // first.
    ASSERT_TRUE(pumpUntil([&] { return otherSide.has("state " + ana + " 0"); }, true));

    other->connectToPeer(ana, 5);
    ASSERT_TRUE(pumpUntil([&] { return picker->isAsking(); }, true));
    EXPECT_EQ(picker->statusText(), "Bo would like to play.");
    // While a request is pending, the picker lists no players.
    EXPECT_TRUE(picker->listedNames().empty());
    ASSERT_TRUE(tapButton("Decline"));
    // The decline reaches Bo as a failure with the reason "declined". The picker stays open for
    // another choice.
    ASSERT_TRUE(pumpUntil([&] { return otherSide.has("failed " + ana + " declined"); }, true));
    EXPECT_FALSE(picker->isAsking());
    EXPECT_TRUE(picker->isVisible());

    // A new request after a decline is allowed, and this time it is accepted.
    other->connectToPeer(ana, 5);
    ASSERT_TRUE(pumpUntil([&] { return picker->isAsking(); }, true));
    ASSERT_TRUE(tapButton("Accept"));
    // Both sides must agree: Ana's delegate reports the connection, and Bo sees state 2 for Ana.
    ASSERT_TRUE(pumpUntil([&] { return !delegate.connected.empty() && otherSide.has("state " + ana + " 2"); }, true));
    EXPECT_EQ(delegate.connected, std::vector<std::string>{other->peerID()});
}

TEST_F(GameKitPicker, CancelAndAWithdrawnRequest) {
    ASSERT_TRUE(makeWindow());
    picker = ns::adopt(ns::make<GKPeerPickerController>());
    picker->setDelegate(&delegate);
    picker->show();
    EXPECT_EQ(picker->statusText(), "Looking for other players…");
    other = ns::adopt(ns::make<GKSession>("VLM", "Bo", gamekit::GKSessionModePeer));
    other->setDelegate(&otherSide);
    other->setAvailable(true);
    std::string const ana = delegate.session->peerID();
    ASSERT_TRUE(pumpUntil([&] { return otherSide.has("state " + ana + " 0"); }, true));
    other->connectToPeer(ana, 5);
    ASSERT_TRUE(pumpUntil([&] { return picker->isAsking(); }, true));
    // Withdrawing the request ends the asking state, and the status names the caller as gone.
    other->cancelConnectToPeer(ana);
    ASSERT_TRUE(pumpUntil([&] { return !picker->isAsking(); }, true));
    EXPECT_EQ(picker->statusText(), "Bo is gone.");

    ASSERT_TRUE(tapButton("Cancel"));
    // Cancel reaches the delegate and hides the picker at once, without pumping the loop.
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_FALSE(delegate.session->isAvailable());
    // Ana's session becoming unavailable reaches Bo as state 1 for Ana.
    ASSERT_TRUE(pumpUntil([&] { return otherSide.has("state " + ana + " 1"); }, true));
}

// Players of the same name are told apart by their computers' names, and
// numbered where that is the same too; the asked side sees the caller as
// listed. Several copies under one account on one computer thus show
// distinct rows.
TEST_F(GameKitPicker, PlayersOfTheSameNameAreToldApart) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    using Labels = std::vector<std::string>;
    // Labels keep entry order. A computer name is added in parentheses only when another entry
    // shares the player's name. Identical labels get numbers from 2 up: four entries give "Ana
    // (desk)", "Ana (desk) 2", "Ana (lap)", "Ana (desk) 3". An empty computer name adds no
    // parentheses.
    EXPECT_EQ(gamekit::distinctPeerLabels({}), Labels{});
    EXPECT_EQ(gamekit::distinctPeerLabels(Entries{{"Ana", "desk"}, {"Bo", "desk"}}), (Labels{"Ana", "Bo"}));
    EXPECT_EQ(gamekit::distinctPeerLabels(Entries{{"Ana", "desk"}, {"Bo", "desk"}, {"Ana", "lap"}}),
              (Labels{"Ana (desk)", "Bo", "Ana (lap)"}));
    EXPECT_EQ(gamekit::distinctPeerLabels(Entries{{"Ana", "desk"}, {"Ana", "desk"}, {"Ana", "lap"}, {"Ana", "desk"}}),
              (Labels{"Ana (desk)", "Ana (desk) 2", "Ana (lap)", "Ana (desk) 3"}));
    EXPECT_EQ(gamekit::distinctPeerLabels(Entries{{"Ana", ""}, {"Ana", ""}}), (Labels{"Ana", "Ana 2"}));

    ASSERT_TRUE(makeWindow());
    std::string const host = gamekit::localHostName();
    // Both Bo sessions run on this computer, so both rows carry its name, unless that name is
    // empty.
    std::string const same = host.empty() ? "Bo" : "Bo (" + host + ")";
    other = ns::adopt(ns::make<GKSession>("VLM", "Bo", gamekit::GKSessionModePeer));
    other->setAvailable(true);
    // Only twin reports to otherSide; the other Bo session has no delegate.
    auto twin = ns::adopt(ns::make<GKSession>("VLM", "Bo", gamekit::GKSessionModePeer));
    twin->setDelegate(&otherSide);
    twin->setAvailable(true);
    picker = ns::adopt(ns::make<GKPeerPickerController>());
    picker->setDelegate(&delegate);
    picker->show();
    ASSERT_TRUE(pumpUntil([&] { return picker->listedNames().size() == 2; }, true));
    auto names = picker->listedNames();
    // Which Bo is listed first is not fixed, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Labels{same, same + " 2"}));

    twin->connectToPeer(delegate.session->peerID(), 5);
    ASSERT_TRUE(pumpUntil([&] { return picker->isAsking(); }, true));
    // The caller is named as listed, but either Bo may hold the "2", so both labels pass.
    EXPECT_TRUE(picker->statusText() == same + " would like to play." ||
                picker->statusText() == same + " 2 would like to play.")
        << picker->statusText();
    // Declines directly, without tapping the button.
    picker->pressDecline();
    twin->setAvailable(false);
    // With twin gone only one Bo remains, and its label drops the computer name and number.
    ASSERT_TRUE(pumpUntil([&] { return picker->listedNames() == Labels{"Bo"}; }, true));
}

// The device's name is the account's: the full name of the password
// database's comment field, else the login name.
TEST(GameKitNames, TheDeviceNameIsTheAccountsFullNameElseItsLogin) {
    struct Case {
        std::string comment, login, expected;
    };
    // Seventy characters, to check the cut to 64.
    std::string const longName(70, 'x');
    // The name is the comment's text before its first comma, trimmed. & becomes the login with a
    // capital first letter. An empty result, or one holding a tab, falls back to the login. Names
    // are cut to 64 bytes without splitting a character. With neither a name nor a login, the
    // fixed name "Velmora" is used.
    std::vector<Case> cases = {
        {"Ana Lima,Room 4,555-1234,,", "ana", "Ana Lima"},
        {"Ana Lima", "ana", "Ana Lima"},
        {"& Lima", "ana", "Ana Lima"},
        {"  Zoë Ångström ,,", "zoe", "Zoë Ångström"},
        {"", "ana", "ana"},
        {",,,", "ana", "ana"},
        {"bad\tname", "ana", "ana"},
        {longName, "ana", std::string(64, 'x')},
        {std::string(63, 'x') + "é", "ana", std::string(63, 'x')},  // never half a character
        {"", "", "Velmora"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(GKSession::nameForAccount(c.comment, c.login), c.expected) << c.comment << " / " << c.login;
    // The name derived from this machine's account must pass isValidDisplayName.
    EXPECT_TRUE(gamekit::isValidDisplayName(GKSession::deviceName()));
}
