// The peer picker stand-in: an overlay at window level, over everything but
// the alerts (like an alert, it is not a screen: showing and hiding it sends
// no appearance callbacks to the screen below).
//
// It makes its session available and lists the other open pickers of the
// same session id by display name (told apart by their computers' names
// where two are the same), with Cancel. Choosing one asks that
// player; the chosen side shows "NAME would like to play." with Decline and
// Accept. When a connection is made the session stops being available and
// the delegate hears peerPickerControllerDidConnectPeer (it then dismisses
// the picker and keeps the session); Cancel dismisses it and tells
// peerPickerControllerDidCancel.
//
// Test switch: with setAcceptsRequestsAutomatically(true), or
// VELMORA_PEER_AUTOACCEPT=1 in the environment, requests are accepted at
// once, as if Accept were pressed.
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/gamekit/GKSession.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <vector>

namespace gamekit {

enum GKPeerPickerConnectionType {
    GKPeerPickerConnectionTypeOnline = 1 << 0,
    GKPeerPickerConnectionTypeNearby = 1 << 1,
};

class GKPeerPickerController;

// What a list shows for peers of these (display name, computer name), in
// order: the display name, unless another peer has the same one; then with
// its computer's name, "Ana (desk)"; where that still reads like an earlier
// entry (two copies under one account on one computer), numbered:
// "Ana (desk) 2".
std::vector<std::string> distinctPeerLabels(std::vector<std::pair<std::string, std::string>> const& namesAndHosts);

// Every callback is optional.
class GKPeerPickerControllerDelegate {
public:
    virtual ~GKPeerPickerControllerDelegate() = default;
    // The session to use (null: the picker makes one of its own).
    virtual GKSession* peerPickerControllerSessionForConnectionType(GKPeerPickerController* picker, int type) {
        return nullptr;
    }
    virtual void peerPickerControllerDidConnectPeer(GKPeerPickerController* picker, std::string const& peerID,
                                                    GKSession* session) {}
    virtual void peerPickerControllerDidCancel(GKPeerPickerController* picker) {}
};

class GKPeerPickerController : public ns::Object, public GKSessionDelegate {
public:
    bool init();

    GKPeerPickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(GKPeerPickerControllerDelegate* delegate) { delegate_ = delegate; }  // not retained
    int connectionTypesMask() const { return mask_; }
    void setConnectionTypesMask(int mask) { mask_ = mask; }

    void show();
    void dismiss();
    bool isVisible() const { return visible_; }

    static void setAcceptsRequestsAutomatically(bool accept);
    static bool acceptsRequestsAutomatically();

    // What the player sees and does (tests press through these, or tap the
    // views themselves).
    GKSession* session() const { return session_.get(); }
    uikit::UIView* overlay() const { return overlay_.get(); }
    std::vector<std::string> listedNames() const;
    std::string statusText() const;
    bool isAsking() const { return mode_ == Mode::Asked; }
    void choosePeer(std::string const& peerID);
    void pressCancel();
    void pressAccept();
    void pressDecline();

    // GKSessionDelegate
    void sessionPeerDidChangeState(GKSession* session, std::string const& peerID, GKPeerConnectionState state) override;
    void sessionDidReceiveConnectionRequestFromPeer(GKSession* session, std::string const& peerID) override;
    void sessionConnectionWithPeerFailed(GKSession* session, std::string const& peerID,
                                         std::string const& error) override;

    std::string description() const override;

protected:
    ~GKPeerPickerController() override;

private:
    enum class Mode { List, Calling, Asked, Joining };
    void rowPressed(ns::Object* sender);
    void cancelPressed() { pressCancel(); }
    void acceptPressed() { pressAccept(); }
    void declinePressed() { pressDecline(); }
    void rebuild();
    void place();
    // The peer as listed (or as it would be listed beside the others).
    std::string labelFor(std::string const& peerID) const;

    GKPeerPickerControllerDelegate* delegate_ = nullptr;  // not retained
    int mask_ = GKPeerPickerConnectionTypeNearby;
    bool visible_ = false;
    ns::Ref<GKSession> session_;
    Mode mode_ = Mode::List;
    std::string other_;               // the peer called, or asking
    std::string note_;                // the last outcome ("NAME declined.")
    std::vector<std::string> peers_;  // available, in the order found
    ns::Ref<uikit::UIView> overlay_;
    ns::Ref<uikit::UIView> panel_;
    ns::Ref<uikit::UILabel> title_;
    ns::Ref<uikit::UILabel> status_;
    std::vector<ns::Ref<uikit::UIButton>> rows_;
    std::vector<ns::Ref<uikit::UIButton>> actions_;
};

}  // namespace gamekit
