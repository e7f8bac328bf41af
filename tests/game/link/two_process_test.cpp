// Two copies of the link in two processes, each with its own home, meeting
// through a shared private rendezvous directory and loopback TCP: pickers
// connect, both toss, a proposal is accepted, messages cross, a copy that
// quits says so before it goes, the two meet again, and a killed copy is
// noticed.
//
// The parent test starts this test binary twice more, running the disabled
// child test, and drives each child over a pair of pipes: one command a line
// in, one answer a line out.
#include <gtest/gtest.h>

#include "ChildProcessSupport.h"
#include "PeerTestSupport.h"
#include "game/link/BlueTooth.h"
#include "game/link/PeerMessage.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <deque>
#include <sstream>

using childtest::reply;

namespace {

// ---- the child ------------------------------------------------------------------------------------------

class ChildScreen : public BlueToothDelegate {
public:
    void didConnectPeer(std::string const&) override { events.push_back("connected"); }
    void didRecieveData(std::vector<std::uint8_t> const& data) override
    {
        auto message = decodePeerMessage(data);
        events.push_back("data " + std::to_string(message->type));
        if (message->type == BlueTooth::LEVEL_PROPOSAL)
            proposal = std::to_string(message->buttonIndex) + " " + std::to_string(message->gameMode);
    }
    void peerHasDisconnected(std::string const&) override { events.push_back("disconnected"); }
    void coinTossResults(int result) override { events.push_back("result " + std::to_string(result)); }
    std::deque<std::string> events;
    std::string proposal = "none";
};

// Commands: "connect" shows the picker; "choose" picks the first player it
// lists (waiting for one); "wait PREFIX" answers the first event starting so
// (waiting up to a minute); "send N" sends a message of type N; "propose I M"
// proposes level I in mode M; "proposal" answers the last one received as
// "I M"; "leave" disconnects; "state" answers "connected|alone status
// gametype"; "exit" leaves and ends, "close" just ends.
void runChild(int in, int out)
{
    ns::AutoreleasePool pool;
    BlueTooth* link = BlueTooth::network();
    ChildScreen screen;
    link->setDelegate(&screen);
    std::string buffer;
    auto until = [](std::function<bool()> const& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
            ns::RunLoop::main().runOnce(0.02);
        return done();
    };
    while (true) {
        auto next = childtest::nextCommand(in, buffer, [] { ns::RunLoop::main().runOnce(0.02); });
        if (!next)
            return;
        std::string const command = *next;
        if (command == "connect") {
            link->connect();
            reply(out, link->picker() ? "ok" : "no picker");
        } else if (command == "choose") {
            bool listed = until([&] { return link->picker() && !link->picker()->listedNames().empty(); });
            if (!listed) {
                reply(out, "nobody listed");
                continue;
            }
            auto peers = link->picker()->session()->peersWithConnectionState(gamekit::GKPeerStateAvailable);
            link->picker()->choosePeer(peers.at(0));
            reply(out, "ok");
        } else if (command.rfind("wait ", 0) == 0) {
            std::string prefix = command.substr(5);
            auto find = [&] {
                return std::find_if(screen.events.begin(), screen.events.end(),
                                    [&](auto const& e) { return e.rfind(prefix, 0) == 0; });
            };
            if (until([&] { return find() != screen.events.end(); })) {
                auto it = find();
                reply(out, *it);
                screen.events.erase(it);
            } else {
                reply(out, "timeout");
            }
        } else if (command.rfind("send ", 0) == 0) {
            link->sendData(encodePeerMessage(std::stoi(command.substr(5))));
            reply(out, "ok");
        } else if (command.rfind("propose ", 0) == 0) {
            std::istringstream words(command.substr(8));
            int index = 0, mode = 0;
            words >> index >> mode;
            link->sendData(encodeProposalMessage(index, mode));
            reply(out, "ok");
        } else if (command == "leave") {
            link->disconnect();
            reply(out, link->hasConnection() ? "still connected" : "ok");
        } else if (command == "proposal") {
            reply(out, screen.proposal);
        } else if (command == "state") {
            reply(out, std::string(link->hasConnection() ? "connected" : "alone") + " " +
                           std::to_string(link->getClientServerType()) + " " + std::to_string(link->getGameType()));
        } else if (command == "type 1") {
            link->setGameType(1);
            reply(out, "ok");
        } else if (command == "exit") {
            link->disconnect();
            reply(out, "bye");
            return;
        } else if (command == "close") { // the program ends as it is, a picker open or not
            reply(out, "bye");
            return;
        } else {
            reply(out, "unknown command");
        }
    }
}

// ---- the parent ---------------------------------------------------------------------------------------

// A copy running the child test below, in its own home, answering within two minutes.
class Child : public childtest::Child {
public:
    Child(std::string const& name, std::vector<std::string> const& extraEnv)
        : childtest::Child("two-process-" + name, "PeerTwoProcesses.DISABLED_Child", extraEnv, 120000)
    {
    }
};

} // namespace

TEST(PeerTwoProcesses, DISABLED_Child)
{
    char const* in = std::getenv("VELMORA_CHILD_IN");
    char const* out = std::getenv("VELMORA_CHILD_OUT");
    ASSERT_TRUE(in && out);
    runChild(std::atoi(in), std::atoi(out));
}

TEST(PeerTwoProcesses, PickersConnectTossAndTalkAndAKilledCopyIsNoticed)
{
    ScopedPeerEnvironment env; // the children inherit the directory and local-only discovery
    Child a("A", {});
    Child b("B", {"VELMORA_PEER_AUTOACCEPT=1"});
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_EQ(b.ask("connect"), "ok");
    ASSERT_EQ(a.ask("choose"), "ok");
    EXPECT_EQ(a.ask("wait connected"), "connected");
    EXPECT_EQ(b.ask("wait connected"), "connected");
    std::string ra = a.ask("wait result"), rb = b.ask("wait result");
    ASSERT_TRUE(ra == "result 0" || ra == "result 1") << ra;
    EXPECT_EQ(rb, ra == "result 0" ? "result 1" : "result 0");

    // The winner proposes level 2 in Tycoon, the other accepts; take-off,
    // pause; then the one side quits: its last word arrives before the
    // disconnect.
    Child& winner = ra == "result 0" ? a : b;
    Child& loser = ra == "result 0" ? b : a;
    EXPECT_EQ(winner.ask("propose 1 1"), "ok");
    EXPECT_EQ(loser.ask("wait data"), "data 2");
    EXPECT_EQ(loser.ask("proposal"), "1 1");
    EXPECT_EQ(loser.ask("send 6"), "ok");
    EXPECT_EQ(winner.ask("wait data"), "data 6");
    EXPECT_EQ(a.ask("send 3"), "ok");
    EXPECT_EQ(b.ask("wait data"), "data 3");
    EXPECT_EQ(a.ask("send 8"), "ok");
    EXPECT_EQ(b.ask("wait data"), "data 8");
    EXPECT_EQ(a.ask("send 5"), "ok");
    EXPECT_EQ(a.ask("leave"), "ok");
    EXPECT_EQ(b.ask("wait data"), "data 5");
    EXPECT_EQ(b.ask("wait disconnected"), "disconnected");
    EXPECT_EQ(b.ask("state"), "alone 2 0");

    // A second session between the same two copies tosses afresh.
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_EQ(b.ask("connect"), "ok");
    ASSERT_EQ(a.ask("choose"), "ok");
    EXPECT_EQ(a.ask("wait connected"), "connected");
    EXPECT_EQ(b.ask("wait connected"), "connected");
    ra = a.ask("wait result");
    rb = b.ask("wait result");
    ASSERT_TRUE(ra == "result 0" || ra == "result 1") << ra;
    EXPECT_EQ(rb, ra == "result 0" ? "result 1" : "result 0");

    // A killed copy is noticed.
    EXPECT_EQ(a.ask("type 1"), "ok");
    b.kill();
    EXPECT_EQ(a.ask("wait disconnected"), "disconnected");
    EXPECT_EQ(a.ask("state"), "alone 2 0");
    EXPECT_EQ(a.ask("exit"), "bye");
    int status = a.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A copy that ends with its picker open leaves no entry in the rendezvous
// directory for the other players' pickers.
TEST(PeerTwoProcesses, ACopyClosedWithItsPickerOpenLeavesNoEntry)
{
    ScopedPeerEnvironment env;
    Child a("A", {});
    ASSERT_EQ(a.ask("connect"), "ok");
    ASSERT_FALSE(std::filesystem::is_empty(env.rendezvous()));
    EXPECT_EQ(a.ask("close"), "bye");
    int status = a.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::is_empty(env.rendezvous()));
}
