// Two copies of the program, each headless in its own process with its own
// home, meeting through a private rendezvous directory and loopback TCP:
// the two-player button and the pickers connect them, the toss decides, the
// winner proposes level 2 in Tycoon on its selection view and the loser
// accepts on its confirmation view; both build it. A take-off on one
// airport brings an arrival to the other, a pause pauses both, a Tycoon
// bankruptcy and a Survival crash end both games ("You Lose" / "You Win"),
// a quit aborts the other's game, no resume file is kept, and a killed copy
// is noticed.
//
// The parent test starts this test binary twice more, running the disabled
// child test, and drives each child over a pair of pipes: one command a line
// in, one answer a line out.
#include "ShellTestSupport.h"

#include "ChildProcessSupport.h"
#include "PeerTestSupport.h"
#include "app/DesktopLifecycle.h"
#include "game/link/PeerMessage.h"
#include "game/model/Aircraft.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "game/resume/Serializer.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/GameLayer.h"
#include "game/scene/HUDNode.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"

#include <chrono>
#include <csignal>
#include <sstream>

using namespace shelltest;
using childtest::reply;

namespace {

// One copy of the program, driven by commands.
class ShellTwoPlayerProcesses : public ShellTest {
protected:
    MainMenuViewController* menu() { return delegate_->mainMenu(); }

    // A pass of the loop. The copies run on the real clock, as the program
    // does: the peer link keeps itself alive and notices silence in real
    // time, and a copy that falls behind skips frames instead of drawing
    // every one it missed.
    void pass() { ns::RunLoop::main().runOnce(0.005); }
    std::unique_ptr<DesktopLifecycle> lifecycle_;
    bool until(std::function<bool()> const& done, double seconds = 120)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            pass();
        return done();
    }
    static bool onScreen(uikit::UIView* v) { return v && v->window() && !v->isHidden(); }
    std::string views()
    {
        std::string s;
        for (auto const& [name, v] :
             {std::pair{"select", menu()->multiSelectView()}, std::pair{"waiting", menu()->multiLoadingView()},
              std::pair{"confirm", menu()->multiConfirmView()}})
            if (onScreen(v))
                s += std::string(s.empty() ? "" : " ") + name;
        return s.empty() ? "none" : s;
    }
    std::string topName()
    {
        if (top() == menu())
            return "menu";
        if (dynamic_cast<PlayViewController*>(top()))
            return "preview";
        if (game())
            return "game";
        return "other";
    }
    std::string delegateName()
    {
        BlueToothDelegate* d = BlueTooth::network()->getDelegate();
        if (!d)
            return "none";
        if (d == menu())
            return "menu";
        if (dynamic_cast<GameViewController*>(d))
            return "a game";
        if (dynamic_cast<PlayViewController*>(d))
            return "a preview";
        return "other";
    }
    uikit::UIAlertView* alertTitled(std::string const& title)
    {
        for (auto const& a : uikit::UIApplication::sharedApplication()->alerts())
            if (a->title() == title)
                return a.get();
        return nullptr;
    }
    int arrivals()
    {
        int n = 0;
        if (game())
            for (auto const& a : game()->gameModel()->aircraft)
                n += a->departing ? 0 : 1;
        return n;
    }
    // A departure cleared for take-off on this airport, flown until it is up.
    std::string takeOff()
    {
        GameModel& model = *game()->gameModel();
        for (auto const& runway : model.airport->runways) {
            if (runway->enabledTaxiPaths.empty())
                continue;
            auto a = std::make_shared<Aircraft>();
            a->spawnDeparting(runway);
            model.addDepartingAircraft(a);
            a->takeOff();
            a->taxi();
            int const before = model.takeoffs;
            for (int i = 0; i < 20000 && model.takeoffs == before; ++i) {
                model.advanceAll(0.05f);
                if (i % 100 == 99)
                    pass(); // the link stays alive meanwhile
            }
            return "takeoffs " + std::to_string(model.takeoffs - before);
        }
        return "no runway";
    }

    // The command loop. Answers one line per command (see the parent).
    void serve(int in, int out);
};

void ShellTwoPlayerProcesses::serve(int in, int out)
{
    std::string buffer;
    BlueTooth* link = BlueTooth::network();
    while (true) {
        auto next = childtest::nextCommand(in, buffer, [this] { pass(); });
        if (!next)
            return;
        std::string const command = *next;
        std::istringstream words(command);
        std::string verb, rest;
        words >> verb;
        std::getline(words >> std::ws, rest);
        bool const needsGame = verb == "pause" || verb == "bankrupt" || verb == "quit" || verb == "crash";
        if (needsGame && !game()) {
            reply(out, "no game");
            continue;
        }
        if (verb == "silence") { // "silence SECONDS": the link's limit (0: the program's)
            gamekit::GKSession::setSilenceLimitForTesting(std::atof(rest.c_str()));
            reply(out, "ok");
        } else if (verb == "name") { // "name NAME": the name the player entered on a game-over screen
            preferences()->setStringValue(rest, "name");
            preferences()->flush();
            reply(out, "ok");
        } else if (verb == "listed") { // the names the picker lists, once it lists any
            if (!until([&] { return link->picker() && !link->picker()->listedNames().empty(); })) {
                reply(out, "nobody listed");
                continue;
            }
            std::string names;
            for (auto const& n : link->picker()->listedNames())
                names += (names.empty() ? "" : "|") + n;
            reply(out, names);
        } else if (verb == "focus") { // "focus lost|back", as the desktop window's focus changes
            if (!lifecycle_)
                lifecycle_ = std::make_unique<DesktopLifecycle>(uikit::UIApplication::sharedApplication());
            if (rest == "lost")
                lifecycle_->focusLost();
            else
                lifecycle_->focusGained();
            reply(out, !game() ? "no game" : game()->isRunning() ? "running" : "paused");
        } else if (verb == "connect") {
            tapView(buttonWithImage(menu()->view(), "twoPlayer_button-iPad.png"));
            reply(out, link->picker() ? "ok" : "no picker");
        } else if (verb == "choose") {
            if (!until([&] { return link->picker() && !link->picker()->listedNames().empty(); })) {
                reply(out, "nobody listed");
                continue;
            }
            auto peers = link->picker()->session()->peersWithConnectionState(gamekit::GKPeerStateAvailable);
            link->picker()->choosePeer(peers.at(0));
            reply(out, "ok");
        } else if (verb == "result") {
            bool decided = until([&] { return link->hasConnection() && link->getClientServerType() != 2; });
            reply(out, decided ? "result " + std::to_string(link->getClientServerType()) : "timeout");
        } else if (verb == "views") { // "views [EXPECTED]": waits for them, answers what stays
            // The views settle once the other side's word (9) is in: waited
            // for, then a moment more in which they must not change.
            if (!rest.empty())
                until([&] { return views() == rest; });
            until([] { return false; }, 0.3);
            reply(out, views());
        } else if (verb == "propose") { // "propose LEVEL MODE"
            int level = 0, mode = 0;
            std::istringstream(rest) >> level >> mode;
            if (!until([&] { return menu()->multiLevelButton(level)->isEnabled(); })) {
                reply(out, "level disabled");
                continue;
            }
            tapView(mode ? menu()->tycoonButton() : menu()->survivalButton());
            tapView(menu()->multiLevelButton(level));
            if (menu()->proposalPending()) {
                reply(out, "ok");
                continue;
            }
            uikit::UIButton* button = menu()->multiLevelButton(level);
            uikit::UIWindow* window = uikit::UIApplication::sharedApplication()->keyWindow();
            CGRect const r = button->convertRectToView(button->bounds(), nullptr);
            uikit::UIView* hit =
                window->hitTest(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2), nullptr);
            std::string alerts;
            for (auto const& a : uikit::UIApplication::sharedApplication()->alerts())
                alerts += " alert " + a->title();
            reply(out, "not sent (" + topName() + ", " + views() + ", hit " + (hit ? hit->className() : "nothing") +
                           " tag " + std::to_string(hit ? hit->tag() : -1) + ", enabled " +
                           std::to_string(button->isEnabled()) + alerts + ", ignoring " +
                           std::to_string(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents()) +
                           ", transition " + std::to_string(uikit::UIViewController::isTransitionRunning()) + ")");
        } else if (verb == "confirm") {
            if (!until([&] { return onScreen(menu()->multiConfirmView()); })) {
                reply(out, "timeout");
                continue;
            }
            reply(out, menu()->gameModeLabel()->text() + " " + std::to_string(menu()->selectedLevel()));
        } else if (verb == "accept") {
            tapView(buttonWithImage(menu()->multiConfirmView(), "accept_button-iPad.png"));
            std::string alerts;
            for (auto const& a : uikit::UIApplication::sharedApplication()->alerts())
                alerts += " alert " + a->title();
            reply(out,
                  topName() == "preview"
                      ? "ok"
                      : "not accepted (" + topName() + ", " + views() + alerts + ", ignoring " +
                            std::to_string(uikit::UIApplication::sharedApplication()->isIgnoringInteractionEvents()) +
                            ", transition " + std::to_string(uikit::UIViewController::isTransitionRunning()) + ")");
        } else if (verb == "game") {
            bool running = until([&] { return game() && game()->isRunning(); });
            reply(out, running ? "game " + std::to_string(game()->levelNumber()) + " type " +
                                     std::to_string(link->getGameType())
                               : "no game (" + topName() + ", delegate " + delegateName() + ", pending " +
                                     std::to_string(menu()->proposalPending()) + ")");
        } else if (verb == "takeoff") {
            reply(out, game() ? takeOff() : "no game");
        } else if (verb == "arrivals") {
            until([&] { return arrivals() > 0; });
            reply(out, "arrivals " + std::to_string(arrivals()));
        } else if (verb == "pause") {
            game()->hudNode()->pauseInvocation()->invoke();
            reply(out, game()->isRunning() ? "running" : "paused");
        } else if (verb == "running") { // "running yes|no": waits for that state
            bool const want = rest == "yes";
            until([&] { return game() && game()->isRunning() == want; });
            reply(out, game() ? (game()->isRunning() ? "running" : "paused") : "no game");
        } else if (verb == "crash") {
            crashTwoArrivals();
            reply(out, "ok");
        } else if (verb == "bankrupt") {
            game()->gameModel()->score = -1;
            reply(out, "ok");
        } else if (verb == "quit") {
            game()->hudNode()->quitInvocation()->invoke();
            uikit::UIAlertView* prompt = alertTitled("Quit?");
            if (!prompt) {
                reply(out, "no prompt");
                continue;
            }
            prompt->pressButtonAtIndex(1);
            reply(out, "ok");
        } else if (verb == "alert") { // "alert TITLE": waits for it and answers it
            if (!until([&] { return alertTitled(rest) != nullptr; })) {
                reply(out, "timeout");
                continue;
            }
            std::string const message = alertTitled(rest)->message();
            alertTitled(rest)->pressButtonAtIndex(0);
            reply(out, message);
        } else if (verb == "top") { // "top NAME": waits for it
            bool settled = until([&] { return topName() == rest && !uikit::UIViewController::isTransitionRunning(); });
            reply(out, topName() + (settled ? "" : " (moving)"));
        } else if (verb == "resumefile") {
            reply(out, Serializer::resumeAvailable() ? "yes" : "no");
        } else if (verb == "state") {
            reply(out, std::string(link->hasConnection() ? "connected" : "alone") + " " +
                           std::to_string(link->getClientServerType()) + " " + std::to_string(link->getGameType()));
        } else if (verb == "exit") {
            link->disconnect();
            reply(out, "bye");
            return;
        } else {
            reply(out, "unknown command");
        }
    }
}

// ---- the parent ---------------------------------------------------------------------------------------

// A copy running the child test above, in its own home, answering within 180 s.
// The home is named after the parent test as well: the suite runs these tests
// side by side, and each clears its copies' homes as it starts them.
class Child : public childtest::Child {
public:
    Child(std::string const& name, std::vector<std::string> const& extraEnv)
        : childtest::Child("two-player-" + name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                           "ShellTwoPlayerProcesses.DISABLED_Child", withName(name, extraEnv), 180000)
    {
    }

private:
    static std::vector<std::string> withName(std::string const& name, std::vector<std::string> env)
    {
        env.insert(env.begin(), "VELMORA_CHILD_NAME=" + name);
        return env;
    }
};

} // namespace

TEST_F(ShellTwoPlayerProcesses, DISABLED_Child)
{
    char const* in = std::getenv("VELMORA_CHILD_IN");
    char const* out = std::getenv("VELMORA_CHILD_OUT");
    ASSERT_TRUE(in && out);
    ns::ScopedClock realTime(ns::ClockKind::Monotonic, nullptr);
    launch();
    serve(std::atoi(in), std::atoi(out));
}

// Copies of the sanitized build on a loaded machine take far longer to
// build a level than the program (seconds, each on its own schedule), so
// their link waits longer for a silent peer where liveness is not tested.
constexpr char const* kPatientLink = "silence 120";

TEST(ShellTwoPlayerGame, TwoCopiesPlayALevelTogether)
{
    ScopedPeerEnvironment env; // the children inherit the directory and local-only discovery
    Child a("A", {});
    Child b("B", {"VELMORA_PEER_AUTOACCEPT=1"});
    ASSERT_EQ(a.ask(kPatientLink), "ok");
    ASSERT_EQ(b.ask(kPatientLink), "ok");
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_EQ(b.ask("connect"), "ok");
    ASSERT_EQ(a.ask("choose"), "ok");
    std::string const ra = a.ask("result"), rb = b.ask("result");
    ASSERT_TRUE(ra == "result 0" || ra == "result 1") << ra;
    ASSERT_EQ(rb, ra == "result 0" ? "result 1" : "result 0");
    Child& winner = ra == "result 0" ? a : b;
    Child& loser = ra == "result 0" ? b : a;
    EXPECT_EQ(winner.ask("views select"), "select");
    EXPECT_EQ(loser.ask("views waiting"), "waiting");

    // Level 2 in Tycoon, proposed and accepted; both build it.
    ASSERT_EQ(winner.ask("propose 1 1"), "ok");
    ASSERT_EQ(loser.ask("confirm"), "Tycoon Mode 1");
    ASSERT_EQ(loser.ask("accept"), "ok");
    ASSERT_EQ(winner.ask("game"), "game 1 type 1");
    ASSERT_EQ(loser.ask("game"), "game 1 type 1");

    // A take-off on A spawns an arrival on B.
    EXPECT_EQ(a.ask("takeoff"), "takeoffs 1");
    EXPECT_EQ(b.ask("arrivals"), "arrivals 1");

    // Pause on A pauses B; again, and both run.
    EXPECT_EQ(a.ask("pause"), "paused");
    EXPECT_EQ(b.ask("running no"), "paused");
    EXPECT_EQ(a.ask("pause"), "running");
    EXPECT_EQ(b.ask("running yes"), "running");

    // A goes bankrupt: it loses, B wins, both are back on the menu, each
    // with its view, and neither keeps a resume file.
    EXPECT_EQ(a.ask("bankrupt"), "ok");
    EXPECT_EQ(a.ask("alert You Lose"), "You have lost the game");
    EXPECT_EQ(b.ask("alert You Win"), "You have won the game");
    EXPECT_EQ(a.ask("top menu"), "menu");
    EXPECT_EQ(b.ask("top menu"), "menu");
    EXPECT_EQ(winner.ask("views select"), "select");
    EXPECT_EQ(loser.ask("views waiting"), "waiting");
    EXPECT_EQ(a.ask("resumefile"), "no");
    EXPECT_EQ(b.ask("resumefile"), "no");

    // Survival: the first crash, on B, ends both games.
    ASSERT_EQ(winner.ask("propose 3 0"), "ok");
    ASSERT_EQ(loser.ask("confirm"), "Survival Mode 3");
    ASSERT_EQ(loser.ask("accept"), "ok");
    ASSERT_EQ(winner.ask("game"), "game 3 type 0");
    ASSERT_EQ(loser.ask("game"), "game 3 type 0");
    EXPECT_EQ(b.ask("crash"), "ok");
    EXPECT_EQ(b.ask("alert You Lose"), "You have lost the game");
    EXPECT_EQ(a.ask("alert You Win"), "You have won the game");
    EXPECT_EQ(a.ask("top menu"), "menu");
    EXPECT_EQ(b.ask("top menu"), "menu");

    // Another game; quitting A aborts B's.
    ASSERT_EQ(winner.ask("propose 0 0"), "ok");
    ASSERT_EQ(loser.ask("confirm"), "Survival Mode 0");
    ASSERT_EQ(loser.ask("accept"), "ok");
    ASSERT_EQ(winner.ask("game"), "game 0 type 0");
    ASSERT_EQ(loser.ask("game"), "game 0 type 0");
    EXPECT_EQ(a.ask("quit"), "ok");
    EXPECT_EQ(b.ask("alert Game Aborted"), "The other player has quit the game");
    EXPECT_EQ(a.ask("top menu"), "menu");
    EXPECT_EQ(b.ask("top menu"), "menu");
    EXPECT_EQ(a.ask("resumefile"), "no");
    EXPECT_EQ(b.ask("resumefile"), "no");

    // A copy killed during a game is noticed: the game ends, the menu
    // shows no two-player view, the next game is a single-player one.
    ASSERT_EQ(winner.ask("propose 1 1"), "ok");
    ASSERT_EQ(loser.ask("confirm"), "Tycoon Mode 1");
    ASSERT_EQ(loser.ask("accept"), "ok");
    ASSERT_EQ(winner.ask("game"), "game 1 type 1");
    ASSERT_EQ(loser.ask("game"), "game 1 type 1");
    b.kill();
    EXPECT_EQ(a.ask("alert Connection Lost"), "Connection to peer has been lost");
    EXPECT_EQ(a.ask("top menu"), "menu");
    EXPECT_EQ(a.ask("resumefile"), "no");
    EXPECT_EQ(a.ask("state"), "alone 2 0");
    EXPECT_EQ(a.ask("views none"), "none");
    EXPECT_EQ(a.ask("exit"), "bye");
    int status = a.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Names, focus and a stopped copy: each picker lists the other player by
// the name entered on its game-over screen, or else by the account's name
// (both copies run under one account on one computer). In a game, losing
// the window's focus on one copy pauses both and its player's play resumes
// both. A copy stopped (SIGSTOP) says nothing any more: the other shows
// "Connection Lost" within 10 s (the program's limit is 5 s) and goes back to
// the menu; resumed, the stopped copy finds the link gone, says so too, and
// neither connects again by itself.
TEST(ShellTwoPlayerGame, NamesFocusAndAStoppedCopy)
{
    ScopedPeerEnvironment env;
    Child a("A", {});
    Child b("B", {"VELMORA_PEER_AUTOACCEPT=1"});
    ASSERT_EQ(a.ask(kPatientLink), "ok");
    ASSERT_EQ(b.ask(kPatientLink), "ok");
    ASSERT_EQ(a.ask("name Ann"), "ok");
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_EQ(b.ask("connect"), "ok");
    EXPECT_EQ(b.ask("listed"), "Ann");
    EXPECT_EQ(a.ask("listed"), gamekit::GKSession::deviceName());
    ASSERT_EQ(a.ask("choose"), "ok");
    std::string const ra = a.ask("result"), rb = b.ask("result");
    ASSERT_TRUE(ra == "result 0" || ra == "result 1") << ra;
    ASSERT_EQ(rb, ra == "result 0" ? "result 1" : "result 0");
    Child& winner = ra == "result 0" ? a : b;
    Child& loser = ra == "result 0" ? b : a;
    ASSERT_EQ(winner.ask("propose 1 0"), "ok");
    ASSERT_EQ(loser.ask("confirm"), "Survival Mode 1");
    ASSERT_EQ(loser.ask("accept"), "ok");
    ASSERT_EQ(winner.ask("game"), "game 1 type 0");
    ASSERT_EQ(loser.ask("game"), "game 1 type 0");

    EXPECT_EQ(a.ask("focus lost"), "paused");
    EXPECT_EQ(b.ask("running no"), "paused");
    EXPECT_EQ(a.ask("focus back"), "paused"); // the game waits for the player
    EXPECT_EQ(b.ask("running no"), "paused");
    EXPECT_EQ(a.ask("pause"), "running");
    EXPECT_EQ(b.ask("running yes"), "running");

    // The program's limit from here on: the game runs, nothing stalls long.
    ASSERT_EQ(a.ask("silence 0"), "ok");
    ASSERT_EQ(b.ask("silence 0"), "ok");
    auto const stopped = std::chrono::steady_clock::now();
    b.signal(SIGSTOP);
    EXPECT_EQ(a.ask("alert Connection Lost"), "Connection to peer has been lost");
    double const waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_LE(waited, 10.0);
    EXPECT_GE(waited, 4.0); // not before the peer has been silent for a while
    EXPECT_EQ(a.ask("top menu"), "menu");
    EXPECT_EQ(a.ask("state"), "alone 2 0");

    b.signal(SIGCONT);
    EXPECT_EQ(b.ask("alert Connection Lost"), "Connection to peer has been lost");
    EXPECT_EQ(b.ask("top menu"), "menu");
    EXPECT_EQ(b.ask("state"), "alone 2 0");
    EXPECT_EQ(a.ask("views none"), "none");
    EXPECT_EQ(b.ask("views none"), "none");
    EXPECT_EQ(a.ask("state"), "alone 2 0");
    EXPECT_EQ(a.ask("exit"), "bye");
    EXPECT_EQ(b.ask("exit"), "bye");
}
