// Peer sessions: socket pairs, and loopback TCP found through the
// rendezvous directory (each test has its own; no other network traffic).
#include <gtest/gtest.h>

#include "PeerTestSupport.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/gamekit/GKSession.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using gamekit::GKSession;

namespace {

class GameKitSession : public ::testing::Test {
protected:
    void TearDown() override { ns::RunLoop::main().discardAll(); }

    ns::Ref<GKSession> available(std::string const& name, SessionRecorder& recorder) {
        auto s = ns::adopt(ns::make<GKSession>("VLM", name, gamekit::GKSessionModePeer));
        s->setDelegate(&recorder);
        s->setAvailable(true);
        EXPECT_TRUE(s->isAvailable());
        return s;
    }

    // A raw TCP client of a session's port.
    int rawClient(GKSession* to) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to->listeningPort());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    static void put(int fd, std::vector<std::uint8_t> const& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Whether the peer closed the raw socket (after reading what it sent).
    static bool closedByPeer(int fd) {
        char buffer[4096];
        return pumpUntil([&] {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
        });
    }

    ns::AutoreleasePool pool_;
    ScopedPeerEnvironment env_;
};

}  // namespace

TEST_F(GameKitSession, PairAnnouncesTheConnectionBeforeAnyMessageAndHoldsMessagesForTheHandler) {
    auto [a, b] = GKSession::connectedPair("VLM", "Ana", "Bo");
    SessionRecorder ra, rb;
    a->setDelegate(&ra);
    b->setDelegate(&rb);
    a->setDataReceiveHandler(&ra, nullptr);
    // B answers the moment it hears of the connection; A sends as soon as it can.
    rb.onState = [&, b = b.get()](std::string const&, gamekit::GKPeerConnectionState s) {
        if (s == gamekit::GKPeerStateConnected) b->sendDataToAllPeers(bytesOf("from B"), gamekit::GKSendDataReliable);
    };
    ra.onState = [&, a = a.get()](std::string const&, gamekit::GKPeerConnectionState s) {
        if (s == gamekit::GKPeerStateConnected) a->sendDataToAllPeers(bytesOf("from A"), gamekit::GKSendDataReliable);
    };
    ASSERT_TRUE(pumpUntil([&] { return ra.events.size() == 2 && rb.events.size() == 1; }));
    EXPECT_EQ(ra.events, (std::vector<std::string>{"state " + b->peerID() + " 2", "data " + b->peerID() + " from B"}));
    // B has no handler yet: A's message waits.
    EXPECT_EQ(rb.events, (std::vector<std::string>{"state " + a->peerID() + " 2"}));
    for (int i = 0; i < 5; ++i) ns::RunLoop::main().runOnce(0.01);  // nothing is handed over without a handler
    EXPECT_EQ(rb.events.size(), 1u);
    a->sendDataToAllPeers(bytesOf("second"), gamekit::GKSendDataReliable);
    for (int i = 0; i < 5; ++i) ns::RunLoop::main().runOnce(0.01);  // nothing is handed over without a handler
    EXPECT_EQ(rb.events.size(), 1u);
    b->setDataReceiveHandler(&rb, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return rb.events.size() == 3; }));
    EXPECT_EQ(rb.events[1], "data " + a->peerID() + " from A");
    EXPECT_EQ(rb.events[2], "data " + a->peerID() + " second");
    EXPECT_EQ(a->displayNameForPeer(b->peerID()), "Bo");
    EXPECT_EQ(b->displayNameForPeer(a->peerID()), "Ana");
    EXPECT_EQ(a->peersWithConnectionState(gamekit::GKPeerStateConnected), std::vector<std::string>{b->peerID()});
}

TEST_F(GameKitSession, TheLastWordsArriveBeforeTheDisconnect) {
    auto [a, b] = GKSession::connectedPair("VLM", "Ana", "Bo");
    SessionRecorder ra, rb;
    a->setDelegate(&ra);
    b->setDelegate(&rb);
    b->setDataReceiveHandler(&rb, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ra.events.size() == 1 && rb.events.size() == 1; }));
    EXPECT_TRUE(a->sendDataToAllPeers(bytesOf("one"), gamekit::GKSendDataReliable));
    EXPECT_TRUE(a->sendDataToAllPeers(bytesOf("bye"), gamekit::GKSendDataReliable));
    a->disconnectFromAllPeers();
    ASSERT_TRUE(pumpUntil([&] { return rb.events.size() == 4; }));
    std::string const peer = a->peerID();
    EXPECT_EQ(rb.events, (std::vector<std::string>{"state " + peer + " 2", "data " + peer + " one",
                                                   "data " + peer + " bye", "state " + peer + " 3"}));
    EXPECT_EQ(ra.events.size(), 1u);  // the side that left is not told
    EXPECT_FALSE(a->sendDataToAllPeers(bytesOf("gone"), gamekit::GKSendDataReliable));
    EXPECT_TRUE(b->peersWithConnectionState(gamekit::GKPeerStateConnected).empty());
}

TEST_F(GameKitSession, OversizedMessagesAreNotSent) {
    auto [a, b] = GKSession::connectedPair("VLM", "Ana", "Bo");
    SessionRecorder ra;
    a->setDelegate(&ra);
    ASSERT_TRUE(pumpUntil([&] { return ra.events.size() == 1; }));
    EXPECT_FALSE(a->sendDataToAllPeers(std::vector<std::uint8_t>(gamekit::kMaxFrameBody), gamekit::GKSendDataReliable));
    EXPECT_TRUE(
        a->sendDataToAllPeers(std::vector<std::uint8_t>(gamekit::kMaxFrameBody - 1), gamekit::GKSendDataReliable));
}

TEST_F(GameKitSession, SessionsFindEachOtherConnectAndTalkOverLoopback) {
    SessionRecorder ra, rb;
    auto a = available("Ana", ra);
    auto b = available("Bo", rb);
    rb.answer = 1;
    a->setDataReceiveHandler(&ra, nullptr);
    b->setDataReceiveHandler(&rb, nullptr);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 0") && rb.has("state " + a->peerID() + " 0"); }));
    EXPECT_EQ(a->displayNameForPeer(b->peerID()), "Bo");
    EXPECT_TRUE(std::filesystem::exists(env_.rendezvous() / (b->peerID() + ".peer")));

    a->connectToPeer(b->peerID(), 5);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 2") && rb.has("state " + a->peerID() + " 2"); }));
    EXPECT_TRUE(rb.has("request " + a->peerID()));
    a->sendDataToAllPeers(bytesOf("ping"), gamekit::GKSendDataReliable);
    b->sendDataToAllPeers(bytesOf("pong"), gamekit::GKSendDataReliable);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("data " + b->peerID() + " pong") && rb.has("data " + a->peerID() + " ping"); }));

    // No longer available: the entry goes and the other side loses sight of it;
    // the connection stays.
    b->setAvailable(false);
    EXPECT_FALSE(std::filesystem::exists(env_.rendezvous() / (b->peerID() + ".peer")));
    ASSERT_TRUE(pumpUntil([&] { return ra.has("state " + b->peerID() + " 1"); }));
    EXPECT_EQ(a->peersWithConnectionState(gamekit::GKPeerStateConnected), std::vector<std::string>{b->peerID()});

    // A process killed: its socket closes, the other side is told.
    std::string const gone = b->peerID();
    b = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return ra.has("state " + gone + " 3"); }));
}

TEST_F(GameKitSession, DeclinedAndBusyRequestsFailForTheCaller) {
    SessionRecorder ra, rb, rc;
    auto a = available("Ana", ra);
    auto b = available("Bo", rb);
    auto c = available("Cy", rc);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 0") && rc.has("state " + b->peerID() + " 0"); }));
    rb.answer = 2;
    a->connectToPeer(b->peerID(), 5);
    ASSERT_TRUE(pumpUntil([&] { return ra.has("failed " + b->peerID() + " declined"); }));

    rb.answer = 1;
    a->connectToPeer(b->peerID(), 5);
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state " + a->peerID() + " 2"); }));
    // B plays with A: C's request is declined without asking B's player.
    std::size_t asked =
        std::count_if(rb.events.begin(), rb.events.end(), [](auto const& e) { return e.starts_with("request"); });
    c->connectToPeer(b->peerID(), 5);
    ASSERT_TRUE(pumpUntil([&] { return rc.has("failed " + b->peerID() + " declined"); }));
    EXPECT_EQ(std::count_if(rb.events.begin(), rb.events.end(), [](auto const& e) { return e.starts_with("request"); }),
              std::ptrdiff_t(asked));
    // An unknown peer fails at once.
    c->connectToPeer("999", 5);
    ASSERT_TRUE(pumpUntil([&] { return rc.has("failed 999 no such peer"); }));
}

TEST_F(GameKitSession, TwoSessionsAskingEachOtherAtOnceEndWithOneConnection) {
    SessionRecorder ra, rb;
    auto a = available("Ana", ra);
    auto b = available("Bo", rb);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 0") && rb.has("state " + a->peerID() + " 0"); }));
    a->connectToPeer(b->peerID(), 5);
    b->connectToPeer(a->peerID(), 5);
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 2") && rb.has("state " + a->peerID() + " 2"); }));
    for (int i = 0; i < 20; ++i) ns::RunLoop::main().runOnce(0.01);  // no second connection, none is dropped
    auto count = [](SessionRecorder const& r, std::string const& line) {
        return std::count(r.events.begin(), r.events.end(), line);
    };
    EXPECT_EQ(count(ra, "state " + b->peerID() + " 2"), 1);
    EXPECT_EQ(count(rb, "state " + a->peerID() + " 2"), 1);
    EXPECT_EQ(count(ra, "state " + b->peerID() + " 3") + count(rb, "state " + a->peerID() + " 3"), 0);
    EXPECT_EQ(a->peersWithConnectionState(gamekit::GKPeerStateConnected).size(), 1u);
    EXPECT_EQ(b->peersWithConnectionState(gamekit::GKPeerStateConnected).size(), 1u);
}

TEST_F(GameKitSession, BadBytesFromAPeerCloseItsConnection) {
    SessionRecorder rb;
    rb.answer = 1;
    auto b = available("Bo", rb);
    b->setDataReceiveHandler(&rb, nullptr);
    ns::LogCapture log;

    // Garbage before any greeting: dropped without a word to the delegate.
    int early = rawClient(b.get());
    put(early, {0, 0, 0, 0});
    EXPECT_TRUE(closedByPeer(early));
    ::close(early);
    // A greeting of another game.
    int other = rawClient(b.get());
    put(other, gamekit::encodeGreeting({"XYZ", "77", "Eve"}));
    EXPECT_TRUE(closedByPeer(other));
    ::close(other);
    EXPECT_TRUE(rb.events.empty());

    // A connected peer that sends an oversized frame header: disconnected.
    int fd = rawClient(b.get());
    put(fd, gamekit::encodeGreeting({"VLM", "77", "Eve"}));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }));
    put(fd, gamekit::encodeFrame(gamekit::FrameKind::Message, bytesOf("fine")));
    put(fd, {0x7F, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 3"); }));
    EXPECT_EQ(rb.events, (std::vector<std::string>{"request 77", "state 77 2", "data 77 fine", "state 77 3"}));
    EXPECT_TRUE(log.contains("over the limit"));
    EXPECT_TRUE(closedByPeer(fd));
    ::close(fd);
}

TEST_F(GameKitSession, RendezvousEntriesOfGoneProcessesAndJunkAreIgnored) {
    std::filesystem::create_directories(env_.rendezvous());
    std::filesystem::permissions(env_.rendezvous(), std::filesystem::perms::owner_all);
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    gamekit::PeerAdvert ghost{"VLM", "4242", "Ghost", "127.0.0.1", 9, ""};
    std::ofstream(env_.rendezvous() / "4242.peer") << gamekit::formatRendezvousEntry(ghost, child);
    std::ofstream(env_.rendezvous() / "5151.peer") << "session VLM\npeer 5151\nport 70000\n";
    gamekit::PeerAdvert misnamed{"VLM", "6161", "Mis", "127.0.0.1", 9, ""};
    std::ofstream(env_.rendezvous() / "7171.peer") << gamekit::formatRendezvousEntry(misnamed, ::getpid());

    SessionRecorder ra;
    auto a = available("Ana", ra);
    EXPECT_TRUE(pumpUntil([&] { return !std::filesystem::exists(env_.rendezvous() / "4242.peer"); }))
        << "the entry of a process that is gone stays";
    for (int i = 0; i < 10; ++i) ns::RunLoop::main().runOnce(0.01);  // and none of them is seen
    EXPECT_TRUE(a->peersWithConnectionState(gamekit::GKPeerStateAvailable).empty());
    EXPECT_TRUE(ra.events.empty());
    EXPECT_FALSE(std::filesystem::exists(env_.rendezvous() / "4242.peer"));
}

TEST(GameKitRendezvous, EntriesAreReadStrictly) {
    gamekit::PeerAdvert advert{"VLM", "123", "Ana's desk", "127.0.0.1", 40000, ""};
    auto back = gamekit::parseRendezvousEntry(gamekit::formatRendezvousEntry(advert, 77));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first.peerID, "123");
    EXPECT_EQ(back->first.displayName, "Ana's desk");
    EXPECT_EQ(back->first.port, 40000);
    EXPECT_EQ(back->first.host, "127.0.0.1");
    EXPECT_EQ(back->second, 77);

    std::string const good = "session VLM\npeer 1\nport 2\npid 3\nname n\n";
    struct Case {
        std::string text, why;
    };
    std::vector<Case> cases = {
        {"session VLM\npeer 1\nport 2\npid 3\n", "a key is missing"},
        {good + "peer 1\n", "a key given twice"},
        {"session VLM\npeer 1\nport 0\npid 3\nname n\n", "bad port"},
        {"session VLM\npeer 1\nport 65536\npid 3\nname n\n", "bad port"},
        {"session VLM\npeer 1\nport 2x\npid 3\nname n\n", "bad port"},
        {"session VLM\npeer 1\nport 2\npid -3\nname n\n", "bad process id"},
        {"session VLM\npeer x\nport 2\npid 3\nname n\n", "bad peer id"},
        {"session VLM\npeer 1\nport 2\npid 3\nname \x01\n", "bad display name"},
        {"session VLM\npeer 1\nport 2\npid 3\nname n", "unterminated line"},
        {"colour blue\n", "unknown key \"colour\""},
        {"novalue\n", "a line without a value"},
        {good + std::string(1100, '#'), "entry too long"},
    };
    for (auto const& c : cases) {
        std::string why;
        EXPECT_FALSE(gamekit::parseRendezvousEntry(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

TEST(GameKitRendezvous, OnlyAPrivateDirectoryIsUsed) {
    ScopedPeerEnvironment env;
    std::filesystem::create_directories(env.rendezvous());
    std::filesystem::permissions(env.rendezvous(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec);
    ns::LogCapture log;
    gamekit::RendezvousDirectory shared;
    EXPECT_FALSE(shared.open());
    EXPECT_TRUE(log.contains("is not a private directory"));

    std::filesystem::permissions(env.rendezvous(), std::filesystem::perms::owner_all);
    gamekit::RendezvousDirectory mine;
    ASSERT_TRUE(mine.open());
    EXPECT_TRUE(mine.publish({"VLM", "5", "Five", "127.0.0.1", 5005, ""}));
    auto seen = mine.scan("VLM");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].port, 5005);
    EXPECT_EQ(seen[0].hostName, gamekit::localHostName());  // an entry is of this computer
    EXPECT_TRUE(mine.scan("OTHER").empty());
}

TEST_F(GameKitSession, WithoutAnAvahiDaemonTheLocalRoadAloneWorks) {
    // The network road is allowed, but the system bus leads nowhere, so no
    // daemon answers (and nothing is sent on the network).
    testsupport::ScopedEnv everyRoad("VELMORA_PEER_DISCOVERY", std::nullopt);
    testsupport::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (env_.dir() / "no-bus").string());
    ns::LogCapture log;
    SessionRecorder ra, rb;
    auto a = available("Ana", ra);
    auto b = available("Bo", rb);
    EXPECT_TRUE(log.contains("No Avahi daemon"));
    ASSERT_TRUE(
        pumpUntil([&] { return ra.has("state " + b->peerID() + " 0") && rb.has("state " + a->peerID() + " 0"); }));
}

TEST_F(GameKitSession, AListedPeerThatDoesNotAnswerFailsTheCall) {
    // An entry of a live process (this one) whose port nobody listens on.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(probe);  // the port is free again: connecting is refused
    std::filesystem::create_directories(env_.rendezvous());
    std::filesystem::permissions(env_.rendezvous(), std::filesystem::perms::owner_all);
    gamekit::PeerAdvert silent{"VLM", "8080", "Silent", "127.0.0.1", ntohs(addr.sin_port), ""};
    std::ofstream(env_.rendezvous() / "8080.peer") << gamekit::formatRendezvousEntry(silent, ::getpid());

    SessionRecorder ra;
    auto a = available("Ana", ra);
    ASSERT_TRUE(pumpUntil([&] { return ra.has("state 8080 0"); }));
    a->connectToPeer("8080", 2);
    ASSERT_TRUE(pumpUntil([&] { return !ra.events.empty() && ra.events.back().starts_with("failed 8080 "); }));
    EXPECT_TRUE(a->peersWithConnectionState(gamekit::GKPeerStateConnected).empty());
}

// Connections that never greet: only a few may wait at once, the rest are
// closed at once, and the waiting ones are let go after a few seconds; none
// of them reaches the delegate, and a real peer still gets in afterwards.
TEST_F(GameKitSession, StrangersThatNeverGreetAreLetGo) {
    auto clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    SessionRecorder rb;
    auto b = available("Bo", rb);
    auto stillOpen = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    };
    std::vector<int> strangers;
    for (int i = 0; i < 12; ++i) {
        strangers.push_back(rawClient(b.get()));
        for (int k = 0; k < 3; ++k) ns::RunLoop::main().runOnce(0.01);
    }
    for (int i = 8; i < 12; ++i) EXPECT_TRUE(closedByPeer(strangers[std::size_t(i)])) << i;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(stillOpen(strangers[std::size_t(i)])) << i;

    clock->advance(6.0);
    ns::RunLoop::main().runOnce(0.01);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(closedByPeer(strangers[std::size_t(i)])) << i;
    for (int fd : strangers) ::close(fd);
    EXPECT_TRUE(rb.events.empty());

    int fd = rawClient(b.get());
    put(fd, gamekit::encodeGreeting({"VLM", "77", "Eve"}));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("request 77"); }));
    ::close(fd);
}

// A connected peer that sends without pause is read a little at a time:
// the loop still gets round to everything else.
TEST_F(GameKitSession, APeerThatKeepsSendingDoesNotHoldUpTheLoop) {
    struct Counter : gamekit::GKSessionDataReceiver {
        void receiveData(std::vector<std::uint8_t> const&, std::string const&, GKSession*, void*) override { ++count; }
        std::size_t count = 0;
    } counter;
    SessionRecorder rb;
    rb.answer = 1;
    auto b = available("Bo", rb);
    b->setDataReceiveHandler(&counter, nullptr);
    int fd = rawClient(b.get());
    put(fd, gamekit::encodeGreeting({"VLM", "77", "Eve"}));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }));

    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 10000; ++i) {
        auto frame = gamekit::encodeFrame(gamekit::FrameKind::Message, bytesOf("x"));
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    timeval wait{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::atomic<bool> stop{false};
    std::atomic<bool> gaveUp{false};
    std::thread writer([&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop) {
            if (std::chrono::steady_clock::now() > end) {
                gaveUp = true;
                return;
            }
            (void)::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
        }
    });
    // Messages are delivered, and a task posted now runs, while the peer
    // is still sending.
    bool ran = false;
    bool delivered = pumpUntil([&] { return counter.count > 0; });
    ns::RunLoop::main().perform([&] { ran = true; });
    bool tasks = pumpUntil([&] { return ran; });
    stop = true;
    writer.join();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(tasks);
    EXPECT_FALSE(gaveUp);
    ::close(fd);
}

// A caller that greets and at once resets the connection: the answer to its
// greeting cannot be sent, the link is closed, and nothing else happens.
TEST_F(GameKitSession, ACallerThatResetsRightAfterItsGreetingIsLetGo) {
    SessionRecorder rb;
    auto b = available("Bo", rb);
    ns::LogCapture log;
    int fd = rawClient(b.get());
    for (int k = 0; k < 5; ++k) ns::RunLoop::main().runOnce(0.01);  // accepted
    put(fd, gamekit::encodeGreeting({"VLM", "77", "Eve"}));
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    for (int k = 0; k < 20; ++k) ns::RunLoop::main().runOnce(0.01);  // the delegate hears nothing
    EXPECT_TRUE(rb.events.empty());
    // The session still takes a proper caller.
    int next = rawClient(b.get());
    put(next, gamekit::encodeGreeting({"VLM", "78", "Eve"}));
    EXPECT_TRUE(pumpUntil([&] { return rb.has("request 78"); }));
    ::close(next);
}

// A second caller under a peer id that is already pending or connected is
// declined itself; the first one's request or connection is untouched.
TEST_F(GameKitSession, ACallerReusingABusyPeerIDIsDeclinedAlone) {
    struct Case {
        char const* name;
        bool connectFirst;
    };
    for (Case const& c : {Case{"pending", false}, Case{"connected", true}}) {
        SCOPED_TRACE(c.name);
        SessionRecorder rb;
        rb.answer = c.connectFirst ? 1 : 0;
        auto b = available("Bo", rb);
        b->setDataReceiveHandler(&rb, nullptr);
        int first = rawClient(b.get());
        put(first, gamekit::encodeGreeting({"VLM", "77", "Eve"}));
        ASSERT_TRUE(pumpUntil([&] { return rb.has(c.connectFirst ? "state 77 2" : "request 77"); }));

        int impostor = rawClient(b.get());
        put(impostor, gamekit::encodeGreeting({"VLM", "77", "Mallory"}));
        EXPECT_TRUE(closedByPeer(impostor));
        ::close(impostor);

        // The first caller is still the one answered and heard.
        if (!c.connectFirst) b->acceptConnectionFromPeer("77");
        ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }));
        put(first, gamekit::encodeFrame(gamekit::FrameKind::Message, bytesOf("hello")));
        EXPECT_TRUE(pumpUntil([&] { return rb.has("data 77 hello"); }));
        EXPECT_FALSE(rb.has("state 77 3"));
        EXPECT_EQ(b->displayNameForPeer("77"), "Eve");
        // Nothing of this case reaches the next one's recorder.
        b->setDelegate(nullptr);
        b->setDataReceiveHandler(nullptr, nullptr);
        b->disconnectFromAllPeers();
        ns::RunLoop::main().discardAll();
        ::close(first);
    }
}

// ---- liveness ---------------------------------------------------------------------------------------------

namespace {

// A peer of this process's session played by hand over a raw TCP socket, as
// a caller, on the fake clock: it greets, reads what the session sends it
// frame by frame, and sends keep-alives when told to.
class RawPeer {
public:
    RawPeer(int fd) : fd_(fd) { put(gamekit::encodeGreeting({"VLM", "77", "Eve"})); }
    ~RawPeer() { ::close(fd_); }
    // Sends, and waits (in real time) until the session's socket has the
    // bytes: the fake clock must not run ahead of their delivery.
    void put(std::vector<std::uint8_t> const& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int unacknowledged = 0;
        while (::ioctl(fd_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               std::chrono::steady_clock::now() < end)
            ::poll(nullptr, 0, 1);
    }
    void announce() { put(gamekit::encodeFrame(gamekit::FrameKind::Message)); }
    void keepAlive() { put(gamekit::encodeFrame(gamekit::FrameKind::KeepAlive)); }
    // The frames received so far, by kind: "H", "A", "M0" (an empty
    // message), "M" (another message), "K"; "end" once the session closed.
    std::vector<std::string> const& frames() {
        std::uint8_t chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            buffer_.insert(buffer_.end(), chunk, chunk + n);
        if (n == 0 && (frames_.empty() || frames_.back() != "end")) closed_ = true;
        while (buffer_.size() >= 5) {
            std::size_t length = (std::size_t(buffer_[0]) << 24) | (std::size_t(buffer_[1]) << 16) |
                                 (std::size_t(buffer_[2]) << 8) | std::size_t(buffer_[3]);
            if (buffer_.size() < 4 + length) break;
            char kind = char(buffer_[4]);
            frames_.push_back(kind == 'M' && length == 1 ? "M0" : std::string(1, kind));
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(4 + length));
        }
        if (closed_ && (frames_.empty() || frames_.back() != "end")) frames_.push_back("end");
        return frames_;
    }
    std::ptrdiff_t count(std::string const& kind) {
        auto const& f = frames();
        return std::count(f.begin(), f.end(), kind);
    }

private:
    int fd_;
    bool closed_ = false;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::string> frames_;
};

// Moves the fake clock on in steps of 0.1 s for `seconds`, reading sockets
// at each step; `each` runs before every step.
void play(double seconds, std::function<void(int)> const& each = {}) {
    int const steps = int(seconds * 10 + 0.5);
    for (int i = 0; i < steps; ++i) {
        if (each) each(i);
        ns::RunLoop::main().runOnce(0);
        ns::RunLoop::main().advance(0.1);
    }
}

}  // namespace

// A peer that said it keeps the link alive: while it sends keep-alives it
// stays, and the session sends one whenever it has said nothing else for a
// second; once it falls silent it is disconnected after 5 s, as if
// it had closed the connection. Keep-alives never reach the data handler.
TEST_F(GameKitSession, APeerThatFallsSilentIsDisconnectedAfterFiveSeconds) {
    auto clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    SessionRecorder rb;
    rb.answer = 1;
    auto b = available("Bo", rb);
    b->setDataReceiveHandler(&rb, nullptr);
    RawPeer peer(rawClient(b.get()));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }, true));
    play(0.2);
    EXPECT_EQ(peer.frames(), (std::vector<std::string>{"H", "A", "M0"}));
    peer.announce();

    // Twenty quiet seconds with a keep-alive from the peer every 0.9 s:
    // one from the session each second.
    play(20, [&](int i) {
        if (i % 9 == 0) peer.keepAlive();
    });
    EXPECT_FALSE(rb.has("state 77 3"));
    EXPECT_GE(peer.count("K"), 19);
    EXPECT_LE(peer.count("K"), 21);
    // Messages count as traffic: no keep-alive while they go out.
    std::ptrdiff_t const before = peer.count("K");
    play(5, [&](int i) {
        if (i % 5 == 0) {
            peer.keepAlive();
            b->sendDataToAllPeers(bytesOf("news"), gamekit::GKSendDataReliable);
        }
    });
    EXPECT_EQ(peer.count("K"), before);
    EXPECT_EQ(peer.count("M"), 10);

    // Silence from now on.
    peer.keepAlive();
    ns::RunLoop::main().runOnce(0);
    play(4.8);
    EXPECT_FALSE(rb.has("state 77 3"));
    ns::LogCapture log;
    play(0.4);
    EXPECT_TRUE(rb.has("state 77 3"));
    EXPECT_TRUE(log.contains("Peer 77 disconnected: nothing heard from it for 5 s"));
    EXPECT_EQ(peer.frames().back(), "end");
    EXPECT_TRUE(b->peersWithConnectionState(gamekit::GKPeerStateConnected).empty());
    // Only the two states reached the delegate; no keep-alive became data.
    EXPECT_EQ(rb.events, (std::vector<std::string>{"request 77", "state 77 2", "state 77 3"}));
}

// A peer of an older copy never says it keeps the link alive: it is sent
// no keep-alive (its stream would break on one) and never timed out.
TEST_F(GameKitSession, APeerThatSendsNoKeepAlivesIsNeitherSentAnyNorTimedOut) {
    auto clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    SessionRecorder rb;
    rb.answer = 1;
    auto b = available("Bo", rb);
    b->setDataReceiveHandler(&rb, nullptr);
    RawPeer peer(rawClient(b.get()));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }, true));
    play(60);
    EXPECT_EQ(peer.frames(), (std::vector<std::string>{"H", "A", "M0"}));
    EXPECT_FALSE(rb.has("state 77 3"));
    peer.put(gamekit::encodeFrame(gamekit::FrameKind::Message, bytesOf("still here")));
    EXPECT_TRUE(pumpUntil([&] { return rb.has("data 77 still here"); }, true));
}

// Two sessions of this kind keep a quiet link up by themselves.
TEST_F(GameKitSession, TwoSessionsKeepAQuietLinkUp) {
    auto clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    auto [a, b] = GKSession::connectedPair("VLM", "Ana", "Bo");
    SessionRecorder ra, rb;
    a->setDelegate(&ra);
    b->setDelegate(&rb);
    a->setDataReceiveHandler(&ra, nullptr);
    b->setDataReceiveHandler(&rb, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ra.events.size() == 1 && rb.events.size() == 1; }, true));
    play(60);
    EXPECT_EQ(ra.events.size(), 1u);
    EXPECT_EQ(rb.events.size(), 1u);
    EXPECT_EQ(a->peersWithConnectionState(gamekit::GKPeerStateConnected).size(), 1u);
}

// A stall of this process longer than the limit (a long frame, a slow
// disk, both copies building a level) is not taken for a silent peer: the
// peer's keep-alives waiting in the socket are read first, and the time
// this side was not listening does not count. A peer that stays silent
// afterwards is dropped all the same.
TEST_F(GameKitSession, AStallHereIsNotTakenForASilentPeer) {
    auto clock = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    SessionRecorder rb;
    rb.answer = 1;
    auto b = available("Bo", rb);
    RawPeer peer(rawClient(b.get()));
    ASSERT_TRUE(pumpUntil([&] { return rb.has("state 77 2"); }, true));
    peer.announce();
    play(1);

    // The peer's keep-alive waits in the socket through a stall of 7 s.
    peer.keepAlive();
    clock->advance(7.0);
    play(1);
    EXPECT_FALSE(rb.has("state 77 3"));

    // Both stall for 7 s (nothing waits); the peer speaks 2 s later.
    clock->advance(7.0);
    play(2);
    EXPECT_FALSE(rb.has("state 77 3"));
    peer.keepAlive();
    play(4.5);
    EXPECT_FALSE(rb.has("state 77 3"));
    play(1);
    EXPECT_TRUE(rb.has("state 77 3"));
}

// At the start of the program the entries of processes that are gone are
// removed; live ones and files that are no entries stay.
TEST_F(GameKitSession, EntriesOfGoneProcessesAreRemovedAtStart) {
    gamekit::RendezvousDirectory::removeEntriesOfGoneProcesses();  // no directory yet: nothing happens
    EXPECT_FALSE(std::filesystem::exists(env_.rendezvous()));
    std::filesystem::create_directories(env_.rendezvous());
    std::filesystem::permissions(env_.rendezvous(), std::filesystem::perms::owner_all);
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    gamekit::PeerAdvert ghost{"VLM", "4242", "Ghost", "127.0.0.1", 9, ""};
    std::ofstream(env_.rendezvous() / "4242.peer") << gamekit::formatRendezvousEntry(ghost, child);
    gamekit::PeerAdvert live{"VLM", "5151", "Live", "127.0.0.1", 9, ""};
    std::ofstream(env_.rendezvous() / "5151.peer") << gamekit::formatRendezvousEntry(live, ::getpid());
    std::ofstream(env_.rendezvous() / "6161.peer") << "not an entry\n";
    gamekit::RendezvousDirectory::removeEntriesOfGoneProcesses();
    EXPECT_FALSE(std::filesystem::exists(env_.rendezvous() / "4242.peer"));
    EXPECT_TRUE(std::filesystem::exists(env_.rendezvous() / "5151.peer"));
    EXPECT_TRUE(std::filesystem::exists(env_.rendezvous() / "6161.peer"));
}
