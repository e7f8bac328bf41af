#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Callbacks of the peer link to the screen in front. Every callback is
// optional: the defaults do nothing.
class BlueToothDelegate {
public:
    virtual ~BlueToothDelegate() = default;
    // The bytes a peer sent (a keyed archive of a message dictionary).
    virtual void didRecieveData(std::vector<std::uint8_t> const& data) {}
    // The peer session was lost.
    virtual void peerHasDisconnected(std::string const& peerID) {}
};

// The transport of a connected two-player game: reliable, ordered delivery
// of byte messages to every connected peer.
class PeerSession {
public:
    virtual ~PeerSession() = default;
    virtual void sendDataToAllPeers(std::vector<std::uint8_t> const& data) = 0;
};

// The one process-wide peer link. Without a session (the state of every
// single-player game) it reports no connection, game type 0 and drops what
// is sent.
class BlueTooth : public ns::Object {
public:
    // The shared object, created on the first call; never null, never
    // released.
    static BlueTooth* network();

    // True while a peer session exists.
    bool hasConnection() const { return session_ != nullptr; }
    // 1 for a Tycoon game (money counts), 0 for Survival and when no peer
    // game was set up.
    int getGameType() const { return gameType_; }
    void setGameType(int type) { gameType_ = type; }

    // Sends to all connected peers; does nothing without a session.
    void sendData(std::vector<std::uint8_t> const& data);

    // Not retained; null clears it.
    void setDelegate(BlueToothDelegate* delegate) { delegate_ = delegate; }
    BlueToothDelegate* getDelegate() const { return delegate_; }

    std::shared_ptr<PeerSession> const& currentSession() const { return session_; }
    // Installs (or, with null, drops) the session the link sends through.
    void setCurrentSession(std::shared_ptr<PeerSession> session) { session_ = std::move(session); }

private:
    BlueTooth() = default;
    ~BlueTooth() override = default;

    std::shared_ptr<PeerSession> session_;
    BlueToothDelegate* delegate_ = nullptr; // not retained
    int gameType_ = 0;
};
