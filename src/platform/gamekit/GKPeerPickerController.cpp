/*
 * Runs a two-player picker as an overlay over the key window, on top of a GKSession that it either
 * gets from its delegate or makes itself. show makes the picker the session's delegate and lists
 * the peers already available. After that, the session's callbacks and the player's presses move a
 * small mode machine (List, Calling, Asked, Joining), and each change ends in rebuild. rebuild
 * recreates the rows and buttons from listedNames and statusText, then place sets the overlay's
 * size and turn from the status bar orientation. dismiss withdraws availability only while nothing
 * is connected. distinctPeerLabels gives each row a title that the others do not share.
 */
#include "platform/gamekit/GKPeerPickerController.h"

#include "platform/foundation/Format.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gamekit {

namespace {

// Process-wide: one setting covers every picker.
bool gAutoAccept = false;

constexpr float kPanelWidth = 420;
constexpr float kRowHeight = 44;
// At most six rows are built. Peers past the sixth stay in peers_ but get no button.
constexpr float kMaxRows = 6;

}  // namespace

// First pass: a display name that appears more than once gets its host added, if it has one.
// Second pass: each label is numbered by how many equal labels come before it. Trace
// [("Ana","desk"),("Ana","desk"),("Bo","")]: the first pass gives "Ana (desk)", "Ana (desk)",
// "Bo", and the second turns the middle one into "Ana (desk) 2". With empty hosts,
// [("Ana",""),("Ana","")] gives "Ana" and "Ana 2".
std::vector<std::string> distinctPeerLabels(std::vector<std::pair<std::string, std::string>> const& namesAndHosts) {
    std::vector<std::string> labels;
    for (auto const& [name, host] : namesAndHosts) {
        // Named again for the lambda: clang before 16 cannot capture a structured binding.
        std::string const& own = name;
        bool shared = std::count_if(namesAndHosts.begin(), namesAndHosts.end(),
                                    [&](auto const& other) { return other.first == own; }) > 1;
        labels.push_back(shared && !host.empty() ? name + " (" + host + ")" : name);
    }
    // The counts compare against the unnumbered labels. Three copies of "X" then become "X", "X
    // 2", "X 3". If the counts looked at labels already numbered, the third would see only one
    // matching "X" before it and be numbered "2" again.
    std::vector<std::string> const plain = labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto earlier = std::count(plain.begin(), plain.begin() + std::ptrdiff_t(i), plain[i]);
        if (earlier > 0) labels[i] += " " + std::to_string(earlier + 1);
    }
    return labels;
}

bool GKPeerPickerController::init() { return true; }

// The session's delegate is cleared only if it is still this picker, so a session that another
// object has taken as its delegate keeps that delegate.
GKPeerPickerController::~GKPeerPickerController() {
    if (overlay_) overlay_->removeFromSuperview();
    if (session_ && session_->delegate() == this) session_->setDelegate(nullptr);
}

void GKPeerPickerController::setAcceptsRequestsAutomatically(bool accept) { gAutoAccept = accept; }

// Either switch is enough: the static flag, or VELMORA_PEER_AUTOACCEPT set exactly to "1".
bool GKPeerPickerController::acceptsRequestsAutomatically() {
    char const* env = std::getenv("VELMORA_PEER_AUTOACCEPT");
    return gAutoAccept || (env && std::strcmp(env, "1") == 0);
}

std::string GKPeerPickerController::description() const {
    return ns::format("<GKPeerPickerController = %s | %s, %zu peers>", addressString().c_str(),
                      visible_ ? "shown" : "hidden", peers_.size());
}

// `keep` holds the picker across the delegate call in case that call releases it. Without a
// session from the delegate, the picker makes its own with id "velmora" and an empty display name,
// which GKSession::init replaces with the account's name. Peers already available are seeded into
// peers_ without duplicates before setAvailable. Peers found later arrive as queued notices
// through sessionPeerDidChangeState.
void GKPeerPickerController::show() {
    if (visible_) return;
    ns::Ref<GKPeerPickerController> keep(this);
    if (!session_) {
        GKSession* given =
            delegate_ ? delegate_->peerPickerControllerSessionForConnectionType(this, GKPeerPickerConnectionTypeNearby)
                      : nullptr;
        session_ = given ? ns::Ref<GKSession>(given) : ns::adopt(ns::make<GKSession>("velmora", "", GKSessionModePeer));
    }
    visible_ = true;
    mode_ = Mode::List;
    note_.clear();
    session_->setDelegate(this);
    for (auto const& id : session_->peersWithConnectionState(GKPeerStateAvailable))
        if (std::find(peers_.begin(), peers_.end(), id) == peers_.end()) peers_.push_back(id);
    session_->setAvailable(true);
    rebuild();
}

// While a peer is connected, the picker leaves the session's call, request and availability alone
// and only gives up being its delegate. peers_ is cleared so the next show lists afresh from the
// session. mode_ is left as it is here and reset by show.
void GKPeerPickerController::dismiss() {
    if (!visible_) return;
    visible_ = false;
    if (overlay_) overlay_->removeFromSuperview();
    if (session_) {
        if (session_->peersWithConnectionState(GKPeerStateConnected).empty()) {
            if (mode_ == Mode::Calling) session_->cancelConnectToPeer(other_);
            if (mode_ == Mode::Asked) session_->denyConnectionFromPeer(other_);
            session_->setAvailable(false);
        }
        if (session_->delegate() == this) session_->setDelegate(nullptr);
    }
    peers_.clear();
}

// Rows appear only in List mode. While calling, being asked or joining, the panel shows just the
// status and its buttons.
std::vector<std::string> GKPeerPickerController::listedNames() const {
    std::vector<std::string> names;
    if (mode_ == Mode::List)
        for (auto const& id : peers_) names.push_back(labelFor(id));
    return names;
}

// Labels are worked out over all listed peers, so the result matches the row titles. A peer not in
// the list, such as one that asks while not yet listed, is put at the end for the calculation.
// Without a session the result is empty.
std::string GKPeerPickerController::labelFor(std::string const& peerID) const {
    if (!session_) return {};
    std::vector<std::string> ids = peers_;
    auto at = std::find(ids.begin(), ids.end(), peerID);
    if (at == ids.end()) at = ids.insert(ids.end(), peerID);
    std::vector<std::pair<std::string, std::string>> namesAndHosts;
    for (auto const& id : ids)
        namesAndHosts.emplace_back(session_->displayNameForPeer(id), session_->hostNameForPeer(id));
    return distinctPeerLabels(namesAndHosts)[std::size_t(at - ids.begin())];
}

std::string GKPeerPickerController::statusText() const {
    std::string name = session_ && !other_.empty() ? labelFor(other_) : "";
    switch (mode_) {
    case Mode::Calling: return "Waiting for " + name + "…";
    case Mode::Asked: return name + " would like to play.";
    case Mode::Joining: return "Connecting…";
    case Mode::List: break;
    }
    if (!note_.empty()) return note_;
    return peers_.empty() ? "Looking for other players…" : "Choose a player:";
}

// Ignored unless the picker is visible, in List mode and the peer is listed. rebuild runs before
// connectToPeer so the panel already shows "Waiting for ...". A failed call comes back later as a
// queued notice in sessionConnectionWithPeerFailed, after 10 s at most.
void GKPeerPickerController::choosePeer(std::string const& peerID) {
    if (!visible_ || mode_ != Mode::List || std::find(peers_.begin(), peers_.end(), peerID) == peers_.end()) return;
    mode_ = Mode::Calling;
    other_ = peerID;
    note_.clear();
    rebuild();
    session_->connectToPeer(peerID, 10.0);
}

// `keep` stops the picker from being destroyed mid-call if the delegate releases it in
// peerPickerControllerDidCancel. dismiss runs first, so the delegate hears of the cancel only
// after the session has been released.
void GKPeerPickerController::pressCancel() {
    if (!visible_) return;
    ns::Ref<GKPeerPickerController> keep(this);
    dismiss();
    if (delegate_) delegate_->peerPickerControllerDidCancel(this);
}

// The mode changes to Joining before the accept. The Connected state reaches
// sessionPeerDidChangeState later, through the session's queued notices.
void GKPeerPickerController::pressAccept() {
    if (!visible_ || mode_ != Mode::Asked) return;
    mode_ = Mode::Joining;
    rebuild();
    session_->acceptConnectionFromPeer(other_);
}

void GKPeerPickerController::pressDecline() {
    if (!visible_ || mode_ != Mode::Asked) return;
    session_->denyConnectionFromPeer(other_);
    mode_ = Mode::List;
    other_.clear();
    rebuild();
}

// Each row's tag is its index in peers_ at the last rebuild. The range check ignores a press whose
// index no longer exists after peers_ has shrunk.
void GKPeerPickerController::rowPressed(ns::Object* sender) {
    auto* button = dynamic_cast<uikit::UIButton*>(sender);
    if (!button || button->tag() < 0 || static_cast<std::size_t>(button->tag()) >= peers_.size()) return;
    choosePeer(peers_[static_cast<std::size_t>(button->tag())]);
}

// ---- the session's news -------------------------------------------------------------------------------

void GKPeerPickerController::sessionPeerDidChangeState(GKSession* session, std::string const& peerID,
                                                       GKPeerConnectionState state) {
    // Connected turns availability off, tells the delegate, and returns without a rebuild. A
    // Disconnected for the peer being called or asking returns the picker to List with a note such
    // as "Ana is gone." Changes for other peers only add to or remove from the list. Redrawing
    // happens only while the picker is shown.
    ns::Ref<GKPeerPickerController> keep(this);
    switch (state) {
    case GKPeerStateAvailable:
        if (std::find(peers_.begin(), peers_.end(), peerID) == peers_.end()) peers_.push_back(peerID);
        break;
    case GKPeerStateUnavailable: std::erase(peers_, peerID); break;
    case GKPeerStateConnected:
        session->setAvailable(false);
        if (delegate_) delegate_->peerPickerControllerDidConnectPeer(this, peerID, session);
        return;
    case GKPeerStateDisconnected:
        if (peerID == other_ && mode_ != Mode::List) {
            note_ = session->displayNameForPeer(peerID) + " is gone.";
            mode_ = Mode::List;
            other_.clear();
        }
        break;
    case GKPeerStateConnecting: break;
    }
    if (visible_) rebuild();
}

// A request is refused unless the picker is showing its list, so at most one call or request is in
// play at a time. With auto-accept, the question is drawn and then accepted at once, as if Accept
// were pressed.
void GKPeerPickerController::sessionDidReceiveConnectionRequestFromPeer(GKSession* session, std::string const& peerID) {
    if (!visible_ || mode_ != Mode::List) {
        session->denyConnectionFromPeer(peerID);
        return;
    }
    mode_ = Mode::Asked;
    other_ = peerID;
    note_.clear();
    rebuild();
    if (acceptsRequestsAutomatically()) pressAccept();
}

// Only the failure of the current outgoing call matters. The error text "declined" comes from
// GKSession closing the link when a Decline frame arrives. An empty display name reads "Could not
// reach the player."
void GKPeerPickerController::sessionConnectionWithPeerFailed(GKSession* session, std::string const& peerID,
                                                             std::string const& error) {
    if (peerID != other_ || mode_ != Mode::Calling) return;
    std::string name = session->displayNameForPeer(peerID);
    note_ = error == "declined" ? name + " declined." : "Could not reach " + (name.empty() ? "the player" : name) + ".";
    mode_ = Mode::List;
    other_.clear();
    if (visible_) rebuild();
}

// ---- the overlay ----------------------------------------------------------------------------------------

void GKPeerPickerController::rebuild() {
    using namespace uikit;
    // The overlay, panel, title and status are made on the first rebuild and reused after that.
    if (!overlay_) {
        overlay_ = ns::adopt(ns::make<UIView>());
        overlay_->setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
        panel_ = ns::adopt(ns::make<UIView>());
        panel_->setBackgroundColor(UIColor::colorWithWhite(0.12f, 0.95f));
        overlay_->addSubview(panel_.get());
        title_ = ns::adopt(ns::make<UILabel>());
        title_->setText("Two Players");
        title_->setFont(UIFont::boldSystemFontOfSize(20));
        title_->setTextColor(UIColor::whiteColor());
        title_->setBackgroundColor(UIColor::clearColor());
        title_->setTextAlignment(UITextAlignment::Center);
        panel_->addSubview(title_.get());
        status_ = ns::adopt(ns::make<UILabel>());
        status_->setFont(UIFont::systemFontOfSize(16));
        status_->setTextColor(UIColor::colorWithWhite(0.85f, 1));
        status_->setBackgroundColor(UIColor::clearColor());
        status_->setTextAlignment(UITextAlignment::Center);
        panel_->addSubview(status_.get());
    }
    // The rows and action buttons are rebuilt from scratch every time, so their tags and titles
    // always match the current peers_ and mode.
    for (auto& row : rows_) row->removeFromSuperview();
    rows_.clear();
    for (auto& action : actions_) action->removeFromSuperview();
    actions_.clear();

    status_->setText(statusText());
    std::vector<std::string> names = listedNames();
    status_->setFrame(CGRectMake(20, 44, kPanelWidth - 40, 24));
    float y = 80;
    // Layout runs downward from y = 80. Each row is 38 tall within a 44 step. With two rows, y
    // goes 80, 124, then 168. The 8 added below puts the buttons at 176, and the 56 after them
    // gives a panel height of 232.
    for (std::size_t i = 0; i < names.size() && i < kMaxRows; ++i) {
        ns::Ref<UIButton> row(UIButton::buttonWithType(UIButtonType::RoundedRect));
        row->setTitle(names[i], UIControlStateNormal);
        row->setTag(static_cast<int>(i));
        row->setFrame(CGRectMake(30, y, kPanelWidth - 60, kRowHeight - 6));
        row->addTarget(this, NS_SEL(GKPeerPickerController::rowPressed), UIControlEventTouchUpInside);
        panel_->addSubview(row.get());
        rows_.push_back(row);
        y += kRowHeight;
    }
    y += 8;
    auto action = [&](char const* title, ns::SEL selector, float x, float width) {
        ns::Ref<UIButton> button(UIButton::buttonWithType(UIButtonType::RoundedRect));
        button->setTitle(std::string(title), UIControlStateNormal);
        button->setFrame(CGRectMake(x, y, width, 40));
        button->addTarget(this, selector, UIControlEventTouchUpInside);
        panel_->addSubview(button.get());
        actions_.push_back(button);
    };
    // (420 - 50) / 2 = 185. Decline spans 20 to 205 and Accept spans 215 to 400, leaving a 10 gap
    // between them and a 20 margin on each side.
    float half = (kPanelWidth - 50) / 2;
    if (mode_ == Mode::Asked) {
        action("Decline", NS_SEL(GKPeerPickerController::declinePressed), 20, half);
        action("Accept", NS_SEL(GKPeerPickerController::acceptPressed), 30 + half, half);
    } else {
        action("Cancel", NS_SEL(GKPeerPickerController::cancelPressed), 20, kPanelWidth - 40);
    }
    y += 56;
    panel_->setBounds(CGRectMake(0, 0, kPanelWidth, y));
    title_->setFrame(CGRectMake(10, 12, kPanelWidth - 20, 28));
    place();
}

// Does nothing without a key window or while hidden. Orientations 3 and 4 swap width and height
// and turn the overlay a quarter turn either way; 2 turns it by pi. The overlay is centred on the
// window, and the panel is centred in the overlay.
void GKPeerPickerController::place() {
    using namespace uikit;
    UIApplication* app = UIApplication::sharedApplication();
    UIWindow* window = app->keyWindow();
    if (!window || !visible_) return;
    // Laid over the window like the alerts: turned like the status bar.
    const CGRect wb = window->bounds();
    const int orientation = app->statusBarOrientation();
    const bool landscape = orientation == 3 || orientation == 4;
    const float w = landscape ? wb.size.height : wb.size.width;
    const float h = landscape ? wb.size.width : wb.size.height;
    overlay_->setTransform(CGAffineTransformIdentity);
    overlay_->setBounds(CGRectMake(0, 0, w, h));
    overlay_->setCenter(CGPointMake(wb.origin.x + wb.size.width / 2, wb.origin.y + wb.size.height / 2));
    const float pi = 3.14159265358979f;
    float angle = orientation == 3 ? pi / 2 : orientation == 4 ? -pi / 2 : orientation == 2 ? pi : 0;
    if (angle != 0) {
        CGAffineTransform t = CGAffineTransformMakeRotation(angle);
        // The matrix entries are rounded so the turn is an exact quarter or half turn, with no
        // float residue such as a cosine of about -4e-8 for pi/2.
        t.a = std::round(t.a), t.b = std::round(t.b), t.c = std::round(t.c), t.d = std::round(t.d);
        overlay_->setTransform(t);
    }
    panel_->setCenter(CGPointMake(w / 2, h / 2));
    // The overlay is added only once. Later calls to place just resize it and turn it in place.
    if (overlay_->superview() != window)
        window->addSubview(overlay_.get());  // the application keeps its alerts in front
}

}  // namespace gamekit
