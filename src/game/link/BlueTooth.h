#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/gamekit/GKPeerPickerController.h"
#include "platform/gamekit/GKSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Callbacks of the peer link to the screen in front. Every callback is
// optional: the defaults do nothing.
class BlueToothDelegate {
public:
    virtual ~BlueToothDelegate() = default;
    // The picker connected a peer (the coin toss has been sent).
    virtual void didConnectPeer(std::string const& peerID) {}
    // The player cancelled the picker.
    virtual void didCancelInterface() {}
    // The bytes a peer sent: a keyed archive of a message dictionary of
    // type 2 to 9 (the link has checked it; see PeerMessage.h).
    virtual void didRecieveData(std::vector<std::uint8_t> const& data) {} // sic
    // The peer session was lost.
    virtual void peerHasDisconnected(std::string const& peerID) {}
    // The coin toss is decided: 0 this device won (it chooses the level),
    // 1 it lost.
    virtual void coinTossResults(int result) {}
    virtual void gamecenterPlayerAuthenticationSucceeded() {}
    virtual void gamecenterPlayerAuthenticationFailed() {}
    virtual void gamecenterPlayerLoggedOut() {}
    virtual void returnedFromHighScoreScreen() {}
};

// The transport of a connected two-player game: reliable, ordered delivery
// of byte messages to every connected peer.
class PeerSession {
public:
    virtual ~PeerSession() = default;
    virtual void sendDataToAllPeers(std::vector<std::uint8_t> const& data) = 0;
    // Ends the connection; the peer sees it end.
    virtual void disconnectFromAllPeers() {}
};

// The one process-wide peer link. It shows the peer picker, keeps the
// session the picker connected, tosses a coin (1 to 100) with the peer to
// decide who chooses the level, sends messages and hands the peer's
// messages of types 2 to 9 to its delegate, the screen in front.
//
// Without a session (the state of every single-player game) it reports no
// connection, game type SURVIVAL (0) and drops what is sent. A session ends
// with disconnect or when the peer is lost: the connection is gone at once,
// the toss status is 2 (no peer) and the game type back to SURVIVAL.
//
// The coin toss, once per session: each side tosses when connected; a
// side whose peer's toss comes first tosses, sends and decides at once;
// equal values make both toss again; once decided, further toss messages
// are ignored.
class BlueTooth : public ns::Object,
                  public gamekit::GKPeerPickerControllerDelegate,
                  public gamekit::GKSessionDelegate,
                  public gamekit::GKSessionDataReceiver {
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
    // A link of its own, for tests that play both sides in one process;
    // `random` stands for the system's 32-bit random numbers.
    static ns::Ref<BlueTooth> makeIndependent(std::function<std::uint32_t()> random);
    // Replaces the random numbers of the toss (null: the system's).
    void setRandomSource(std::function<std::uint32_t()> random);

    // ---- the peer link ----
    // Shows the peer picker (nothing while one is shown or a session exists).
    void connect();
    // Leaves the session: no connection, status 2, game type 0.
    void disconnect();
    // True while a peer session exists.
    bool hasConnection() const { return session_ != nullptr; }
    // Sends to all connected peers; does nothing without a session.
    void sendData(std::vector<std::uint8_t> const& data);
    // Tosses (1 to 100) and sends the toss message.
    void clientServerCoinToss();
    // 0 this device won the toss, 1 it lost, 2 no peer or not yet decided.
    int getClientServerType() const { return statusType_; }
    // This device's toss of the current round (0 before it tossed).
    int tossValue() const { return tossValue_; }
    // TYCOON (1) for a Tycoon game, SURVIVAL (0) for Survival and when no
    // peer game was set up.
    int getGameType() const { return gameType_; }
    void setGameType(int type) { gameType_ = type; }

    // Not retained; null clears it.
    void setDelegate(BlueToothDelegate* delegate) { delegate_ = delegate; }
    BlueToothDelegate* getDelegate() const { return delegate_; }

    std::shared_ptr<PeerSession> const& currentSession() const { return session_; }
    // Installs (or, with null, drops) the session the link sends through.
    void setCurrentSession(std::shared_ptr<PeerSession> session);
    // The picker while it is shown.
    gamekit::GKPeerPickerController* picker() const { return picker_.get(); }

    // ---- the picker's delegate ----
    gamekit::GKSession* peerPickerControllerSessionForConnectionType(gamekit::GKPeerPickerController* picker,
                                                                     int type) override;
    void peerPickerControllerDidConnectPeer(gamekit::GKPeerPickerController* picker, std::string const& peerID,
                                            gamekit::GKSession* session) override;
    void peerPickerControllerDidCancel(gamekit::GKPeerPickerController* picker) override;
    // ---- the session's delegate and data handler ----
    void sessionPeerDidChangeState(gamekit::GKSession* session, std::string const& peerID,
                                   gamekit::GKPeerConnectionState state) override;
    void receiveData(std::vector<std::uint8_t> const& data, std::string const& peerID, gamekit::GKSession* session,
                     void* context) override;

    std::string description() const override;

    // The session id both sides use.
    static constexpr char const* kSessionID = "VLM";

private:
    BlueTooth();
    ~BlueTooth() override;
    void endSession();
    void receiveToss(int peerValue);

    std::shared_ptr<PeerSession> session_;
    gamekit::GKSession* gkSession_ = nullptr; // the session under session_, when it is a GameKit one
    ns::Ref<gamekit::GKSession> offered_;     // the session given to the picker
    ns::Ref<gamekit::GKPeerPickerController> picker_;
    BlueToothDelegate* delegate_ = nullptr; // not retained
    std::function<std::uint32_t()> random_;
    int tossValue_ = 0;
    bool tossDecided_ = false;
    int statusType_ = 2;
    int gameType_ = SURVIVAL;
};
