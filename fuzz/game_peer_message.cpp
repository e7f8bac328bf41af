// Arbitrary bytes as a message from the peer device, read by the one decoder
// the link and the screens share: a keyed archive of a dictionary with an
// integer "MessageType", a toss with "TossValue" 1 to 100, a proposal with
// integer "ButtonIndex" and "GameMode". Anything else must be refused with
// a reason, never a crash; what is accepted keeps its promises and survives
// being sent back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/link/PeerMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    auto message = decodePeerMessage(std::span<const std::uint8_t>(data, size), &why);
    if (!message) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (message->fields.count("MessageType") != 1) std::abort();
    std::optional<PeerMessage> again;
    if (message->type == BlueTooth::COIN_TOSS) {
        if (message->tossValue < 1 || message->tossValue > 100) std::abort();
        again = decodePeerMessage(encodeTossMessage(message->tossValue));
        if (!again || again->tossValue != message->tossValue) std::abort();
    } else if (message->type == BlueTooth::LEVEL_PROPOSAL) {
        if (!message->fields.contains("ButtonIndex") || !message->fields.contains("GameMode")) std::abort();
        again = decodePeerMessage(encodeProposalMessage(message->buttonIndex, message->gameMode));
        if (!again || again->buttonIndex != message->buttonIndex || again->gameMode != message->gameMode) std::abort();
    } else if (message->type >= INT32_MIN && message->type <= INT32_MAX) {
        again = decodePeerMessage(encodePeerMessage(static_cast<int>(message->type)));
        if (!again || again->type != message->type) std::abort();
    }
    return 0;
}
