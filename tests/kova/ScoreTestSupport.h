// Score tests: the service fixture with the score server's routes on the
// local test server, its HTTPS host as the score host and the test
// authority in the keychain (the score services check certificates), and a
// run loop of their own, on a fake clock, for the score queue's delays.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ScoreRoutes.h"
#include "ServiceTestSupport.h"
#include "kova/KOVAKeychain.h"
#include "kova/KOVAServers.h"
#include "kova/Score.h"
#include "kova/ScoreQueue.h"
#include "kova/ScoreServices.h"

using velmora::test::ScoreRoutes;

// Runs the main loop until `done`, on the real clock (the fake one does not
// move by itself).
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 60.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ns::RunLoop::main().runOnce(0.01);
    }
    return true;
}

inline void pumpFor(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) ns::RunLoop::main().runOnce(0.01);
}

class ScoreServerTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Score::registerArchiveClass();
        routes_ = std::make_unique<ScoreRoutes>(*server_);
        KOVAServers::setHostForTesting(KOVAServers::Server::Score, server_->httpsHost());
        auto der = TestServer::authorityCertificateDER();
        auto* item = KOVAKeychainItem::item();
        item->setItemClass(KOVAKeychainItem::Certificate);
        item->setValue(der);
        item->setAccount(std::nullopt);
        item->setItemDescription(std::nullopt);
        ASSERT_EQ(KOVAKeychain::addItem(item), 0);
        clock_ = std::make_shared<ns::FakeClock>(1000.0);
        timers_ = std::make_unique<ns::RunLoop>(clock_);
        ScoreQueue::setTimerLoopForTesting(timers_.get());
    }
    void TearDown() override {
        ScoreQueue::resetSharedInstanceForTesting();
        ScoreQueue::setTimerLoopForTesting(nullptr);
        runMainFor(0.05);
        timers_.reset();
        KOVAServers::setHostForTesting(KOVAServers::Server::Score, "");
        ServiceTest::TearDown();
        routes_.reset();
    }

    std::filesystem::path queueFile() const { return documents() / "ScoreQueue.plist"; }

    std::shared_ptr<ns::FakeClock> clock_;
    std::unique_ptr<ns::RunLoop> timers_;
    std::unique_ptr<ScoreRoutes> routes_;
};
