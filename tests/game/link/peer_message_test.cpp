// The one decoder of peer messages: what it accepts and, for what it
// refuses, the reason it gives.
#include <gtest/gtest.h>

#include "game/link/PeerMessage.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

namespace {

// Wraps any property-list value in a keyed archive, as a peer would send it, so a case can hold
// keys, types or values that the encode helpers never write.
std::vector<std::uint8_t> archive(ns::plist::Value v)
{
    return ns::KeyedArchiver::archivedData(v);
}

} // namespace

TEST(PeerMessageDecoder, ReadsEveryKindOfMessage)
{
    // 100 is the highest toss the decoder accepts; the refusal cases below show 0 and 101 turned
    // away.
    auto toss = decodePeerMessage(encodeTossMessage(100));
    ASSERT_TRUE(toss);
    EXPECT_EQ(toss->type, BlueTooth::COIN_TOSS);
    EXPECT_EQ(toss->tossValue, 100);

    auto proposal = decodePeerMessage(encodeProposalMessage(5, 1));
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->type, BlueTooth::LEVEL_PROPOSAL);
    EXPECT_EQ(proposal->buttonIndex, 5);
    EXPECT_EQ(proposal->gameMode, 1);

    // Extra keys are kept, not refused; a bad index is for the screen to judge.
    auto extra = decodePeerMessage(
        archive(ns::plist::Dictionary{{"MessageType", 2}, {"ButtonIndex", -7}, {"GameMode", 0}, {"Note", "hi"}}));
    // ASSERT rather than EXPECT: the lines after it read through the result and must not run when
    // the message is refused.
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->buttonIndex, -7);
    EXPECT_TRUE(extra->fields.contains("Note"));

    // Types 0 and 2 need fields of their own, so they are left out. Every other type, -3 included,
    // round-trips with nothing but its type, and only 2 to 9 count as screen messages, so 1, 10
    // and -3 do not.
    for (int type : {1, 3, 4, 5, 6, 7, 8, 9, 10, -3}) {
        auto m = decodePeerMessage(encodePeerMessage(type));
        ASSERT_TRUE(m) << type;
        EXPECT_EQ(m->type, type);
        EXPECT_EQ(isScreenMessageType(type), type >= 2 && type <= 9) << type;
    }
    // An XML archive reads as well as a binary one.
    auto xml = ns::KeyedArchiver::archivedData(ns::plist::Dictionary{{"MessageType", 8}}, ns::plist::Format::Xml);
    // The decoder is not tied to one archive encoding.
    ASSERT_TRUE(decodePeerMessage(xml));
}

TEST(PeerMessageDecoder, RefusesWhatIsNotAMessageWithAReason)
{
    using D = ns::plist::Dictionary;
    struct Case {
        char const* what;
        std::vector<std::uint8_t> bytes;
        std::string why; // the start of the reason
    };
    // Each case gives the bytes, and the start of the reason the decoder must write through its
    // second argument.
    std::vector<Case> cases = {
        {"nothing", {}, "not a keyed archive"},
        {"text", {'h', 'i'}, "not a keyed archive"},
        {"a plain property list", ns::plist::write(D{{"MessageType", 3}}, ns::plist::Format::Binary),
         "bad keyed archive: \"$archiver\""},
        {"an array", archive(ns::plist::Array{3}), "the archive holds no dictionary"},
        {"a number", archive(3), "the archive holds no dictionary"},
        {"no type", archive(D{{"Type", 3}}), "no \"MessageType\""},
        {"type as text", archive(D{{"MessageType", "3"}}), "\"MessageType\" is not an integer"},
        {"type as real", archive(D{{"MessageType", 3.0}}), "\"MessageType\" is not an integer"},
        {"type as boolean", archive(D{{"MessageType", true}}), "\"MessageType\" is not an integer"},
        {"toss without value", archive(D{{"MessageType", 0}}), "no \"TossValue\""},
        {"toss of 0", encodeTossMessage(0), "\"TossValue\" out of range"},
        {"toss of 101", encodeTossMessage(101), "\"TossValue\" out of range"},
        {"toss as text", archive(D{{"MessageType", 0}, {"TossValue", "50"}}), "\"TossValue\" is not an integer"},
        {"proposal without index", archive(D{{"MessageType", 2}, {"GameMode", 0}}), "no \"ButtonIndex\""},
        {"proposal without mode", archive(D{{"MessageType", 2}, {"ButtonIndex", 1}}), "no \"GameMode\""},
        {"index beyond int", archive(D{{"MessageType", 2}, {"ButtonIndex", std::int64_t(1) << 40}, {"GameMode", 0}}),
         "\"ButtonIndex\" out of range"},
        {"mode as real", archive(D{{"MessageType", 2}, {"ButtonIndex", 1}, {"GameMode", 1.0}}),
         "\"GameMode\" is not an integer"},
    };
    for (auto const& c : cases) {
        std::string why;
        EXPECT_FALSE(decodePeerMessage(c.bytes, &why)) << c.what;
        // Only the start is compared, so the decoder may add detail after it.
        EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.what << ": " << why;
        // The phrase may appear at most once. When it is absent, find gives npos, npos + 1 wraps
        // to 0, and the second search from the start also finds nothing.
        EXPECT_EQ(why.find("keyed archive", why.find("keyed archive") + 1), std::string::npos) << "said once: " << why;
    }
}
