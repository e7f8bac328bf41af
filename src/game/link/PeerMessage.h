#pragma once

#include "game/link/BlueTooth.h"
#include "platform/plist/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The messages two devices exchange in a two-player game: keyed archives of
// a dictionary whose integer "MessageType" says what the message is; the
// types and keys are named in BlueTooth (BlueTooth::MessageType). Type 1 is
// never sent.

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
