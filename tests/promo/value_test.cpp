// The client's value model: exact decimal numbers, "%@" descriptions and
// copies that never change each other.
#include <climits>

#include <gtest/gtest.h>

#include "promo/PTValue.h"

namespace {

// Each case parses decimal text and checks two things. The description is plain: no exponent, no
// trailing zeros, no negative zero. The int32 conversion truncates toward zero (-3.9 gives -3) and
// clamps out-of-range values: 2147483648 becomes INT32_MAX and -1e20 becomes INT32_MIN.
TEST(PromoValue, DecimalTextIsPlainAndExact) {
    struct Case {
        const char* text;
        const char* description;
        std::int32_t intValue;
    };
    const Case cases[] = {
        {"1e5", "100000", 100000},
        {"-1.5", "-1.5", -1},
        {"1e-3", "0.001", 0},
        {"1.50", "1.5", 1},
        {"-0", "0", 0},
        {"0.000", "0", 0},
        {"123e-2", "1.23", 1},
        {"-3.9", "-3.9", -3},
        {"2147483648", "2147483648", INT32_MAX},
        {"-1e20", "-100000000000000000000", INT32_MIN},
        {"99999999999999999999999", "99999999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        auto d = PTDecimal::fromString(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->stringValue(), c.description) << c.text;
        EXPECT_EQ(d->intValue(), c.intValue) << c.text;
    }
    // INT64_MIN has no positive int64 counterpart, so this round trip through the text and back
    // checks the sign at the very edge of the range.
    EXPECT_EQ(PTDecimal::fromInteger(INT64_MIN).stringValue(), "-9223372036854775808");
    EXPECT_EQ(PTDecimal::fromInteger(INT64_MIN).longLongValue(), INT64_MIN);
    // The double 0.1 converts to the short decimal "0.1", not its full binary expansion.
    EXPECT_EQ(PTValue::number(0.1).description(), "0.1");
    // 1e300 converts to the same value that the text "1e300" parses to.
    EXPECT_EQ(PTValue::number(1e300).asNumber(), *PTDecimal::fromString("1e300"));
    // NaN has no decimal form, so it yields a null value rather than a number.
    EXPECT_TRUE(PTValue::number(std::numeric_limits<double>::quiet_NaN()).isNull());
    // Equality compares numeric value, not spelling or exponent, so 1.0 equals 10e-1.
    EXPECT_EQ(*PTDecimal::fromString("1.0"), *PTDecimal::fromString("10e-1"));
}

// A missing optional prints "(null)" but an explicit null value prints "<null>". Booleans print as
// 1 and 0, and a top-level string prints without quotes.
TEST(PromoValue, DescriptionsFollowThePlatform) {
    EXPECT_EQ(PTDescription(std::nullopt), "(null)");
    EXPECT_EQ(PTValue().description(), "<null>");
    EXPECT_EQ(PTValue(true).description(), "1");
    EXPECT_EQ(PTValue(false).description(), "0");
    EXPECT_EQ(PTValue("plain text").description(), "plain text");
    // Dates count seconds from 2001-01-01 UTC. 86400.5 is one day and half a second, and the
    // description drops the fraction.
    EXPECT_EQ(PTValue(PTDate{0}).description(), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(PTValue(PTDate{86400.5}).description(), "2001-01-02 00:00:00 +0000");
    EXPECT_EQ(PTValue(PTColor{1, 0.5, 0, 1}).description(), "UIDeviceRGBColorSpace 1 0.5 0 1");
    EXPECT_EQ(PTValue(PTColor::grey(0.25)).description(), "UIDeviceWhiteColorSpace 0.25 1");

    // Inside collections, "two words" is quoted but the bare x is not. Each level indents four
    // spaces, and empty collections still print their brackets on separate lines.
    PTValue nested = PTDictionary{{"name", "two words"}, {"list", PTArray{1, "x", PTArray{}}}, {"empty", PTDictionary{}}};
    EXPECT_EQ(nested.description(),
              "{\n"
              "    name = \"two words\";\n"
              "    list = (\n"
              "        1,\n"
              "        x,\n"
              "        (\n"
              "        )\n"
              "    );\n"
              "    empty = {\n"
              "    };\n"
              "}");
}

// Changing nested dictionaries and arrays through the copy must leave every level of the original
// unchanged.
TEST(PromoValue, CopiesNeverChangeEachOther) {
    PTValue original = PTDictionary{{"inner", PTDictionary{{"n", 1}}}, {"list", PTArray{1, 2}}};
    PTValue copy = original;
    copy.mutableDictionary().find("inner")->mutableDictionary().set("n", 2);
    copy.mutableDictionary().find("list")->mutableArray().push_back(3);
    EXPECT_EQ(original.find("inner")->find("n")->description(), "1");
    EXPECT_EQ(original.find("list")->asArray().size(), 2u);
    EXPECT_EQ(copy.find("inner")->find("n")->description(), "2");
    EXPECT_EQ(copy.find("list")->asArray().size(), 3u);
}

TEST(PromoValue, KindsStayApartAndDictionariesIgnoreOrder) {
    // Values of different kinds never compare equal: true is not 1, "1" is not 1, and null is not
    // an empty array.
    EXPECT_FALSE(PTValue(true) == PTValue(1));
    EXPECT_FALSE(PTValue("1") == PTValue(1));
    EXPECT_FALSE(PTValue() == PTValue(PTArray{}));
    // Dictionary equality ignores the order in which entries were inserted.
    EXPECT_EQ(PTValue(PTDictionary{{"a", 1}, {"b", 2}}), PTValue(PTDictionary{{"b", 2}, {"a", 1}}));

    // set on an existing key replaces its value in place, and remove reports whether the key was
    // present. entries() keeps insertion order, minus any removals.
    PTDictionary d{{"a", 1}, {"b", 2}, {"c", 3}};
    d.set("a", 9);  // in place: the order stays
    EXPECT_TRUE(d.remove("b"));
    EXPECT_FALSE(d.remove("b"));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.entries()[0].first, "a");
    EXPECT_EQ(d.entries()[1].first, "c");
    EXPECT_EQ(*d.find("a"), PTValue(9));
    EXPECT_EQ(*d.find("c"), PTValue(3));
}

}  // namespace
