/*
 * Tests the property-list layer end to end. Values are written in XML and binary form and read
 * back. Malformed, truncated, deeply nested and self-referencing inputs must throw Error, and file
 * writes must leave the previous file whole when any step fails. Helpers list a folder's files,
 * build a sample dictionary holding one value of each kind, and assemble binary plists byte by
 * byte, so the reader can be fed structures the writer never emits. The atomic-write tests install
 * a global write-failure hook and clear it before the next write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/Value.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace ns::plist;

namespace {

// Returns the bare file names in dir, sorted, so a test can compare the folder against an exact
// list whatever order the directory iterator yields.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One entry per kind and boundary: both booleans, integers at zero, a negative, the 32-bit
// unsigned maximum and both 64-bit limits, reals including 1.0 (which must stay a real), escaped
// and non-ASCII text, an empty string, data with zero bytes, a date, empty and mixed containers,
// and a non-ASCII key.
Value sample() {
    return Dictionary{
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -5},
        {"uint32max", 4294967295u},
        {"int64max", std::numeric_limits<std::int64_t>::max()},
        {"int64min", std::numeric_limits<std::int64_t>::min()},
        {"one", 1.0},
        {"tenth", 0.1},
        {"tiny", -2.5e-300},
        {"text", "Tower & <Apron> \"\xC3\xA9\xE2\x9C\x88\""},
        {"empty", ""},
        {"data", Data{0, 1, 2, 255, 0}},
        {"date", Date{86400.0 * 365}},
        {"list", Array{1, "two", 3.0, Array{}, Dictionary{}}},
        {"nested", Dictionary{{"a", Dictionary{{"b", Array{true}}}}}},
        {"cl\xC3\xA9 \xE2\x9C\x88", "non-ASCII key"},
    };
}

// Each test of this fixture runs once per Format listed in the instantiation below.
class RoundTrip : public ::testing::TestWithParam<Format> {};

// One binary plist built by hand: objects given as raw bytes, 1-byte
// references and 4-byte offsets.
std::vector<std::uint8_t> bplist(const std::vector<std::vector<std::uint8_t>>& objects, std::uint8_t top = 0) {
    // The eight magic bytes come first, so the first object's offset is always 8.
    std::vector<std::uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint32_t> offsets;
    for (const auto& o : objects) {
        // Each object's start is recorded before it is appended: with the single object {0xA1, 0}
        // the table holds one offset, 8.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    // The offset table begins right after the last object, and its position goes into the trailer.
    const auto table = static_cast<std::uint32_t>(out.size());
    for (auto off : offsets)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(off >> shift));
    std::uint8_t trailer[32] = {};
    trailer[6] = 4;  // offset size
    trailer[7] = 1;  // reference size
    // Only the low byte of the object count is set, so this helper serves at most 255 objects.
    trailer[15] = static_cast<std::uint8_t>(objects.size());
    // Index of the root object in the offset table; the default 0 makes the first object the top.
    trailer[23] = top;
    // The table's position, most significant byte first, fills the trailer's last four bytes.
    for (int i = 0; i < 4; ++i) trailer[28 + i] = static_cast<std::uint8_t>(table >> (24 - 8 * i));
    out.insert(out.end(), trailer, trailer + 32);
    return out;
}

}  // namespace

// Equality alone is not enough here: the kind checks catch 1.0 coming back as integer 1, or true
// as 1.
TEST_P(RoundTrip, KeepsEveryKindApart) {
    const Value original = sample();
    const auto bytes = write(original, GetParam());
    // The written bytes must be recognised as the form they were written in.
    EXPECT_EQ(detectFormat(bytes), GetParam());
    const Value back = read(bytes);
    EXPECT_EQ(back, original) << back.debugString();
    EXPECT_TRUE(back.find("true")->isBool());
    EXPECT_TRUE(back.find("one")->isReal());
    EXPECT_EQ(back.find("one")->asReal(), 1.0);
    EXPECT_TRUE(back.find("zero")->isInteger());
    // 4294967295 must come back as that integer, not wrapped to a negative 32-bit value.
    EXPECT_EQ(back.find("uint32max")->asInteger(), 4294967295);
}

TEST_P(RoundTrip, ThroughAFile) {
    // One folder per form: ctest runs the two forms at once, and scratchDir
    // empties the folder it hands out.
    const fs::path path =
        testsupport::freshDir("plist", GetParam() == Format::Xml ? "roundtrip-xml" : "roundtrip-binary") /
        "state.plist";
    // Goes through writeFile and readFile, not the in-memory calls.
    writeFile(path, sample(), GetParam());
    EXPECT_EQ(readFile(path), sample());
}

INSTANTIATE_TEST_SUITE_P(PlistRoundTrip, RoundTrip, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(PlistTest, DatesKeepSecondsInXmlAndMicrosecondsInBinary) {
    const Value date = Date::fromUnixTime(1700000000.25);
    // Binary keeps the quarter second of 1700000000.25, while XML drops it, reading back
    // 1700000000.0.
    EXPECT_DOUBLE_EQ(read(write(date, Format::Binary)).asDate().unixTime(), 1700000000.25);
    EXPECT_DOUBLE_EQ(read(write(date, Format::Xml)).asDate().unixTime(), 1700000000.0);
    // "Now" is the process wall clock.
    ns::ScopedClock clock(ns::ClockKind::Wall, std::make_shared<ns::FakeClock>(Date::kReferenceToUnix + 60.0));
    // The fake wall clock reads kReferenceToUnix + 60 in Unix seconds, so now() is 60 seconds past
    // the reference date. The ScopedClock puts the clock back when the test ends.
    EXPECT_EQ(Date::now().sinceReferenceDate, 60.0);
}

// A dictionary whose only key is CF$UID with an integer reads as a Uid, not a dictionary, and
// <real>2</real> reads as a real without a decimal point.
TEST(PlistTest, ReadsHandWrittenXmlWithArchiveReferences) {
    const Value v = read(std::string_view(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>ref</key><dict><key>CF$UID</key><integer>7</integer></dict>"
        "<key>n</key><integer>-3</integer><key>r</key><real>2</real><key>b</key><false/>"
        "</dict></plist>"));
    EXPECT_EQ(v.find("ref")->asUid().value, 7u);
    EXPECT_EQ(v.find("n")->asInteger(), -3);
    EXPECT_TRUE(v.find("r")->isReal());
    EXPECT_FALSE(v.find("b")->asBool());
}

// Typed accessors throw Error naming the expected and found kinds. toInteger converts instead:
// true gives 1, 2.9 truncates to 2, 1e300 is out of range and throws. A string never converts.
TEST(PlistTest, AccessorsRefuseTheWrongKind) {
    const Value b = true;
    EXPECT_THROW(b.asInteger(), Error);
    try {
        Value("x").asInteger();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "expected an integer, found a string");
    }
    EXPECT_EQ(b.toInteger(), 1);
    EXPECT_EQ(Value(2.9).toInteger(), 2);
    EXPECT_THROW(Value(1e300).toInteger(), Error);
    EXPECT_THROW(Value("1").toDouble(), Error);
    EXPECT_EQ(Value(1), Value(1));
    // Equality compares kind as well as value: integer 1 differs from real 1.0 and from true.
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(true) == Value(1));
}

// Writing throws for a null Value anywhere in the tree, for a string holding a NUL byte, and for
// nesting past kMaxDepth.
TEST(PlistTest, WritingRefusesWhatAPropertyListCannotHold) {
    EXPECT_THROW(write(Value()), Error);
    EXPECT_THROW(write(Array{1, Value()}), Error);
    EXPECT_THROW(write(Value(std::string("a\0b", 3))), Error);
    Value deep = Array{};
    // Each pass wraps the array once more, ending five levels beyond kMaxDepth.
    for (int i = 0; i < kMaxDepth + 5; ++i) deep = Array{deep};
    EXPECT_THROW(write(deep, Format::Binary), Error);
}

TEST(PlistTest, MalformedInputIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"garbage", "hello, world"},
        {"unclosed", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</integer>"},
        {"bad tag", "<plist version=\"1.0\"><dict><key>a</key><bogus>1</bogus></dict></plist>"},
        {"no root", "<plist version=\"1.0\"></plist>"},
        {"binary header only", "bplist00"},
        {"binary junk", std::string("bplist00") + std::string(40, '\xff')},
    };
    for (const auto& [name, text] : cases) {
        // All cases share one EXPECT, so the trace names the case that failed.
        SCOPED_TRACE(name);
        EXPECT_THROW(read(std::string_view(text)), Error);
    }
}

// libplist parses and frees XML by recursion: a deep enough list (15 MB of
// tags here) would overflow the stack. It is refused before libplist sees it,
// while tags inside comments, CDATA and the document type do not count.
TEST(PlistTest, DeepXmlIsRefusedWithoutOverflowingTheStack) {
    // Builds an XML plist of depth open tags, the inner text, then as many closing tags.
    const auto nested = [](int depth, std::string_view inner, std::string_view open = "<array>") {
        std::string x = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) x += open;
        x += inner;
        for (int i = 0; i < depth; ++i) x += "</array>";
        return x + "</plist>";
    };
    // The second form hides "/>" in an attribute value: libplist still opens
    // an array there.
    for (std::string_view open : {"<array>", "<array a=\"/>\">"}) {
        SCOPED_TRACE(open);
        // (Inner lists are wrapped in a value: braces around a lone list copy it
        // with some compilers instead of nesting it.)
        EXPECT_EQ(read(nested(3, "<true/>", open)), Value(Array{Value(Array{Value(Array{true})})}));
        try {
            // A million levels: the refusal must come from the depth check, with a message saying
            // so.
            read(nested(1'000'000, "", open));
            FAIL() << "deep XML accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
        }
    }

    // These 4000 tags sit in a comment and in CDATA, and must not be counted as nesting.
    std::string noise = "<!-- ";
    for (int i = 0; i < 2000; ++i) noise += "<array>";
    noise += " --><string><![CDATA[";
    for (int i = 0; i < 2000; ++i) noise += "<dict>";
    noise += "]]></string><array/>";
    // The first 21 characters, the XML declaration, are swapped for a declaration plus DOCTYPE,
    // whose tag-like text must also be ignored.
    Value v = read(std::string("<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">") +
                   nested(300, noise).substr(21));
    // Descends 299 one-element arrays to the innermost of the 300, which holds the CDATA string
    // and the empty array.
    for (int i = 0; i < 299; ++i) v = Value(v.asArray().at(0));
    ASSERT_EQ(v.size(), 2u);
    // The CDATA text keeps its 2000 six-character <dict> tags verbatim: 12000 characters.
    EXPECT_EQ(v.asArray()[0].asString().size(), 2000u * 6);
    EXPECT_EQ(v.asArray()[1], Value(Array{}));
}

// Every proper prefix of a valid binary plist, the empty one included, must throw rather than read
// as partial data.
TEST(PlistTest, TruncatedBinaryNeverReadsAsAList) {
    const auto bytes = write(sample(), Format::Binary);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(read(cut), Error) << "length " << n;
    }
}

TEST(PlistTest, HostileBinaryStructuresAreRefused) {
    // An array that contains itself.
    EXPECT_THROW(read(bplist({{0xA1, 0}})), Error);
    // Two arrays containing each other.
    EXPECT_THROW(read(bplist({{0xA1, 1}, {0xA1, 0}})), Error);
    // A dictionary key holding a NUL (libplist would abort on it), and a
    // key that is no string.
    EXPECT_THROW(read(bplist({{0xD1, 1, 2}, {0x52, 'a', 0}, {0x09}})), Error);
    EXPECT_THROW(read(bplist({{0xD1, 1, 2}, {0x62, 0, 'a', 0, 0}, {0x09}})), Error);
    EXPECT_THROW(read(bplist({{0xD1, 1, 2}, {0x10, 1}, {0x09}})), Error);
    // The same layout with a two-character key reads, so the refusals above come from the key
    // alone.
    EXPECT_EQ(read(bplist({{0xD1, 1, 2}, {0x52, 'a', 'b'}, {0x09}})), Value(Dictionary{{"ab", true}}));
    // A reference past the object table.
    EXPECT_THROW(read(bplist({{0xA1, 9}})), Error);
    // An array claiming more elements than the file holds.
    EXPECT_THROW(read(bplist({{0xAF, 0x10, 200}, {0x08}})), Error);
    // Shared sub-arrays: 30 levels of [x, x, x, x] expand to 4^30 values.
    std::vector<std::vector<std::uint8_t>> laughs;
    // Object i lists object i + 1 four times, and the object pushed next ends the chain.
    for (std::uint8_t i = 0; i < 30; ++i) laughs.push_back({0xA4, std::uint8_t(i + 1), std::uint8_t(i + 1), std::uint8_t(i + 1), std::uint8_t(i + 1)});
    laughs.push_back({0x08});
    EXPECT_THROW(read(bplist(laughs)), Error);
    // One 64 KiB data object listed 5000 times: 320 MiB once expanded.
    std::vector<std::uint8_t> many = {0xAF, 0x11, 0x13, 0x88};
    // Appends 5000 one-byte references, all to object 1, the blob below.
    many.insert(many.end(), 5000, 1);
    std::vector<std::uint8_t> blob = {0x4F, 0x12, 0x00, 0x01, 0x00, 0x00};
    // The blob's payload is 65536 bytes.
    blob.resize(blob.size() + 65536, 0x5A);
    EXPECT_THROW(read(bplist({many, blob})), Error);
    std::vector<std::uint8_t> fewer = {0xAF, 0x10, 100};
    fewer.insert(fewer.end(), 100, 1);
    // The same blob listed 100 times still reads, so the size limit does not refuse every repeated
    // object.
    EXPECT_EQ(read(bplist({fewer, blob})).size(), 100u);  // 6.4 MiB is fine
    // Nesting far beyond the limit (this depth overflows libplist's own parser).
    std::vector<std::uint8_t> deep = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Built without the bplist helper, since 200000 objects need 3-byte references and offsets.
    const std::uint32_t count = 200000;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each object but the last is four bytes, a one-element array pointing to the next index.
        // The last is an empty array, so the chain is 200000 deep with no cycle.
        const std::uint32_t next = i + 1 < count ? i + 1 : 0;
        if (i + 1 < count) {
            deep.insert(deep.end(), {0xA1, std::uint8_t(next >> 16), std::uint8_t(next >> 8), std::uint8_t(next)});
        } else {
            deep.push_back(0xA0);
        }
    }
    const std::size_t table = deep.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Object i starts at 8 + 4 * i, because every object before it is four bytes.
        const std::uint32_t off = 8 + 4 * i;
        deep.insert(deep.end(), {std::uint8_t(off >> 16), std::uint8_t(off >> 8), std::uint8_t(off)});
    }
    std::uint8_t trailer[32] = {};
    trailer[6] = 3;
    trailer[7] = 3;
    // The object count and table position use only their low three bytes, and the top index stays
    // 0.
    trailer[13] = std::uint8_t(count >> 16);
    trailer[14] = std::uint8_t(count >> 8);
    trailer[15] = std::uint8_t(count);
    trailer[29] = std::uint8_t(table >> 16);
    trailer[30] = std::uint8_t(table >> 8);
    trailer[31] = std::uint8_t(table);
    deep.insert(deep.end(), trailer, trailer + 32);
    try {
        read(deep);
        FAIL() << "deep nesting accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
    // An object table of more entries than a list may hold values, all of
    // them one object: refused before the table is walked.
    const auto objectTable = [](std::size_t entries) {
        // One object at offset 8, then an offset table in which every entry is the single byte 8.
        std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x09};
        b.insert(b.end(), entries, 8);  // 1-byte offsets, all to the one object
        std::uint8_t t[32] = {};
        t[6] = 1;
        t[7] = 1;
        // The count spans eight bytes, most significant first, so counts past 255 fit.
        for (int i = 0; i < 8; ++i) t[8 + i] = std::uint8_t(std::uint64_t(entries) >> (56 - 8 * i));
        // The table starts at 9, right after the magic bytes and the one object.
        t[31] = 9;
        b.insert(b.end(), t, t + 32);
        return b;
    };
    // 1000 entries all naming one object read fine: the top entry resolves to it.
    EXPECT_EQ(read(objectTable(1000)), Value(true));
    try {
        // One entry past kMaxNodes must be refused from the trailer's count alone.
        read(objectTable(kMaxNodes + 1));
        FAIL() << "an oversized object table was accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("too many values"), std::string::npos) << e.what();
    }
    // The hand-made builder itself is sound: a valid list reads.
    EXPECT_EQ(read(bplist({{0xA2, 1, 1}, {0x09}})), Value(Array{true, true}));
}

// 100000 levels without an XML declaration; this checks only that reading throws.
TEST(PlistTest, DeepXmlIsRefusedNotOverflowed) {
    std::string text = "<plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i) text += "<array>";
    for (int i = 0; i < 100000; ++i) text += "</array>";
    text += "</plist>";
    EXPECT_THROW(read(std::string_view(text)), Error);
}

TEST(PlistAtomicWriteTest, AFailedWriteLeavesThePreviousFileWhole) {
    const fs::path dir = testsupport::freshDir("plist", "atomic");
    const fs::path path = dir / "game_state.plist";
    const Value before = Dictionary{{"score", 30000}};
    writeFile(path, before);
    // Each step fails in turn. The old file must read back unchanged, and no temporary file may be
    // left in the folder.
    for (WriteStep step : {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // The hook returns true for the step that should fail, and is cleared right after so the
        // checks and later writes run normally.
        setWriteFailureHook([step](WriteStep s) { return s == step; });
        // The 100000-character pad makes the new file far larger than the old, so a partial
        // overwrite would show.
        EXPECT_THROW(writeFile(path, Dictionary{{"score", 1}, {"pad", std::string(100000, 'x')}}), Error);
        setWriteFailureHook(nullptr);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"game_state.plist"});
    }
    // With the hook cleared, a plain write replaces the file.
    writeFile(path, Dictionary{{"score", 2}});
    EXPECT_EQ(readFile(path).find("score")->asInteger(), 2);
}

TEST(PlistAtomicWriteTest, FileErrorsNameThePath) {
    const fs::path dir = testsupport::freshDir("plist", "errors");
    try {
        readFile(dir / "missing.plist");
        FAIL();
    } catch (const Error& e) {
        // The error for a missing file must contain its name.
        EXPECT_NE(std::string(e.what()).find("missing.plist"), std::string::npos);
    }
    // Writing into a folder that does not exist throws.
    EXPECT_THROW(writeFile(dir / "no-such-dir" / "a.plist", Value(1)), Error);
    EXPECT_THROW(readFile(dir), Error);  // a directory is no property list
    // A damaged file is reported as such, with its path.
    writeFileAtomically(dir / "bad.plist", std::vector<std::uint8_t>{'<', 'p', 'l'});
    try {
        readFile(dir / "bad.plist");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.plist"), std::string::npos);
    }
}
