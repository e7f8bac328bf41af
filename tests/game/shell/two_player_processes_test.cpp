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

#include "PeerTestSupport.h"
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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

extern char** environ;

using namespace shelltest;

namespace {

void reply(int fd, std::string line)
{
    line += "\n";
    (void)!::write(fd, line.data(), line.size());
}

uikit::UIButton* buttonWithImage(uikit::UIView* root, std::string const& image)
{
    for (auto const& sub : root->subviews()) {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->imageForState(uikit::UIControlStateNormal) == uikit::UIImage::imageNamed(image))
            return b;
        if (uikit::UIButton* inner = buttonWithImage(sub.get(), image))
            return inner;
    }
    return nullptr;
}

// One copy of the program, driven by commands.
class ShellTwoPlayerProcesses : public ShellTest {
protected:
    MainMenuViewController* menu() { return delegate_->mainMenu(); }
    GameViewController* game() { return dynamic_cast<GameViewController*>(top()); }

    // A pass of the loop; the fake clock follows along.
    void pass()
    {
        ns::RunLoop::main().runOnce(0.005);
        advance(0.01);
    }
    bool until(std::function<bool()> const& done, double seconds = 45)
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
            for (int i = 0; i < 20000 && model.takeoffs == before; ++i)
                model.advanceAll(0.05f);
            return "takeoffs " + std::to_string(model.takeoffs - before);
        }
        return "no runway";
    }

    // Two arrivals at one spot: they collide on the next step.
    void crash()
    {
        GameModel& model = *game()->gameModel();
        for (int k = 0; k < 2; ++k) {
            auto a = std::make_shared<Aircraft>();
            a->spawnArriving(model.airport->runways[0]);
            model.addArrivingAircraft(a);
            AircraftNode* node = AircraftNode::node();
            node->setAircraft(a);
            game()->gameLayer()->addAircraftNode(node);
        }
    }

    // The command loop. Answers one line per command (see the parent).
    void serve(int in, int out);
};

void ShellTwoPlayerProcesses::serve(int in, int out)
{
    std::string buffer;
    BlueTooth* link = BlueTooth::network();
    while (true) {
        std::size_t eol;
        while ((eol = buffer.find('\n')) == std::string::npos) {
            pollfd p{in, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) {
                char chunk[256];
                ssize_t n = ::read(in, chunk, sizeof chunk);
                if (n <= 0)
                    return;
                buffer.append(chunk, std::size_t(n));
            } else {
                pass();
            }
        }
        std::string const command = buffer.substr(0, eol);
        buffer.erase(0, eol + 1);
        std::istringstream words(command);
        std::string verb, rest;
        words >> verb;
        std::getline(words >> std::ws, rest);
        bool const needsGame = verb == "pause" || verb == "bankrupt" || verb == "quit" || verb == "crash";
        if (needsGame && !game()) {
            reply(out, "no game");
            continue;
        }
        if (verb == "connect") {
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
        } else if (verb == "views") {
            // The views settle once the other side's word (9) is in: a moment.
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
            until([&] { return game() && game()->isRunning() == want; }, 5);
            reply(out, game() ? (game()->isRunning() ? "running" : "paused") : "no game");
        } else if (verb == "crash") {
            crash();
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

class Child {
public:
    Child(std::string const& name, std::vector<std::string> const& extraEnv)
    {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        ::fcntl(toChild[1], F_SETFD, FD_CLOEXEC);
        ::fcntl(fromChild[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> env;
        // Each copy its own home (its scratch folders go there).
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VELMORA_HOME=", 13) != 0)
                env.push_back(*e);
        char const* base = std::getenv("VELMORA_HOME");
        env.push_back(std::string("VELMORA_HOME=") + (base ? base : "/tmp") + "/two-player-" + name);
        env.push_back("VELMORA_CHILD_IN=" + std::to_string(toChild[0]));
        env.push_back("VELMORA_CHILD_OUT=" + std::to_string(fromChild[1]));
        env.push_back("VELMORA_CHILD_NAME=" + name);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=ShellTwoPlayerProcesses.DISABLED_Child";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(in_);
        ::close(out_);
    }
    // Sends a command and returns the answer ("" after 60 s of silence).
    std::string ask(std::string const& command)
    {
        std::string line = command + "\n";
        (void)!::write(in_, line.data(), line.size());
        std::string answer;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1)
                return answer;
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n')
                return answer;
            answer.push_back(c);
        }
    }
    void kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

} // namespace

TEST_F(ShellTwoPlayerProcesses, DISABLED_Child)
{
    char const* in = std::getenv("VELMORA_CHILD_IN");
    char const* out = std::getenv("VELMORA_CHILD_OUT");
    ASSERT_TRUE(in && out);
    launch();
    serve(std::atoi(in), std::atoi(out));
}

TEST(ShellTwoPlayerGame, TwoCopiesPlayALevelTogether)
{
    ScopedPeerEnvironment env; // the children inherit the directory and local-only discovery
    Child a("A", {});
    Child b("B", {"VELMORA_PEER_AUTOACCEPT=1"});
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_EQ(b.ask("connect"), "ok");
    ASSERT_EQ(a.ask("choose"), "ok");
    std::string const ra = a.ask("result"), rb = b.ask("result");
    ASSERT_TRUE(ra == "result 0" || ra == "result 1") << ra;
    ASSERT_EQ(rb, ra == "result 0" ? "result 1" : "result 0");
    Child& winner = ra == "result 0" ? a : b;
    Child& loser = ra == "result 0" ? b : a;
    EXPECT_EQ(winner.ask("views"), "select");
    EXPECT_EQ(loser.ask("views"), "waiting");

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
    EXPECT_EQ(winner.ask("views"), "select");
    EXPECT_EQ(loser.ask("views"), "waiting");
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
    EXPECT_EQ(a.ask("views"), "none");
    EXPECT_EQ(a.ask("exit"), "bye");
    int status = a.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
