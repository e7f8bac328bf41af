// The peer session stand-in (GameKit's GKSession): finds other sessions of
// the same id, connects to one, and carries byte messages to it, reliably
// and in order, over TCP.
//
//   auto* s = ns::make<gamekit::GKSession>("VLM", "", gamekit::GKSessionModePeer);
//   s->setDelegate(picker);        // peers found and lost, requests, states
//   s->setAvailable(true);         // listen, advertise and browse
//   s->connectToPeer(id, 10);      // the other side's delegate is asked
//   ...                            // sessionPeerDidChangeState(.., 2) on both sides
//   s->setDataReceiveHandler(link, nullptr);
//   s->sendDataToAllPeers(bytes, gamekit::GKSendDataReliable);
//
// Transport: one TCP connection per peer (see PeerStream.h for the frames:
// length-prefixed, at most 64 KiB, a greeting that must name this session's
// id). The end of the stream, a socket error or a bad frame disconnects:
// the delegate hears GKPeerStateDisconnected (3) for a connected peer,
// sessionConnectionWithPeerFailed for one still connecting.
//
// Liveness: a connected session sends a keep-alive frame when it has sent
// nothing else for kKeepAliveInterval, and a peer heard nothing from for
// kSilenceLimit is disconnected as if it had closed the connection. A stall
// of this process is not taken for a silent peer: the time it was not
// listening (its timer came late) is not counted, and what waits unread in
// the socket is read first. Only peers that announced keep-alives are sent
// any or timed out (see PeerStream.h): an older copy is left alone. The
// timers run on the main loop's clock.
//
// Order: everything runs on the main run loop. A peer's connected state is
// told to the delegate before any of its messages reach the data handler;
// messages that arrive before that, or while no handler is set, wait (and
// are handed over, in order, on a later pass once both hold). Messages that
// arrived before a disconnect are handed over before it is told.
//
// Discovery: see PeerDiscovery.h. A session is discoverable only while
// available; it listens on the loopback address, or on every address when
// the Avahi daemon advertises it on the network. A session connects to one
// peer at a time (the game is for two): requests while connected or while
// another request is pending are declined. When two sessions ask each other
// at once, the one with the lower peer id takes the other's request.
//
// GKSession::connectedPair makes two sessions of this process joined by a
// socket pair (no listening, no discovery) for tests.
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Timer.h"
#include "platform/gamekit/PeerDiscovery.h"
#include "platform/gamekit/PeerStream.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gamekit {

enum GKPeerConnectionState {
    GKPeerStateAvailable = 0,
    GKPeerStateUnavailable = 1,
    GKPeerStateConnected = 2,
    GKPeerStateDisconnected = 3,
    GKPeerStateConnecting = 4,
};

enum GKSessionMode { GKSessionModeServer = 0, GKSessionModeClient = 1, GKSessionModePeer = 2 };

enum GKSendDataMode { GKSendDataReliable = 0, GKSendDataUnreliable = 1 };

class GKSession;

// Every callback is optional.
class GKSessionDelegate {
public:
    virtual ~GKSessionDelegate() = default;
    // Available (0) and unavailable (1) for peers found and lost while this
    // session is available; connected (2) and disconnected (3).
    virtual void sessionPeerDidChangeState(GKSession* session, std::string const& peerID, GKPeerConnectionState state) {
    }
    // A peer asks to connect: answer with acceptConnectionFromPeer or
    // denyConnectionFromPeer.
    virtual void sessionDidReceiveConnectionRequestFromPeer(GKSession* session, std::string const& peerID) {}
    // connectToPeer failed: refused, declined, timed out or broken.
    virtual void sessionConnectionWithPeerFailed(GKSession* session, std::string const& peerID,
                                                 std::string const& error) {}
    virtual void sessionDidFailWithError(GKSession* session, std::string const& error) {}
};

// The data handler.
class GKSessionDataReceiver {
public:
    virtual ~GKSessionDataReceiver() = default;
    virtual void receiveData(std::vector<std::uint8_t> const& data, std::string const& peerID, GKSession* session,
                             void* context) = 0;
};

class GKSession : public ns::Object {
public:
    // Seconds. On a machine loaded nine times over, the program's loop
    // stalled at most 1.6 s during a session (building a level), well inside
    // the limit: a busy peer is not dropped.
    static constexpr double kKeepAliveInterval = 1.0;
    static constexpr double kSilenceLimit = 5.0;
    // The limit in force: kSilenceLimit, unless a test that plays whole
    // games in sanitized copies on a loaded machine (where building a level
    // takes far longer than in the program) set another (0: the default).
    static double silenceLimit();
    static void setSilenceLimitForTesting(double seconds);

    GKSession();
    // An empty display name stands for the device's name.
    bool init(std::string const& sessionID, std::string const& displayName, GKSessionMode mode);

    // Two sessions joined in this process; both announce the connection on
    // the main loop. The first connected to the second.
    static std::pair<ns::Ref<GKSession>, ns::Ref<GKSession>> connectedPair(std::string const& sessionID,
                                                                           std::string const& nameA,
                                                                           std::string const& nameB);

    std::string const& sessionID() const { return sessionID_; }
    std::string const& displayName() const { return displayName_; }
    GKSessionMode sessionMode() const { return mode_; }
    std::string const& peerID() const { return peerID_; }

    GKSessionDelegate* delegate() const { return delegate_; }
    void setDelegate(GKSessionDelegate* delegate) { delegate_ = delegate; }  // not retained
    // Not retained; null removes the handler (messages then wait).
    void setDataReceiveHandler(GKSessionDataReceiver* handler, void* context);
    GKSessionDataReceiver* dataReceiveHandler() const { return handler_; }

    bool isAvailable() const { return listen_ >= 0; }
    // Starts (or stops) listening, advertising and browsing. Connections
    // already made stay.
    void setAvailable(bool available);

    // Connects to a peer found while available.
    void connectToPeer(std::string const& peerID, double timeout);
    void cancelConnectToPeer(std::string const& peerID);
    void acceptConnectionFromPeer(std::string const& peerID);
    void denyConnectionFromPeer(std::string const& peerID);

    // Sends to every connected peer (always reliably, in order). False when
    // the data is empty or over the frame limit, or no peer is connected.
    bool sendDataToAllPeers(std::vector<std::uint8_t> const& data, GKSendDataMode mode);
    // Closes every connection; the peers see the link end. The own delegate
    // is not told.
    void disconnectFromAllPeers();

    std::string displayNameForPeer(std::string const& peerID) const;
    std::vector<std::string> peersWithConnectionState(GKPeerConnectionState state) const;

    // The computer a peer runs on, as discovery saw it (this computer's name
    // for the peers found through the rendezvous directory); empty when the
    // peer is not known.
    std::string hostNameForPeer(std::string const& peerID) const;

    // The port this session listens on (0 when not available).
    std::uint16_t listeningPort() const { return port_; }
    // The device's name, the stand-in for an empty display name: the
    // account's full name (the password database's comment field), else the
    // login name, else "Velmora".
    static std::string deviceName();
    // The rule of deviceName: the comment field up to its first comma, each
    // "&" standing for the login name with a capital; the login name when
    // that gives no usable name; cut to a display name's length.
    static std::string nameForAccount(std::string const& comment, std::string const& login);

    std::string description() const override;

    struct Link;  // one connection to a peer

protected:
    ~GKSession() override;

private:
    struct Notice {
        enum class Kind { State, Request, Failed, Message } kind;
        std::string peerID;
        GKPeerConnectionState state = GKPeerStateAvailable;  // State
        std::string error;                                   // Failed
        std::vector<std::uint8_t> bytes;                     // Message
    };
    void queue(Notice notice);
    void deliverNotices();
    void pollTick();
    void flushTick();
    void rescanTick();
    void greetingTick();
    void livenessTick();
    void scheduleLiveness();
    void expectGreeting(Link* link);
    std::size_t awaitingGreeting() const;
    void onAcceptable();
    void onReadable(Link* link);
    void rescanDirectory();
    void peerFound(PeerAdvert const& advert, bool local);
    void peerLost(std::string const& peerID, bool local);
    void flush(Link& link);
    void handleEvents(Link* link, std::vector<PeerStream::Event>& events);
    void markConnected(Link* link);
    void closeLink(Link* link, std::string const& reason);
    // Sends a callee's decline and closes its link.
    void decline(Link* link);
    Link* linkForPeer(std::string const& peerID) const;
    Link* addLink(int fd, PeerStream::Role role);
    void removeLink(Link* link);
    void sendFrame(Link& link, std::vector<std::uint8_t> frame);
    void stopDiscovery();

    std::string sessionID_;
    std::string displayName_;
    GKSessionMode mode_ = GKSessionModePeer;
    std::string peerID_;
    GKSessionDelegate* delegate_ = nullptr;     // not retained
    GKSessionDataReceiver* handler_ = nullptr;  // not retained
    void* context_ = nullptr;

    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::uint64_t listenSource_ = 0;
    std::unique_ptr<RendezvousDirectory> directory_;
    std::uint64_t directorySource_ = 0;
    std::unique_ptr<AvahiRoad> avahi_;

    struct Known {
        PeerAdvert local;    // from the rendezvous directory (port 0: none)
        PeerAdvert network;  // from DNS-SD (port 0: none)
    };
    std::map<std::string, Known> known_;
    std::vector<std::unique_ptr<Link>> links_;
    std::deque<Notice> notices_;  // told to the delegate and handler on a later pass, in order
    std::deque<Notice> held_;     // messages waiting for a data handler
    bool deliveryScheduled_ = false;
    bool pollScheduled_ = false;
    bool flushScheduled_ = false;
    bool rescanScheduled_ = false;
    bool greetingScheduled_ = false;
    ns::Ref<ns::Timer> livenessTimer_;  // the next keep-alive or silence check of any link
};

}  // namespace gamekit
