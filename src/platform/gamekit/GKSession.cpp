/*
 * Runs peer sessions over non-blocking TCP sockets, each watched by the main run loop.
 * setAvailable listens (on any address when Avahi starts, else on loopback), publishes to a
 * RendezvousDirectory and, optionally, an AvahiRoad. peerFound and peerLost keep one local and one
 * network advert per peer in known_. A call goes connectToPeer, then pollTick, then a greeting
 * exchange through PeerStream, then the callee's Request, accept or deny, and finally
 * markConnected. Everything the delegate hears goes through queue and is delivered later by
 * deliverNotices, never inside the call that caused it. Links are owned by links_, so any raw
 * Link* is checked for membership again after a step that may close it.
 */
#include "platform/gamekit/GKSession.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace gamekit {

namespace {

// Timings in seconds, used as run-loop delays.
constexpr double kPollInterval = 0.02;   // connecting sockets are looked at this often
constexpr double kFlushInterval = 0.01;  // a full socket is tried again after this
constexpr double kRescanInterval = 1.0;  // the rendezvous directory, for processes that are gone
constexpr double kDefaultConnectTimeout = 10.0;
constexpr std::size_t kReadChunk = 16 * 1024;
// A peer that keeps sending is read a few chunks a pass, so the loop goes on
// to deliver, draw and run its timers in between.
constexpr int kReadsPerPass = 4;
// A connection that has not greeted within this time is closed, and only a
// few may wait for their greeting at once: a listening port on the network
// gives strangers nothing to hold on to.
constexpr double kGreetingTimeout = 5.0;
constexpr std::size_t kMaxAwaitingGreeting = 8;

// A non-zero 31-bit number written in decimal. handleEvents compares ids as numbers with
// std::stoull, and zero is never drawn.
std::string newPeerID() {
    std::uint32_t n = 0;
    while (n == 0) n = ::arc4random() & 0x7FFFFFFF;
    return std::to_string(n);
}

}  // namespace

// One connection to a peer, either a TCP socket or one end of connectedPair's socketpair. It is
// owned through a unique_ptr in links_, so its address stays valid until removeLink destroys it.
struct GKSession::Link {
    enum class Phase {
        Connecting,     // caller: the TCP connection is being made
        Handshake,      // greetings under way (caller: waiting for the answer too)
        AwaitDecision,  // callee: the request was told; the player decides
        Connected,
    };
    Link(int fd, PeerStream::Role role, std::string const& sessionID) : fd(fd), stream(role, sessionID) {}

    int fd;
    std::uint64_t source = 0;
    PeerStream stream;
    // Accepted sockets and socketpair ends start here. connectToPeer sets Connecting instead.
    Phase phase = Phase::Handshake;
    std::string peerID;  // the caller knows it from the start, the callee from the greeting
    std::string displayName;
    // Bytes the socket has not yet taken, in order. flush removes them from the front as they are
    // sent.
    std::vector<std::uint8_t> outbox;
    double deadline = 0;      // Connecting
    double greetBy = 0;       // the peer's greeting is due by then
    bool autoAccept = false;  // the callee of connectedPair
    // Connected: whether the peer said it sends keep-alives (older copies
    // do not, and are neither sent any nor timed out), and when it was last
    // heard from and last sent anything.
    bool peerKeepsAlive = false;
    double lastHeard = 0;
    double lastSent = 0;
};

GKSession::GKSession() = default;

// An empty display name becomes the account's name, and an invalid one becomes "Velmora". Each
// init draws a new random peer id.
bool GKSession::init(std::string const& sessionID, std::string const& displayName, GKSessionMode mode) {
    sessionID_ = sessionID;
    displayName_ = displayName.empty() ? deviceName() : displayName;
    if (!isValidDisplayName(displayName_)) displayName_ = "Velmora";
    mode_ = mode;
    peerID_ = newPeerID();
    return true;
}

// The liveness timer is stopped first. setAvailable(false) then destroys the AvahiRoad before the
// session itself goes, which the lambdas in setAvailable depend on. Links are closed without any
// notices.
GKSession::~GKSession() {
    if (livenessTimer_) livenessTimer_->invalidate();
    setAvailable(false);
    for (auto& link : links_) {
        if (link->source) ns::RunLoop::main().removeSource(link->source);
        ::close(link->fd);
    }
}

// Uses the first comma-separated field of the account comment, with '&' replaced by the login with
// its first letter raised. For example, "& Smith,Room 1" with login "ana" gives "Ana Smith".
// Leading spaces are dropped. If the result is still invalid, the login is tried, and then
// "Velmora".
std::string GKSession::nameForAccount(std::string const& comment, std::string const& login) {
    // At most kMaxDisplayNameLength bytes, cut at a character boundary.
    auto fit = [](std::string name) {
        if (name.size() > kMaxDisplayNameLength) {
            std::size_t end = kMaxDisplayNameLength;
            while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
            name.resize(end);
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        return name;
    };
    std::string full;
    for (char c : comment.substr(0, comment.find(','))) {
        if (c == '&' && !login.empty()) {
            full += static_cast<char>(std::toupper(static_cast<unsigned char>(login[0])));
            full += login.substr(1);
        } else {
            full += c;
        }
    }
    std::size_t start = full.find_first_not_of(' ');
    full = fit(start == std::string::npos ? "" : full.substr(start));
    if (isValidDisplayName(full)) return full;
    std::string name = fit(login);
    return isValidDisplayName(name) ? name : "Velmora";
}

// getpwuid_r with a 16 KiB buffer. If the lookup fails or finds no entry, the name is "Velmora".
std::string GKSession::deviceName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return nameForAccount(found->pw_gecos ? found->pw_gecos : "", found->pw_name ? found->pw_name : "");
    return "Velmora";
}

std::string GKSession::description() const {
    return ns::format("<GKSession = %s | id %s peer %s, %zu links>", addressString().c_str(), sessionID_.c_str(),
                      peerID_.c_str(), links_.size());
}

// Joins two new sessions directly over a socketpair, with no discovery. b's id is redrawn until it
// differs from a's. The caller link already knows b's id, and the callee is marked autoAccept, so
// only a's greeting is sent here. The rest of the handshake happens as the run loop reads. Throws
// if socketpair fails.
std::pair<ns::Ref<GKSession>, ns::Ref<GKSession>> GKSession::connectedPair(std::string const& sessionID,
                                                                           std::string const& nameA,
                                                                           std::string const& nameB) {
    auto a = ns::adopt(ns::make<GKSession>(sessionID, nameA, GKSessionModePeer));
    auto b = ns::adopt(ns::make<GKSession>(sessionID, nameB, GKSessionModePeer));
    while (b->peerID_ == a->peerID_) b->peerID_ = newPeerID();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    Link* caller = a->addLink(fds[0], PeerStream::Role::Caller);
    caller->peerID = b->peerID_;
    Link* callee = b->addLink(fds[1], PeerStream::Role::Callee);
    callee->autoAccept = true;
    a->sendFrame(*caller, encodeGreeting({a->sessionID_, a->peerID_, a->displayName_}));
    return {a, b};
}

// ---- notices --------------------------------------------------------------------------------------------

void GKSession::queue(Notice notice) {
    notices_.push_back(std::move(notice));
    if (deliveryScheduled_) return;
    deliveryScheduled_ = true;
    ns::Ref<GKSession> self(this);
    ns::RunLoop::main().perform([self] { self->deliverNotices(); });
}

// held_ keeps messages in arrival order. Taking them from the back and pushing each to the front
// keeps that order ahead of newer notices: held [m1, m2] and notices [n] become [m1, m2, n].
void GKSession::setDataReceiveHandler(GKSessionDataReceiver* handler, void* context) {
    handler_ = handler;
    context_ = context;
    if (handler_ && !held_.empty()) {
        // The waiting messages go first, ahead of anything newer.
        while (!held_.empty()) {
            notices_.push_front(std::move(held_.back()));
            held_.pop_back();
        }
        if (!deliveryScheduled_) {
            deliveryScheduled_ = true;
            ns::Ref<GKSession> self(this);
            ns::RunLoop::main().perform([self] { self->deliverNotices(); });
        }
    }
}

// The flag is cleared first, so a notice queued by a delegate callback during delivery schedules
// another perform. The loop still drains such notices itself.
void GKSession::deliverNotices() {
    deliveryScheduled_ = false;
    while (!notices_.empty()) {
        Notice notice = std::move(notices_.front());
        notices_.pop_front();
        switch (notice.kind) {
        case Notice::Kind::State:
            // Messages still held from a peer that has disconnected are discarded.
            if (notice.state == GKPeerStateDisconnected)
                std::erase_if(held_, [&](Notice const& n) { return n.peerID == notice.peerID; });
            if (delegate_) delegate_->sessionPeerDidChangeState(this, notice.peerID, notice.state);
            break;
        case Notice::Kind::Request: {
            // The link is checked again at delivery time, because the request may already have
            // been withdrawn or decided since it was queued.
            Link* link = linkForPeer(notice.peerID);
            if (link && link->phase == Link::Phase::AwaitDecision && delegate_)
                delegate_->sessionDidReceiveConnectionRequestFromPeer(this, notice.peerID);
            break;
        }
        case Notice::Kind::Failed:
            if (delegate_) delegate_->sessionConnectionWithPeerFailed(this, notice.peerID, notice.error);
            break;
        case Notice::Kind::Message:
            // Messages that arrive before any receive handler is set are held until
            // setDataReceiveHandler is called.
            if (handler_)
                handler_->receiveData(notice.bytes, notice.peerID, this, context_);
            else
                held_.push_back(std::move(notice));
            break;
        }
    }
}

// ---- availability and discovery -------------------------------------------------------------------------

void GKSession::setAvailable(bool available) {
    // Does nothing when availability is already as asked. The network path is tried first: listen
    // on every address and start Avahi. If Avahi cannot start, that socket is closed and the
    // session listens on loopback only. If no listen works, this is logged and
    // sessionDidFailWithError is called directly rather than queued.
    if (available == isAvailable()) return;
    if (!available) {
        stopDiscovery();
        return;
    }
    auto listenOn = [this](std::uint32_t address) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(address);
        socklen_t len = sizeof addr;
        // Binding with port 0 lets the system choose a port, and getsockname reads back the one
        // chosen. The backlog is 4.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd);
            return false;
        }
        listen_ = fd;
        port_ = ntohs(addr.sin_port);
        return true;
    };
    PeerAdvert self{sessionID_, peerID_, displayName_, "", 0, ""};
    if (AvahiRoad::enabledByEnvironment() && listenOn(INADDR_ANY)) {
        // The road's results reach the main loop only while it exists, and
        // it is destroyed before this session.
        self.port = port_;
        GKSession* me = this;
        avahi_ = AvahiRoad::start(
            self, [me](PeerAdvert const& advert) { me->peerFound(advert, false); },
            [me](std::string const& peer) { me->peerLost(peer, false); });
        if (!avahi_) {
            ::close(listen_);
            listen_ = -1;
            port_ = 0;
        }
    }
    if (listen_ < 0 && !listenOn(INADDR_LOOPBACK)) {
        ns::Log("Peer session cannot listen: %s", std::strerror(errno));
        if (delegate_) delegate_->sessionDidFailWithError(this, "cannot listen for peers");
        return;
    }
    self.port = port_;
    listenSource_ = ns::RunLoop::main().addReadSource(listen_, [this] { onAcceptable(); });
    // If the directory cannot open, discovery uses the network alone while the socket still
    // listens. Otherwise entries are rescanned when the watch descriptor fires and once a second
    // by rescanTick, which also notices processes that ended without withdrawing.
    directory_ = std::make_unique<RendezvousDirectory>();
    if (directory_->open()) {
        directory_->publish(self);
        if (directory_->watchDescriptor() >= 0)
            directorySource_ = ns::RunLoop::main().addReadSource(directory_->watchDescriptor(), [this] {
                directory_->drain();
                rescanDirectory();
            });
        rescanDirectory();
        if (!rescanScheduled_) {
            rescanScheduled_ = true;
            ns::performSelector(this, NS_SEL(GKSession::rescanTick), kRescanInterval);
        }
    }
}

// Avahi goes first, so no further results arrive. known_ is then cleared without Unavailable
// notices.
void GKSession::stopDiscovery() {
    avahi_.reset();  // joins its thread; its posted results are dropped
    if (directorySource_) ns::RunLoop::main().removeSource(directorySource_);
    directorySource_ = 0;
    directory_.reset();  // withdraws the entry
    if (rescanScheduled_) ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(GKSession::rescanTick));
    rescanScheduled_ = false;
    if (listenSource_) ns::RunLoop::main().removeSource(listenSource_);
    listenSource_ = 0;
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
    port_ = 0;
    known_.clear();
}

// Reschedules itself only while the directory exists. stopDiscovery cancels the pending tick.
void GKSession::rescanTick() {
    rescanScheduled_ = false;
    if (!directory_) return;
    rescanDirectory();
    rescanScheduled_ = true;
    ns::performSelector(this, NS_SEL(GKSession::rescanTick), kRescanInterval);
}

// A peer with a local advert is lost locally once the scan no longer lists it. Peers known only
// through the network are not touched. Each scanned entry then goes through peerFound, which
// updates existing peers without a notice.
void GKSession::rescanDirectory() {
    if (!directory_) return;
    std::vector<PeerAdvert> entries = directory_->scan(sessionID_);
    std::erase_if(entries, [&](PeerAdvert const& a) { return a.peerID == peerID_; });
    std::vector<std::string> gone;
    for (auto const& entry : known_) {
        std::string const& id = entry.first;
        if (entry.second.local.port != 0 &&
            std::none_of(entries.begin(), entries.end(), [&](PeerAdvert const& a) { return a.peerID == id; }))
            gone.push_back(id);
    }
    for (auto const& id : gone) peerLost(id, true);
    for (auto const& entry : entries) peerFound(entry, true);
}

// Only the first sighting from either source queues Available. Later sightings just replace that
// source's advert.
void GKSession::peerFound(PeerAdvert const& advert, bool local) {
    if (!isAvailable() || advert.peerID == peerID_) return;
    bool isNew = !known_.contains(advert.peerID);
    Known& known = known_[advert.peerID];
    (local ? known.local : known.network) = advert;
    if (isNew) queue({Notice::Kind::State, advert.peerID, GKPeerStateAvailable, {}, {}});
}

// Only the given source's advert is cleared. Unavailable is queued once neither source has a port.
// A peer seen both in the directory and through Avahi stays known when just one of them drops it.
void GKSession::peerLost(std::string const& peerID, bool local) {
    auto it = known_.find(peerID);
    if (it == known_.end()) return;
    (local ? it->second.local : it->second.network) = PeerAdvert{};
    if (it->second.local.port == 0 && it->second.network.port == 0) {
        known_.erase(it);
        queue({Notice::Kind::State, peerID, GKPeerStateUnavailable, {}, {}});
    }
}

// ---- links ----------------------------------------------------------------------------------------------------

GKSession::Link* GKSession::addLink(int fd, PeerStream::Role role) {
    links_.push_back(std::make_unique<Link>(fd, role, sessionID_));
    Link* link = links_.back().get();
    link->source = ns::RunLoop::main().addReadSource(fd, [this, link] { onReadable(link); });
    expectGreeting(link);
    return link;
}

// Counts links past the TCP connect whose peer has not greeted yet. onAcceptable uses it to cap
// strangers.
std::size_t GKSession::awaitingGreeting() const {
    return std::count_if(links_.begin(), links_.end(), [](auto const& l) {
        return l->phase != Link::Phase::Connecting && l->stream.state() == PeerStream::State::AwaitGreeting;
    });
}

// One shared tick serves every link. If a tick is already pending, it will see this link's later
// deadline and reschedule for it.
void GKSession::expectGreeting(Link* link) {
    link->greetBy = ns::RunLoop::main().now() + kGreetingTimeout;
    if (greetingScheduled_) return;
    greetingScheduled_ = true;
    ns::performSelector(this, NS_SEL(GKSession::greetingTick), kGreetingTimeout);
}

// Late links are gathered first and then closed, each checked again for membership. The next tick
// is set for the earliest deadline still ahead. With none left, no tick is scheduled until
// expectGreeting is called again.
void GKSession::greetingTick() {
    greetingScheduled_ = false;
    double now = ns::RunLoop::main().now();
    std::vector<Link*> late;
    double next = 0;
    for (auto const& link : links_) {
        if (link->phase == Link::Phase::Connecting || link->stream.state() != PeerStream::State::AwaitGreeting)
            continue;
        if (now >= link->greetBy)
            late.push_back(link.get());
        else if (next == 0 || link->greetBy < next)
            next = link->greetBy;
    }
    for (Link* link : late)
        if (std::any_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; }))
            closeLink(link, "no greeting in time");
    if (next > 0) {
        greetingScheduled_ = true;
        ns::performSelector(this, NS_SEL(GKSession::greetingTick), next - now);
    }
}

// Closes the socket and destroys the Link with no notice. Callers must not touch the pointer
// afterwards.
void GKSession::removeLink(Link* link) {
    if (link->source) ns::RunLoop::main().removeSource(link->source);
    ::shutdown(link->fd, SHUT_RDWR);
    ::close(link->fd);
    std::erase_if(links_, [link](std::unique_ptr<Link> const& l) { return l.get() == link; });
}

// An empty id never matches, so a callee link still waiting for its greeting cannot be found by
// id. The first match wins.
GKSession::Link* GKSession::linkForPeer(std::string const& peerID) const {
    for (auto const& link : links_)
        if (!peerID.empty() && link->peerID == peerID) return link.get();
    return nullptr;
}

// The peer id, role and phase are copied first because removeLink destroys the link. The delegate
// then hears one of three things. A connected link gives Disconnected. An unfinished call gives
// Failed with the reason, such as "declined" or "timed out". A callee whose request was pending
// gives Disconnected. A callee still in the handshake gives no notice.
void GKSession::closeLink(Link* link, std::string const& reason) {
    std::string peer = link->peerID;
    bool caller = link->stream.role() == PeerStream::Role::Caller;
    Link::Phase phase = link->phase;
    removeLink(link);
    if (peer.empty()) return;
    if (phase == Link::Phase::Connected) {
        ns::Log("Peer %s disconnected: %s", peer.c_str(), reason.c_str());
        queue({Notice::Kind::State, peer, GKPeerStateDisconnected, {}, {}});
    } else if (caller) {
        queue({Notice::Kind::Failed, peer, GKPeerStateDisconnected, reason, {}});
    } else if (phase == Link::Phase::AwaitDecision) {
        queue({Notice::Kind::State, peer, GKPeerStateDisconnected, {}, {}});  // the request was withdrawn
    }
}

// Allows at most one link per peer. An unknown peer, or a socket or connect error, is reported as
// a queued Failed notice, so the delegate hears of it later. The local advert is preferred over
// the network one. The non-blocking connect may return EINPROGRESS. pollTick runs at once to catch
// a connect that finishes immediately and then keeps checking.
void GKSession::connectToPeer(std::string const& peerID, double timeout) {
    if (linkForPeer(peerID)) return;
    auto it = known_.find(peerID);
    if (it == known_.end()) {
        queue({Notice::Kind::Failed, peerID, GKPeerStateDisconnected, "no such peer", {}});
        return;
    }
    PeerAdvert const& to = it->second.local.port ? it->second.local : it->second.network;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(to.port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::inet_pton(AF_INET, to.host.c_str(), &addr.sin_addr) != 1 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)) {
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        queue({Notice::Kind::Failed, peerID, GKPeerStateDisconnected, why, {}});
        return;
    }
    links_.push_back(std::make_unique<Link>(fd, PeerStream::Role::Caller, sessionID_));
    Link* link = links_.back().get();
    link->phase = Link::Phase::Connecting;
    link->peerID = peerID;
    link->displayName = it->second.local.port ? it->second.local.displayName : it->second.network.displayName;
    link->deadline = ns::RunLoop::main().now() + (timeout > 0 ? timeout : kDefaultConnectTimeout);
    pollTick();
}

// A zero-timeout poll for writability tells whether the connect has finished, and SO_ERROR
// separates success from refusal. Once connected, the link gets its read source and greeting clock
// and sends its greeting. Connecting links are copied into a list first because closeLink changes
// links_. The tick repeats every 20 ms while any link is still waiting.
void GKSession::pollTick() {
    pollScheduled_ = false;
    double now = ns::RunLoop::main().now();
    std::vector<Link*> connecting;
    for (auto const& link : links_)
        if (link->phase == Link::Phase::Connecting) connecting.push_back(link.get());
    bool waiting = false;
    for (Link* link : connecting) {
        pollfd p{link->fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) == 1) {
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(link->fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error != 0) {
                closeLink(link, std::strerror(error));
                continue;
            }
            link->phase = Link::Phase::Handshake;
            link->source = ns::RunLoop::main().addReadSource(link->fd, [this, link] { onReadable(link); });
            expectGreeting(link);
            sendFrame(*link, encodeGreeting({sessionID_, peerID_, displayName_}));
        } else if (now >= link->deadline) {
            closeLink(link, "timed out");
        } else {
            waiting = true;
        }
    }
    if (waiting && !pollScheduled_) {
        pollScheduled_ = true;
        ns::performSelector(this, NS_SEL(GKSession::pollTick), kPollInterval);
    }
}

// Drops an unfinished outgoing call silently: no Failed notice is queued.
void GKSession::cancelConnectToPeer(std::string const& peerID) {
    Link* link = linkForPeer(peerID);
    if (link && link->stream.role() == PeerStream::Role::Caller && link->phase != Link::Phase::Connected)
        removeLink(link);
}

// Accepts until the listen queue is empty. While eight links already wait for a greeting, each new
// socket is closed at once.
void GKSession::onAcceptable() {
    while (true) {
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (awaitingGreeting() >= kMaxAwaitingGreeting) {
            ::close(fd);
            continue;
        }
        addLink(fd, PeerStream::Role::Callee);
    }
}

// Reads at most 4 × 16 KiB = 64 KiB a pass, and the read source fires again if more is waiting.
// Events decoded before a bad frame are still handled before the link is closed for it. The link
// may have been closed while its events were handled, so it is checked again. EAGAIN ends the pass
// quietly. `keep` holds the session in case a delegate releases it.
void GKSession::onReadable(Link* link) {
    ns::Ref<GKSession> keep(this);
    std::uint8_t buffer[kReadChunk];
    std::vector<PeerStream::Event> events;
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        ssize_t n = ::recv(link->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            link->lastHeard = ns::RunLoop::main().now();
            bool ok = link->stream.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), events);
            handleEvents(link, events);
            if (std::none_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; }))
                return;  // closed while handling
            if (!ok) {
                ns::Log("Peer link broken: %s", link->stream.error().c_str());
                closeLink(link, "bad frame: " + link->stream.error());
                return;
            }
            events.clear();
            continue;
        }
        if (n == 0) {
            closeLink(link, "the peer closed the connection");
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeLink(link, std::strerror(errno));
        }
        return;
    }
}

// Before each event, the loop checks again that the link is still open, because handling the
// previous event may have closed it.
void GKSession::handleEvents(Link* link, std::vector<PeerStream::Event>& events) {
    auto open = [this, link] {
        return std::any_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; });
    };
    for (auto& event : events) {
        if (!open()) return;
        switch (event.kind) {
        case PeerStream::Event::Kind::Greeting:
            // A caller accepts only the greeting of the peer it dialed. An answer from any other
            // id closes the link.
            if (link->stream.role() == PeerStream::Role::Caller) {
                if (event.greeting.peerID != link->peerID) {
                    closeLink(link, "another peer answered");
                    return;
                }
                link->displayName = event.greeting.displayName;
                break;
            }
            // Our own greeting coming back means we dialed ourselves, so the link is dropped
            // silently.
            if (event.greeting.peerID == peerID_) {
                removeLink(link);  // this session itself
                return;
            }
            if (Link* same = linkForPeer(event.greeting.peerID);
                same && (same->phase == Link::Phase::Connected || same->stream.role() == PeerStream::Role::Callee)) {
                // That peer id is connected or asking already: this caller is
                // declined itself, and the other link is left as it is.
                decline(link);
                return;
            }
            link->peerID = event.greeting.peerID;
            link->displayName = event.greeting.displayName;
            // The callee greets back before deciding. A failed send closes the link, which the
            // check below catches.
            sendFrame(*link, encodeGreeting({sessionID_, peerID_, displayName_}));
            if (!open()) return;  // the greeting could not be sent: the link is gone
            if (link->autoAccept) {
                acceptConnectionFromPeer(link->peerID);
                break;
            }
            {
                // Two players for one game: one connection at a time. When the
                // two sessions asked each other at once, the lower peer id
                // takes the other's request and drops its own.
                Link* busy = nullptr;
                // Any other link that is connected, waiting for a decision, or an outgoing call
                // counts as busy. When two sessions call each other, the lower id accepts. With
                // ids 100 and 200: 100 sees the call from 200 while its own call to 200 is busy,
                // so it drops its call and accepts. 200 sees 100's call with 200 < 100 false, so
                // it declines it. 200's own call is the one 100 accepts.
                for (auto const& other : links_)
                    if (other.get() != link &&
                        (other->phase == Link::Phase::Connected || other->phase == Link::Phase::AwaitDecision ||
                         other->stream.role() == PeerStream::Role::Caller))
                        busy = other.get();
                if (busy && busy->peerID == link->peerID && busy->phase != Link::Phase::Connected &&
                    busy->stream.role() == PeerStream::Role::Caller &&
                    std::stoull(peerID_) < std::stoull(link->peerID)) {
                    removeLink(busy);
                    acceptConnectionFromPeer(link->peerID);
                    break;
                }
                if (busy) {
                    denyConnectionFromPeer(link->peerID);
                    return;
                }
            }
            link->phase = Link::Phase::AwaitDecision;
            // The player decides through acceptConnectionFromPeer or denyConnectionFromPeer.
            queue({Notice::Kind::Request, link->peerID, GKPeerStateConnecting, {}, {}});
            break;
        // Accepted connects the caller. Declined closes the link with the reason "declined", which
        // the Failed notice carries.
        case PeerStream::Event::Kind::Accepted: markConnected(link); break;
        case PeerStream::Event::Kind::Declined: closeLink(link, "declined"); return;
        case PeerStream::Event::Kind::Message:
            queue({Notice::Kind::Message, link->peerID, GKPeerStateConnected, {}, std::move(event.bytes)});
            break;
        // The first keep-alive from a peer starts liveness checks for that link.
        case PeerStream::Event::Kind::KeepAlive:
            if (!link->peerKeepsAlive) {
                link->peerKeepsAlive = true;
                scheduleLiveness();
            }
            break;
        }
    }
}

// Runs on both sides. lastHeard is reset, so silence is counted from the moment of connection. The
// empty Message frame sent here is, as sendDataToAllPeers notes, the keep-alive announcement.
void GKSession::markConnected(Link* link) {
    link->phase = Link::Phase::Connected;
    ns::Log("Peer %s (%s) connected", link->peerID.c_str(), link->displayName.c_str());
    queue({Notice::Kind::State, link->peerID, GKPeerStateConnected, {}, {}});
    link->lastHeard = ns::RunLoop::main().now();
    // This side sends keep-alives: the peer may time it out from now on.
    sendFrame(*link, encodeFrame(FrameKind::Message));
}

// ---- liveness -------------------------------------------------------------------------------------------

namespace {
// Process-wide, so it applies to every session.
double gSilenceLimit = GKSession::kSilenceLimit;
}  // namespace

double GKSession::silenceLimit() { return gSilenceLimit; }

// A value of zero or less restores the default.
void GKSession::setSilenceLimitForTesting(double seconds) { gSilenceLimit = seconds > 0 ? seconds : kSilenceLimit; }

// Finds the earliest due time over the watched links: each link's next keep-alive send or its
// silence deadline, whichever is sooner. An existing timer that fires no later is kept. Otherwise
// it is replaced.
void GKSession::scheduleLiveness() {
    double next = 0;
    for (auto const& link : links_) {
        if (link->phase != Link::Phase::Connected || !link->peerKeepsAlive) continue;
        double due = std::min(link->lastSent + kKeepAliveInterval, link->lastHeard + silenceLimit());
        if (next == 0 || due < next) next = due;
    }
    if (next == 0) return;
    if (livenessTimer_) {
        if (livenessTimer_->fireDate() <= next) return;
        livenessTimer_->invalidate();
    }
    // The timer does not keep the session: a session let go of closes its
    // links, as when its process ends. The session stops the timer.
    GKSession* self = this;
    livenessTimer_ = ns::Timer::scheduledTimer(
        std::max(0.0, next - ns::RunLoop::main().now()), [self](ns::Timer*) { self->livenessTick(); }, false);
}

// The timer fires at most one keep-alive interval after lastHeard or lastSent, so any lateness is
// time this process was stalled. Each lastHeard is moved forward by that lateness, capped at now.
// For example, fireDate 50 and now 53 give late 3, and lastHeard 45 becomes 48.
void GKSession::livenessTick() {
    // A tick is due at least every keep-alive interval, so one that comes
    // late measures a stall of this process: time it was not listening,
    // which does not count as the peer's silence. (Both copies stall
    // together when both build the level of a new game.)
    double const now = ns::RunLoop::main().now();
    double const late = livenessTimer_ ? std::max(0.0, now - livenessTimer_->fireDate()) : 0.0;
    livenessTimer_ = nullptr;  // this one has fired
    ns::Ref<GKSession> keep(this);
    auto open = [this](Link* link) {
        return std::any_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; });
    };
    // Whether the time has come (the timer fires at the due time itself).
    auto reached = [](double due) { return ns::RunLoop::main().now() >= due - 1e-6; };
    std::vector<Link*> watched;
    for (auto const& link : links_)
        if (link->phase == Link::Phase::Connected && link->peerKeepsAlive) watched.push_back(link.get());
    for (Link* link : watched) {
        if (!open(link)) continue;
        link->lastHeard = std::min(now, link->lastHeard + late);
        // Before closing, whatever is waiting in the socket is read, since reading updates
        // lastHeard. The link is closed only if it is still silent after that.
        if (reached(link->lastHeard + silenceLimit())) {
            // What waits in the socket counts too: the peer's keep-alives of
            // the stall are there, unread.
            onReadable(link);
            if (!open(link)) continue;
            if (reached(link->lastHeard + silenceLimit())) {
                closeLink(link, ns::format("nothing heard from it for %g s", silenceLimit()));
                continue;
            }
        }
        if (reached(link->lastSent + kKeepAliveInterval)) sendFrame(*link, encodeFrame(FrameKind::KeepAlive));
    }
    scheduleLiveness();
}

// Acts only on a callee link whose stream is awaiting a decision, and does nothing otherwise. The
// Accept frame goes out first. If sending it closed the link, nothing more is done. Otherwise the
// stream is accepted and the link marked connected.
void GKSession::acceptConnectionFromPeer(std::string const& peerID) {
    Link* link = linkForPeer(peerID);
    if (!link || link->stream.role() != PeerStream::Role::Callee || link->phase == Link::Phase::Connected ||
        link->stream.state() != PeerStream::State::AwaitDecision)
        return;
    sendFrame(*link, encodeFrame(FrameKind::Accept));
    if (std::none_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; })) return;
    link->stream.accept();
    markConnected(link);
}

// Works on any callee link that is not connected, including one still in its handshake.
void GKSession::denyConnectionFromPeer(std::string const& peerID) {
    Link* link = linkForPeer(peerID);
    if (!link || link->stream.role() != PeerStream::Role::Callee || link->phase == Link::Phase::Connected) return;
    decline(link);
}

// Queued bytes are discarded. The Decline frame gets one non-blocking try, and the link is removed
// whether or not it was sent, with no notice.
void GKSession::decline(Link* link) {
    link->outbox.clear();
    std::vector<std::uint8_t> frame = encodeFrame(FrameKind::Decline);
    ssize_t ignored = ::send(link->fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    removeLink(link);
}

// ---- sending ----------------------------------------------------------------------------------------------------

void GKSession::sendFrame(Link& link, std::vector<std::uint8_t> frame) {
    link.lastSent = ns::RunLoop::main().now();
    link.outbox.insert(link.outbox.end(), frame.begin(), frame.end());
    flush(link);
}

// Partial sends advance `sent`. EAGAIN schedules one shared retry 10 ms later. Any other error
// closes the link, which destroys it, so the function returns before touching the outbox.
void GKSession::flush(Link& link) {
    std::size_t sent = 0;
    while (sent < link.outbox.size()) {
        ssize_t n = ::send(link.fd, link.outbox.data() + sent, link.outbox.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!flushScheduled_) {
                flushScheduled_ = true;
                ns::performSelector(this, NS_SEL(GKSession::flushTick), kFlushInterval);
            }
            break;
        } else {
            std::string why = std::strerror(errno);
            closeLink(&link, why);
            return;
        }
    }
    link.outbox.erase(link.outbox.begin(), link.outbox.begin() + static_cast<std::ptrdiff_t>(sent));
}

// Links still connecting are skipped because their socket is not open yet. The list is copied and
// each link checked again, because a flush can close links.
void GKSession::flushTick() {
    flushScheduled_ = false;
    std::vector<Link*> pending;
    for (auto const& link : links_)
        if (!link->outbox.empty() && link->phase != Link::Phase::Connecting) pending.push_back(link.get());
    for (Link* link : pending)
        if (std::any_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; })) flush(*link);
}

// The data plus one byte must fit within kMaxFrameBody. The result is true when any link was
// connected at the start, even if a send then closes it. The send mode is ignored.
bool GKSession::sendDataToAllPeers(std::vector<std::uint8_t> const& data, GKSendDataMode) {
    // An empty message would read as the keep-alive announcement.
    if (data.empty() || data.size() + 1 > kMaxFrameBody) return false;
    std::vector<Link*> connected;
    for (auto const& link : links_)
        if (link->phase == Link::Phase::Connected) connected.push_back(link.get());
    for (Link* link : connected)
        if (std::any_of(links_.begin(), links_.end(), [link](auto const& l) { return l.get() == link; }))
            sendFrame(*link, encodeFrame(FrameKind::Message, data));
    return !connected.empty();
}

// Links are removed from the back, each after one non-blocking try at its queued bytes. No
// Disconnected notices are queued. Pending notices keep only state changes other than Connected
// and Disconnected, so availability news survives while requests, failures and messages are
// dropped. Discovery keeps running.
void GKSession::disconnectFromAllPeers() {
    while (!links_.empty()) {
        Link* link = links_.back().get();
        if (!link->outbox.empty())  // the last words still go out
            (void)::send(link->fd, link->outbox.data(), link->outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        removeLink(link);
    }
    if (greetingScheduled_) ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(GKSession::greetingTick));
    greetingScheduled_ = false;
    if (livenessTimer_) livenessTimer_->invalidate();
    livenessTimer_ = nullptr;
    std::erase_if(notices_, [](Notice const& n) {
        return n.kind != Notice::Kind::State || n.state == GKPeerStateConnected || n.state == GKPeerStateDisconnected;
    });
    held_.clear();
}

// Looks for a name in order: our own, the name the link learned from a greeting, the advert (local
// first), and otherwise an empty string.
std::string GKSession::displayNameForPeer(std::string const& peerID) const {
    if (peerID == peerID_) return displayName_;
    if (Link* link = linkForPeer(peerID); link && !link->displayName.empty()) return link->displayName;
    auto it = known_.find(peerID);
    if (it != known_.end())
        return it->second.local.port ? it->second.local.displayName : it->second.network.displayName;
    return {};
}

// The local advert's host name is preferred. An unknown peer gives an empty string.
std::string GKSession::hostNameForPeer(std::string const& peerID) const {
    auto it = known_.find(peerID);
    if (it == known_.end()) return {};
    return it->second.local.port ? it->second.local.hostName : it->second.network.hostName;
}

// Available means known with no link, so a peer being called, asking or connected is not listed.
// Connected lists connected links. Any other state gives an empty list.
std::vector<std::string> GKSession::peersWithConnectionState(GKPeerConnectionState state) const {
    std::vector<std::string> peers;
    if (state == GKPeerStateAvailable) {
        for (auto const& [id, known] : known_)
            if (!linkForPeer(id)) peers.push_back(id);
    } else if (state == GKPeerStateConnected) {
        for (auto const& link : links_)
            if (link->phase == Link::Phase::Connected) peers.push_back(link->peerID);
    }
    return peers;
}

}  // namespace gamekit
