// Helpers of the peer-link tests: a private rendezvous directory and
// local-only discovery for each test, a loop pump, and a recorder of what a
// session tells its delegate and data handler, in order.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/gamekit/GKSession.h"
#include "support/ScratchDir.h"

// Every test gets its own $XDG_RUNTIME_DIR (so its sessions meet only each
// other) and leaves Avahi out (no network traffic).
class ScopedPeerEnvironment {
public:
    ScopedPeerEnvironment()
        : dir_("peer"),
          runtime_("XDG_RUNTIME_DIR", dir_.path().string()),
          discovery_("VELMORA_PEER_DISCOVERY", std::string("local")) {}
    std::filesystem::path const& dir() const { return dir_.path(); }
    std::filesystem::path rendezvous() const { return dir_.path() / "velmora-peers"; }

private:
    testsupport::ScratchDir dir_;
    testsupport::ScopedEnv runtime_;
    testsupport::ScopedEnv discovery_;
};

// Runs the main loop until the condition holds; false after a generous
// minute of real time (the other side is a socket, a thread or another
// process, slow on a loaded machine). With a fake clock (`fakeClock`) each
// pass also moves it by 10 ms so that timers (connect polls, rescans) fire.
inline bool pumpUntil(std::function<bool()> const& done, bool fakeClock = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        ns::RunLoop::main().runOnce(0.01);
        if (fakeClock) ns::RunLoop::main().advance(0.01);
    }
    return done();
}

// What a session said, as lines: "state PEER N", "request PEER",
// "failed PEER ERROR", "data PEER TEXT".
class SessionRecorder : public gamekit::GKSessionDelegate, public gamekit::GKSessionDataReceiver {
public:
    void sessionPeerDidChangeState(gamekit::GKSession*, std::string const& peer,
                                   gamekit::GKPeerConnectionState state) override {
        events.push_back("state " + peer + " " + std::to_string(int(state)));
        if (onState) onState(peer, state);
    }
    void sessionDidReceiveConnectionRequestFromPeer(gamekit::GKSession* session, std::string const& peer) override {
        events.push_back("request " + peer);
        if (answer == 1)
            session->acceptConnectionFromPeer(peer);
        else if (answer == 2)
            session->denyConnectionFromPeer(peer);
    }
    void sessionConnectionWithPeerFailed(gamekit::GKSession*, std::string const& peer,
                                         std::string const& error) override {
        events.push_back("failed " + peer + " " + error);
    }
    void receiveData(std::vector<std::uint8_t> const& data, std::string const& peer, gamekit::GKSession*,
                     void*) override {
        events.push_back("data " + peer + " " + std::string(data.begin(), data.end()));
    }
    bool has(std::string const& line) const {
        for (auto const& e : events)
            if (e == line) return true;
        return false;
    }

    std::vector<std::string> events;
    int answer = 0;  // 1 accepts requests, 2 declines them
    std::function<void(std::string const&, gamekit::GKPeerConnectionState)> onState;
};

inline std::vector<std::uint8_t> bytesOf(std::string const& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
