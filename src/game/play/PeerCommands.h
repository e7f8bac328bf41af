// What the game screen does with a message from the peer device. The bytes
// are untrusted: they are decoded and checked by decodePeerMessage, and
// anything that is not a keyed archive of a dictionary with an integer
// "MessageType" is logged and gives NONE, as does a type the game screen
// does not handle.
#pragma once

#include <cstdint>
#include <span>

enum class PeerCommand {
    NONE,          // ignored
    SPAWN_ARRIVAL, // type 3: an aircraft took off at the peer's airport
    PEER_LOST,     // type 4: the peer has lost, this device wins
    PEER_QUIT,     // type 5: the peer quit the game
    PAUSE_TOGGLE,  // type 8: pause when running, else resume
};

PeerCommand peerCommandFor(std::span<const std::uint8_t> bytes);
