// Attributed strings: the run array's invariants after every kind of
// mutation, reading and enumeration, copies, descriptions and archives.
#include <gtest/gtest.h>

#include "TrueTypeTestSupport.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/foundation/Exception.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/uikit/UIColorObject.h"
#include "truetype/ZAttributedString.h"

namespace {

using ns::plist::Value;
using Mutable = ns::Ref<ZMutableAttributedString>;

// Builds an attribute dictionary holding only the key "tag", which runs() reads back, so a test
// can name a run's attributes by one letter and compare whole dictionaries, as
// attributesAtIndex(3) == a does below.
ZAttributes tag(const char* t) { return ZAttributes{{"tag", t}}; }

// The runs as "index:tag" pieces ("index:" for no tag).
std::string runs(const ZAttributedString& s) {
    // Runs whose attributes differ only in keys other than "tag" print the same piece, so tests
    // that add other keys also check attributeRuns().size().
    std::string out;
    for (const auto& run : s.attributeRuns()) {
        auto t = run->attributes().find("tag");
        // The space goes only between pieces, so the sample prints "0:A 2:B 4:A"; a run without
        // "tag" prints as "6:", which is how plain inserted text shows in the case table.
        out += (out.empty() ? "" : " ") + std::to_string(run->index()) + ":" +
               (t == run->attributes().end() ? "" : t->second.asString());
    }
    return out;
}

// At least one run, the first at 0, indices strictly increasing, each inside
// the text, and no equal neighbours.
void expectInvariants(const ZAttributedString& s) {
    // ASSERT_FALSE returns from this helper on an empty run array, so r[0] is never read then.
    const auto& r = s.attributeRuns();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0]->index(), 0u);
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_GT(r[i]->index(), r[i - 1]->index());
        // For an empty string only run 0 exists and the loop does not run, so a lone run at index
        // 0 of a zero-length text passes; the "delete all keeps one run" case relies on that.
        EXPECT_LT(r[i]->index(), s.length());
        // The streamed i names the offending run in the failure message.
        EXPECT_FALSE(ZAttributesEqual(r[i]->attributes(), r[i - 1]->attributes())) << i;
    }
}

// "abcdef" with A over ab, B over cd, A over ef.
Mutable sample() {
    // The constructor gives one A run over all six characters; setAttributes on (2,2) splits it
    // into three runs. Every table case below starts from these runs.
    ZAttributes a = tag("A"), b = tag("B");
    Mutable s = Mutable::adopt(ns::make<ZMutableAttributedString>(u"abcdef", &a));
    s->setAttributes(&b, NSMakeRange(2, 2));
    return s;
}

// An immutable string with one run; with empty text it is still expected to carry that run, which
// the append and insert cases use to check that empty sources add nothing.
ns::Ref<ZAttributedString> plain(std::u16string_view text, const char* t) {
    ZAttributes a = tag(t);
    return ns::Ref<ZAttributedString>::adopt(ns::make<ZAttributedString>(text, &a));
}

}  // namespace

TEST(ZAttributedStringRuns, SettingAttributesSplitsAndMerges) {
    ZAttributes a = tag("A"), b = tag("B");
    Mutable s = Mutable::adopt(ns::make<ZMutableAttributedString>(u"hello", &a));
    EXPECT_EQ(runs(*s), "0:A");
    // Setting B over "el" splits the single A run into three, with A resuming at 3.
    s->setAttributes(&b, NSMakeRange(1, 2));
    EXPECT_EQ(runs(*s), "0:A 1:B 3:A");
    NSRange range;
    // The effective range is the whole run containing index 3: from 3 to the end of "hello",
    // length 2.
    EXPECT_EQ(s->attributesAtIndex(3, &range), a);
    EXPECT_EQ(range, NSMakeRange(3, 2));
    // Setting A back makes all three runs equal, and they merge into one.
    s->setAttributes(&a, NSMakeRange(1, 2));
    EXPECT_EQ(runs(*s), "0:A");

    // After these two calls the runs are [0] tag+x, [1..3] tag+x+y and [4] tag alone, three runs
    // that runs() would print as "0:A 1:A 4:A".
    s->addAttribute("x", 1, NSMakeRange(0, 2));
    s->addAttributes(ZAttributes{{"x", 1}, {"y", 2}}, NSMakeRange(1, 3));
    EXPECT_EQ(s->attributeRuns().size(), 3u);
    EXPECT_EQ(s->attributesAtIndex(2, nullptr), (ZAttributes{{"tag", "A"}, {"x", 1}, {"y", 2}}));
    // Removing y everywhere, then x over 0..3, leaves only "tag" in every run, so they merge back
    // into one.
    s->removeAttribute("y", NSMakeRange(0, 5));
    s->removeAttribute("x", NSMakeRange(0, 4));
    EXPECT_EQ(runs(*s), "0:A");
    expectInvariants(*s);
}

TEST(ZAttributedStringRuns, InvariantsHoldAfterEveryMutation) {
    struct Case {
        const char* what;
        std::function<void(ZMutableAttributedString&)> change;
        std::u16string text;
        std::string runs;
    };
    // Each expected run string is traced from "0:A 2:B 4:A"; for example, inserting "Z" tagged C
    // at 3 splits the B run into 2:B 3:C 4:B and shifts the last A run from 4 to 5, while deleting
    // "a" moves B to 1 and A to 3.
    const Case cases[] = {
        {"delete all keeps one run", [](auto& s) { s.deleteCharactersInRange(NSMakeRange(0, 6)); }, u"", "0:A"},
        {"replace all with an empty string", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(0, 6), u""); }, u"", "0:A"},
        {"delete in the middle merges", [](auto& s) { s.deleteCharactersInRange(NSMakeRange(2, 2)); }, u"abef", "0:A"},
        {"replace across runs with nothing", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(1, 3), u""); }, u"aef", "0:A"},
        {"delete the first character", [](auto& s) { s.deleteCharactersInRange(NSMakeRange(0, 1)); }, u"bcdef", "0:A 1:B 3:A"},
        {"append at the end", [](auto& s) { s.appendAttributedString(plain(u"gh", "C")); }, u"abcdefgh", "0:A 2:B 4:A 6:C"},
        {"append an equal run merges", [](auto& s) { s.appendAttributedString(plain(u"gh", "A")); }, u"abcdefgh", "0:A 2:B 4:A"},
        {"append plain text", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(6, 0), u"gh"); }, u"abcdefgh", "0:A 2:B 4:A 6:"},
        {"append an empty string", [](auto& s) { s.appendAttributedString(plain(u"", "C")); }, u"abcdef", "0:A 2:B 4:A"},
        {"insert empty inside a run", [](auto& s) { s.insertAttributedString(plain(u"", "C"), 3); }, u"abcdef", "0:A 2:B 4:A"},
        {"insert at the start", [](auto& s) { s.insertAttributedString(plain(u"Z", "B"), 0); }, u"Zabcdef", "0:B 1:A 3:B 5:A"},
        {"insert inside a run", [](auto& s) { s.insertAttributedString(plain(u"Z", "C"), 3); }, u"abcZdef", "0:A 2:B 3:C 4:B 5:A"},
        {"replace with equal attributes merges", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(2, 2), plain(u"XY", "A")); }, u"abXYef", "0:A"},
        {"new plain text carries no attributes", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(1, 4), u"xyz"); }, u"axyzf", "0:A 1: 4:A"},
        {"replace everything with plain text", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(0, 6), u"q"); }, u"q", "0:"},
        {"set the whole string", [](auto& s) { s.setAttributedString(plain(u"new", "N")); }, u"new", "0:N"},
        {"set itself", [](auto& s) { s.setAttributedString(&s); }, u"abcdef", "0:A 2:B 4:A"},
        {"replace with itself", [](auto& s) { s.replaceCharactersInRange(NSMakeRange(0, 2), &s); }, u"abcdefcdef", "0:A 2:B 4:A 6:B 8:A"},
        {"attributes over an empty range", [](auto& s) { ZAttributes c = tag("C"); s.setAttributes(&c, NSMakeRange(3, 0)); }, u"abcdef", "0:A 2:B 4:A"},
        {"attributes over the end", [](auto& s) { ZAttributes c = tag("C"); s.setAttributes(&c, NSMakeRange(4, 2)); }, u"abcdef", "0:A 2:B 4:C"},
    };
    // A pool per case releases what plain() and sample() autorelease before the next case;
    // SCOPED_TRACE labels any failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ns::AutoreleasePool pool;
        Mutable s = sample();
        c.change(*s);
        EXPECT_EQ(s->u16string(), c.text);
        EXPECT_EQ(runs(*s), c.runs);
        expectInvariants(*s);
    }

    // An empty string takes the appended runs, with no leftover run.
    ns::AutoreleasePool pool;
    ZAttributes a = tag("A");
    // A string made empty with attributes A still holds one run.
    Mutable empty = Mutable::adopt(ns::make<ZMutableAttributedString>(u"", &a));
    // Appending to it replaces that run instead of leaving a zero-length A run before B.
    empty->appendAttributedString(plain(u"xy", "B"));
    EXPECT_EQ(runs(*empty), "0:B");
    // Deleting everything keeps B as the single run, and the empty C append after it adds no run.
    empty->deleteCharactersInRange(NSMakeRange(0, 2));
    empty->appendAttributedString(plain(u"", "C"));
    EXPECT_EQ(runs(*empty), "0:B");
    expectInvariants(*empty);
}

// Each call is out of range in a different way: (5,2) ends at 7 of 6, SIZE_MAX as location, (7,0)
// starts past the end though empty, and (2,SIZE_MAX) overflows location plus length.
TEST(ZAttributedStringRuns, RangeErrorsChangeNothing) {
    ns::AutoreleasePool pool;
    Mutable s = sample();
    EXPECT_THROW(s->replaceCharactersInRange(NSMakeRange(5, 2), u"x"), ns::AssertionError);
    EXPECT_THROW(s->deleteCharactersInRange(NSMakeRange(SIZE_MAX, 2)), ns::AssertionError);
    ZAttributes c = tag("C");
    EXPECT_THROW(s->setAttributes(&c, NSMakeRange(7, 0)), ns::AssertionError);
    EXPECT_THROW(s->addAttribute("x", 1, NSMakeRange(2, SIZE_MAX)), ns::AssertionError);
    // The text and runs are unchanged, so each check throws before any mutation.
    EXPECT_EQ(s->u16string(), u"abcdef");
    EXPECT_EQ(runs(*s), "0:A 2:B 4:A");
}

TEST(ZAttributedStringReading, AttributesAndRanges) {
    ns::AutoreleasePool pool;
    Mutable s = sample();
    s->addAttribute("k", 7, NSMakeRange(0, 6));  // differs only in "tag" between runs
    // The result is the position in the run array: index 3 lies in run 1, which covers [2,4), and
    // indices 4 and 5 lie in run 2.
    EXPECT_EQ(s->indexOfEffectiveAttributeRunForIndex(0), 0u);
    EXPECT_EQ(s->indexOfEffectiveAttributeRunForIndex(3), 1u);
    EXPECT_EQ(s->indexOfEffectiveAttributeRunForIndex(4), 2u);
    EXPECT_EQ(s->indexOfEffectiveAttributeRunForIndex(5), 2u);

    NSRange r;
    // The run [2,4) is clipped to the limit (3,3), giving (3,1).
    s->attributesAtIndex(3, &r, NSMakeRange(3, 3));
    EXPECT_EQ(r, NSMakeRange(3, 1));
    EXPECT_EQ(s->attribute("tag", 2, &r), Value("B"));
    EXPECT_EQ(r, NSMakeRange(2, 2));
    EXPECT_TRUE(s->attribute("missing", 2, &r).isNull());
    // The longest range of "k" joins runs that differ in another key only.
    EXPECT_EQ(s->attribute("k", 3, &r, NSMakeRange(0, 6)), Value(7));
    EXPECT_EQ(r, NSMakeRange(0, 6));
    // The joined range of "k" is clipped to the limit (1,4).
    s->attribute("k", 3, &r, NSMakeRange(1, 4));
    EXPECT_EQ(r, NSMakeRange(1, 4));
    // "tag" changes between runs, so its range stays the B run alone.
    s->attribute("tag", 3, &r, NSMakeRange(0, 6));
    EXPECT_EQ(r, NSMakeRange(2, 2));
    // Two absent values count as equal.
    s->attribute("missing", 0, &r, NSMakeRange(0, 6));
    EXPECT_EQ(r, NSMakeRange(0, 6));

    // Both the exception name and its reason text are compared character for character, so
    // changing any reason string breaks these checks.
    auto expectRange = [](auto call, const char* reason) {
        try {
            call();
            ADD_FAILURE() << "no exception: " << reason;
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), "NSRangeException");
            EXPECT_EQ(e.reason(), reason);
        }
    };
    // Index 6 equals the length, one past the last character.
    expectRange([&] { s->attributesAtIndex(6, nullptr); }, "index beyond range of attributed string");
    expectRange([&] { s->attribute("k", 9, nullptr); }, "index beyond range of attributed string");
    // The limit (2,5) ends at 7, past the six characters.
    expectRange([&] { s->attributesAtIndex(1, &r, NSMakeRange(2, 5)); }, "rangeLimit beyond range of attributed string");
    expectRange([&] { s->attributedSubstringFromRange(NSMakeRange(4, 3)); }, "range was outisde of the attributed string");
    auto empty = ns::Ref<ZAttributedString>::adopt(ns::make<ZAttributedString>());
    // On an empty string even index 0 is out of range.
    expectRange([&] { empty->attributesAtIndex(0, nullptr); }, "index beyond range of attributed string");

    // The runs are rebased to the substring: "b" A at 0, "cd" B at 1, "e" A at 3.
    ZAttributedString* sub = s->attributedSubstringFromRange(NSMakeRange(1, 4));
    EXPECT_EQ(sub->u16string(), u"bcde");
    EXPECT_EQ(runs(*sub), "0:A 1:B 3:A");
    // A zero-length substring at the end still has one run, tagged A.
    EXPECT_EQ(runs(*s->attributedSubstringFromRange(NSMakeRange(6, 0))), "0:A");
}

TEST(ZAttributedStringReading, Enumeration) {
    ns::AutoreleasePool pool;
    Mutable s = sample();
    s->addAttribute("k", 7, NSMakeRange(0, 4));
    // s: [ab] A k=7, [cd] B k=7, [ef] A
    std::vector<std::string> seen;
    auto record = [&](const ZAttributes& a, NSRange r, bool&) {
        seen.push_back(a.at("tag").asString() + std::to_string(r.location) + "+" + std::to_string(r.length));
    };
    // The range (1,4) clips the first and last runs, giving A1+1, B2+2, A4+1.
    s->enumerateAttributesInRange(NSMakeRange(1, 4), 0, record);
    EXPECT_EQ(seen, (std::vector<std::string>{"A1+1", "B2+2", "A4+1"}));
    seen.clear();
    s->enumerateAttributesInRange(NSMakeRange(0, 6), NSAttributedStringEnumerationReverse, record);
    EXPECT_EQ(seen, (std::vector<std::string>{"A4+2", "B2+2", "A0+2"}));
    seen.clear();
    // Setting stop in the first callback ends the enumeration after one run.
    s->enumerateAttributesInRange(NSMakeRange(0, 6), 0, [&](const ZAttributes& a, NSRange r, bool& stop) {
        record(a, r, stop);
        stop = true;
    });
    EXPECT_EQ(seen.size(), 1u);
    // The range (3,9) ends at 12, past the text, so it throws.
    EXPECT_THROW(s->enumerateAttributesInRange(NSMakeRange(3, 9), 0, record), ns::Exception);

    std::vector<std::string> values;
    auto recordValue = [&](const Value& v, NSRange r, bool&) {
        values.push_back(v.debugString() + "@" + std::to_string(r.location) + "+" + std::to_string(r.length));
    };
    // Runs with equal "k" are joined even though their tags differ, and the range without "k"
    // gives no callback.
    s->enumerateAttribute("k", NSMakeRange(0, 6), 0, recordValue);
    EXPECT_EQ(values, (std::vector<std::string>{"7@0+4"}));  // joined; "ef" has none
    values.clear();
    // Without the longest-range requirement each run is reported separately, the first clipped to
    // start at 1.
    s->enumerateAttribute("k", NSMakeRange(1, 5), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired, recordValue);
    EXPECT_EQ(values, (std::vector<std::string>{"7@1+1", "7@2+2"}));
    values.clear();
    // debugString quotes string values.
    s->enumerateAttribute("tag", NSMakeRange(0, 6), 0, recordValue);
    EXPECT_EQ(values, (std::vector<std::string>{"\"A\"@0+2", "\"B\"@2+2", "\"A\"@4+2"}));
}

TEST(ZAttributedStringValues, EqualityCopiesAndDescriptions) {
    ns::AutoreleasePool pool;
    auto font = BoxFont::cgFont();
    // Values compare as isEqual: would.
    EXPECT_TRUE(ZAttributeValuesEqual(Value(ZFont::fontWithCGFont(font, 12)), Value(ZFont::fontWithCGFont(font, 12))));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(ZFont::fontWithCGFont(font, 12)), Value(ZFont::fontWithCGFont(font, 13))));
    auto red1 = ns::Ref<CGColor>::adopt(CGColor::createRGB(1, 0, 0, 1));
    auto red2 = ns::Ref<CGColor>::adopt(CGColor::createRGB(1, 0, 0, 1));
    EXPECT_TRUE(ZAttributeValuesEqual(Value(red1), Value(red2)));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(red1), Value(CGColor::clearColor())));
    // UIColors compare by components too, and are never equal to a CGColor.
    using uikit::UIColor;
    using uikit::UIColorObject;
    EXPECT_TRUE(ZAttributeValuesEqual(Value(UIColorObject::withColor(UIColor::redColor())),
                                      Value(UIColorObject::withColor(UIColor{1, 0, 0, 1}))));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(UIColorObject::withColor(UIColor::redColor())),
                                       Value(UIColorObject::withColor(UIColor::blueColor()))));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(UIColorObject::withColor(UIColor::redColor())), Value(red1)));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(red1), Value(UIColorObject::withColor(UIColor::redColor()))));
    // The integer 1 and the double 1.0 compare equal; the string "1" does not.
    EXPECT_TRUE(ZAttributeValuesEqual(Value(1), Value(1.0)));
    EXPECT_FALSE(ZAttributeValuesEqual(Value(1), Value("1")));

    // Equal fonts made apart still merge neighbouring runs.
    ZAttributes f12{{ZFontAttributeName, ZFont::fontWithCGFont(font, 12)}};
    Mutable m = Mutable::adopt(ns::make<ZMutableAttributedString>(u"ab", &f12));
    // Adding an equal font over the second character leaves one run.
    m->addAttribute(ZFontAttributeName, ZFont::fontWithCGFont(font, 12), NSMakeRange(1, 1));
    EXPECT_EQ(m->attributeRuns().size(), 1u);
    // So do equal UIColors.
    m->addAttribute(ZForegroundColorAttributeName, UIColorObject::withColor(UIColor::redColor()), NSMakeRange(0, 1));
    m->addAttribute(ZForegroundColorAttributeName, UIColorObject::withColor(UIColor::redColor()), NSMakeRange(1, 1));
    EXPECT_EQ(m->attributeRuns().size(), 1u);
    // The description shows the UIColor's colour space and components.
    EXPECT_NE(m->description().find("UIDeviceRGBColorSpace 1 0 0 1"), std::string::npos) << m->description();

    // Copies: an immutable string is its own copy; a mutable one copies.
    auto fixed = plain(u"abc", "A");
    // copy() of an immutable string returns the same object with a reference the caller owns,
    // hence the release.
    ns::Object* same = fixed->copy();
    EXPECT_EQ(same, fixed.get());
    same->release();
    Mutable s = sample();
    // A mutable string's copy is a distinct immutable object with equal text and runs.
    auto copy = ns::Ref<ZAttributedString>::adopt(static_cast<ZAttributedString*>(s->copy()));
    EXPECT_NE(copy.get(), s.get());
    EXPECT_FALSE(copy->isKindOf<ZMutableAttributedString>());
    EXPECT_TRUE(copy->isEqualToAttributedString(s));
    auto mutableCopy = Mutable::adopt(s->mutableCopy());
    // Changing the mutable copy leaves the source as it was.
    mutableCopy->deleteCharactersInRange(NSMakeRange(0, 1));
    EXPECT_EQ(s->u16string(), u"abcdef");
    EXPECT_FALSE(mutableCopy->isEqual(s));
    auto blank = ns::Ref<ZAttributedString>::adopt(ns::make<ZAttributedString>());
    // Initialising from a null string throws.
    EXPECT_THROW(blank->initWithAttributedString(nullptr), ns::AssertionError);

    // Descriptions.
    ZAttributes two{{"tag", "B"}, {"u", 1}};
    s->setAttributes(&two, NSMakeRange(2, 2));
    // Each run is printed as its quoted text followed by its attributes.
    EXPECT_EQ(s->description(), "\"ab\" {tag: A} \"cd\" {tag: B, u: 1} \"ef\" {tag: A}");
    const std::string run = s->attributeRuns()[1]->description();
    // The run's address varies, so only the prefix and the tail are checked.
    EXPECT_EQ(run.rfind("<ZAttributeRun: 0x", 0), 0u) << run;
    EXPECT_NE(run.find(" index=2 attributes={tag=B u=1}>"), std::string::npos) << run;
}

TEST(ZAttributedStringArchive, RoundTripAndRefusals) {
    ns::AutoreleasePool pool;
    Mutable s = sample();
    s->addAttribute(ZUnderlineStyleAttributeName, 1, NSMakeRange(1, 2));
    // Appends an accented letter and a character outside the Basic Multilingual Plane, two UTF-16
    // units, so the round trip must keep surrogate pairs.
    s->replaceCharactersInRange(NSMakeRange(6, 0), u"\u00e9\U0001F600");
    const auto bytes = ns::KeyedArchiver::archivedData(Value(s.get()));
    Value back = ns::KeyedUnarchiver::unarchiveObject(bytes);
    // Decoding must give back the mutable class.
    auto* decoded = back.object<ZMutableAttributedString>();
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->isEqualToAttributedString(s));
    auto fixed = plain(u"x", "A");
    // An archived immutable string does not decode as a mutable one.
    EXPECT_FALSE(ns::KeyedUnarchiver::unarchiveObject(ns::KeyedArchiver::archivedData(Value(fixed.get())))
                     .object<ZMutableAttributedString>());

    // Tampered run arrays are refused: one run's "index" replaced in each case.
    Mutable t = sample();
    // Eight characters with runs at 0, 2, 4 and 6 give the four tampered cases distinct runs to
    // edit.
    t->appendAttributedString(plain(u"gh", "C"));  // runs at 0, 2, 4, 6 of 8 characters
    struct Case {
        const char* what;
        std::size_t run;
        std::int64_t index;
    };
    // Run 2 set to 1 gives 0, 2, 1, 6; run 3 set to 9 points past the eight characters.
    const Case cases[] = {
        {"first run not at 0", 0, 1},
        {"indices not increasing", 2, 1},
        {"a run past the text", 3, 9},
        {"a negative index", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is rebuilt per case as a value tree; every dictionary in "$objects" with an
        // "index" key is taken to be a run, and the c.run-th one gets the new index.
        Value archive = ns::KeyedArchiver::archive(Value(t.get()));
        std::size_t seen = 0;
        for (Value& object : archive.asDictionary().at("$objects").asArray()) {
            if (!object.isDictionary() || !object.find("index")) continue;
            if (seen++ == c.run) object.asDictionary()["index"] = c.index;
        }
        // Exactly four runs must be found, so the edit is known to have reached the case's run.
        ASSERT_EQ(seen, 4u);
        EXPECT_THROW(ns::KeyedUnarchiver::decodeArchive(archive), ns::ArchiveError);
    }
}
