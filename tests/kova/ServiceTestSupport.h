// Service tests: a scratch home (KovaHomeTest), the local test server, a
// recording KOVAService and a way to run the main loop until something
// happened.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KovaTestSupport.h"
#include "TestServer.h"
#include "kova/KOVARequestFactory.h"
#include "kova/KOVAService.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/URLError.h"
#include "platform/systemconfiguration/Reachability.h"

using velmora::test::Request;
using velmora::test::Response;
using velmora::test::TestServer;

// Real seconds since some start (the deadlines below never read the
// injectable clocks).
inline double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How long a test waits for the network thread and the test server: only
// reached when something is wrong; generous, as a busy machine runs the
// sanitized build many times slower.
inline constexpr double kServiceWait = 120.0;

// Runs the main loop until `done` is true; false after `seconds`.
inline bool runMainUntil(const std::function<bool()>& done, double seconds = kServiceWait) {
    double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end) return false;
        ns::RunLoop::main().runOnce(0.02);
    }
    return true;
}

// Runs the main loop for a while: only to show that nothing more arrives,
// once a positive sign says the action before was handled.
inline void runMainFor(double seconds) {
    double end = realNow() + seconds;
    while (realNow() < end) ns::RunLoop::main().runOnce(0.02);
}

// Polls `done` without running the main loop.
inline bool waitUntil(const std::function<bool()>& done, double seconds = kServiceWait) {
    double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A service that records what reaches it. `alive` goes false when it is freed.
class RecordingService : public KOVAService {
public:
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<int> processed{0};
    int finished = 0;
    int failed = 0;
    ns::plist::Value result;
    // What the error said. The error itself is not kept: a service error
    // holds its service, and keeping it here would hold the service for ever.
    struct ErrorCopy {
        std::string domain;
        long long code = 0;
        std::string url;
        std::string text;
        const ns::Object* service = nullptr;
        std::string description;
        std::string localizedDescription() const { return text; }
    };
    std::optional<ErrorCopy> error;
    int processedStatus = 0;
    std::function<void(RecordingService*)> onCallback;  // after recording

    int callbacks() const { return finished + failed; }
    std::string body() const {
        if (!result.isData()) return {};
        return std::string(result.asData().begin(), result.asData().end());
    }

    ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data) override {
        processedStatus = response->statusCode();
        ++processed;
        return KOVAService::processResponse(response, data);
    }
    void didFinishLoadingWithResult(const ns::plist::Value& r) override {
        ++finished;
        result = r;
        if (onCallback) onCallback(this);
    }
    void didFailWithError(ns::Error* e) override {
        ++failed;
        error = ErrorCopy{e->domain(), static_cast<long long>(e->code()), e->text(ns::kURLErrorKey),
                          e->localizedDescription(), e->userInfo().findObject("service"), e->description()};
        if (onCallback) onCallback(this);
    }

protected:
    ~RecordingService() override { *alive = false; }
};

// A scratch home, a running test server and a factory for its plain port.
class ServiceTest : public KovaHomeTest {
protected:
    void SetUp() override {
        KovaHomeTest::SetUp();
        ns::sc::setProvider(nullptr);
        server_ = std::make_unique<TestServer>();
    }
    void TearDown() override {
        // Whatever a test left running must not call back into the next one.
        runMainFor(0.05);
        server_.reset();
        ns::sc::setProvider(nullptr);
        KovaHomeTest::TearDown();
    }

    // An owned service, as a client holds it.
    ns::Ref<RecordingService> makeService(bool trustAll = true) {
        auto s = ns::adopt(ns::make<RecordingService>());
        s->setTrustAllCertificates(trustAll);
        return s;
    }
    ns::URLRequest* request(const std::string& url, double timeout = 10.0) {
        return ns::URLRequest::requestWithURL(url, 0, timeout);
    }
    // Runs `url` on a fresh service to its end.
    // `wait` bounds the whole exchange (generous: sanitizer builds are slow).
    ns::Ref<RecordingService> run(const std::string& url, bool trustAll = true, double timeout = 10.0,
                                  double wait = 60.0) {
        auto s = makeService(trustAll);
        s->executeWithRequest(request(url, timeout));
        EXPECT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }, wait)) << url;
        return s;
    }

    std::unique_ptr<TestServer> server_;
};

// Says every host is (or is not) reachable with the flags given.
class FixedReachability : public ns::sc::ReachabilityProvider {
public:
    explicit FixedReachability(ns::sc::ReachabilityFlags flags) : flags_(flags) {}
    std::optional<ns::sc::ReachabilityFlags> flags(const ns::sc::ReachabilityTarget&) override { return flags_.load(); }
    void set(ns::sc::ReachabilityFlags f) { flags_ = f; }

private:
    std::atomic<ns::sc::ReachabilityFlags> flags_;
};
