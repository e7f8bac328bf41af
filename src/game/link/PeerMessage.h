#pragma once

#include "platform/plist/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The messages two devices exchange in a two-player game: keyed archives of
// a dictionary whose integer "MessageType" says what the message is.
//   0 coin toss          "TossValue": 1 to 100 (the link itself, never a screen)
//   2 level proposal     "ButtonIndex": the level index, "GameMode": 0 Survival, 1 Tycoon
//   3 an aircraft took off on the sender's airport: spawn an arrival
//   4 the sender lost    5 the sender quit
//   6 proposal accepted  7 proposal rejected
//   8 pause toggle       9 toss result (the loser is ready)
// Type 1 is never sent.
enum PeerMessageType : int {
    PEER_MESSAGE_TOSS = 0,
    PEER_MESSAGE_PROPOSAL = 2,
    PEER_MESSAGE_SPAWN_ARRIVAL = 3, // the sender's aircraft took off: spawn an arrival
    PEER_MESSAGE_LOSS = 4,          // the sender lost the game
    PEER_MESSAGE_QUIT = 5,          // the sender quit the game
    PEER_MESSAGE_ACCEPT = 6,
    PEER_MESSAGE_REJECT = 7,
    PEER_MESSAGE_PAUSE = 8,         // the sender paused or resumed
    PEER_MESSAGE_TOSS_RESULT = 9,
};

// The types a screen may be handed (2 to 9).
bool isScreenMessageType(std::int64_t type);

// One decoded message: its type (any integer the peer sent), the fields its
// type carries, and the whole dictionary.
struct PeerMessage {
    std::int64_t type = 0;
    int tossValue = 0;   // type 0: 1 to 100
    int buttonIndex = 0; // type 2 (not checked against the level list here)
    int gameMode = 0;    // type 2
    ns::plist::Dictionary fields;
};

// The archive of { "MessageType": type }.
std::vector<std::uint8_t> encodePeerMessage(int type);
// { "MessageType": 0, "TossValue": value }
std::vector<std::uint8_t> encodeTossMessage(int value);
// { "MessageType": 2, "ButtonIndex": index, "GameMode": mode }
std::vector<std::uint8_t> encodeProposalMessage(int buttonIndex, int gameMode);

// The message in bytes a peer sent. Peer bytes are untrusted: anything that
// is not a keyed archive of a dictionary with an integer "MessageType", a
// toss without an integer "TossValue" from 1 to 100, or a proposal without
// integer "ButtonIndex" and "GameMode" (both fitting an int) gives nothing,
// with the reason in *why (when given).
std::optional<PeerMessage> decodePeerMessage(std::span<const std::uint8_t> bytes, std::string* why = nullptr);

// decodePeerMessage that logs "Ignoring a peer message: <why>" when it fails.
std::optional<PeerMessage> decodePeerMessageOrLog(std::span<const std::uint8_t> bytes);
