// The byte stream between two peer sessions, and one side's reading of it.
//
// A stream is a series of frames: a 4-byte big-endian body length (1 to
// kMaxFrameBody), then the body, whose first byte is the frame's kind:
//   'H' greeting   session id, NUL, peer id, NUL, display name
//   'A' accept     (empty) the callee accepts the caller
//   'D' decline    (empty) the callee declines; it then closes
//   'M' message    the bytes of one message (at least one byte; see below)
//   'K' keep-alive (body ignored) the sender is still there
// The caller (the side that connected) sends its greeting at once; the
// callee answers with its own greeting, then, once its player decided, an
// accept or a decline. Messages flow both ways only after the accept.
//
// Keep-alives came after the first copies of the game, whose streams break
// on a frame kind they do not know. So a side says that it understands them
// with an empty message right after the accept (older copies hand that to
// the game, which ignores it), and sends 'K' only to a peer that said so.
// Both the empty message and 'K' read as a KeepAlive event, never as a
// message.
//
// Peer bytes are untrusted. PeerStream checks every frame against that
// order; anything else (a length of 0 or over the limit, an unknown kind, a
// greeting of another session or with a bad id or name, a frame out of
// turn) breaks the stream, which then takes nothing more and says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gamekit {

inline constexpr std::size_t kMaxFrameBody = 64 * 1024;
// Peer ids are decimal numbers of at most this many digits, display names
// at most this many bytes of UTF-8.
inline constexpr std::size_t kMaxPeerIDLength = 10;
inline constexpr std::size_t kMaxDisplayNameLength = 64;

enum class FrameKind : std::uint8_t {
    Greeting = 'H',
    Accept = 'A',
    Decline = 'D',
    Message = 'M',
    KeepAlive = 'K',
};

struct PeerGreeting {
    std::string sessionID;
    std::string peerID;
    std::string displayName;
};

// One frame with its header.
std::vector<std::uint8_t> encodeFrame(FrameKind kind, std::span<const std::uint8_t> payload = {});
std::vector<std::uint8_t> encodeGreeting(PeerGreeting const& greeting);
// The greeting in a greeting frame's payload; nothing (and why) when it is
// malformed. The session id is not compared here.
std::optional<PeerGreeting> parseGreeting(std::span<const std::uint8_t> payload, std::string* why = nullptr);

// Whether a peer id / display name may travel in a greeting.
bool isValidPeerID(std::string const& id);
bool isValidDisplayName(std::string const& name);

class PeerStream {
public:
    enum class Role { Caller, Callee };
    enum class State {
        AwaitGreeting,  // nothing read yet
        AwaitAnswer,    // caller: greeting read, waiting for accept or decline
        AwaitDecision,  // callee: greeting read, its player decides; the peer must stay quiet
        Open,           // messages flow
        Declined,       // caller: the callee declined; nothing more may come
        Broken,         // a bad frame or a frame out of turn
    };
    struct Event {
        enum class Kind { Greeting, Accepted, Declined, Message, KeepAlive };
        Kind kind;
        PeerGreeting greeting;            // Greeting
        std::vector<std::uint8_t> bytes;  // Message (never empty)
    };

    PeerStream(Role role, std::string sessionID);

    // Reads bytes from the peer, appending what they complete to `events`.
    // False once the stream is broken (error() says why); later calls add
    // nothing.
    bool feed(std::span<const std::uint8_t> bytes, std::vector<Event>& events);
    // The callee's player accepted: messages may flow.
    void accept();

    Role role() const { return role_; }
    State state() const { return state_; }
    std::string const& error() const { return error_; }
    // Bytes read but not yet making a whole frame.
    std::size_t buffered() const { return buffer_.size(); }

private:
    bool fail(std::string why);
    bool handle(FrameKind kind, std::span<const std::uint8_t> payload, std::vector<Event>& events);

    Role role_;
    std::string sessionID_;
    State state_ = State::AwaitGreeting;
    std::string error_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace gamekit
