// Query strings, escaping, digests, request signing and device types.
#include <sys/utsname.h>

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "platform/bundle/Device.h"
#include "platform/foundation/Random.h"
#include "promo/PTStringUtil.h"

namespace {

// The query follows the dictionary's insertion order, as the swapped keys show. Spaces become %20
// and a null value gives an empty value. A decimal parsed from "2.50" prints as 2.5, and true
// prints as 1.
TEST(PromoQuery, BuildsInDictionaryOrder) {
    EXPECT_EQ(PTStringUtil::stringWithQuery(PTDictionary{{"a", "x y"}, {"b", PTValue()}}), "a=x%20y&b=");
    EXPECT_EQ(PTStringUtil::stringWithQuery(PTDictionary{{"b", PTValue()}, {"a", "x y"}}), "b=&a=x%20y");
    EXPECT_EQ(PTStringUtil::stringWithQuery(PTDictionary{{"n", 5}, {"t", true}, {"d", PTValue(*PTDecimal::fromString("2.50"))}}),
              "n=5&t=1&d=2.5");
    EXPECT_EQ(PTStringUtil::stringWithQuery(PTDictionary{}), "");

    // The quirky form differs only on null: it writes the text <null>, percent-encoded.
    EXPECT_EQ(PTStringUtil::stringWithQueryQuirky(PTDictionary{{"n", 5}}), "n=5");
    EXPECT_EQ(PTStringUtil::stringWithQueryQuirky(PTDictionary{{"a", "x y"}, {"b", PTValue()}}), "a=x%20y&b=%3Cnull%3E");
}

TEST(PromoQuery, KeysAreEncodedLikeValues) {
    // A page-supplied key holding "&" or "=" must not split the query.
    PTDictionary query{{"a&b=c", "1"}, {"plain_key-1.x~", "v"}};
    for (const std::string& text : {PTStringUtil::stringWithQuery(query), PTStringUtil::stringWithQueryQuirky(query)}) {
        EXPECT_EQ(text, "a%26b%3Dc=1&plain_key-1.x~=v");
        EXPECT_EQ(PTValue(PTStringUtil::dictionaryWithQueryString(text)), PTValue(query));
    }
}

TEST(PromoQuery, ParsesTokens) {
    struct Case {
        const char* text;
        PTDictionary expected;
    };
    // The cases show these rules. Both ; and & separate tokens, and empty tokens or tokens without
    // = (the c) are dropped. A token with two = signs is dropped. + stays a literal plus, and the
    // later of two equal keys wins. Escapes decode as UTF-8, and a token whose escape is bad, cut
    // short or not UTF-8 is skipped while the others are kept.
    const Case cases[] = {
        {"a=1;b=2&&c", PTDictionary{{"a", "1"}, {"b", "2"}}},
        {"a=1=2&b=3", PTDictionary{{"b", "3"}}},
        {"a=%41", PTDictionary{{"a", "A"}}},
        {"a=x+y", PTDictionary{{"a", "x+y"}}},
        {"a=1&a=2", PTDictionary{{"a", "2"}}},
        {"k%C3%A9=%E2%82%AC&e=", PTDictionary{{"k\xC3\xA9", "\xE2\x82\xAC"}, {"e", ""}}},
        {"bad=%zz&cut=%4&raw=%FF&ok=1", PTDictionary{{"ok", "1"}}},  // undecodable tokens are skipped
        {"", PTDictionary{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PTValue(PTStringUtil::dictionaryWithQueryString(c.text)), PTValue(c.expected)) << c.text;
    // A missing string gives an empty dictionary rather than failing.
    EXPECT_TRUE(PTStringUtil::dictionaryWithQueryString(std::nullopt).empty());
}

TEST(PromoQuery, PercentEncodingAndDecoding) {
    // In these cases every byte except letters, digits and -._~ is escaped. Each UTF-8 byte gets
    // its own escape, so the two-byte é gives %C3%A9.
    EXPECT_EQ(PTStringUtil::stringByUrlEncodingString("a/b?c"), "a%2Fb%3Fc");
    EXPECT_EQ(PTStringUtil::stringByUrlEncodingString("100%"), "100%25");
    EXPECT_EQ(PTStringUtil::stringByUrlEncodingString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(PTStringUtil::stringByUrlEncodingString("AZaz09-._~ \"<>\xC3\xA9"), "AZaz09-._~%20%22%3C%3E%C3%A9");
    // Decoding accepts lowercase hex and leaves + unchanged.
    EXPECT_EQ(PTStringUtil::stringByUrlDecodingString("a%2Fb%3fc+d"), "a/b?c+d");
    // The result is empty when the decoded bytes are not UTF-8, as with the lone lead byte %C3, or
    // when an escape is not hex.
    EXPECT_FALSE(PTStringUtil::stringByUrlDecodingString("%C3"));  // not UTF-8
    EXPECT_FALSE(PTStringUtil::stringByUrlDecodingString("%g0"));
}

TEST(PromoQuery, HtmlEscapingPerCharacter) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // The five markup characters get named entities, and some other characters get named ones such
    // as &euro;. The rest outside ASCII get decimal code points: é is U+00E9, which is 233. The
    // four-byte G clef decodes to U+1D11E, which is 119070. The invalid byte 0xFF becomes U+FFFD,
    // which is 65533.
    const Case cases[] = {
        {"<\xC3\xA9>", "&lt;&#233;&gt;"},
        {"\xE2\x82\xAC", "&euro;"},
        {"", ""},
        {"Tom & Jerry's \"show\"", "Tom &amp; Jerry&apos;s &quot;show&quot;"},
        {"\xC5\x92\xE2\x80\x94\xE2\x80\xB0", "&OElig;&mdash;&permil;"},
        {"plain text", "plain text"},
        // One reference for a character beyond the basic plane, not two
        // surrogate halves.
        {"G clef \xF0\x9D\x84\x9E!", "G clef &#119070;!"},
        {"bad \xFF byte", "bad &#65533; byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(PTStringUtil::stringByHtmlEscapingString(c.text), c.escaped) << c.text;
}

TEST(PromoQuery, DigestsAndBase64) {
    // The 40 hex digits show a 20-byte digest. The b64 form carries the same bytes in URL-safe
    // base64 without padding, so it is always 27 characters, whatever the input.
    EXPECT_EQ(PTStringUtil::hexDigestForString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(PTStringUtil::b64DigestForString("abc"), "qZk-NkcGgWq6PiVxeFDCbJzQ2J0");
    EXPECT_EQ(PTStringUtil::hexDigestForString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(PTStringUtil::b64DigestForString("\xE2\x82\xAC").size(), 27u);

    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* base64;
    };
    // The alphabet is URL-safe and unpadded. For example, 0xFB is 11111011: its first six bits
    // give 62, which is '-', and the remaining bits 11, padded to 110000, give 48, which is 'w'.
    const Case cases[] = {
        {{0xFB}, "-w"},
        {{0xFF, 0xFF}, "__8"},
        {{0x00, 0x00, 0x00}, "AAAA"},
        {{'M', 'a', 'n'}, "TWFu"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PTStringUtil::base64EncodedStringForData(c.bytes), c.base64);
    for (std::size_t n : {1u, 2u, 3u, 20u}) {
        std::vector<std::uint8_t> bytes(n, 0xA5);
        // Unpadded length is ceil(8n/6). For n = 1, 2, 3 and 20 this gives 2, 3, 4 and 27.
        EXPECT_EQ(PTStringUtil::base64EncodedStringForData(bytes).size(), (8 * n + 5) / 6) << n;
    }
    const std::uint8_t data[] = {0x00, 0x0f, 0xa0, 0xff};
    // Hex output is lowercase, with two digits per byte and leading zeros kept.
    EXPECT_EQ(PTStringUtil::hexEncodedStringForData(data), "000fa0ff");
}

TEST(PromoQuery, TokensComeFromTheSystemRandomSource) {
    // The game's random() streams are scripted here: the tokens must not
    // follow them.
    auto scriptedRandom = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>(64, 7));
    // Both game random streams are replaced by scripted sources that yield only 7s and count their
    // draws. Tokens drawn from either stream would repeat, and drawn() would be non-zero.
    auto scriptedRand = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>(64, 7));
    ns::ScopedRandomSource a(ns::RandomStream::Random, scriptedRandom);
    ns::ScopedRandomSource b(ns::RandomStream::Rand, scriptedRand);
    std::set<std::string> tokens;
    for (int i = 0; i < 8; ++i) {
        std::string token = PTStringUtil::uuid();
        EXPECT_EQ(token.size(), 27u);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 8u);
    EXPECT_EQ(scriptedRandom->drawn(), 0u);
    EXPECT_EQ(scriptedRand->drawn(), 0u);
}

TEST(PromoQuery, SigningIsAFunctionOfTokensDeviceAndNonce) {
    // Here the device and nonce are passed in, so the result is fully determined. Existing keys
    // are kept unless signing sets them, and publisher is overwritten with the token.
    PTSigningData data{"Qm4_tRw7-Lp2KxZe9VbN3s", std::nullopt, false};
    PTDictionary query{{"publisher", "stale"}, {"hardware", "unknown"}};
    PTQuerySigner::authorizeQuery(query, data, "0123abcd", "nonce-1");

    // The hash covers the publisher token, the device, the nonce and a fixed trailing string,
    // joined by colons.
    const std::string expectedHash =
        PTStringUtil::b64DigestForString("Qm4_tRw7-Lp2KxZe9VbN3s:0123abcd:nonce-1:Tz8kWq_3nHv6-JrB1cXe5o");
    EXPECT_EQ(PTValue(query), PTValue(PTDictionary{{"publisher", "Qm4_tRw7-Lp2KxZe9VbN3s"},
                                                   {"hardware", "unknown"},
                                                   {"device", "0123abcd"},
                                                   {"nonce", "nonce-1"},
                                                   {"hash", expectedHash},
                                                   {"v", "0.3.4"}}));
    // The bundle and test keys are added only when bundleToken is set and shouldTestPortalis is
    // true.
    EXPECT_FALSE(query.contains("bundle"));
    EXPECT_FALSE(query.contains("test"));

    data.bundleToken = "bundle-7";
    data.shouldTestPortalis = true;
    PTQuerySigner::authorizeQuery(query, data, "0123abcd", "nonce-1");
    EXPECT_EQ(*query.find("bundle"), PTValue("bundle-7"));
    EXPECT_EQ(*query.find("test"), PTValue("1"));
    // The hash is unchanged although bundle and test were added, because they are not among its
    // inputs.
    EXPECT_EQ(*query.find("hash"), PTValue(expectedHash));  // the bundle token is not part of the hash
}

TEST(PromoQuery, RealSigningsUseThisDeviceAndFreshNonces) {
    PTSigningData data{"Qm4_tRw7-Lp2KxZe9VbN3s", "0", false};
    PTDictionary first, second;
    // These calls pass no device or nonce, so the device comes from ns::device::uniqueIdentifier()
    // and each call draws a new nonce. That is why the two hashes differ.
    PTQuerySigner::authorizeQuery(first, data);
    PTQuerySigner::authorizeQuery(second, data);
    EXPECT_EQ(*first.find("device"), PTValue(ns::device::uniqueIdentifier()));
    EXPECT_NE(*first.find("nonce"), *second.find("nonce"));
    EXPECT_NE(*first.find("hash"), *second.find("hash"));
    const std::string& nonce = first.find("nonce")->asString();
    EXPECT_EQ(first.find("hash")->asString(),
              PTStringUtil::b64DigestForString("Qm4_tRw7-Lp2KxZe9VbN3s:" + ns::device::uniqueIdentifier() + ":" + nonce +
                                               ":Tz8kWq_3nHv6-JrB1cXe5o"));
}

TEST(PromoQuery, DeviceTypes) {
    struct Case {
        const char* machine;
        PTDeviceType type;
    };
    // Any machine string not in the table, such as x86_64 or iPhone3,1, maps to unknown. i386 maps
    // to simulator.
    const Case cases[] = {
        {"i386", PTDeviceType::simulator()}, {"iPhone1,1", PTDeviceType::iPhone()},
        {"iPhone1,2", PTDeviceType::iPhone3G()}, {"iPhone2,1", PTDeviceType::iPhone3GS()},
        {"iPod1,1", PTDeviceType::iPod()},   {"iPod2,1", PTDeviceType::iPod2Gen()},
        {"x86_64", PTDeviceType::unknown()}, {"iPhone3,1", PTDeviceType::unknown()},
    };
    for (const Case& c : cases) EXPECT_EQ(PTDeviceType::deviceTypeFromString(c.machine), c.type) << c.machine;
    // name() gives back the machine string the type was parsed from.
    EXPECT_EQ(PTDeviceType::iPhone3G().name(), "iPhone1,2");

    struct utsname info {};
    ASSERT_EQ(::uname(&info), 0);
    // The current type must be whatever the uname machine field parses to.
    EXPECT_EQ(PTDeviceType::currentDeviceType(), PTDeviceType::deviceTypeFromString(info.machine));
}

}  // namespace
