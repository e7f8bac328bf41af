// The frames between two sessions: what each side accepts, in which order,
// and how a bad stream ends.
#include <gtest/gtest.h>

#include "platform/gamekit/PeerStream.h"

#include <string>
#include <vector>

using gamekit::FrameKind;
using gamekit::PeerStream;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the byte vectors, in order, into one stream.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The defaults make a greeting the tests accept. Changing any one argument makes a bad greeting
// for the failure cases.
Bytes greeting(std::string session = "VLM", std::string peer = "12345", std::string name = "Ana") {
    return gamekit::encodeGreeting({session, peer, name});
}

// The empty text gives the empty message that the caller test counts as a keep-alive announcement.
Bytes message(std::string const& text) {
    return gamekit::encodeFrame(FrameKind::Message, Bytes(text.begin(), text.end()));
}

// Builds a frame by hand: a four-byte big-endian length, then the body exactly as given. The
// length may therefore disagree with the body or exceed the limit. For example, length 3 becomes
// 00 00 00 03.
Bytes raw(std::uint32_t length, std::initializer_list<std::uint8_t> body) {
    Bytes out{std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The events of a stream fed in pieces of `chunk` bytes, as text.
std::string read(PeerStream& stream, Bytes const& bytes, std::size_t chunk = 0) {
    std::string out;
    std::vector<PeerStream::Event> events;
    // Chunk 0 feeds all bytes at once. An empty input gets chunk 1 so that pos still advances.
    if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        // The vector is reused, so clearing it per call renders each chunk's events only once.
        events.clear();
        bool ok =
            stream.feed(std::span<const std::uint8_t>(bytes).subspan(pos, std::min(chunk, bytes.size() - pos)), events);
        for (auto const& e : events) {
            switch (e.kind) {
            case PeerStream::Event::Kind::Greeting:
                out += "greeting(" + e.greeting.peerID + "," + e.greeting.displayName + ") ";
                break;
            case PeerStream::Event::Kind::Accepted: out += "accepted "; break;
            case PeerStream::Event::Kind::Declined: out += "declined "; break;
            case PeerStream::Event::Kind::Message:
                out += "message(" + std::string(e.bytes.begin(), e.bytes.end()) + ") ";
                break;
            case PeerStream::Event::Kind::KeepAlive: out += "keep-alive "; break;
            }
        }
        // Events from the failing call are rendered before the reason, so the text shows how far
        // the stream got before it broke.
        if (!ok) return out + "broken: " + stream.error();
    }
    return out;
}

}  // namespace

// An empty message is the peer's word that it sends keep-alives; neither it
// nor a keep-alive (whatever its body) is a message.
TEST(GameKitStream, CallerReadsGreetingAnswerMessagesAndKeepAlivesInAnyCutting) {
    // Expected output: the empty message, the encoded keep-alive and the hand-built one with a
    // two-byte body each come out as keep-alive. Only the non-empty messages come out as message.
    Bytes stream = cat({greeting(), gamekit::encodeFrame(FrameKind::Accept), message(""), message("one"),
                        gamekit::encodeFrame(FrameKind::KeepAlive), message("three"), raw(3, {'K', 1, 2})});
    // Chunks of 1, 3 and 7 cut through length prefixes and bodies. Every cutting, and feeding all
    // at once, must give the same events.
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(7)}) {
        PeerStream caller(PeerStream::Role::Caller, "VLM");
        EXPECT_EQ(read(caller, stream, chunk),
                  "greeting(12345,Ana) accepted keep-alive message(one) keep-alive message(three) keep-alive ")
            << "chunk " << chunk;
        EXPECT_EQ(caller.state(), PeerStream::State::Open);
        // No partial frame is left once the whole stream is fed.
        EXPECT_EQ(caller.buffered(), 0u);
    }
}

TEST(GameKitStream, CalleeTakesMessagesOnlyAfterItsPlayerAccepted) {
    PeerStream callee(PeerStream::Role::Callee, "VLM");
    // A callee reports the greeting, then waits for its own accept() before it takes messages.
    EXPECT_EQ(read(callee, greeting()), "greeting(12345,Ana) ");
    EXPECT_EQ(callee.state(), PeerStream::State::AwaitDecision);
    callee.accept();
    EXPECT_EQ(read(callee, cat({message("a"), message("b")})), "message(a) message(b) ");

    PeerStream hasty(PeerStream::Role::Callee, "VLM");
    // Fed in one piece, the greeting's event is still reported before the early message breaks the
    // stream.
    EXPECT_EQ(read(hasty, cat({greeting(), message("early")})),
              "greeting(12345,Ana) broken: a message before the connection was accepted");
}

TEST(GameKitStream, DeclineEndsTheCallersStream) {
    PeerStream caller(PeerStream::Role::Caller, "VLM");
    EXPECT_EQ(read(caller, cat({greeting(), gamekit::encodeFrame(FrameKind::Decline)})),
              "greeting(12345,Ana) declined ");
    EXPECT_EQ(caller.state(), PeerStream::State::Declined);
    // After a decline, a message is rejected with the same reason as one before any acceptance.
    EXPECT_EQ(read(caller, message("after")), "broken: a message before the connection was accepted");
}

TEST(GameKitStream, BadStreamsBreakWithAReason) {
    struct Case {
        char const* what;
        PeerStream::Role role;
        Bytes bytes;
        std::string expected;
    };
    auto const caller = PeerStream::Role::Caller, callee = PeerStream::Role::Callee;
    // One more than kMaxFrameBody. Per the expected text, the limit is 65536, so this length is
    // 65537.
    Bytes big = raw(gamekit::kMaxFrameBody + 1, {'M'});
    // Each case is fed whole to a new stream. The greeting cases expect a peer id of digits
    // (eleven is too long). The name must be non-empty, valid, non-overlong UTF-8, free of control
    // characters, and shorter than 65 letters.
    std::vector<Case> cases = {
        {"empty frame", caller, raw(0, {}), "broken: an empty frame"},
        {"over the limit", caller, big, "broken: a frame of 65537 bytes, over the limit of 65536"},
        {"huge length", callee, raw(0xFFFFFFFFu, {}), "broken: a frame of 4294967295 bytes, over the limit of 65536"},
        {"unknown kind", caller, raw(1, {'Z'}), "broken: a frame of unknown kind 90"},
        {"message first", caller, message("hi"), "broken: a message before the connection was accepted"},
        {"keep-alive before the accept", callee, cat({greeting(), gamekit::encodeFrame(FrameKind::KeepAlive)}),
         "greeting(12345,Ana) broken: a keep-alive before the connection was accepted"},
        {"empty message before the accept", caller, cat({greeting(), message("")}),
         "greeting(12345,Ana) broken: a message before the connection was accepted"},
        {"accept first", caller, gamekit::encodeFrame(FrameKind::Accept), "broken: an answer out of turn"},
        {"callee gets an answer", callee, cat({greeting(), gamekit::encodeFrame(FrameKind::Accept)}),
         "greeting(12345,Ana) broken: an answer out of turn"},
        {"answer with payload", caller, cat({greeting(), raw(2, {'A', 'x'})}),
         "greeting(12345,Ana) broken: an answer with a payload"},
        {"second greeting", caller, cat({greeting(), greeting()}), "greeting(12345,Ana) broken: a second greeting"},
        {"other session", callee, greeting("XYZ"), "broken: a greeting of the session \"XYZ\""},
        {"two parts", callee, raw(5, {'H', 'V', 'L', 'M', 0}), "broken: a greeting has three parts"},
        {"four parts", callee, raw(9, {'H', 'V', 'L', 'M', 0, '1', 0, 'a', 0}), "broken: a greeting has three parts"},
        {"letters in the id", callee, greeting("VLM", "12a"), "broken: bad peer id in the greeting"},
        {"long id", callee, greeting("VLM", "12345678901"), "broken: bad peer id in the greeting"},
        {"empty name", callee, greeting("VLM", "1", ""), "broken: bad display name in the greeting"},
        {"control in name", callee, greeting("VLM", "1", "a\nb"), "broken: bad display name in the greeting"},
        {"bad UTF-8 name", callee, greeting("VLM", "1", "\xC3\x28"), "broken: bad display name in the greeting"},
        {"overlong UTF-8", callee, greeting("VLM", "1", "\xC0\xAF"), "broken: bad display name in the greeting"},
        {"long name", callee, greeting("VLM", "1", std::string(65, 'n')), "broken: bad display name in the greeting"},
    };
    for (auto const& c : cases) {
        PeerStream stream(c.role, "VLM");
        EXPECT_EQ(read(stream, c.bytes), c.expected) << c.what;
        // Broken is final, whatever the reason. Every case must end in that state.
        EXPECT_EQ(stream.state(), PeerStream::State::Broken) << c.what;
        // A broken stream takes nothing more.
        std::vector<PeerStream::Event> events;
        // Once broken, feed returns false and adds no events, even for a well-formed message.
        EXPECT_FALSE(stream.feed(message("x"), events)) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
    }
}

TEST(GameKitStream, NamesMayBeAnyPrintableUnicode) {
    PeerStream callee(PeerStream::Role::Callee, "VLM");
    // The name mixes an apostrophe, a two-byte letter and a four-byte emoji, and all of it passes.
    EXPECT_EQ(read(callee, greeting("VLM", "9", "Zoë's 🛩 desk")), "greeting(9,Zoë's 🛩 desk) ");
    // The biggest message that fits one frame goes through.
    callee.accept();
    // One byte short of kMaxFrameBody, which the test treats as the largest message one frame
    // holds.
    std::string largest(gamekit::kMaxFrameBody - 1, 'x');
    // The rendered event is "message(", the text and ") ", ten characters more than the text. So
    // 65535 + 10 shows that every byte arrived.
    EXPECT_EQ(read(callee, message(largest)).size(), largest.size() + 10);
}
