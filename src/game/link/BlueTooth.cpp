#include "game/link/BlueTooth.h"

#include "game/link/PeerMessage.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <cstdlib>

namespace {

// A GameKit session as the link's transport.
class GameKitPeerSession : public PeerSession {
public:
    explicit GameKitPeerSession(gamekit::GKSession* session) : session(session) {}
    void sendDataToAllPeers(std::vector<std::uint8_t> const& data) override
    {
        session->sendDataToAllPeers(data, gamekit::GKSendDataReliable); // errors are not examined
    }
    void disconnectFromAllPeers() override { session->disconnectFromAllPeers(); }

    ns::Ref<gamekit::GKSession> session;
};

std::uint32_t systemRandom()
{
    return ::arc4random();
}

} // namespace

BlueTooth::BlueTooth() : random_(systemRandom)
{
}

BlueTooth::~BlueTooth()
{
    if (picker_)
        picker_->setDelegate(nullptr);
    if (gkSession_) {
        if (gkSession_->delegate() == this)
            gkSession_->setDelegate(nullptr);
        if (gkSession_->dataReceiveHandler() == this)
            gkSession_->setDataReceiveHandler(nullptr, nullptr);
    }
}

BlueTooth* BlueTooth::network()
{
    // Function-local statics are initialised once, under the runtime's lock.
    static BlueTooth* const shared = new BlueTooth();
    return shared;
}

ns::Ref<BlueTooth> BlueTooth::makeIndependent(std::function<std::uint32_t()> random)
{
    auto link = ns::adopt(new BlueTooth());
    link->setRandomSource(std::move(random));
    return link;
}

void BlueTooth::setRandomSource(std::function<std::uint32_t()> random)
{
    random_ = random ? std::move(random) : std::function<std::uint32_t()>(systemRandom);
}

std::string BlueTooth::description() const
{
    return ns::format("<BlueTooth = %s | %s, status %d, game type %d>", addressString().c_str(),
                      session_ ? "connected" : "no peer", statusType_, gameType_);
}

void BlueTooth::setCurrentSession(std::shared_ptr<PeerSession> session)
{
    if (!session) {
        endSession();
        return;
    }
    session_ = std::move(session);
}

void BlueTooth::sendData(std::vector<std::uint8_t> const& data)
{
    // Keep the session alive for the call even if sending drops it.
    std::shared_ptr<PeerSession> session = session_;
    if (session)
        session->sendDataToAllPeers(data);
}

// ---- connecting ---------------------------------------------------------------------------------------

void BlueTooth::connect()
{
    if (picker_ || session_)
        return;
    picker_ = ns::adopt(ns::make<gamekit::GKPeerPickerController>());
    picker_->setDelegate(this);
    picker_->setConnectionTypesMask(gamekit::GKPeerPickerConnectionTypeNearby);
    picker_->show();
}

gamekit::GKSession* BlueTooth::peerPickerControllerSessionForConnectionType(gamekit::GKPeerPickerController*, int)
{
    // No display name: the device's name stands in.
    offered_ = ns::adopt(ns::make<gamekit::GKSession>(kSessionID, "", gamekit::GKSessionModePeer));
    return offered_.get();
}

void BlueTooth::peerPickerControllerDidConnectPeer(gamekit::GKPeerPickerController* picker, std::string const& peerID,
                                                   gamekit::GKSession* session)
{
    ns::Ref<BlueTooth> keep(this);
    ns::Ref<gamekit::GKSession> hold(session);
    if (session_)
        endSession(); // a new session replaces the old one
    session_ = std::make_shared<GameKitPeerSession>(session);
    gkSession_ = session;
    offered_ = nullptr;
    session->setDelegate(this);
    session->setDataReceiveHandler(this, nullptr);
    if (picker) {
        picker->setDelegate(nullptr);
        picker->dismiss();
    }
    picker_ = nullptr;
    // A fresh toss for every session: nothing of the last one counts.
    tossValue_ = 0;
    tossDecided_ = false;
    statusType_ = 2;
    clientServerCoinToss();
    if (delegate_)
        delegate_->didConnectPeer(peerID);
}

void BlueTooth::peerPickerControllerDidCancel(gamekit::GKPeerPickerController* picker)
{
    ns::Ref<BlueTooth> keep(this);
    if (picker)
        picker->setDelegate(nullptr);
    picker_ = nullptr;
    offered_ = nullptr;
    if (delegate_)
        delegate_->didCancelInterface();
}

// ---- the session ------------------------------------------------------------------------------------------

void BlueTooth::endSession()
{
    std::shared_ptr<PeerSession> session = std::move(session_);
    session_.reset();
    if (gkSession_) {
        gkSession_->setDataReceiveHandler(nullptr, nullptr);
        if (gkSession_->delegate() == this)
            gkSession_->setDelegate(nullptr);
    }
    gkSession_ = nullptr;
    statusType_ = 2;
    gameType_ = 0;
    tossDecided_ = false;
}

void BlueTooth::disconnect()
{
    std::shared_ptr<PeerSession> session = session_;
    endSession();
    if (session)
        session->disconnectFromAllPeers();
}

void BlueTooth::sessionPeerDidChangeState(gamekit::GKSession* session, std::string const& peerID,
                                          gamekit::GKPeerConnectionState state)
{
    if (session != gkSession_)
        return;
    if (state == gamekit::GKPeerStateConnected) {
        ns::Log("connected");
    } else if (state == gamekit::GKPeerStateDisconnected) {
        ns::Log("disconnected");
        ns::Ref<BlueTooth> keep(this);
        ns::Ref<gamekit::GKSession> hold(session);
        endSession();
        if (delegate_)
            delegate_->peerHasDisconnected(peerID);
    }
}

void BlueTooth::clientServerCoinToss()
{
    tossValue_ = static_cast<int>(random_() % 100) + 1;
    sendData(encodeTossMessage(tossValue_));
}

void BlueTooth::receiveData(std::vector<std::uint8_t> const& data, std::string const&, gamekit::GKSession* session,
                            void*)
{
    if (session != gkSession_)
        return;
    std::optional<PeerMessage> message = decodePeerMessageOrLog(data);
    if (!message)
        return;
    if (message->type == BlueTooth::COIN_TOSS) {
        receiveToss(message->tossValue);
        return;
    }
    if (!isScreenMessageType(message->type)) {
        ns::Log("Ignoring a peer message of type %lld", static_cast<long long>(message->type));
        return;
    }
    if (delegate_)
        delegate_->didRecieveData(data);
}

void BlueTooth::receiveToss(int peerValue)
{
    if (tossDecided_) {
        ns::Log("Ignoring a coin toss: the roles are decided");
        return;
    }
    // The peer's toss came first: toss now and decide with it.
    if (tossValue_ == 0)
        clientServerCoinToss();
    if (peerValue == tossValue_) {
        // A tie: the peer sees it too, and both toss again.
        clientServerCoinToss();
        return;
    }
    tossDecided_ = true;
    statusType_ = tossValue_ > peerValue ? 0 : 1;
    if (delegate_)
        delegate_->coinTossResults(statusType_);
}
