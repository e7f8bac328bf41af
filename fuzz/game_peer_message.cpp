// Arbitrary bytes as a message from the peer device, read by the one decoder
// the link and the screens share: a keyed archive of a dictionary with an
// integer "MessageType", a toss with "TossValue" 1 to 100, a proposal with
// integer "ButtonIndex" and "GameMode". Anything else must be refused with
// a reason, never a crash; what is accepted keeps its promises and survives
// being sent back. The game screen's table (PeerCommands) acts on exactly
// the accepted messages of types 3, 4, 5 and 8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/link/PeerMessage.h"
#include "game/play/PeerCommands.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::LogCapture quiet;  // the table logs what it refuses
    std::string why;
    auto message = decodePeerMessage(std::span<const std::uint8_t>(data, size), &why);
    const PeerCommand command = peerCommandFor(std::span<const std::uint8_t>(data, size));
    const bool handled =
        message && (message->type == 3 || message->type == 4 || message->type == 5 || message->type == 8);
    if ((command != PeerCommand::NONE) != handled) std::abort();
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
