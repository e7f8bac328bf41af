// Reachability flags and notices, the network-use counter, and the small
// platform helpers the services use (digests, locale codes).
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "kova/KOVAReachability.h"
#include "platform/commoncrypto/Digest.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Locale.h"
#include "platform/network/NetworkActivity.h"

namespace {

using namespace ns::sc;

// Checks how KOVAReachability turns reachability flag bits into a network status and a local Wi-Fi
// status, and how it tells its observers about changes. Notices are driven by a provider installed
// with setProvider. The tests change the provider's flags, install it again, and then run the main
// loop until the observer has heard the new status. Other tests cover the network-use counter that
// shows the activity indicator and drops unheld observers, and the digest and locale-code helpers.
TEST(Reachability, FlagsGiveTheNetworkStatus) {
    // Without Reachable the status is 0. WWAN gives 2 and any other reachable route gives 1.
    // ConnectionRequired gives 0 unless OnDemand or OnTraffic is set, and InterventionRequired
    // cancels OnDemand. Local Wi-Fi is 1 only when Reachable and IsDirect are both set.
    struct Case {
        ReachabilityFlags flags;
        int status;
        int localWiFi;
    } cases[] = {
        {0, 0, 0},
        {kReachabilityReachable, 1, 0},
        {kReachabilityReachable | kReachabilityIsWWAN, 2, 0},
        {kReachabilityReachable | kReachabilityIsDirect, 1, 1},
        {kReachabilityIsDirect, 0, 0},
        {kReachabilityReachable | kReachabilityConnectionRequired, 0, 0},
        {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand, 1, 0},
        {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic, 1, 0},
        {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand |
             kReachabilityInterventionRequired,
         0, 0},
    };
    for (const auto& c : cases) {
        // Prints the flags in hex when a row fails.
        EXPECT_EQ(KOVAReachability::networkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
        EXPECT_EQ(KOVAReachability::localWiFiStatusForFlags(c.flags), c.localWiFi) << std::hex << c.flags;
    }
}

// The fixture is itself the observer, so every status it hears lands in heard.
class ReachabilityNotices : public ::testing::Test, public KOVAReachabilityObserver {
protected:
    // Clears the provider so later tests do not inherit these fixed flags.
    void TearDown() override { setProvider(nullptr); }
    void reachabilityChanged(int status) override { heard.push_back(status); }
    std::vector<int> heard;
};

TEST_F(ReachabilityNotices, ObserversHearChangesOnTheMainLoop) {
    ns::AutoreleasePool pool;
    // A provider that reports whatever flags it was last given.
    auto provider = std::make_shared<FixedReachability>(kReachabilityReachable);
    setProvider(provider);
    ns::Ref<KOVAReachability> r = KOVAReachability::reachabilityForHostName("scores.example");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->currentReachabilityStatus(), 1);
    EXPECT_FALSE(r->isConnectionRequired());
    // Adding the first observer starts the notifier.
    r->addObserver(this);
    EXPECT_TRUE(r->isNotifying());

    provider->set(kReachabilityReachable | kReachabilityIsWWAN);
    setProvider(provider);  // tells every scheduled target to look again
    // Notices arrive through the main loop, not during setProvider, so the test runs the loop
    // until one arrives.
    ASSERT_TRUE(runMainUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<int>{2});

    provider->set(0);
    setProvider(provider);
    ASSERT_TRUE(runMainUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.back(), 0);

    // Removing the only observer stops the notifier.
    r->removeObserver(this);
    EXPECT_FALSE(r->isNotifying());
    provider->set(kReachabilityReachable);
    setProvider(provider);
    // Runs the loop briefly to show that no further notice arrives.
    runMainFor(0.05);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ReachabilityNotices, RemovingAnObserverNeverAddedStopsNotices) {
    ns::AutoreleasePool pool;
    ns::Ref<KOVAReachability> r = KOVAReachability::reachabilityForInternetConnection();
    // startNotifer is spelled as the class declares it.
    ASSERT_TRUE(r->startNotifer());
    EXPECT_TRUE(r->isNotifying());
    // Even an observer that was never added stops the notifier when it is removed.
    r->removeObserver(this);
    EXPECT_FALSE(r->isNotifying());
}

TEST(Reachability, TheMachineAlwaysReachesItsLoopbackAndTheCallbackChecksItsContext) {
    ns::AutoreleasePool pool;
    // The IPv4 loopback address, built in network byte order.
    sockaddr_in lo{};
    lo.sin_family = AF_INET;
    lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(KOVAReachability::reachabilityForAddress(lo)->currentReachabilityStatus(), 1);
    EXPECT_EQ(KOVAReachability::reachabilityForHostName("localhost")->currentReachabilityStatus(), 1);
    // An empty host name yields no object.
    EXPECT_EQ(KOVAReachability::reachabilityForHostName(""), nullptr);
    // The callback asserts on a null info pointer.
    EXPECT_THROW(KOVAReachability::reachabilityCallback(nullptr, 0, nullptr), ns::AssertionError);
    // A plain Object as info fails the class check, with the message checked below.
    ns::Ref<ns::Object> other = ns::adopt(new ns::Object());
    try {
        KOVAReachability::reachabilityCallback(nullptr, 0, other.get());
        FAIL();
    } catch (const ns::AssertionError& e) {
        EXPECT_STREQ(e.what(), "info was wrong class in ReachabilityCallback");
    }
}

// Records each notice by name so that the order of events can be compared.
class UseObserver : public ns::Object, public KOVANetworkUseObserver {
public:
    std::vector<std::string> heard;
    void networkUserAdded(const void*) override { heard.push_back("added"); }
    void networkUseStarted() override { heard.push_back("started"); }
    void networkUseEnded() override { heard.push_back("ended"); }
};

TEST(NetworkUse, CountsUsersOnceAndShowsTheIndicatorWhileAnyIsActive) {
    ns::AutoreleasePool pool;
    KOVANetworkUse* use = KOVANetworkUse::instance();
    // Clears users and observers left by earlier tests.
    use->resetForTesting();
    auto observer = ns::adopt(new UseObserver());
    use->addObserver(observer.get());
    int a = 0, b = 0;
    use->addUser(&a);
    // Adding the same user twice counts once and notifies nothing the second time.
    use->addUser(&a);
    EXPECT_EQ(use->activeUsers(), 1u);
    EXPECT_TRUE(ns::application::isNetworkActivityIndicatorVisible());
    use->addUser(&b);
    use->removeUser(&a);
    EXPECT_TRUE(ns::application::isNetworkActivityIndicatorVisible());
    use->removeUser(&b);
    EXPECT_FALSE(ns::application::isNetworkActivityIndicatorVisible());
    use->removeUser(&b);  // unknown, none left: still reports the end
    // "started" follows the first user only, and "ended" comes whenever a removal leaves no users,
    // even for a user the counter never had.
    EXPECT_EQ(observer->heard,
              (std::vector<std::string>{"added", "started", "added", "ended", "ended"}));
    EXPECT_EQ(KOVANetworkUse::instance(), use);
    try {
        // Direct construction throws, so only instance() gives the counter.
        ns::Ref<KOVANetworkUse> made = ns::adopt(ns::make<KOVANetworkUse>());
        FAIL();
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), "Invalid method call");
        EXPECT_EQ(e.reason(), "This is a singleton class, you cannot instantiate it");
    }
    // Leaves the counter empty for later tests.
    use->resetForTesting();
}

TEST(NetworkUse, AnObserverNobodyElseHoldsIsDropped) {
    ns::AutoreleasePool pool;
    KOVANetworkUse* use = KOVANetworkUse::instance();
    use->resetForTesting();
    auto* observer = new UseObserver();
    use->addObserver(observer);
    // The counter's reference is now the only one.
    observer->release();  // only the counter holds it now
    EXPECT_EQ(use->observerCount(), 1u);
    int a = 0;
    use->addUser(&a);
    // The next addUser, which would notify the observer, drops it instead.
    EXPECT_EQ(use->observerCount(), 0u);
    use->resetForTesting();
}

TEST(PlatformHelpers, DigestsAndLocaleCodes) {
    // Each digest is compared with a fixed hex string.
    EXPECT_EQ(ns::crypto::hex(ns::crypto::md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ns::crypto::hex(ns::crypto::md5("The quick brown fox jumps over the lazy dog")),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(ns::crypto::hex(ns::crypto::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The test server's helper must agree with the platform SHA-1.
    EXPECT_EQ(ns::crypto::hex(ns::crypto::sha1("abc")), TestServer::sha1Hex("abc"));

    struct Case {
        const char* name;
        const char* language;
        const char* country;
    } cases[] = {{"de_AT.UTF-8@euro", "de", "AT"}, {"en_US", "en", "US"}, {"fr", "fr", ""}, {"C", "", ""},
                 {"POSIX", "", ""},               {"C.UTF-8", "", ""},   {"", "", ""},   {"ast_ES", "ast", "ES"},
                 {"en_us", "en", ""}};
    for (const auto& c : cases) {
        auto codes = ns::locale::parse(c.name);
        EXPECT_EQ(codes.language, c.language) << c.name;
        EXPECT_EQ(codes.country, c.country) << c.name;
    }
}

}  // namespace
