// The peer link: two BlueTooth objects in one process, joined by a session
// pair (or found through the picker), with scripted toss numbers.
#include <gtest/gtest.h>

#include "PeerTestSupport.h"
#include "game/link/BlueTooth.h"
#include "game/link/PeerMessage.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/plist/KeyedArchive.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Hands out the given numbers, then 1, 2, 3, ...
std::function<std::uint32_t()> script(std::vector<std::uint32_t> values)
{
    // The list and the position live behind a shared_ptr, so every copy of the returned function
    // advances the same script.
    auto state = std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(values), 0);
    return [state]() -> std::uint32_t {
        auto& [v, i] = *state;
        // Listed values come back one less, so the toss reproduces each value from 1 to 100:
        // script({60}) tosses 60. After the list, the raw value is the call count, so that same
        // script then tosses 2, 3, and so on.
        return i < v.size() ? v[i++] - 1 : std::uint32_t(i++); // a toss is n % 100 + 1
    };
}

// Records what the link tells one side's screen, in order, along with each toss result and each
// raw message delivered.
class Screen : public BlueToothDelegate {
public:
    void didConnectPeer(std::string const& peer) override { events.push_back("connected"); }
    void didCancelInterface() override { events.push_back("cancelled"); }
    void didRecieveData(std::vector<std::uint8_t> const& data) override
    {
        received.push_back(data);
        // Each delivered message is decoded to log its type.
        events.push_back("data " + std::to_string(decodePeerMessage(data)->type));
    }
    void peerHasDisconnected(std::string const&) override { events.push_back("disconnected"); }
    void coinTossResults(int result) override
    {
        results.push_back(result);
        events.push_back("result " + std::to_string(result));
    }
    std::vector<std::string> events;
    std::vector<int> results;
    std::vector<std::vector<std::uint8_t>> received;
};

class PeerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both links start with an empty script; tests replace it with setRandomSource before
        // joining.
        a = BlueTooth::makeIndependent(script({}));
        b = BlueTooth::makeIndependent(script({}));
        a->setDelegate(&sa);
        b->setDelegate(&sb);
    }
    void TearDown() override
    {
        // Both sides disconnect, then queued work runs and whatever is left is dropped, so the
        // next case or test starts with an empty run loop.
        a->disconnect();
        b->disconnect();
        ns::RunLoop::main().runUntilIdle();
        ns::RunLoop::main().discardAll();
    }
    // Joins the two links as the picker would: `aFirst` says whose picker
    // reports the connection first; the other hears of it only after the
    // first one's toss has reached its session.
    void join(bool aFirst = true)
    {
        // A pair of sessions already joined to each other under the link's session ID.
        auto [sessionA, sessionB] = gamekit::GKSession::connectedPair(BlueTooth::kSessionID, "Ana", "Bo");
        BlueTooth* first = aFirst ? a.get() : b.get();
        BlueTooth* second = aFirst ? b.get() : a.get();
        auto s1 = aFirst ? sessionA : sessionB;
        auto s2 = aFirst ? sessionB : sessionA;
        // Recorders stand in as session delegates until each session has reported something; only
        // then is either link handed its session.
        SessionRecorder wait1, wait2;
        s1->setDelegate(&wait1);
        s2->setDelegate(&wait2);
        ASSERT_TRUE(pumpUntil([&] { return !wait1.events.empty() && !wait2.events.empty(); }));
        // The first link is told of the connection with the other side's peer ID and its own
        // session, and starts its toss.
        first->peerPickerControllerDidConnectPeer(nullptr, s2->peerID(), s1.get());
        for (int i = 0; i < 10; ++i)
            ns::RunLoop::main().runOnce(0.005); // the toss reaches the other session and waits there
        second->peerPickerControllerDidConnectPeer(nullptr, s1->peerID(), s2.get());
    }
    // Returns pumpUntil's answer, so callers can assert that the condition came true.
    bool settle(std::function<bool()> const& done) { return pumpUntil(done); }

    // Members are destroyed in reverse order, so the links go before the peer environment and the
    // autorelease pool.
    ns::AutoreleasePool pool;
    ScopedPeerEnvironment env;
    ns::Ref<BlueTooth> a, b;
    Screen sa, sb;
};

} // namespace

TEST_F(PeerLink, TheTossGivesEachSideOneResultAndDifferentRoles)
{
    struct Case {
        char const* what;
        std::vector<std::uint32_t> tossesA, tossesB;
        bool aFirst;
        int resultA;
    };
    // The higher toss gets result 0 and role 0, so A's 60 beats B's 37. A tie tosses again: 50
    // against 50, then 20 against 37, gives A result 1. Two ties, then 100 against 1, give A
    // result 0. Cases cover either side connecting first.
    std::vector<Case> cases = {
        {"A higher", {60}, {37}, true, 0},
        {"A higher, B connects first", {60}, {37}, false, 0},
        {"tie, then B higher", {50, 20}, {50, 37}, true, 1},
        {"tie, then B higher, B first", {50, 20}, {50, 37}, false, 1},
        {"two ties", {5, 9, 100}, {5, 9, 1}, true, 0},
    };
    for (auto const& c : cases) {
        // SetUp is called by hand to make fresh links for each case, and TearDown plus fresh
        // screens close each case. The fixture runs them only once around the whole test.
        SetUp();
        a->setRandomSource(script(c.tossesA));
        b->setRandomSource(script(c.tossesB));
        join(c.aFirst);
        ASSERT_TRUE(settle([&] { return !sa.results.empty() && !sb.results.empty(); })) << c.what;
        // Extra pumping gives any second result time to arrive, so the check below really sees
        // exactly one result each.
        for (int i = 0; i < 20; ++i)
            ns::RunLoop::main().runOnce(0.005);
        EXPECT_EQ(sa.results, std::vector<int>{c.resultA}) << c.what;
        EXPECT_EQ(sb.results, std::vector<int>{1 - c.resultA}) << c.what;
        // Each side's role must match the result its screen got.
        EXPECT_EQ(a->getClientServerType(), c.resultA) << c.what;
        EXPECT_EQ(b->getClientServerType(), 1 - c.resultA) << c.what;
        EXPECT_EQ(sa.events.front(), "connected") << c.what;
        TearDown();
        sa = Screen();
        sb = Screen();
    }
}

TEST_F(PeerLink, ASecondSessionTossesAfreshAndLaterTossesAreIgnored)
{
    a->setRandomSource(script({90, 30}));
    b->setRandomSource(script({10, 70}));
    join();
    ASSERT_TRUE(settle([&] { return sa.results.size() == 1 && sb.results.size() == 1; }));
    EXPECT_EQ(a->getClientServerType(), 0);

    // A stray toss after the decision changes nothing.
    ns::LogCapture log;
    // B sends a toss after the roles are decided; A is expected to log and drop it, keeping its
    // result and role.
    b->sendData(encodeTossMessage(99));
    ASSERT_TRUE(settle([&] { return log.contains("Ignoring a coin toss: the roles are decided"); }));
    EXPECT_EQ(sa.results.size(), 1u);
    EXPECT_EQ(a->getClientServerType(), 0);

    a->disconnect();
    ASSERT_TRUE(settle([&] { return !b->hasConnection(); }));
    // A keeps its last toss value after the disconnect.
    EXPECT_EQ(a->tossValue(), 90); // kept until the next toss
    // Joining again with B first, the scripts continue: A's 30 against B's 70 makes B the winner,
    // so A's second result is 1.
    join(false);
    ASSERT_TRUE(settle([&] { return sa.results.size() == 2 && sb.results.size() == 2; }));
    EXPECT_EQ(sa.results, (std::vector<int>{0, 1}));
    EXPECT_EQ(sb.results, (std::vector<int>{1, 0}));
}

// Only screen messages reach the delegate. What is dropped is logged once
// per kind and session, then counted: a peer that floods the link with junk
// writes a handful of lines, and the counts come when the session ends.
TEST_F(PeerLink, OnlyScreenMessagesReachTheDelegateAndBadOnesAreLoggedOncePerKind)
{
    a->setRandomSource(script({60}));
    b->setRandomSource(script({37}));
    join();
    ASSERT_TRUE(settle([&] { return !sa.results.empty() && !sb.results.empty(); }));
    sb.events.clear();

    ns::LogCapture log;
    std::vector<std::vector<std::uint8_t>> good;
    // The good messages are types 2 to 9, with type 2 built as a proposal with its two fields; the
    // screen must receive every one.
    for (int type = 2; type <= 9; ++type)
        good.push_back(type == 2 ? encodeProposalMessage(4, 1) : encodePeerMessage(type));
    auto archive = [](ns::plist::Value v) { return ns::KeyedArchiver::archivedData(v); };
    struct Bad {
        std::vector<std::uint8_t> bytes;
        char const* line; // logged for the first of its kind
    };
    // Each kind is logged on its first hit. encodeTossMessage(101) shares the out-of-range kind
    // with 0, so it gets no line of its own. The stray toss is refused because B's roles are
    // already decided.
    std::vector<Bad> bad = {
        {encodePeerMessage(1), "Ignoring a peer message of type 1"},
        {encodePeerMessage(10), "Ignoring a peer message of type 10"},
        {encodePeerMessage(-1), "Ignoring a peer message of type -1"},
        {encodeTossMessage(0), "Ignoring a peer message: \"TossValue\" out of range"},
        {encodeTossMessage(101), nullptr}, // the same kind as the last
        {archive(ns::plist::Dictionary{{"MessageType", 2}, {"ButtonIndex", 1}}),
         "Ignoring a peer message: no \"GameMode\""},
        {archive(ns::plist::Dictionary{{"MessageType", 2}, {"ButtonIndex", "1"}, {"GameMode", 0}}),
         "Ignoring a peer message: \"ButtonIndex\" is not an integer"},
        {archive(ns::plist::Dictionary{{"MessageType", 0}, {"TossValue", 50.0}}),
         "Ignoring a peer message: \"TossValue\" is not an integer"},
        {archive(ns::plist::Dictionary{{"MessageType", "3"}}),
         "Ignoring a peer message: \"MessageType\" is not an integer"},
        {archive(ns::plist::Array{3}), "Ignoring a peer message: the archive holds no dictionary"},
        {bytesOf("not an archive"), "Ignoring a peer message: not a keyed archive"},
        {encodeTossMessage(99), "Ignoring a coin toss: the roles are decided"},
    };
    // 100 rounds of 12 bad messages, 1200 in all, are sent before the good ones.
    for (int round = 0; round < 100; ++round)
        for (auto const& m : bad)
            a->sendData(m.bytes);
    for (auto const& m : good)
        a->sendData(m);
    ASSERT_TRUE(settle([&] { return sb.received.size() == good.size(); }));
    // The good messages arrive byte for byte and in send order, despite the junk sent ahead of
    // them.
    EXPECT_EQ(sb.received, good); // unchanged, in order
    EXPECT_EQ(sb.results.size(), 1u);
    EXPECT_EQ(b->getClientServerType(), 1);
    // Lines that are the text, or start with it and a colon.
    auto count = [&](std::string const& text) {
        auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](auto const& l) { return l == text || l.starts_with(text + ":"); });
    };
    auto starting = [&](std::string const& text) {
        auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](auto const& l) { return l.starts_with(text); });
    };
    for (auto const& m : bad) {
        if (m.line) {
            EXPECT_EQ(count(m.line), 1) << m.line;
        }
    }
    // There are 12 bad messages but only 11 kinds, since the two out-of-range tosses share one.
    // That gives 11 "Ignoring" lines for 1200 drops.
    EXPECT_EQ(starting("Ignoring"), std::ptrdiff_t(bad.size() - 1));
    // Counts run per kind over the session: 100 for type 10, and 200 for the two out-of-range
    // tosses together.
    EXPECT_EQ(b->ignoredPeerData("type 10"), 100);
    EXPECT_EQ(b->ignoredPeerData("\"TossValue\" out of range"), 200);

    // The session ends: the counts, one line a kind; the next session
    // starts afresh.
    b->disconnect();
    // On disconnect, each kind writes one line with its count less the one already logged: 100 − 1
    // = 99 and 200 − 1 = 199. The counts then return to 0.
    EXPECT_TRUE(log.contains("Ignored 99 more peer messages of this session: type 10"));
    EXPECT_TRUE(log.contains("Ignored 199 more peer messages of this session: \"TossValue\" out of range"));
    EXPECT_EQ(starting("Ignored "), std::ptrdiff_t(bad.size() - 1));
    EXPECT_EQ(b->ignoredPeerData("type 10"), 0);
}

// A peer inventing ever new kinds shares one count once a few are known.
TEST_F(PeerLink, APeerInventingKindsFillsNoLog)
{
    a->setRandomSource(script({60}));
    b->setRandomSource(script({37}));
    join();
    ASSERT_TRUE(settle([&] { return !sa.results.empty() && !sb.results.empty(); }));
    ns::LogCapture log;
    // 5000 distinct unknown types, from 100 to 5099.
    for (int type = 100; type < 5100; ++type)
        a->sendData(encodePeerMessage(type));
    a->sendData(encodePeerMessage(3));
    ASSERT_TRUE(settle([&] { return sb.received.size() == 1; }));
    // The test expects at most 20 log lines, with all but 16 kinds folded into the "other kinds"
    // count: 5000 − 16 = 4984. The type 3 message sent after them still arrives.
    EXPECT_LE(log.lines().size(), 20u);
    EXPECT_EQ(b->ignoredPeerData("other kinds"), 5000 - 16);
}

TEST_F(PeerLink, ASessionEndsAtOnceOnBothSidesAndTheGameTypeReturnsToSurvival)
{
    a->setRandomSource(script({60}));
    b->setRandomSource(script({37}));
    join();
    ASSERT_TRUE(settle([&] { return !sa.results.empty() && !sb.results.empty(); }));
    a->setGameType(1);
    b->setGameType(1);

    // A's disconnect takes effect inside the call: no connection, role 2 and game type 0, all
    // without running the loop.
    a->disconnect();
    EXPECT_FALSE(a->hasConnection());
    EXPECT_EQ(a->getClientServerType(), 2);
    EXPECT_EQ(a->getGameType(), 0);
    // Sent after the disconnect, this message must never reach B's screen.
    a->sendData(encodePeerMessage(3)); // nowhere to go
    // B learns of the end only through the run loop, and A's own screen gets no "disconnected" for
    // the disconnect it made.
    ASSERT_TRUE(settle([&] { return !sb.events.empty() && sb.events.back() == "disconnected"; }));
    EXPECT_FALSE(b->hasConnection());
    EXPECT_EQ(b->getClientServerType(), 2);
    EXPECT_EQ(b->getGameType(), 0);
    EXPECT_EQ(std::count(sb.events.begin(), sb.events.end(), "data 3"), 0);
    EXPECT_EQ(std::count(sa.events.begin(), sa.events.end(), "disconnected"), 0);
}

TEST_F(PeerLink, PickersOnBothSidesConnectTheLinks)
{
    // Auto-accept lets B's side take A's request without a tap.
    gamekit::GKPeerPickerController::setAcceptsRequestsAutomatically(true);
    a->setRandomSource(script({20}));
    // B's 80 beats A's 20, so A gets result 1 and B gets 0.
    b->setRandomSource(script({80}));
    a->connect();
    b->connect();
    ASSERT_TRUE(a->picker() && b->picker());
    // Waits until A's picker lists B before choosing it.
    ASSERT_TRUE(settle([&] { return a->picker()->listedNames().size() == 1; }));
    auto peers = a->picker()->session()->peersWithConnectionState(gamekit::GKPeerStateAvailable);
    ASSERT_EQ(peers.size(), 1u);
    a->picker()->choosePeer(peers[0]);
    ASSERT_TRUE(settle([&] { return sa.results.size() == 1 && sb.results.size() == 1; }));
    gamekit::GKPeerPickerController::setAcceptsRequestsAutomatically(false);
    EXPECT_EQ(sa.results, std::vector<int>{1});
    EXPECT_EQ(sb.results, std::vector<int>{0});
    // Both pickers are released once connected. The rendezvous folder is empty because neither
    // session still advertises.
    EXPECT_EQ(a->picker(), nullptr);
    EXPECT_EQ(b->picker(), nullptr);
    // Both sessions stopped advertising once connected.
    EXPECT_TRUE(std::filesystem::is_empty(env.rendezvous()));

    // connect on a side that is already linked opens no picker.
    b->connect(); // refused while connected
    EXPECT_EQ(b->picker(), nullptr);
}

TEST_F(PeerLink, CancellingThePickerTellsTheScreen)
{
    a->connect();
    ASSERT_TRUE(a->picker());
    // Cancelling releases the picker at once, tells the screen only "cancelled", and leaves
    // nothing advertised.
    a->picker()->pressCancel();
    EXPECT_EQ(a->picker(), nullptr);
    EXPECT_EQ(sa.events, std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(a->hasConnection());
    EXPECT_TRUE(std::filesystem::is_empty(env.rendezvous()));
}

// The coin toss is fair whoever chooses from the list: many connections
// through the pickers, each side choosing in turn, the tosses from seeded
// generators. Each side, and the choosing side, must win about half of
// them: within four standard deviations of the binomial count.
TEST_F(PeerLink, TheTossFavoursNeitherTheChooserNorEitherSide)
{
    gamekit::GKPeerPickerController::setAcceptsRequestsAutomatically(true);
    // Fixed seeds make the run repeatable. The lambdas hold the generators by reference, and the
    // generators live on the test's stack while the lambdas use them.
    std::mt19937 seedA(20240611), seedB(777);
    a->setRandomSource([&] { return std::uint32_t(seedA()); });
    b->setRandomSource([&] { return std::uint32_t(seedB()); });
    int const n = 120;
    int chooserWins = 0, aWins = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // The sides take turns choosing, so the chooser and the side are counted separately.
        bool const aChooses = i % 2 == 0;
        BlueTooth* chooser = aChooses ? a.get() : b.get();
        sa.results.clear();
        sb.results.clear();
        a->connect();
        b->connect();
        ASSERT_TRUE(chooser->picker());
        ASSERT_TRUE(settle([&] { return chooser->picker()->listedNames().size() == 1; }));
        chooser->picker()->choosePeer(
            chooser->picker()->session()->peersWithConnectionState(gamekit::GKPeerStateAvailable).at(0));
        ASSERT_TRUE(settle([&] { return sa.results.size() == 1 && sb.results.size() == 1; }));
        // The two results must differ on every connection.
        ASSERT_NE(sa.results[0], sb.results[0]);
        // Result 0 counts as a win, as in the tables above.
        bool const aWon = sa.results[0] == 0;
        aWins += aWon;
        chooserWins += aWon == aChooses;
        // Disconnecting A and waiting until B sees it leaves both sides free for the next round.
        a->disconnect();
        ASSERT_TRUE(settle([&] { return !b->hasConnection(); }));
    }
    gamekit::GKPeerPickerController::setAcceptsRequestsAutomatically(false);
    // n × 0.25 is the binomial variance for p = ½, so the bound is 4 × √30 ≈ 21.9. With 120
    // connections, 39 to 81 wins pass.
    double const bound = 4 * std::sqrt(n * 0.25);
    EXPECT_LE(std::abs(chooserWins - n / 2), bound) << chooserWins << " of " << n << " won by the chooser";
    EXPECT_LE(std::abs(aWins - n / 2), bound) << aWins << " of " << n << " won by A";
}
