/*
 * Implements the peer wire format: each frame is a four-byte big-endian length, a one-byte kind,
 * then the payload, and the length counts the kind byte plus the payload. PeerStream buffers
 * incoming bytes, cuts out complete frames and runs each through a handshake state machine. A
 * greeting comes first; after it, a caller waits for an Accept or Decline frame, while a callee
 * waits for the local accept(). Only an open stream takes messages and keep-alives. Any protocol
 * error moves the stream to Broken for good, frees its buffer and records why.
 */
#include "platform/gamekit/PeerStream.h"

#include <algorithm>

namespace gamekit {

namespace {

// Most significant byte first: 261 (0x105) is written as 00 00 01 05.
void putLength(std::vector<std::uint8_t>& out, std::uint32_t n) {
    out.push_back(std::uint8_t(n >> 24));
    out.push_back(std::uint8_t(n >> 16));
    out.push_back(std::uint8_t(n >> 8));
    out.push_back(std::uint8_t(n));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUTF8(std::string const& s) {
    // Works one code point at a time: the lead byte gives n, the number of continuation bytes, and
    // its own payload bits, and each continuation byte adds six more bits.
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // Stray continuation bytes (10xxxxxx) and lead bytes of 0xF8 or above are refused
            // here.
            return false;
        }
        // All n continuation bytes must lie before the end; a two-byte lead as the last byte has i
        // + 1 == size and is refused.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point each length may carry: C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Also refused: F4 90 80 80, which gives 0x110000, over the limit, and ED A0 80, which
        // gives the surrogate 0xD800.
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodeFrame(FrameKind kind, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(5 + payload.size());
    // The length counts the kind byte too: a 3-byte payload gives a length of 4 and an 8-byte
    // frame.
    putLength(out, static_cast<std::uint32_t>(payload.size() + 1));
    out.push_back(static_cast<std::uint8_t>(kind));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool isValidPeerID(std::string const& id) {
    // ASCII digits only, 1 to kMaxPeerIDLength of them: "042" passes, "-1" and "" do not.
    return !id.empty() && id.size() <= kMaxPeerIDLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isValidDisplayName(std::string const& name) {
    if (name.empty() || name.size() > kMaxDisplayNameLength || !isUTF8(name)) return false;
    // Refuses C0 controls and DEL. The cast is needed because char may be signed, and bytes of
    // 0x80 and up were already checked as UTF-8.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::vector<std::uint8_t> encodeGreeting(PeerGreeting const& greeting) {
    std::vector<std::uint8_t> payload;
    // The three fields are joined by single zero bytes, with no zero after the last one.
    auto put = [&](std::string const& s) { payload.insert(payload.end(), s.begin(), s.end()); };
    put(greeting.sessionID);
    payload.push_back(0);
    put(greeting.peerID);
    payload.push_back(0);
    put(greeting.displayName);
    return encodeFrame(FrameKind::Greeting, payload);
}

std::optional<PeerGreeting> parseGreeting(std::span<const std::uint8_t> payload, std::string* why) {
    auto refuse = [why](char const* reason) -> std::optional<PeerGreeting> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Starts with one empty part, and each zero byte opens the next one, so two zeros make three
    // parts; a third zero is refused the moment it is seen.
    std::vector<std::string> parts(1);
    for (std::uint8_t b : payload) {
        if (b == 0) {
            if (parts.size() == 3) return refuse("a greeting has three parts");
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(b));
        }
    }
    // Fewer than two zeros is refused too: "S\0" followed by "12" and no second zero gives only
    // two parts.
    if (parts.size() != 3) return refuse("a greeting has three parts");
    PeerGreeting greeting{parts[0], parts[1], parts[2]};
    // The session id must be 1 to 64 bytes of UTF-8; unlike the display name, control characters
    // are not checked.
    if (greeting.sessionID.empty() || greeting.sessionID.size() > 64 || !isUTF8(greeting.sessionID))
        return refuse("bad session id in the greeting");
    if (!isValidPeerID(greeting.peerID)) return refuse("bad peer id in the greeting");
    if (!isValidDisplayName(greeting.displayName)) return refuse("bad display name in the greeting");
    return greeting;
}

PeerStream::PeerStream(Role role, std::string sessionID) : role_(role), sessionID_(std::move(sessionID)) {}

// Always returns false, so callers can return fail(...) directly; shrink_to_fit gives back the
// memory of a stream that is no longer used.
bool PeerStream::fail(std::string why) {
    state_ = State::Broken;
    error_ = std::move(why);
    buffer_.clear();
    buffer_.shrink_to_fit();
    return false;
}

void PeerStream::accept() {
    // Opens only a callee that has had its greeting and waits for the local decision; in any other
    // role or state nothing changes.
    if (role_ == Role::Callee && state_ == State::AwaitDecision) state_ = State::Open;
}

bool PeerStream::feed(std::span<const std::uint8_t> bytes, std::vector<Event>& events) {
    // A broken stream stays broken, and later bytes are ignored.
    if (state_ == State::Broken) return false;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // pos marks the start of the first unconsumed frame; the consumed bytes are erased once, after
    // the loop, not after each frame.
    std::size_t pos = 0;
    while (buffer_.size() - pos >= 4) {
        std::uint32_t length = (std::uint32_t(buffer_[pos]) << 24) | (std::uint32_t(buffer_[pos + 1]) << 16) |
                               (std::uint32_t(buffer_[pos + 2]) << 8) | std::uint32_t(buffer_[pos + 3]);
        // A zero length would leave no kind byte.
        if (length == 0) return fail("an empty frame");
        // Checked before waiting for the body, so an oversized header fails at once instead of
        // being buffered.
        if (length > kMaxFrameBody)
            return fail("a frame of " + std::to_string(length) + " bytes, over the limit of " +
                        std::to_string(kMaxFrameBody));
        // A partial frame waits for the next feed: if the header says 10 and only 6 bytes follow,
        // the loop stops and all of those bytes stay.
        if (buffer_.size() - pos - 4 < length) break;
        auto body = std::span<const std::uint8_t>(buffer_).subspan(pos + 4, length);
        pos += 4 + length;
        // Events from frames before the failing one stay in events. fail has already cleared the
        // buffer, so the erase below is skipped.
        if (!handle(static_cast<FrameKind>(body[0]), body.subspan(1), events)) return false;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

bool PeerStream::handle(FrameKind kind, std::span<const std::uint8_t> payload, std::vector<Event>& events) {
    switch (kind) {
    case FrameKind::Greeting: {
        // A greeting is accepted only in AwaitGreeting, so any greeting after the first, in
        // whatever state, breaks the stream.
        if (state_ != State::AwaitGreeting) return fail("a second greeting");
        std::string why;
        std::optional<PeerGreeting> greeting = parseGreeting(payload, &why);
        if (!greeting) return fail(why);
        if (greeting->sessionID != sessionID_) return fail("a greeting of the session \"" + greeting->sessionID + "\"");
        // A caller next waits for the callee's Accept or Decline frame; a callee waits for
        // accept().
        state_ = role_ == Role::Caller ? State::AwaitAnswer : State::AwaitDecision;
        events.push_back({Event::Kind::Greeting, std::move(*greeting), {}});
        return true;
    }
    case FrameKind::Accept:
    case FrameKind::Decline:
        // Only a caller that is waiting gets an answer. After Decline the stream sits in Declined,
        // where every later frame breaks it.
        if (role_ != Role::Caller || state_ != State::AwaitAnswer) return fail("an answer out of turn");
        if (!payload.empty()) return fail("an answer with a payload");
        if (kind == FrameKind::Accept) {
            state_ = State::Open;
            events.push_back({Event::Kind::Accepted, {}, {}});
        } else {
            state_ = State::Declined;
            events.push_back({Event::Kind::Declined, {}, {}});
        }
        return true;
    case FrameKind::Message:
        if (state_ != State::Open) return fail("a message before the connection was accepted");
        // An empty Message is reported as a keep-alive, not as a message.
        if (payload.empty())
            events.push_back({Event::Kind::KeepAlive, {}, {}});  // the peer sends keep-alives
        else
            events.push_back({Event::Kind::Message, {}, std::vector<std::uint8_t>(payload.begin(), payload.end())});
        return true;
    case FrameKind::KeepAlive:
        // Whatever a later version puts in the body is not ours to judge.
        if (state_ != State::Open) return fail("a keep-alive before the connection was accepted");
        // Any keep-alive payload is ignored.
        events.push_back({Event::Kind::KeepAlive, {}, {}});
        return true;
    }
    // Reached by a kind byte that matches none of the cases, since the switch has no default.
    return fail("a frame of unknown kind " + std::to_string(static_cast<int>(kind)));
}

}  // namespace gamekit
