// How peer sessions find each other.
//
// Two roads, both feeding one list of peers in GKSession:
//  - the rendezvous directory: on one computer, every open session that is
//    available keeps a small entry file "<peer id>.peer" in a private
//    directory ($XDG_RUNTIME_DIR/velmora-peers, or velmora-peers-<uid> in the
//    temporary directory when there is no runtime directory), naming its
//    session, peer id, display name, loopback port and process. An inotify
//    watch on the directory tells of changes; entries of processes that are
//    gone are ignored and removed.
//  - DNS-SD through the Avahi daemon (AvahiRoad), where one runs: the session
//    advertises the service "_velmora._tcp" with its session, peer id and
//    name in the TXT record, and browses for the others on the network.
//    Without a daemon one log line says that only this computer is searched.
//    VELMORA_PEER_DISCOVERY=local leaves Avahi out altogether (tests).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gamekit {

// One available session as another process announced it.
struct PeerAdvert {
    std::string sessionID;
    std::string peerID;
    std::string displayName;
    std::string host;  // a numeric IPv4 address
    std::uint16_t port = 0;
    // The computer's name, shown only to tell peers of equal names apart; not
    // part of what a session announces (an entry is always of this computer).
    std::string hostName;
};

// This computer's name (its host name), or "" without a usable one.
std::string localHostName();

// ---- the rendezvous directory -----------------------------------------------------------------------

// Limits of an entry file; a bigger file is not read.
inline constexpr std::size_t kMaxRendezvousEntry = 1024;

std::string formatRendezvousEntry(PeerAdvert const& advert, pid_t pid);
// The advert of an entry (host 127.0.0.1) and the process that wrote it;
// nothing, and why, when the text is malformed.
std::optional<std::pair<PeerAdvert, pid_t>> parseRendezvousEntry(std::string_view text, std::string* why = nullptr);

class RendezvousDirectory {
public:
    RendezvousDirectory();
    ~RendezvousDirectory();
    RendezvousDirectory(RendezvousDirectory const&) = delete;
    RendezvousDirectory& operator=(RendezvousDirectory const&) = delete;

    // The directory this process uses (from the environment, read each call).
    static std::string path();

    // Creates the directory (mode 0700) when missing and starts watching it.
    // False, with a log line, when it is not a private directory of this
    // user or cannot be made.
    bool open();
    bool isOpen() const { return !dir_.empty(); }
    // Writes (atomically) or replaces this process's entry for the advert.
    // The entry goes when unpublished, when this object goes, and at the
    // latest when the process exits (a program closed with its picker open).
    bool publish(PeerAdvert const& advert);
    // Removes the entry written by publish.
    void unpublish();
    // Removes the entries of processes that are gone (killed, crashed) from
    // the directory, if there is one; for the start of the program.
    static void removeEntriesOfGoneProcesses();
    // The live entries of the given session, this process's own included.
    std::vector<PeerAdvert> scan(std::string const& sessionID) const;
    // Readable when the directory changed; drain() empties it.
    int watchDescriptor() const { return watch_; }
    void drain();

private:
    std::string dir_;
    std::string published_;  // the entry file written by publish
    int watch_ = -1;
};

// ---- DNS-SD through Avahi --------------------------------------------------------------------------

// Advertises one session and browses for the others of the same session id
// on a thread of its own; found and lost peers are handed to the main run
// loop. Destroying it withdraws the advert and joins the thread.
class AvahiRoad {
public:
    using Found = std::function<void(PeerAdvert const&)>;
    using Lost = std::function<void(std::string const& peerID)>;

    // Whether VELMORA_PEER_DISCOVERY allows the network road.
    static bool enabledByEnvironment();
    // Null when no daemon answers (logged once per process).
    static std::unique_ptr<AvahiRoad> start(PeerAdvert const& self, Found found, Lost lost);
    ~AvahiRoad();

    struct State;

private:
    explicit AvahiRoad(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace gamekit
