#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/gamekit/GKPeerPickerController.h"
#include "platform/gamekit/GKSession.h"
#include "platform/gamekit/GameCenter.h"
#include "platform/plist/Value.h"

#include <cstdint>
#include <functional>
#include <map>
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
                  public gamekit::GKSessionDataReceiver,
                  public gamekit::GKLeaderboardViewControllerDelegate {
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
    // The name other players see: the one the player entered (the
    // preference "name") when there is one, else the device's name (the
    // account's full name, else the login name).
    static std::string playerName();
    // 0 this device won the toss, 1 it lost, 2 no peer or not yet decided.
    int getClientServerType() const { return statusType_; }
    // This device's toss of the current round (0 before it tossed).
    int tossValue() const { return tossValue_; }
    // TYCOON (1) for a Tycoon game, SURVIVAL (0) for Survival and when no
    // peer game was set up.
    int getGameType() const { return gameType_; }
    void setGameType(int type) { gameType_ = type; }

    // Peer data the game ignores (unreadable bytes, unknown types, messages
    // a screen has no use for): the first of each kind in a session is
    // logged with `line`, the others only counted, and the counts are logged
    // when the session ends. A peer that floods the link fills no log.
    void ignorePeerData(std::string const& kind, std::string const& line);
    // How many of the kind were ignored in this session.
    int ignoredPeerData(std::string const& kind) const;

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

    // ---- Game Center ----
    // Never after setLoginCancelled, never on the model "iPhone1,2"; else
    // when the local-player class exists and the system is 4.1 or later
    // (compared numerically: "4.10" is later than "4.1").
    bool isGameCenterAvailable() const;
    // The availability rule itself, for tests.
    static bool gameCenterAvailableFor(bool cancelled, std::string const& model, std::string const& systemVersion,
                                       bool localPlayerClassExists);
    bool isPlayerAuthenticated() const;
    // Game Center counts as unavailable for the rest of the process.
    void setLoginCancelled() { gameCenterCancelled_ = true; }
    // Tests only: a new process, as far as the cancel goes.
    void resetLoginCancelledForTesting() { gameCenterCancelled_ = false; }
    // Starts the sign-in. Its answer reaches the delegate on a later pass:
    // gamecenterPlayerAuthenticationFailed, or, after the archived scores
    // were sent off, gamecenterPlayerAuthenticationSucceeded.
    void authenticateLocalPlayer();
    // Reports a score on the leaderboard `category` ("HS<level>"). A failed
    // report shows an alert and goes into the archive at once.
    void reportScore(std::int64_t score, std::string const& category);
    // The failed reports of this process that are archived.
    std::vector<ns::plist::Value> const& scoresLeftToSubmit() const { return scoresLeftToSubmit_; }
    // Writes the archive out (failed reports are archived when they fail).
    void saveUnsubmittedScores();
    void reportAchievementIdentifier(std::string const& identifier, float percentComplete);
    void resetAchievements() {}
    // The leaderboard of `category`, presented modally by the target screen;
    // nothing when there is no leaderboard screen or no target.
    void showLeaderboardForCategory(std::string const& category, int timeScope);
    void leaderboardViewControllerDidFinish(uikit::UIViewController* leaderboard) override;
    // Not retained; the screen that presents the leaderboard.
    void setTargetViewController(uikit::UIViewController* target) { targetViewController_ = target; }
    uikit::UIViewController* targetViewController() const { return targetViewController_; }
    // The user-defaults key of the scores still to be sent: an array of
    // {"Score": int, "Category": text}.
    static constexpr char const* kArchivedScoresKey = "ArchivedScores";
    // The leaderboard category of a level index: "HS<index + 1>".
    static std::string leaderboardCategory(int levelIndex);

    std::string description() const override;

    // The session id both sides use.
    static constexpr char const* kSessionID = "VLM";

private:
    BlueTooth();
    ~BlueTooth() override;
    void endSession();
    void logIgnoredPeerData();
    void receiveToss(int peerValue);
    void registerForAuthenticationNotification();
    void authenticationChanged();
    // One report; `round` is the sign-in round it belongs to, or null for a
    // report after a submit.
    struct Round;
    void sendReport(std::int64_t score, std::string const& category, std::shared_ptr<Round> round);
    void roundReportDone(Round& round, bool failed);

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
    std::map<std::string, int> ignored_; // kind -> count, this session
    // Game Center
    bool gameCenterCancelled_ = false;
    bool roundRunning_ = false;
    std::vector<ns::plist::Value> scoresLeftToSubmit_;
    uikit::UIViewController* targetViewController_ = nullptr; // not retained
    std::uint64_t authenticationObserver_ = 0;
};
