// KOVAService against the local test server: statuses, errors, lifetime,
// cancels and the network thread.
#include "ServiceTestSupport.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Thread.h"

namespace {

// Whether the thread `tid` of this process sleeps (waits on a lock or a
// condition), from its state in /proc.
bool threadIsWaiting(pid_t tid) {
    // A missing thread gives an empty string, which has no ')' and so counts as not waiting.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The state letter follows ") " after the thread name. Searching from the end skips any ')'
    // inside the name.
    const auto close = stat.rfind(')');  // the name may hold spaces and parentheses
    // 'S' is the sleeping state. The length check guards against a short read.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

using ServiceBase = ServiceTest;

TEST_F(ServiceBase, StatusesBelow300ReachProcessResponseOthersBecomeServiceErrors) {
    struct Case {
        int status;
        bool success;
    } cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        ns::AutoreleasePool pool;
        std::string url = server_->httpURL("/control?status=" + std::to_string(c.status) + "&body=reply");
        auto s = run(url);
        SCOPED_TRACE(c.status);
        if (c.success) {
            EXPECT_EQ(s->finished, 1);
            EXPECT_EQ(s->processedStatus, c.status);
            // A 204 reply has no body, though the server was asked for one.
            EXPECT_EQ(s->body(), c.status == 204 ? "" : "reply");
        } else {
            ASSERT_EQ(s->failed, 1);
            EXPECT_EQ(s->processed, 0);  // the body is not looked at
            EXPECT_EQ(s->error->domain, "com.tarnel.Service");
            EXPECT_EQ(s->error->code, c.status);
            EXPECT_EQ(s->error->url, url);
            EXPECT_EQ(s->error->localizedDescription(), ns::HTTPURLResponse::localizedStringForStatusCode(c.status));
            // The error refers back to the service that failed.
            EXPECT_EQ(s->error->service, s.get());
        }
    }
    EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(404), "not found");
}

TEST_F(ServiceBase, ASecondStartWhileActiveThrowsAndTheFirstCompletes) {
    ns::AutoreleasePool pool;
    auto s = makeService();
    // The 0.3 s delay keeps the first request active while the two bad starts are tried.
    s->executeWithRequest(request(server_->httpURL("/control?delay=0.3&body=first")));
    EXPECT_TRUE(s->isActive());
    try {
        s->executeWithRequest(request(server_->httpURL("/echo")));
        FAIL() << "no exception";
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), "Invalid state");
        EXPECT_EQ(e.reason(), "The service has a connection in progress");
    }
    try {
        s->executeWithRequest(nullptr);
        FAIL() << "no exception";
    } catch (const ns::Exception& e) {
        // Even while a request is active, a null request is reported as an invalid call, not as an
        // invalid state.
        EXPECT_EQ(e.name(), "Invalid method call");
    }
    ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }));
    EXPECT_EQ(s->finished, 1);
    EXPECT_EQ(s->body(), "first");
    // Runs the loop a little longer to show that no second callback comes, and that neither
    // rejected start reached the server.
    runMainFor(0.1);
    EXPECT_EQ(s->callbacks(), 1);
    EXPECT_EQ(server_->requestCount(), 1u);
    EXPECT_FALSE(s->isActive());
}

// The request in flight keeps the service alive after its last outside reference is gone. The
// callback still comes, and only then is the service freed.
TEST_F(ServiceBase, AServiceDroppedAfterStartingCallsBackThenIsFreed) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    int callbacks = 0;
    {
        ns::AutoreleasePool pool;
        auto s = makeService();
        // Shares the service's liveness flag, so it can still be read after the service is
        // destroyed.
        alive = s->alive;
        s->onCallback = [&](RecordingService* self) {
            callbacks = self->callbacks();
            EXPECT_EQ(self->body(), "kept alive");
        };
        s->executeWithRequest(request(server_->httpURL("/control?body=kept%20alive&delay=0.1")));
    }  // the client lets go at once
    EXPECT_TRUE(*alive);
    ASSERT_TRUE(runMainUntil([&] { return callbacks > 0; }));
    EXPECT_TRUE(runMainUntil([&] { return !*alive; }));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(ServiceBase, AClientMayDropTheServiceInsideItsCallback) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    ns::Ref<RecordingService> held = makeService();
    alive = held->alive;
    // Dropping the last reference from inside the callback must let the service be freed once the
    // callback returns.
    held->onCallback = [&](RecordingService*) { held = nullptr; };
    held->executeWithRequest(request(server_->httpURL("/echo?x=1")));
    EXPECT_TRUE(runMainUntil([&] { return !*alive; }));
}

TEST_F(ServiceBase, ARequestCancelledBeforeTheThreadStartsItNeverReachesTheServer) {
    ns::AutoreleasePool pool;
    auto s = makeService();
    KOVAServiceThread* thread = KOVAService::thread();
    // Keep the network thread busy so the request stays queued.
    std::atomic<bool> release{false};
    std::atomic<bool> busy{false};
    // Blocks the network thread's run loop with a spin until `release` is set, so the next request
    // is queued behind it.
    thread->runLoop().perform([&] {
        busy = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Only after the block is running is the request sure to wait in the queue.
    ASSERT_TRUE(waitUntil([&] { return busy.load(); }));
    s->executeWithRequest(request(server_->httpURL("/echo?never=1")));
    // The network thread is let go once this thread waits in cancel() for
    // it, that is after cancel() took the request out of the queue.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread releaser([&] {
        // The 60 s cap means `release` is set even if this thread is never seen waiting, so the
        // spinning block always ends.
        waitUntil([&] { return threadIsWaiting(self); }, 60.0);
        release = true;
    });
    s->cancel();
    releaser.join();
    EXPECT_FALSE(s->isActive());
    runMainFor(0.4);
    // The request was taken out of the queue, so the server never saw it and no callback came.
    EXPECT_EQ(server_->requestCount(), 0u);
    EXPECT_EQ(s->callbacks(), 0);
}

// The first reply is already processed and its delivery posted when cancel comes. That stale
// delivery must be dropped, or the callback set below would see "stale" instead of "fresh".
TEST_F(ServiceBase, ACancelRacingADeliveryGivesNoCallbackAndTheNextRequestCompletes) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    int secondResults = 0;
    {
        ns::AutoreleasePool pool;
        auto s = makeService();
        alive = s->alive;
        s->executeWithRequest(request(server_->httpURL("/control?body=stale")));
        // The reply is read and its delivery posted, but the main loop has not run it.
        ASSERT_TRUE(waitUntil([&] { return s->processed == 1 && !s->isActive(); }));
        s->cancel();
        s->onCallback = [&](RecordingService* self) {
            EXPECT_EQ(self->body(), "fresh");
            ++secondResults;
        };
        s->executeWithRequest(request(server_->httpURL("/control?body=fresh&delay=0.1")));
    }  // the client lets go: the second request alone keeps the service
    ASSERT_TRUE(runMainUntil([&] { return secondResults > 0; }));
    EXPECT_TRUE(runMainUntil([&] { return !*alive; }));
    EXPECT_EQ(secondResults, 1);
}

TEST_F(ServiceBase, ACancelledServiceGoesAwayWhenItsClientLetsGo) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    {
        ns::AutoreleasePool pool;
        auto s = makeService();
        alive = s->alive;
        s->executeWithRequest(request(server_->httpURL("/control?delay=5")));
        // Cancel comes only after the server has the request, so it stops a connection that is
        // really open.
        ASSERT_TRUE(server_->waitForRequests(1));
        s->cancel();
        EXPECT_FALSE(s->isActive());
    }
    EXPECT_TRUE(runMainUntil([&] { return !*alive; }));
}

// A second cancel on an idle service also returns, with nothing to deliver.
TEST_F(ServiceBase, CancelOnAnIdleServiceReturnsAfterOnePassOfTheNetworkThread) {
    ns::AutoreleasePool pool;
    auto s = makeService();
    s->cancel();
    s->cancel();
    EXPECT_FALSE(s->isActive());
    // The network thread exists once cancel has run.
    EXPECT_NE(KOVAService::thread(), nullptr);
    runMainFor(0.05);
    EXPECT_EQ(s->callbacks(), 0);
}

TEST_F(ServiceBase, ACancelOnTheNetworkThreadRunsInline) {
    ns::AutoreleasePool pool;
    auto s = makeService();
    s->executeWithRequest(request(server_->httpURL("/control?delay=5")));
    ASSERT_TRUE(server_->waitForRequests(1));
    std::atomic<bool> done{false};
    // Cancel called from a block on the network thread must not wait for that same thread. `done`
    // becoming true shows that it returned.
    KOVAService::thread()->runLoop().perform([&] {
        s->cancel();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_FALSE(s->isActive());
    runMainFor(0.1);
    EXPECT_EQ(s->callbacks(), 0);
}

TEST_F(ServiceBase, ANewRequestStartedInsideTheCallbackRunsToItsEnd) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::vector<std::string> bodies;
    {
        ns::AutoreleasePool pool;
        auto s = makeService();
        alive = s->alive;
        s->onCallback = [&](RecordingService* self) {
            bodies.push_back(self->body());
            // Only the first callback starts another request, so exactly two bodies arrive.
            if (bodies.size() == 1) {
                // The first request may still be clearing: wait until idle.
                ASSERT_TRUE(waitUntil([&] { return !self->isActive(); }));
                self->executeWithRequest(request(server_->httpURL("/control?body=two&delay=0.1")));
            }
        };
        s->executeWithRequest(request(server_->httpURL("/control?body=one")));
    }
    ASSERT_TRUE(runMainUntil([&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(runMainUntil([&] { return !*alive; }));
}

// Six services run at once, and each gets its own body: replies are not crossed between services.
TEST_F(ServiceBase, ServicesStartedTogetherAllComplete) {
    ns::AutoreleasePool pool;
    std::vector<ns::Ref<RecordingService>> services;
    for (int i = 0; i < 6; ++i) {
        services.push_back(makeService());
        services.back()->executeWithRequest(request(server_->httpURL("/control?body=" + std::to_string(i))));
    }
    ASSERT_TRUE(runMainUntil([&] {
        for (auto& s : services)
            if (s->callbacks() == 0) return false;
        return true;
    }));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(services[i]->body(), std::to_string(i));
}

TEST_F(ServiceBase, ResultsAreDeliveredOnTheMainThread) {
    ns::AutoreleasePool pool;
    auto s = makeService();
    bool onMain = false;
    s->onCallback = [&](RecordingService*) { onMain = ns::isMainThread(); };
    s->executeWithRequest(request(server_->httpURL("/echo")));
    ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }));
    EXPECT_TRUE(onMain);
}

// With a server-trust challenge and trust-all set, the credential is used up to 4 previous
// failures and not at 5. Other methods continue without a credential up to 4 and cancel at 5.
TEST(ServiceChallenge, TheTrustRuleAcceptsUpToFourFailuresWhenTrustingAll) {
    using D = ns::AuthChallengeDisposition;
    const std::string trust = ns::kAuthenticationMethodServerTrust;
    const std::string basic = "NSURLAuthenticationMethodHTTPBasic";
    struct Case {
        std::string method;
        bool trustAll;
        int failures;
        D expected;
    } cases[] = {
        {trust, true, 0, D::UseCredential},  {trust, true, 4, D::UseCredential},
        {trust, true, 5, D::ContinueWithoutCredential}, {trust, false, 0, D::ContinueWithoutCredential},
        {basic, true, 0, D::ContinueWithoutCredential}, {basic, true, 4, D::ContinueWithoutCredential},
        {basic, true, 5, D::Cancel},          {basic, false, 9, D::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KOVAService::challengeDisposition(c.method, c.trustAll, c.failures), c.expected)
            << c.method << " " << c.trustAll << " " << c.failures;
}

}  // namespace
