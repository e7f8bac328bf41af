/*
 * Tests the keyed archiver and unarchiver by encoding plain property-list values and a registered
 * Coding class into the "$archiver", "$objects" and "$top" layout, then decoding them back in
 * binary and XML form. The archive can be held as an ordinary property-list value. That lets the
 * helpers find class entries by "$classname" and instance records by their "$class" reference, so
 * the tests can tamper with them in place. The later tests require ArchiveError for damaged,
 * truncated, non-archive, deeply nested and expanding input. Entry must be registered before any
 * decode, which the namespace-scope Registered object does when the program loads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Ref.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

using namespace ns::plist;
using ns::ArchiveError;
using ns::KeyedArchiver;
using ns::KeyedUnarchiver;

namespace {

// An archivable record in the manner of the game's score: integer, boolean
// and object fields, and an optional nested record.
class Entry : public ns::Object, public ns::Coding {
public:
    std::int32_t level = 0;
    bool newEntry = false;
    Value alias;
    Value when;
    // A nested Entry. It lets an archive share one object between several references, and it lets
    // a test build a record that refers to itself, which archiving refuses.
    ns::Ref<Entry> previous;
    bool refuse = false;  // initWithCoder answers false

    // This becomes the "$classname" of the class entry, and it matches the name registered below,
    // which is how decoding maps the record back to Entry and how indexOfRecord finds it.
    std::string archiveClassName() const override { return "Entry"; }
    // The archive keys are not always the field names: `when` is stored as "timestamp". Tampering
    // cases must use the archive keys.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override {
        coder.encodeInt(level, "level");
        coder.encodeBool(newEntry, "newEntry");
        coder.encodeObject(alias, "alias");
        coder.encodeObject(when, "timestamp");
        coder.encodeObject(previous, "previous");
    }
    bool initWithCoder(ns::KeyedUnarchiver& coder) override {
        level = coder.decodeInt32("level");
        newEntry = coder.decodeBool("newEntry");
        alias = coder.decodeObject("alias");
        when = coder.decodeObject("timestamp");
        // object<Entry>() gives the decoded object as an Entry pointer; the shared-reference test
        // compares these pointers for identity.
        previous = coder.decodeObject("previous").object<Entry>();
        // "note" is never encoded. Only the tampering case puts a reference to an integer here,
        // and reading it as a string must make the whole decode throw.
        if (coder.containsValue("note")) (void)coder.decodeObject("note").asString();
        // Returning false is how the class refuses a record. "refuse" is never encoded, so normal
        // archives decode it as false and succeed; only the tampering case that sets it to true is
        // refused.
        return !coder.decodeBool("refuse");
    }
};

// An Object without Coding, used to check that archiving it throws.
class NotArchivable : public ns::Object {};

// Runs at load, before any test, so every unarchive can build Entry from its class name.
struct Registered {
    Registered() { ns::registerArchivableClass<Entry>("Entry"); }
} registered;

Value fixture() {
    return KeyedUnarchiver::unarchiveObjectWithFile(std::string(VELMORA_TEST_DATA) + "/fixtures/peer_message.plist");
}

// The archive of `root` as a property-list value, for tampering.
Value archiveOf(const Value& root) { return KeyedArchiver::archive(root); }
Array& objectsOf(Value& archive) { return archive.asDictionary().at("$objects").asArray(); }

// Index 0 doubles as "not found": a well-formed archive keeps the "$null" string there, which has
// no "$classname".
std::size_t indexOfClass(const Array& objects, const std::string& name) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Value* n = objects[i].find("$classname");
        if (n && n->asString() == name) return i;
    }
    return 0;
}

// Finds the first object whose "$class" reference points at that class entry. For example, if the
// NSArray class entry sits at index 4, it returns the first record with "$class" equal to Uid 4.
std::size_t indexOfRecord(const Array& objects, const std::string& className) {
    const std::size_t cls = indexOfClass(objects, className);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Value* c = objects[i].find("$class");
        if (c && c->asUid().value == cls) return i;
    }
    return 0;
}

}  // namespace

TEST(PlistArchiveTest, DecodesTheHandWrittenFixture) {
    const Value message = fixture();
    ASSERT_TRUE(message.isDictionary()) << message.debugString();
    EXPECT_EQ(message.size(), 6u);
    EXPECT_EQ(message.find("MessageType")->asInteger(), 2);
    EXPECT_EQ(message.find("GameMode")->asInteger(), -1);
    EXPECT_EQ(message.find("Alias")->asString(), "Tower & Apron");
    EXPECT_EQ(message.find("Ratio")->asReal(), 0.5);
    EXPECT_TRUE(message.find("Accepted")->asBool());
    const Value expectedLevels = Array{11, 1.0, Value(), "Alias"};
    EXPECT_EQ(*message.find("Levels"), expectedLevels);
    // The 1.0 must stay a real rather than become the integer 1, which the equality above might
    // not reveal.
    EXPECT_TRUE(message.find("Levels")->asArray()[1].isReal());
}

// Each of the value kinds has to survive both encodings; the kind checks guard against a bool or a
// real coming back as an integer.
TEST(PlistArchiveTest, RoundTripsPlainValuesInBothForms) {
    const Value root = Dictionary{
        {"MessageType", 0},
        {"TossValue", 57},
        {"flag", true},
        {"ratio", 1.0},
        {"names", Array{"a", "b", "a", ""}},
        {"blob", Data{1, 2, 3}},
        {"when", Date{1234.5}},
        {"inner", Dictionary{{"x", Array{}}, {"y", Dictionary{}}}},
        {"nothing", Value()},
    };
    for (Format format : {Format::Binary, Format::Xml}) {
        const Value back = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedData(root, format));
        EXPECT_EQ(back, root) << back.debugString();
        EXPECT_TRUE(back.find("flag")->isBool());
        EXPECT_TRUE(back.find("ratio")->isReal());
    }
}

TEST(PlistArchiveTest, WritesTheKeyedArchiverLayout) {
    const Value archive = archiveOf(Dictionary{{"MessageType", 3}, {"list", Array{"x"}}, {"blob", Data{7}}});
    EXPECT_EQ(archive.find("$archiver")->asString(), "NSKeyedArchiver");
    EXPECT_EQ(archive.find("$version")->asInteger(), 100000);
    const Array& objects = archive.find("$objects")->asArray();
    // Index 0 is always "$null", and references to it stand for a null value.
    EXPECT_EQ(objects[0].asString(), "$null");
    const Value& root = objects.at(archive.find("$top")->find("root")->asUid().value);
    const Value& cls = objects.at(root.find("$class")->asUid().value);
    EXPECT_EQ(cls.find("$classname")->asString(), "NSDictionary");
    EXPECT_EQ(*cls.find("$classes"), Value(Array{"NSDictionary", "NSObject"}));
    // The dictionary is stored as parallel lists, "NS.keys" and "NS.objects", whose entries are
    // UID references into "$objects".
    EXPECT_EQ(root.find("NS.keys")->size(), 3u);
    EXPECT_TRUE(root.find("NS.objects")->asArray()[0].isUid());
    EXPECT_NE(indexOfClass(objects, "NSArray"), 0u);
    EXPECT_NE(indexOfRecord(objects, "NSData"), 0u);
    EXPECT_EQ(*objects[indexOfRecord(objects, "NSData")].find("NS.data"), Value(Data{7}));
}

TEST(PlistArchiveTest, RoundTripsArchivableObjectsAndSharedReferences) {
    auto first = ns::adopt(new Entry());
    first->level = 4;
    first->newEntry = true;
    first->alias = "Ada";
    first->when = Date{5000.0};
    auto second = ns::adopt(new Entry());
    second->level = -1;
    second->previous = first;
    // `first` appears twice and is also `second`'s previous, so a decoder that copied per
    // reference would yield three separate Entry objects instead of one.
    const Value queue = Array{first, second, first};

    const auto bytes = KeyedArchiver::archivedData(queue);
    const Value back = KeyedUnarchiver::unarchiveObject(bytes);
    ASSERT_EQ(back.size(), 3u);
    Entry* a = back.asArray()[0].object<Entry>();
    Entry* b = back.asArray()[1].object<Entry>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->level, 4);
    EXPECT_TRUE(a->newEntry);
    EXPECT_EQ(a->alias, Value("Ada"));
    EXPECT_EQ(a->when, Value(Date{5000.0}));
    EXPECT_EQ(b->level, -1);
    EXPECT_FALSE(b->newEntry);
    // An unset Value field round-trips as null.
    EXPECT_TRUE(b->alias.isNull());
    // One object in the archive stays one object after decoding.
    EXPECT_EQ(b->previous.get(), a);
    EXPECT_EQ(back.asArray()[2].object<Entry>(), a);
}

TEST(PlistArchiveTest, ArchivingRefusesWhatItCannotStore) {
    auto plain = ns::adopt(new NotArchivable());
    EXPECT_THROW(KeyedArchiver::archivedData(Array{plain}), ArchiveError);
    auto loop = ns::adopt(new Entry());
    loop->previous = loop;  // refers to itself
    EXPECT_THROW(KeyedArchiver::archivedData(loop), ArchiveError);
    // Clears the self-reference so the Entry is not kept alive by itself.
    loop->previous = nullptr;
    // A bare UID is an archive-internal reference, not a value that can be archived.
    EXPECT_THROW(KeyedArchiver::archivedData(Uid{3}), ArchiveError);
}

TEST(PlistArchiveTest, DamagedArchivesAreRefusedWithAClearError) {
    auto entry = ns::adopt(new Entry());
    entry->alias = "x";
    const Value good = archiveOf(Dictionary{{"MessageType", 2}, {"list", Array{1, 2}}, {"entry", entry}});
    // The untampered archive must decode, so each later throw is caused by its tamper alone.
    ASSERT_NO_THROW(KeyedUnarchiver::decodeArchive(good));

    using Tamper = void (*)(Value&);
    const std::vector<std::pair<const char*, Tamper>> cases = {
        {"wrong archiver", [](Value& a) { a.asDictionary()["$archiver"] = "NSArchiver"; }},
        {"wrong version", [](Value& a) { a.asDictionary()["$version"] = 99999; }},
        {"no objects", [](Value& a) { a.asDictionary().erase("$objects"); }},
        {"no $null", [](Value& a) { objectsOf(a)[0] = "null"; }},
        {"root not a reference", [](Value& a) { a.asDictionary()["$top"] = Dictionary{{"root", 1}}; }},
        {"root out of range", [](Value& a) { a.asDictionary()["$top"] = Dictionary{{"root", Uid{1000}}}; }},
        {"key reference out of range",
         [](Value& a) {
             auto& objs = objectsOf(a);
             objs[indexOfRecord(objs, "NSDictionary")].asDictionary()["NS.keys"].asArray()[0] = Uid{77};
         }},
        {"key not a string",
         [](Value& a) {
             auto& objs = objectsOf(a);
             // This is the index the pushed integer will occupy, so the key now refers to a
             // number.
             const std::size_t numberIndex = objs.size();
             objs.push_back(5);
             objs[indexOfRecord(objs, "NSDictionary")].asDictionary()["NS.keys"].asArray()[0] = Uid{numberIndex};
         }},
        {"keys and objects differ",
         [](Value& a) {
             auto& objs = objectsOf(a);
             // Leaves "NS.objects" one entry shorter than "NS.keys".
             objs[indexOfRecord(objs, "NSDictionary")].asDictionary()["NS.objects"].asArray().pop_back();
         }},
        {"array holds itself",
         [](Value& a) {
             auto& objs = objectsOf(a);
             const std::size_t arr = indexOfRecord(objs, "NSArray");
             // The array's first element now refers to the array itself, a cycle.
             objs[arr].asDictionary()["NS.objects"].asArray()[0] = Uid{arr};
         }},
        {"no $class", [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "NSArray")].asDictionary().erase("$class"); }},
        {"class record is a string",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfClass(objs, "NSArray")] = "NSArray"; }},
        {"unknown class",
         [](Value& a) {
             auto& objs = objectsOf(a);
             // A class name that decoding does not know.
             objs[indexOfClass(objs, "NSArray")].asDictionary()["$classname"] = "NSFileHandle";
         }},
        {"NS.objects not an array",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "NSArray")].asDictionary()["NS.objects"] = 3; }},
        {"integer field holds a string",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "Entry")].asDictionary()["level"] = "four"; }},
        {"integer field beyond 32 bits",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "Entry")].asDictionary()["level"] = 1LL << 40; }},
        {"object field not a reference",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "Entry")].asDictionary()["alias"] = "inline"; }},
        {"record refers to itself",
         [](Value& a) {
             auto& objs = objectsOf(a);
             const std::size_t e = indexOfRecord(objs, "Entry");
             // The Entry's "previous" now points back at the Entry itself.
             objs[e].asDictionary()["previous"] = Uid{e};
         }},
        {"record with a field its class reads as a string",
         [](Value& a) {
             auto& objs = objectsOf(a);
             objs.push_back(12);
             objs[indexOfRecord(objs, "Entry")].asDictionary()["note"] = Uid{objs.size() - 1};
         }},
        {"record refused by its class",
         [](Value& a) { auto& objs = objectsOf(a); objs[indexOfRecord(objs, "Entry")].asDictionary()["refuse"] = true; }},
        {"an array as an object", [](Value& a) { objectsOf(a).push_back(Array{}); a.asDictionary()["$top"] = Dictionary{{"root", Uid{objectsOf(a).size() - 1}}}; }},
    };
    for (const auto& [name, tamper] : cases) {
        SCOPED_TRACE(name);
        // Each case tampers with a fresh copy, so the damage never accumulates between cases.
        Value bad = good;
        tamper(bad);
        try {
            KeyedUnarchiver::decodeArchive(bad);
            ADD_FAILURE() << "accepted";
        } catch (const ArchiveError& e) {
            // The message must say something, not merely be present.
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
}

TEST(PlistArchiveTest, TruncatedAndNonArchiveBytesAreRefused) {
    const auto bytes = KeyedArchiver::archivedData(Dictionary{{"MessageType", 4}, {"names", Array{"a", "b"}}});
    // Every third prefix is tried, starting with the empty one; none is a whole archive.
    for (std::size_t n = 0; n < bytes.size(); n += 3) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(KeyedUnarchiver::unarchiveObject(cut), ArchiveError) << "length " << n;
    }
    // A valid property list that is no archive.
    EXPECT_THROW(KeyedUnarchiver::unarchiveObject(write(Dictionary{{"MessageType", 4}})), ArchiveError);
    // A valid property list that is only the "$null" string, with no archive dictionary around it.
    EXPECT_THROW(KeyedUnarchiver::unarchiveObject(write(Value("$null"))), ArchiveError);
}

TEST(PlistArchiveTest, DeepChainsAndExpansionBombsAreRefused) {
    // 2000 arrays each holding the next: far beyond the nesting limit.
    Array objects{"$null", Dictionary{{"$classname", "NSArray"}, {"$classes", Array{"NSArray"}}}};
    // The array at index i+2 holds a reference to i+3. The last one (i = 1999, at index 2001) gets
    // 0, the "$null" entry, because 2002 is past the end, so the chain is 2000 arrays deep.
    for (std::uint64_t i = 0; i < 2000; ++i)
        objects.push_back(Dictionary{{"$class", Uid{1}}, {"NS.objects", Array{Uid{i + 3 < 2002 ? i + 3 : 0}}}});
    Value deep = Dictionary{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", Dictionary{{"root", Uid{2}}}},
                            {"$objects", objects}};
    EXPECT_THROW(KeyedUnarchiver::decodeArchive(deep), ArchiveError);

    // 40 arrays each holding the next one ten times: 10^40 values when expanded.
    Array bomb{"$null", Dictionary{{"$classname", "NSArray"}, {"$classes", Array{"NSArray"}}}};
    // The array at index i+2 lists index i+3 ten times. The last array, at index 41, points at the
    // integer 7 pushed next, so full expansion would be 10^40 sevens.
    for (std::uint64_t i = 0; i < 40; ++i) bomb.push_back(Dictionary{{"$class", Uid{1}}, {"NS.objects", Array(10, Uid{i + 3})}});
    bomb.push_back(7);
    Value big = Dictionary{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", Dictionary{{"root", Uid{2}}}},
                           {"$objects", bomb}};
    EXPECT_THROW(KeyedUnarchiver::decodeArchive(big), ArchiveError);

    // One 1 MiB data object listed 1000 times.
    Array heavy{"$null", Dictionary{{"$classname", "NSArray"}, {"$classes", Array{"NSArray"}}},
                Dictionary{{"$class", Uid{1}}, {"NS.objects", Array(1000, Uid{3})}}, Data(1 << 20, 7)};
    Value wide = Dictionary{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", Dictionary{{"root", Uid{2}}}},
                            {"$objects", heavy}};
    EXPECT_THROW(KeyedUnarchiver::decodeArchive(wide), ArchiveError);
}
