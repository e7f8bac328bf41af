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
    virtual void didRecieveData(std::vector<std::uint8_t> const& data) {} // sic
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
// single-player game) it reports no connection, game type SURVIVAL (0) and
// drops what is sent.
class BlueTooth : public ns::Object {
public:
    // The two-player modes, as getGameType() and the "GameMode" of a level
    // proposal give them.
    enum GameType : int {
        SURVIVAL = 0, // the first crash loses; money does not count
        TYCOON = 1,   // money counts
    };

    // A peer message is a keyed archive of a dictionary whose int under
    // MESSAGE_TYPE_KEY is one of these; the others keys named here go with
    // the types noted.
    enum MessageType : int {
        COIN_TOSS = 0,         // TOSS_VALUE_KEY: 1 to 100
        LEVEL_PROPOSAL = 2,    // BUTTON_INDEX_KEY: the level; GAME_MODE_KEY: a GameType
        TAKE_OFF = 3,          // an aircraft took off at the sender's airport: spawn an arrival
        LOST = 4,              // the sender has lost
        QUIT = 5,              // the sender quit the game
        PROPOSAL_ACCEPTED = 6, // the level proposal is accepted
        PROPOSAL_REJECTED = 7, // the level proposal is rejected
        PAUSE_TOGGLE = 8,      // pause when running, else resume
        TOSS_RESULT = 9,       // the toss is decided
    };
    static constexpr char const* MESSAGE_TYPE_KEY = "MessageType";
    static constexpr char const* TOSS_VALUE_KEY = "TossValue";
    static constexpr char const* BUTTON_INDEX_KEY = "ButtonIndex";
    static constexpr char const* GAME_MODE_KEY = "GameMode";

    // The shared object, created on the first call; never null, never
    // released.
    static BlueTooth* network();

    // True while a peer session exists.
    bool hasConnection() const { return session_ != nullptr; }
    // TYCOON (1) for a Tycoon game, SURVIVAL (0) for Survival and when no
    // peer game was set up.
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
    int gameType_ = SURVIVAL;
};
