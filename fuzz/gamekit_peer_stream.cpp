// Arbitrary bytes as the stream a peer sends: read by a caller or a callee
// (the first byte chooses, and how the stream is cut into reads), the callee
// accepting after the greeting. The stream must yield frames in the order
// the protocol allows or end broken with a reason, never crash, and never
// hold more than one frame's worth of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/gamekit/PeerStream.h"

using gamekit::PeerStream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const bool caller = control & 1;
    const std::size_t chunk = 1 + (control >> 1);  // 1 to 128 bytes a read
    PeerStream stream(caller ? PeerStream::Role::Caller : PeerStream::Role::Callee, "VLM");

    bool greeted = false, open = false, declined = false;
    std::vector<PeerStream::Event> events;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        events.clear();
        bool ok = stream.feed(bytes.subspan(pos, std::min(chunk, bytes.size() - pos)), events);
        for (auto const& e : events) {
            switch (e.kind) {
            case PeerStream::Event::Kind::Greeting:
                if (greeted || e.greeting.sessionID != "VLM" || !gamekit::isValidPeerID(e.greeting.peerID) ||
                    !gamekit::isValidDisplayName(e.greeting.displayName))
                    std::abort();
                greeted = true;
                break;
            case PeerStream::Event::Kind::Accepted:
            case PeerStream::Event::Kind::Declined:
                if (!caller || !greeted || open || declined) std::abort();
                (e.kind == PeerStream::Event::Kind::Accepted ? open : declined) = true;
                break;
            case PeerStream::Event::Kind::Message:
                if (!open || e.bytes.empty() || e.bytes.size() >= gamekit::kMaxFrameBody) std::abort();
                break;
            case PeerStream::Event::Kind::KeepAlive:
                if (!open) std::abort();
                break;
            }
        }
        if (!caller && greeted && !open) {
            stream.accept();
            open = true;
        }
        if (!ok) {
            if (stream.state() != PeerStream::State::Broken || stream.error().empty()) std::abort();
            events.clear();
            if (stream.feed(bytes, events) || !events.empty()) std::abort();
            return 0;
        }
        if (stream.buffered() > gamekit::kMaxFrameBody + 4) std::abort();
    }
    return 0;
}
