// The JSON reader and writer, the byte scanner under the reader and the
// comment helpers of both scanners.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kova/CDataScanner.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KJSONSerializer.h"
#include "kova/NSScanner_Extensions.h"
#include "platform/foundation/Exception.h"

namespace {

using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;

// An expected failure: its code in the scanner's domain, or 0 for a failure
// that carries no error of its own.
struct Fails {
    int code;
};

// One row of the reader table: the text and either the value it must give, or nullopt with the
// expected error code. A code of 0 means the error must stay unset.
struct ReadCase {
    std::string text;
    std::optional<Value> value;  // nullopt: fails with `code`
    int code = 0;
};

ReadCase reads(std::string text, Value value) { return {std::move(text), std::move(value), 0}; }
ReadCase fails(std::string text, int code) { return {std::move(text), std::nullopt, code}; }

// Each UTF-16 unit is written low byte first, with no byte order mark; '[' becomes 0x5B 0x00.
std::string utf16le(std::u16string_view s) {
    std::string out;
    for (char16_t u : s) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Each code point is written as four bytes, most significant first; '[' becomes 00 00 00 5B.
std::string utf32be(std::u32string_view s) {
    std::string out;
    for (char32_t u : s)
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((u >> shift) & 0xFF));
    return out;
}

TEST(KovaJson, ReaderTable) {
    const std::string nested100 = std::string(100, '[') + std::string(100, ']');
    // Starting from one empty array and wrapping it 99 times gives 100 levels, matching
    // `nested100`.
    Value deep = Array{};
    for (int i = 1; i < 100; ++i) deep = Array{deep};
    Value deepest = deep;
    // Wrapping continues until there are `kMaxDepth` levels, matching the text of `kMaxDepth`
    // brackets below.
    for (int i = 100; i < KJSONScanner::kMaxDepth; ++i) deepest = Array{deepest};

    // Each row is read by a fresh deserializer. Text after the first complete value is ignored, as
    // the "and then rubbish" row shows.
    const std::vector<ReadCase> cases = {
        // Arrays: a trailing comma is taken; anything else between values fails.
        reads("[1,]", Array{1.0}),
        reads("  [ 1 , \"two\" ,true,false ,null ]  and then rubbish", Array{1.0, "two", true, false, Value()}),
        fails("[1 2]", -9),
        fails("[", -10),
        fails("[1", -9),
        fails("[1,", -10),
        fails("[1,x]", -8),
        // Objects.
        reads("{}", Dictionary{}),
        reads("{ }", Dictionary{}),
        reads("{\"a\":1,}", Dictionary{{"a", 1.0}}),
        reads("{ \"a\" : [ {} ] , \"b\" : { \"c\" : \"d\" } }",
              Dictionary{{"a", Array{Dictionary{}}}, {"b", Dictionary{{"c", "d"}}}}),
        reads("{\"a\":1,\"a\":2}", Dictionary{{"a", 2.0}}),  // the later key wins
        fails("{", -6),
        fails("{1:2}", -2),
        fails("{'a':2}", -2),
        fails("{\"a\" 1}", -3),
        fails("{\"a\":}", -4),
        fails("{\"a\":\"\\x\"}", -4),  // the inner error is replaced by the object's own
        fails("{\"a\":1 \"b\":2}", -5),
        // Strings.
        fails("'abc'", -11),
        fails("['abc']", -8),
        reads("\"caf\\u00e9 \\u00E9\"", "caf\xC3\xA9 \xC3\xA9"),
        reads("\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"),
        reads("\"\\ud83d\\ude00!\"", "\xF0\x9F\x98\x80!"),  // a surrogate pair is two escapes
        reads("\"\\u0000\"", std::string(1, '\0')),
        reads("\"r\xC3\xA9sum\xC3\xA9 and a longer run of plain bytes\"",
              "r\xC3\xA9sum\xC3\xA9 and a longer run of plain bytes"),
        fails("\"\\x\"", -13),
        fails("\"\\ud83d\"", -12),         // lone high half
        fails("\"\\ude00\"", -12),         // lone low half
        fails("\"\\ud83d\\u0041\"", -12),  // high half followed by no low half
        fails("\"\\u12G4\"", -12),
        fails("\"\\u12\"", -12),
        fails("\"\xFF\"", -12),          // not UTF-8
        fails("\"\xED\xA0\x80\"", -12),  // a surrogate in UTF-8 form
        fails("\"never closed", -11),
        fails("\"never closed, eight at a time........", -11),
        fails("\"ends in an escape\\", -13),
        // Numbers: the longest run of "0123456789eE-.".
        reads("1e5", 100000.0),
        reads("-12.5", -12.5),
        reads("1e+5", 1.0),  // the plus sign is left over
        fails("[1e+5]", -9),
        reads("-", 0.0),
        reads("1.5.3", 1.5),
        reads("1e999", std::numeric_limits<double>::infinity()),
        // Literals must match in full; a byte that starts nothing fails
        // without an error of its own.
        fails("tru", 0),
        fails("nul", 0),
        fails("x", 0),
        fails("+1", 0),
        // Nesting.
        reads(nested100, deep),
        reads(std::string(KJSONScanner::kMaxDepth, '[') + std::string(KJSONScanner::kMaxDepth, ']'), deepest),
        fails(std::string(100000, '['), -8),
        fails("[" + std::string(KJSONScanner::kMaxDepth, '[') + std::string(KJSONScanner::kMaxDepth + 1, ']'), -8),
        fails(std::string(100000, '{'), -2),
        fails(
            [] {
                // 100000 object openings, each with a key and a colon but never a value.
                std::string s;
                for (int i = 0; i < 100000; ++i) s += "{\"a\":";
                return s;
            }(),
            -4),
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        KJSONError error;
        // The error starts as 99, so the checks below show that `deserialize` resets it, both on
        // success and on a failure with no error of its own.
        error.code = 99;
        const auto value = KJSONDeserializer().deserialize(c.text, &error);
        if (c.value) {
            ASSERT_TRUE(value.has_value()) << error.code << " " << error.localizedDescription;
            EXPECT_EQ(*value, *c.value) << value->debugString();
            EXPECT_FALSE(error);
        } else {
            EXPECT_FALSE(value.has_value()) << value->debugString();
            if (c.code == 0) {
                EXPECT_FALSE(error);
            } else {
                EXPECT_EQ(error.domain, KJSONScannerErrorDomain);
                EXPECT_EQ(error.code, c.code);
            }
        }
    }
}

TEST(KovaJson, ErrorsCarryTheirMessagesAndRewind) {
    // The scanner fails at the '2' and rewinds to 0, before the leading spaces, not just to the
    // '['.
    KJSONScanner scanner("  [1 2]");
    ns::plist::Array array;
    KJSONError error;
    EXPECT_FALSE(scanner.scanJSONArray(&array, &error));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_EQ(error.localizedDescription, "Could not scan array. Array not terminated by a ']' character.");

    scanner.setData("'quoted'");
    std::string s;
    EXPECT_FALSE(scanner.scanJSONStringConstant(&s, &error));
    EXPECT_EQ(error.localizedDescription, "Could not scan string constant. String not started by a '\"' character.");

    // Each failed scan leaves the position where it was. An array scan at '{' fails with -7, and
    // the dictionary then reads from the same place. The same holds for each later pair of scans.
    scanner.setData("{} [7] \"x\" 8");
    Dictionary d;
    EXPECT_FALSE(scanner.scanJSONArray(&array, &error));
    EXPECT_EQ(error.code, -7);
    EXPECT_TRUE(scanner.scanJSONDictionary(&d, &error));
    EXPECT_FALSE(scanner.scanJSONDictionary(&d, &error));
    EXPECT_EQ(error.localizedDescription,
              "Could not scan dictionary. Dictionary that does not start with '{' character.");
    EXPECT_TRUE(scanner.scanJSONArray(&array, &error));
    EXPECT_EQ(array, (Array{7.0}));
    // A null output pointer is accepted; this scan fails only because a string comes next.
    EXPECT_FALSE(scanner.scanJSONNumberConstant(nullptr, &error));
    EXPECT_EQ(error.localizedDescription, "Could not scan number constant.");
    EXPECT_TRUE(scanner.scanJSONStringConstant(&s, &error));
    EXPECT_EQ(s, "x");
    double n = 0;
    EXPECT_TRUE(scanner.scanJSONNumberConstant(&n, &error));
    EXPECT_EQ(n, 8.0);
    EXPECT_TRUE(scanner.isAtEnd());
}

TEST(KovaJson, EntryPointsAndEncodings) {
    KJSONDeserializer reader;
    KJSONError error;

    // No bytes at all.
    EXPECT_FALSE(reader.deserialize(std::string_view(), &error));
    EXPECT_EQ(error.domain, KJSONDeserializerErrorDomain);
    EXPECT_EQ(error.code, -1);

    // The dictionary entry wants an object; the shortcut takes any value.
    EXPECT_FALSE(reader.deserializeAsDictionary("[1]", &error));
    EXPECT_EQ(error.domain, KJSONScannerErrorDomain);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(KJSONDeserializer::dictionaryWithJSONData("[1]"), Value(Array{1.0}));
    // The error argument may be left out.
    const auto d = reader.deserializeAsDictionary(std::string("{\"k\":\"v\"}"));
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Dictionary{{"k", "v"}}));

    // Wide encodings, told by the zero bytes of the first four.
    const Value expected = Array{"\xC3\xA9\xF0\x9F\x98\x80", 2.0};
    // In UTF-16 the emoji takes two units, a surrogate pair.
    const std::u16string wide = u"[\"\u00e9\U0001F600\", 2]";
    EXPECT_EQ(reader.deserialize(utf16le(wide), &error), expected);
    std::string be;
    // Big-endian UTF-16 is built in place, with the high byte of each unit first.
    for (char16_t u : wide) be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    EXPECT_EQ(reader.deserialize(be, &error), expected);
    EXPECT_EQ(reader.deserialize(utf32be(U"[\"\u00e9\U0001F600\", 2]"), &error), expected);
    std::string le32;
    // Every character here is ASCII, so little-endian UTF-32 is its byte followed by three zero
    // bytes.
    for (char32_t u : std::u32string_view(U"{\"a\":1}")) le32 += {static_cast<char>(u), '\0', '\0', '\0'};
    EXPECT_EQ(reader.deserialize(le32, &error), Value(Dictionary{{"a", 1.0}}));

    // Wide text that cannot be converted reads nothing past its end.
    for (const std::string& bad : {utf16le(u"[1, 2]").substr(0, 11),  // odd length
                                   le32.substr(0, 6),                 // partial unit
                                   utf16le(u"[\"\xD83D\"]")}) {       // lone surrogate
        // The three bad inputs are 11 bytes (odd for UTF-16), 6 bytes (not a multiple of 4), and a
        // lone high surrogate. Each fails with the deserializer's -1.
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(reader.deserialize(bad, &error));
        EXPECT_EQ(error.domain, KJSONDeserializerErrorDomain);
        EXPECT_EQ(error.code, -1);
    }

    // The reader is reusable after a failure.
    EXPECT_EQ(reader.deserialize(std::string("true"), &error), Value(true));
    EXPECT_FALSE(error);
}

TEST(KovaJson, WriterTable) {
    struct Case {
        Value value;
        std::string text;
    };
    // The same value appears first and last in the array row below.
    const Value one = 1.0;
    const std::vector<Case> cases = {
        {Value(), "null"},
        {true, "true"},
        {false, "false"},
        {1, "1"},
        {-42, "-42"},
        {1.5, "1.5"},
        {3.0, "3"},
        {1e20, "1e20"},
        {-2.5e-7, "-2.5e-07"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {"a\\b\"c/d", "\"a\\\\b\\\"c\\/d\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0!", 5), "\"nul\\u0000!\""},
        {"caf\xC3\xA9 \xE2\x80\xA8", "\"caf\xC3\xA9 \xE2\x80\xA8\""},
        {Array{one, 2, one}, "[1,2,1]"},  // the same number first and last
        {Array{}, "[]"},
        {Dictionary{{"b", Array{true, Value()}}, {"a", Dictionary{}}}, "{\"a\":{},\"b\":[true,null]}"},
        {ns::plist::Data{'h', 'i', '"'}, "\"hi\\\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.debugString());
        EXPECT_EQ(KJSONSerializer().serializeObject(c.value), c.text);
    }
    // The keys come out in the order id, ok.
    EXPECT_EQ(KJSONSerializer().serializeDictionary({{"id", 3}, {"ok", true}}), "{\"id\":3,\"ok\":true}");
    EXPECT_EQ(KJSONSerializer().serializeNull(), "null");

    // Returns the message of the thrown exception, after checking its name, or "nothing raised"
    // when the call returns normally.
    const auto raises = [](const Value& v) {
        try {
            KJSONSerializer().serializeObject(v);
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), "NSGenericException");
            return std::string(e.what());
        }
        return std::string("nothing raised");
    };
    EXPECT_EQ(raises(Dictionary{{"when", ns::plist::Date{0}}}), "Cannot serialize data of type 'NSDate'");
    EXPECT_EQ(raises(Array{ns::plist::Uid{1}}), "Cannot serialize data of type 'CFKeyedArchiverUID'");
    // `rfind(prefix, 0) == 0` checks only that the message starts with the prefix.
    EXPECT_EQ(raises(ns::plist::Data{0xFF}).rfind("Could not serialize object '", 0), 0u);
}

TEST(KovaJson, WrittenTextReadsBack) {
    // `sizeof raw - 1` drops the final NUL but keeps the one inside the text, so the string itself
    // holds a zero byte.
    const char raw[] = "quote \" slash / back \\ nl \n ctl \x02 nul \0 \xF0\x9F\x98\x80";
    // (Inner lists are wrapped in a value: braces around a lone list copy it
    // with some compilers instead of nesting it.)
    const Value value = Dictionary{
        {"text", std::string(raw, sizeof raw - 1)},
        {"numbers", Array{0.1, -0.0, 1e300, 5e-324, 123456789012.0, -1.0 / 3}},
        {"flags", Array{true, false, Value()}},
        {"", Dictionary{{"deep", Array{Value(Array{Value(Array{})})}}}},
    };
    const std::string text = KJSONSerializer().serializeObject(value);
    KJSONError error;
    EXPECT_EQ(KJSONDeserializer().deserialize(text, &error), value) << text;
}

TEST(KovaJson, ByteScannerOperations) {
    // Between "rest" and "more" sits U+2028 in its three-byte UTF-8 form.
    CDataScanner s("key = 12.5e1e rest\xE2\x80\xA8more");
    std::string out;
    // The scan stops at the first space or '=', leaving " = " to come.
    EXPECT_TRUE(s.scanUpToCharactersFromSet(CDataScanner::CharacterSet(" ="), &out));
    EXPECT_EQ(out, "key");
    // It fails when the current byte is already in the set, since nothing would be scanned.
    EXPECT_FALSE(s.scanUpToCharactersFromSet(CDataScanner::CharacterSet(" "), &out));  // empty run
    EXPECT_TRUE(s.scanCharactersFromSet(CDataScanner::CharacterSet(" ="), &out));
    EXPECT_EQ(out, " = ");
    double n = 0;
    EXPECT_TRUE(s.scanNumber(&n));
    EXPECT_EQ(n, 125.0);  // the run "12.5e1e" read as its leading number
    // The next byte is a space, so no number is read and nothing moves.
    EXPECT_FALSE(s.scanNumber(&n));
    s.skipWhitespace();
    // A mismatch leaves the position alone, so "re" can still match.
    EXPECT_FALSE(s.scanString("rust"));
    EXPECT_TRUE(s.scanString("re", &out));
    EXPECT_EQ(s.currentCharacter(), 's');
    EXPECT_EQ(s.scanCharacter(), 's');
    EXPECT_TRUE(s.scanCharacter('t'));
    EXPECT_FALSE(s.scanCharacter('t'));
    EXPECT_FALSE(s.scanUpToString("absent", &out));
    EXPECT_TRUE(s.scanUpToString("more", &out));
    EXPECT_EQ(out, "\xE2\x80\xA8");
    EXPECT_EQ(s.remainingString(), "more");
    // A location far past the end acts as the end. The current character reads as 0, and even
    // scanning for '\0' fails.
    s.setScanLocation(1000);
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_EQ(s.currentCharacter(), 0);
    EXPECT_EQ(s.scanCharacter(), 0);
    EXPECT_FALSE(s.scanCharacter('\0'));
}

// Comment helpers of both scanners, on one table.
TEST(KovaJson, CommentHelpers) {
    // One row for both scanners. `rest` holds what is left after the scan, or, for a row that
    // throws, the expected message.
    struct Case {
        std::string text;
        bool scanned;
        std::string comment;
        std::string rest;  // what is left; for a throw, the message
        bool throws = false;
    };
    // A `//` comment ends at a line break, and the whole run of breaks after it is consumed: \n
    // then \r\n, or NEL then U+2029. Without a break it runs to the end. A lone '/' is not a
    // comment.
    const std::vector<Case> cpp = {
        {"// note\n\r\nnext", true, " note", "next"},
        {"//x\xC2\x85\xE2\x80\xA9y", true, "x", "y"},
        {"//to the end", true, "to the end", ""},
        {"/ not a comment", false, "", "/ not a comment"},
    };
    const std::vector<Case> c = {
        {"/* a * b */tail", true, " a * b ", "tail"},
        {"/**/x", true, "", "x"},
        {"/*/", false, "", "Started to scan a C style comment but it wasn't terminated.", true},
        {"/* a /* b */", false, "", "C style comments should not be nested.", true},
        {"// not this kind", false, "", "// not this kind"},
    };
    // Every row runs through both the byte scanner and ns::Scanner with the extension functions,
    // and the two must agree on the result, the comment and what remains.
    for (bool cStyle : {false, true}) {
        for (const Case& k : cStyle ? c : cpp) {
            SCOPED_TRACE(k.text);
            CDataScanner bytes(k.text);
            ns::Scanner string(k.text);
            std::string a, b;
            if (k.throws) {
                const auto message = [](auto&& f) {
                    try {
                        f();
                    } catch (const ns::Exception& e) {
                        return std::string(e.what());
                    }
                    return std::string();
                };
                EXPECT_EQ(message([&] { bytes.scanCStyleComment(&a); }), k.rest);
                EXPECT_EQ(message([&] { NSScanner_Extensions::scanCStyleComment(string, &b); }), k.rest);
                // After a throw, both scanners are back at the start.
                EXPECT_EQ(bytes.scanLocation(), 0u);
                EXPECT_EQ(string.scanLocation(), 0u);
                continue;
            }
            const bool r1 = cStyle ? bytes.scanCStyleComment(&a) : bytes.scanCPlusPlusStyleComment(&a);
            const bool r2 = cStyle ? NSScanner_Extensions::scanCStyleComment(string, &b)
                                   : NSScanner_Extensions::scanCPlusPlusStyleComment(string, &b);
            EXPECT_EQ(r1, k.scanned);
            EXPECT_EQ(r2, k.scanned);
            EXPECT_EQ(a, k.comment);
            EXPECT_EQ(b, k.comment);
            EXPECT_EQ(bytes.remainingString(), k.rest);
            EXPECT_EQ(NSScanner_Extensions::remainingString(string), k.rest);
        }
    }
}

TEST(KovaJson, StringScannerHelpers) {
    // ns::Scanner counts UTF-16 units: a at 0, é at 1, the pair at 2 and 3, z at 4, which gives a
    // length of 5.
    ns::Scanner s("a\xC3\xA9\xF0\x9F\x98\x80z");  // a, é, one pair of halves, z
    using namespace NSScanner_Extensions;
    EXPECT_TRUE(scanCharacter(s, u'a'));
    char16_t c = 0;
    EXPECT_TRUE(scanCharacter(s, &c));
    EXPECT_EQ(c, u'\u00e9');
    // After é the scanner stands at location 2, on the pair's high half.
    EXPECT_EQ(currentCharacter(s), 0xD83D);
    EXPECT_EQ(s.scanLocation(), 2u);
    // Going back 2 units reaches 0, and going back any further throws.
    backtrack(s, 2);
    EXPECT_EQ(s.scanLocation(), 0u);
    try {
        backtrack(s, 1);
        ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& e) {
        EXPECT_STREQ(e.what(), "Backtracked too far.");
    }
    // Location 5 is the end and is allowed, but 6 throws, unlike the byte scanner's 1000 above.
    s.setScanLocation(5);
    EXPECT_EQ(remainingString(s), "");
    EXPECT_EQ(currentCharacter(s), 0);
    EXPECT_FALSE(scanCharacter(s, &c));
    EXPECT_THROW(s.setScanLocation(6), ns::Exception);
}

}  // namespace
