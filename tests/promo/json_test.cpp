// The strict JSON codec: every refusal with its code and message, the
// innermost-first trace, the allowances, nesting limits and the writer's
// exact text.
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "promo/PTJson.h"

using namespace std::string_literals;

namespace {

// One malformed input, with the code and message expected for the innermost error.
struct Refusal {
    std::string text;
    int code;
    std::string message;  // the innermost error
};

// Lets gtest print a failing parameter as its input text.
void PrintTo(const Refusal& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class PromoJsonRefusal : public ::testing::TestWithParam<Refusal> {};

// front() is the innermost error of the trace; every refusal here is expected to carry the codec's
// error domain.
TEST_P(PromoJsonRefusal, GivesCodeAndMessage) {
    const Refusal& r = GetParam();
    PT_TQJsonParser parser;
    EXPECT_FALSE(parser.fragmentWithString(r.text));
    ASSERT_FALSE(parser.errorTrace().empty());
    EXPECT_EQ(parser.errorTrace().front().code, r.code);
    EXPECT_EQ(parser.errorTrace().front().message, r.message);
    EXPECT_EQ(parser.errorTrace().front().domain, PT_TQJSONErrorDomain);
}

// Codes by kind: 2 numbers, 3 unexpected tokens, 5 raw control characters, 6 broken escapes or
// UTF-8, 8 unknown escapes, 9 trailing commas, 10 text after the value, 11 input that ends early.
INSTANTIATE_TEST_SUITE_P(
    Table, PromoJsonRefusal,
    ::testing::Values(
        Refusal{"[1,2,]", 9, "Trailing comma disallowed in array"},
        Refusal{R"({"a":1 , })", 9, "Trailing comma disallowed in object"},
        Refusal{"01", 2, "Leading 0 disallowed in number"},
        Refusal{"-", 2, "No digits after initial minus"},
        Refusal{"1.", 2, "No digits after decimal point"},
        Refusal{"1e+", 2, "No digits after exponent"},
        Refusal{"+1", 2, "Leading + disallowed in number"},
        Refusal{"1e400", 2, "Failed creating decimal instance"},
        Refusal{"-2e308", 2, "Failed creating decimal instance"},
        Refusal{"1e-400", 2, "Failed creating decimal instance"},
        Refusal{"x", 3, "Unrecognised leading character"},
        Refusal{"nul", 3, "Expected 'null'"},
        Refusal{"trux", 3, "Expected 'true'"},
        Refusal{"fals", 3, "Expected 'false'"},
        Refusal{"{1:2}", 3, "Object key string expected"},
        Refusal{R"({"a" 1})", 3, "Expected ':' separating key and value"},
        Refusal{"\"a\tb\"", 5, "Unescaped control character '0x9'"},
        Refusal{"\"\x01\"", 5, "Unescaped control character '0x1'"},
        Refusal{R"("\uDD1E")", 6, "Invalid high character in surrogate pair"},
        Refusal{R"("\uD834x")", 6, "Missing low character in surrogate pair"},
        Refusal{R"("\uD834\u0041")", 6, "Invalid low surrogate char"},
        Refusal{R"("\u12G4")", 6, "Missing hex digit in quad"},
        Refusal{R"("\u12)", 6, "Missing hex quad"},
        Refusal{"\"\xC3\x28\"", 6, "Broken unicode character"},
        Refusal{"\"\xED\xA0\x80\"", 6, "Broken unicode character"},  // a surrogate in UTF-8
        Refusal{R"("\x")", 8, "Illegal escape sequence '0x78'"},
        Refusal{"true x", 10, "Garbage after JSON"},
        Refusal{"", 11, "Unexpected end of string"},
        Refusal{" \n\t", 11, "Unexpected end of string"},
        Refusal{R"("abc)", 11, "Unexpected EOF while parsing string"},
        Refusal{R"({"a":1)", 11, "End of input while parsing object"},
        Refusal{"[1", 11, "End of input while parsing array"}));

TEST(PromoJson, TraceRunsFromInnermostOutAndFacadeHandsOutTheOutermost) {
    PT_TQJSON json;
    PTError error;
    // The trace holds three entries, innermost first: the bad token, then the array, then the
    // object key.
    EXPECT_FALSE(json.objectWithString(R"({"k": [1, x]})", &error));
    const auto& trace = json.errorTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].message, "Unrecognised leading character");
    EXPECT_EQ(trace[1].message, "Expected value while parsing array");
    EXPECT_EQ(trace[2].message, "Object value expected for key: k");
    // The error returned through the pointer is the outermost entry.
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.message, "Object value expected for key: k");

    // The next failure replaces the whole trace.
    EXPECT_FALSE(json.objectWithString(std::nullopt, &error));
    ASSERT_EQ(json.errorTrace().size(), 1u);
    EXPECT_EQ(error.code, 12);
    EXPECT_EQ(error.message, "Input was 'nil'");
}

// objectWithString and stringWithObject take only a top-level array or object; the fragment forms
// also take scalars such as 42 or a string.
TEST(PromoJson, FragmentAgainstObject) {
    PT_TQJSON json;
    PTError error;
    EXPECT_FALSE(json.objectWithString("42", &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "Valid fragment, but not JSON");
    auto value = json.fragmentWithString("42", &error);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, PTValue(42));

    EXPECT_FALSE(json.stringWithObject(PTValue("text"), &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "Not valid type for JSON");
    EXPECT_EQ(json.stringWithFragment(PTValue("text")), "\"text\"");
}

TEST(PromoJson, AcceptsWhatTheCodecAllows) {
    struct Case {
        std::string text;
        PTValue expected;
    };
    // Each case is accepted by the parser even where strict JSON would not accept it, and decodes
    // to the value shown.
    const Case cases[] = {
        {"[1 2]", PTArray{1, 2}},                                  // a missing comma is accepted
        {R"({"a":1 "b":2})", PTDictionary{{"a", 1}, {"b", 2}}},    // in objects too
        {R"({"a":1,"a":2})", PTDictionary{{"a", 2}}},              // the last value wins
        {"[1]\0garbage"s, PTArray{1}},                             // a NUL ends the input
        {R"("\uD834\uDD1E")", PTValue("\xF0\x9D\x84\x9E")},        // one supplementary character
        {R"("\"\\\/\b\f\n\r\t\u00e9")", PTValue("\"\\/\b\f\n\r\t\xC3\xA9")},
        {"\v\f [true, false, null] \r\n", PTArray{true, false, PTValue()}},
        {"\"\xE2\x82\xAC\"", PTValue("\xE2\x82\xAC")},             // UTF-8 passes through
        {"-0", PTValue(0)},
        {"4.9e-324", PTValue(*PTDecimal::fromString("4.9e-324"))},
    };
    for (const Case& c : cases) {
        PT_TQJsonParser parser;
        auto value = parser.fragmentWithString(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

TEST(PromoJson, NumbersStayExactDecimals) {
    struct Case {
        const char* text;
        std::string description;
    };
    const Case cases[] = {
        {"1E2", "100"},
        {"1.50", "1.5"},
        {"-0.001e1", "-0.01"},
        {"123456789012345678901234567890.125", "123456789012345678901234567890.125"},
        {"0.1", "0.1"},
        {"1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
    };
    for (const Case& c : cases) {
        auto value = PTJsonUtil::decode(c.text);
        ASSERT_TRUE(value && value->isNumber()) << c.text;
        EXPECT_EQ(value->description(), c.description) << c.text;
        // Written back, the number is the same number.
        EXPECT_EQ(PTJsonUtil::decode(*PTJsonUtil::encode(*value)), value) << c.text;
    }
}

TEST(PromoJson, NestingLimitIs512Levels) {
    PT_TQJSON json;
    // 512 nested arrays parse; one more level is refused with code 7.
    const std::string ok = std::string(512, '[') + std::string(512, ']');
    auto value = json.objectWithString(ok);
    ASSERT_TRUE(value);

    const std::string deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_FALSE(json.objectWithString(deep));
    EXPECT_EQ(json.errorTrace().front().code, 7);
    EXPECT_EQ(json.errorTrace().front().message, "Nested too deep");

    // The writer keeps the same limit.
    EXPECT_TRUE(json.stringWithObject(*value));
    // Wrapping the 512-deep value once more makes 513 levels, which the writer refuses with the
    // same code.
    PTValue deeper = PTArray{*value};
    EXPECT_FALSE(json.stringWithObject(deeper));
    EXPECT_EQ(json.errorTrace().front().code, 7);

    // Depth 0 means the codec's own ceiling, not unbounded recursion.
    PT_TQJsonParser unlimited;
    // A depth of 0 uses the codec's own ceiling: it accepts 513 levels but still refuses 100000
    // with code 7.
    unlimited.setMaxDepth(0);
    EXPECT_TRUE(unlimited.fragmentWithString(deep));
    EXPECT_FALSE(unlimited.fragmentWithString(std::string(100000, '[')));
    EXPECT_EQ(unlimited.errorTrace().front().code, 7);
}

TEST(PromoJson, WritesSortedHumanReadableText) {
    PT_TQJSON json;
    // Sorted keys and two-space indentation, " : " between key and value, and empty containers
    // written as {} and [].
    json.setSortKeys(true);
    json.setHumanReadable(true);
    PTValue value = PTDictionary{{"b", 1}, {"a", PTArray{true, PTValue()}}};
    EXPECT_EQ(json.stringWithObject(value), "{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1\n}");
    EXPECT_EQ(json.stringWithObject(PTDictionary{{"e", PTDictionary{}}, {"f", PTArray{}}}),
              "{\n  \"e\" : {},\n  \"f\" : []\n}");
}

TEST(PromoJson, WritesCompactTextInInsertionOrder) {
    PT_TQJSON json;
    PTValue value = PTDictionary{{"z", "a\"b\\c/d\n\x1f"}, {"y", PTArray{true, PTValue(), PTValue(-7)}}};
    EXPECT_EQ(json.stringWithObject(value), R"({"z":"a\"b\\c/d\n\u001f","y":[true,null,-7]})");
}

TEST(PromoJson, RefusesValuesJsonCannotHold) {
    PT_TQJsonWriter writer;
    // An unsupported value inside an object gives code 1, followed by an entry naming the key that
    // held it.
    EXPECT_FALSE(writer.stringWithFragment(PTDictionary{{"when", PTDate{0}}}));
    ASSERT_EQ(writer.errorTrace().size(), 2u);
    EXPECT_EQ(writer.errorTrace()[0].code, 1);
    EXPECT_EQ(writer.errorTrace()[0].message, "JSON serialisation not supported for NSDate");
    EXPECT_EQ(writer.errorTrace()[1].message, "Unsupported value for key when in object");
    EXPECT_FALSE(writer.stringWithFragment(PTColor{1, 0, 0}));
    EXPECT_EQ(writer.errorTrace()[0].message, "JSON serialisation not supported for UIColor");
}

TEST(PromoJson, ReusedWriterStartsEachCallAtTheTop) {
    // A write that fails deep inside must not leave its depth behind: the
    // next call would indent wrongly and hit the limit early.
    PT_TQJsonWriter writer;
    // With a limit of 3, the first value is four levels deep and the second holds a date two
    // levels in; after both failures, a three-level value must still be written from indentation
    // zero.
    writer.setMaxDepth(3);
    writer.humanReadable = true;
    // (Inner lists are wrapped in a value: braces around a lone list copy it
    // with some compilers instead of nesting it.)
    PTValue tooDeep = PTArray{PTValue(PTArray{PTValue(PTArray{PTValue(PTArray{})})})};
    EXPECT_FALSE(writer.stringWithFragment(tooDeep));
    EXPECT_FALSE(writer.stringWithFragment(PTArray{PTValue(PTArray{PTDate{}})}));
    EXPECT_EQ(writer.stringWithFragment(PTArray{PTValue(PTArray{PTValue(PTArray{1})})}), "[\n  [\n    [\n      1\n    ]\n  ]\n]");
}

TEST(PromoJson, UtilityLogsFailuresWithTheTrace) {
    // Captures log output, so the warnings written for failed decodes and encodes can be checked.
    ns::LogCapture log;
    EXPECT_FALSE(PTJsonUtil::decode("[x]"));
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:W] +decode failed. Error trace is: ("));
    EXPECT_TRUE(log.contains("Code=3 \"Expected value while parsing array\""));
    EXPECT_EQ(PTJsonUtil::decode("\"s\""), PTValue("s"));

    // Encoding an empty optional gives the text null, while an unsupported value makes encode
    // return nothing and logs its trace.
    EXPECT_EQ(PTJsonUtil::encode(std::nullopt), "null");
    EXPECT_EQ(PTJsonUtil::encode(PTValue(true)), "true");
    EXPECT_FALSE(PTJsonUtil::encode(PTValue(PTDate{})));
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:W] +encode failed. Error trace is: ("));
}

}  // namespace
