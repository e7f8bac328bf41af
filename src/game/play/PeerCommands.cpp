/*
 * Decodes a peer device's message bytes and maps the message type to a game-screen command. Bytes
 * that fail to decode give NONE, and so does any type outside the four handled here.
 */
#include "game/play/PeerCommands.h"

#include "game/link/BlueTooth.h"
#include "game/link/PeerMessage.h"

PeerCommand peerCommandFor(std::span<const std::uint8_t> bytes)
{
    std::optional<PeerMessage> message = decodePeerMessageOrLog(bytes);
    if (!message)
        return PeerCommand::NONE;
    switch (message->type) {
    case BlueTooth::TAKE_OFF:
        return PeerCommand::SPAWN_ARRIVAL;
    case BlueTooth::LOST:
        return PeerCommand::PEER_LOST;
    case BlueTooth::QUIT:
        return PeerCommand::PEER_QUIT;
    case BlueTooth::PAUSE_TOGGLE:
        return PeerCommand::PAUSE_TOGGLE;
    default:
        return PeerCommand::NONE;
    }
}
