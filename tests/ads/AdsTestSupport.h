// Ad tests: a scratch home, the local test server with the ad network's
// paths, the ad hosts pointed at it, and ways to run the main loop until
// something happened.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AdRoutes.h"
#include "TestServer.h"
#include "ads/AdWispConfig.h"
#include "ads/AdWispLocalizer.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScratchDir.h"

using velmora::test::AdRoutes;
using velmora::test::Request;
using velmora::test::Response;
using velmora::test::TestServer;

// Real seconds since some start (the deadlines of the helpers below never
// read the injectable clocks).
inline double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool hasFakeClock() {
    return dynamic_cast<ns::FakeClock*>(ns::processClock(ns::ClockKind::Monotonic).get()) != nullptr;
}

// Runs the main loop until `done`, for at most `seconds` of real time
// (generous: the server, the network thread and the player are many times
// slower on a busy machine). With a fake clock installed, the clock moves
// `clockStep` a pass (a millisecond: short delays such as the ad's 0.01 s
// check pass while downloads run in real time; 0 keeps it where it is).
inline bool runMainUntil(const std::function<bool()>& done, double seconds = 120.0, double clockStep = 0.001) {
    double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end) return false;
        ns::RunLoop::main().runOnce(0.005);
        if (clockStep > 0 && hasFakeClock()) ns::RunLoop::main().advance(clockStep);
    }
    return true;
}

// Runs the main loop for a fixed while: only to show that something does
// NOT happen, once a positive sign says the action before was handled.
inline void runMainFor(double seconds) {
    double end = realNow() + seconds;
    while (realNow() < end) {
        ns::RunLoop::main().runOnce(0.005);
        if (hasFakeClock()) ns::RunLoop::main().advance(0.001);
    }
}

class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::freshDir("ads-scratch", testsupport::currentTestName());
        home_ = root_ / "home";
        homeEnv_.emplace("VELMORA_HOME", home_.string());
        server_ = std::make_unique<TestServer>();
        routes_ = std::make_unique<AdRoutes>(*server_);
        AdWispConfig c = AdWispConfig::defaults();
        std::string port = std::to_string(server_->httpPort());
        c.adServer = "http://ads.adwisp.test:" + port;
        c.staticServer = "http://static.adwisp.test:" + port;
        AdWispConfig::setCurrent(c);
        ns::UserDefaults::standard().removeObject("AppleLanguages");
        ns::UserDefaults::standard().removeObject("AM_INT_TO");
        AdWispLocalizer::sharedLocalizer()->reset();
    }

    void TearDown() override {
        runMainFor(0.05);
        server_.reset();
        AdWispConfig::reset();
        AdWispLocalizer::sharedLocalizer()->reset();
        ns::UserDefaults::standard().removeObject("AppleLanguages");
        ns::UserDefaults::standard().removeObject("AM_INT_TO");
        homeEnv_.reset();
    }

    std::string adURL(const std::string& pathAndQuery) const { return AdWispConfig::current().adServer + pathAndQuery; }
    std::string staticURL(const std::string& pathAndQuery) const {
        return AdWispConfig::current().staticServer + pathAndQuery;
    }
    std::filesystem::path caches() const { return home_ / "Caches"; }

    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path root_, home_;
    std::optional<testsupport::ScopedEnv> homeEnv_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<AdRoutes> routes_;
};
