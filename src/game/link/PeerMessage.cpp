/*
 * Builds and checks the keyed-archive dictionaries that peers exchange. Each encoder puts the type
 * under MESSAGE_TYPE_KEY plus the fields that type needs. decodePeerMessage unarchives the bytes,
 * requires a dictionary with an integer type, and range-checks the toss value and the proposal's
 * fields. It returns them together with the whole dictionary, or nullopt with a reason in why.
 * BlueTooth::receiveData counts ignored data under that reason.
 */
#include "game/link/PeerMessage.h"

#include "platform/foundation/Log.h"
#include "platform/plist/KeyedArchive.h"

#include <climits>
#include <exception>

bool isScreenMessageType(std::int64_t type)
{
    // Types 2 to 9, the ones a screen handles; the toss (0) and 1 fall outside.
    return type >= BlueTooth::LEVEL_PROPOSAL && type <= BlueTooth::TOSS_RESULT;
}

std::vector<std::uint8_t> encodePeerMessage(int type)
{
    ns::plist::Dictionary message{{BlueTooth::MESSAGE_TYPE_KEY, type}};
    return ns::KeyedArchiver::archivedData(message);
}

std::vector<std::uint8_t> encodeTossMessage(int value)
{
    ns::plist::Dictionary message{{BlueTooth::MESSAGE_TYPE_KEY, int(BlueTooth::COIN_TOSS)},
                                  {BlueTooth::TOSS_VALUE_KEY, value}};
    return ns::KeyedArchiver::archivedData(message);
}

std::vector<std::uint8_t> encodeProposalMessage(int buttonIndex, int gameMode)
{
    ns::plist::Dictionary message{{BlueTooth::MESSAGE_TYPE_KEY, int(BlueTooth::LEVEL_PROPOSAL)},
                                  {BlueTooth::BUTTON_INDEX_KEY, buttonIndex},
                                  {BlueTooth::GAME_MODE_KEY, gameMode}};
    return ns::KeyedArchiver::archivedData(message);
}

std::optional<PeerMessage> decodePeerMessage(std::span<const std::uint8_t> bytes, std::string* why)
{
    // why may be null; the reason is then dropped.
    auto refuse = [why](std::string const& reason) -> std::optional<PeerMessage> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    ns::plist::Value root;
    try {
        root = ns::KeyedUnarchiver::unarchiveObject(bytes);
    } catch (ns::ArchiveError const& e) {
        return refuse(e.what()); // says itself what kind of archive it is not
    } catch (std::exception const& e) {
        // Any other exception from the unarchiver also becomes a refusal, so bad peer bytes never
        // throw out of decoding.
        return refuse(std::string("not a keyed archive: ") + e.what());
    }
    if (!root.isDictionary())
        return refuse("the archive holds no dictionary");
    ns::plist::Value const* type = root.find(BlueTooth::MESSAGE_TYPE_KEY);
    if (!type)
        return refuse("no \"MessageType\"");
    if (!type->isInteger())
        return refuse("\"MessageType\" is not an integer");
    PeerMessage message;
    // Any integer type decodes; only types 0 and 2 get field checks, and the caller decides what
    // the rest mean.
    message.type = type->asInteger();
    // An int field of the message: present, an integer, and within [low, high].
    auto field = [&](char const* key, std::int64_t low, std::int64_t high, int& out) -> std::optional<std::string> {
        ns::plist::Value const* v = root.find(key);
        if (!v)
            return std::string("no \"") + key + "\"";
        if (!v->isInteger())
            return std::string("\"") + key + "\" is not an integer";
        // Bounds are inclusive and checked on the 64-bit value before narrowing, so a proposal
        // value outside int range is refused, not truncated.
        if (v->asInteger() < low || v->asInteger() > high)
            return std::string("\"") + key + "\" out of range";
        out = static_cast<int>(v->asInteger());
        return std::nullopt;
    };
    if (message.type == BlueTooth::COIN_TOSS) {
        // Example: a toss of 0 or 101 is refused as "\"TossValue\" out of range".
        if (auto bad = field(BlueTooth::TOSS_VALUE_KEY, 1, 100, message.tossValue))
            return refuse(*bad);
    } else if (message.type == BlueTooth::LEVEL_PROPOSAL) {
        if (auto bad = field(BlueTooth::BUTTON_INDEX_KEY, INT_MIN, INT_MAX, message.buttonIndex))
            return refuse(*bad);
        if (auto bad = field(BlueTooth::GAME_MODE_KEY, INT_MIN, INT_MAX, message.gameMode))
            return refuse(*bad);
    }
    // fields keeps every key of the dictionary, checked or not, for the receiver.
    message.fields = std::move(root.asDictionary());
    return message;
}

std::optional<PeerMessage> decodePeerMessageOrLog(std::span<const std::uint8_t> bytes)
{
    std::string why;
    // The same decoding, with the refusal logged once per message here instead of being counted.
    std::optional<PeerMessage> message = decodePeerMessage(bytes, &why);
    if (!message)
        ns::Log("Ignoring a peer message: %s", why.c_str());
    return message;
}
