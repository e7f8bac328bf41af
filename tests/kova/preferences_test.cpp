// The preference store: first run, persistence across a restart, typed
// values and string coercion, damaged files, interrupted writes, threads.
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "KovaTestSupport.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/PropertyList.h"

namespace {

using ns::plist::Value;
namespace fs = std::filesystem;

// Exercises the preference store through its shared instance and through extra stores opened on
// the same file, which read what a later process would find on disk. Values set through the typed
// setters live in memory until a flush writes the whole dictionary as a property list, so
// reopened() sees only what has reached the file. The tests cover the first run, coercion between
// numbers, strings and booleans, refused values, damaged files, write steps forced to fail through
// the write-failure hook, a home with no Documents folder, and setters racing with flushes on
// several threads.
class KovaPreferences : public KovaHomeTest {
protected:
    // Drains objects autoreleased during a test when the fixture is destroyed, including the
    // stores returned by instance() and reopened().
    ns::AutoreleasePool pool;

    // A second store on the shared store's file: what the next process sees.
    KOVAPreferences* reopened() { return KOVAPreferences::preferencesWithFile(prefsFile().string()); }
};

TEST_F(KovaPreferences, FirstRunCreatesTheDocumentsFolderAndAnEmptyFile) {
    // Precondition: the Documents folder is absent, so instance() itself has to create it.
    ASSERT_FALSE(fs::exists(documents()));
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // instance() hands back the same pointer on every call.
    EXPECT_EQ(KOVAPreferences::instance(), prefs);
    EXPECT_EQ(KOVAPreferences::documentsPath(), documents().string());
    EXPECT_EQ(prefs->filePath(), prefsFile().string());
    EXPECT_TRUE(prefs->isFirstRun());
    ASSERT_TRUE(fs::exists(prefsFile()));
    // The new file holds an empty dictionary rather than zero bytes, so a later open can parse it.
    EXPECT_EQ(ns::plist::readFile(prefsFile()), Value(ns::plist::Dictionary{}));

    // Absent keys return the caller's default. The defaults differ here so that each check proves
    // the default was used.
    EXPECT_TRUE(prefs->getBoolPreference("SoundOn", true));
    EXPECT_FALSE(prefs->getBoolPreference("ControlsLeft", false));
    // With no default given, an absent integer reads as 0 and an absent string as nullopt.
    EXPECT_EQ(prefs->getIntPreference("launchCount"), 0);
    EXPECT_EQ(prefs->getStringPreference("name"), std::nullopt);
    EXPECT_EQ(prefs->getStringPreference("name", "Ace"), "Ace");
    // getPreference gives a null Value for an absent key, or the Value passed as default.
    EXPECT_TRUE(prefs->getPreference("SoundOn").isNull());
    EXPECT_EQ(prefs->getPreference("SoundOn", Value(7)), Value(7));

    // A store on a path whose folder is missing creates it too.
    KOVAPreferences* other = KOVAPreferences::preferencesWithFile((root_ / "a" / "b" / "p.plist").string());
    // The missing folders a/b are created along with the file.
    EXPECT_TRUE(other->isFirstRun());
    EXPECT_TRUE(fs::exists(root_ / "a" / "b" / "p.plist"));
}

TEST_F(KovaPreferences, FlushedValuesSurviveARestartAndUnflushedOnesDoNot) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    prefs->setBoolValue(false, "SoundOn");
    prefs->setBoolValue(true, "ControlsLeft");
    prefs->setStringValue("Maverick", "name");
    prefs->setIntValue(12, "launchCount");
    prefs->setValue(Value(ns::plist::Array{1, "two", 3.5}), "list");
    // flush returns true once the whole dictionary is on disk.
    EXPECT_TRUE(prefs->flush());

    prefs->setStringValue("Goose", "name");  // not flushed
    // Reads the file, which still holds "Maverick", because the "Goose" change was never flushed.
    KOVAPreferences* second = reopened();
    EXPECT_FALSE(second->isFirstRun());
    // The default of true shows that the stored false is what comes back.
    EXPECT_FALSE(second->getBoolPreference("SoundOn", true));
    EXPECT_TRUE(second->getBoolPreference("ControlsLeft"));
    EXPECT_EQ(second->getStringPreference("name"), "Maverick");
    EXPECT_EQ(second->getIntPreference("launchCount"), 12);
    EXPECT_EQ(second->getPreference("list"), Value(ns::plist::Array{1, "two", 3.5}));

    // Booleans are stored as booleans, not integers.
    EXPECT_TRUE(ns::plist::readFile(prefsFile()).find("SoundOn")->isBool());

    // The shared store flushes as it goes; the next one reads everything.
    KOVAPreferences::resetSharedInstanceForTesting();
    // The fresh shared store reads "Goose". The old shared instance had written its unflushed
    // change by the time it was reset, even though reopened() above still saw "Maverick".
    KOVAPreferences* restarted = KOVAPreferences::instance();
    EXPECT_NE(restarted, nullptr);
    EXPECT_FALSE(restarted->isFirstRun());
    EXPECT_EQ(restarted->getStringPreference("name"), "Goose");
}

TEST_F(KovaPreferences, TypedValuesRoundTripThroughTheFile) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // Each setter is given an extreme of its width to show that no bits are lost in the file.
    prefs->setShortValue(-32768, "short");
    prefs->setUnsignedShortValue(65535, "ushort");
    prefs->setIntValue(std::numeric_limits<std::int32_t>::min(), "int");
    prefs->setUnsignedIntValue(4'000'000'000u, "uint");
    prefs->setIntegerValue(-5, "integer");
    prefs->setUnsignedIntegerValue(7u, "uinteger");
    prefs->setLongValue(2'147'483'647, "long");
    prefs->setUnsignedLongValue(4'294'967'295u, "ulong");
    prefs->setLongLongValue(std::numeric_limits<std::int64_t>::min(), "llong");
    prefs->setUnsignedLongLongValue(std::numeric_limits<std::uint64_t>::max(), "ullong");
    prefs->setFloatValue(0.1f, "float");
    prefs->setDoubleValue(1e300, "double");
    ASSERT_TRUE(prefs->flush());

    KOVAPreferences* p = reopened();
    EXPECT_EQ(p->getShortPreference("short"), -32768);
    EXPECT_EQ(p->getUnsignedShortPreference("ushort"), 65535);
    EXPECT_EQ(p->getIntPreference("int"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(p->getUnsignedIntPreference("uint"), 4'000'000'000u);
    EXPECT_EQ(p->getIntegerPreference("integer"), -5);
    EXPECT_EQ(p->getUnsignedIntegerPreference("uinteger"), 7u);
    EXPECT_EQ(p->getLongPreference("long"), 2'147'483'647);
    EXPECT_EQ(p->getUnsignedLongPreference("ulong"), 4'294'967'295u);
    EXPECT_EQ(p->getLongLongPreference("llong"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(p->getUnsignedLongLongPreference("ullong"), std::numeric_limits<std::uint64_t>::max());
    // Exact equality holds because 0.1f is kept as its widened double and narrows back to the same
    // float, as the string read below shows.
    EXPECT_EQ(p->getFloatPreference("float"), 0.1f);
    EXPECT_EQ(p->getDoublePreference("double"), 1e300);

    // Numbers convert among the types the way number objects do.
    EXPECT_EQ(p->getIntPreference("float"), 0);
    // Integers narrow by keeping the low bits. 4,000,000,000 minus 61035 × 65536 leaves 10240.
    EXPECT_EQ(p->getShortPreference("uint"), static_cast<std::int16_t>(4'000'000'000u));  // wraps
    // Doubles outside the int32 range clamp: 1e300 gives INT32_MAX.
    EXPECT_EQ(p->getIntPreference("double"), std::numeric_limits<std::int32_t>::max());  // saturates
    // Any nonzero number reads as true, so -5 is true.
    EXPECT_TRUE(p->getBoolPreference("integer"));
    EXPECT_EQ(p->getStringPreference("integer"), "-5");
    // A string read of a float shows all 17 significant digits of the widened double, not "0.1".
    EXPECT_EQ(p->getStringPreference("float"), "0.10000000149011612");
}

TEST_F(KovaPreferences, StringsAreReadAsNumbers) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // One row per stored text, with the expected result for each getter.
    struct Case {
        const char* text;
        std::int32_t asInt;
        std::uint16_t asUShort;
        double asDouble;
        bool asBool;
    };
    // The rows show the rules. Leading spaces are skipped and trailing junk stops the number,
    // integer reads drop the fraction, and out-of-range text clamps instead of wrapping ("-7" as
    // unsigned short is 0, and "99999999999" is INT32_MAX and 65535). Booleans accept "YES" and
    // "true", and otherwise follow the integer reading, so "0.5" is false.
    const Case cases[] = {
        {"1", 1, 1, 1.0, true},
        {"  42abc", 42, 42, 42.0, true},
        {"3.9", 3, 3, 3.9, true},
        {"-7", -7, 0, -7.0, true},
        {"0.5", 0, 0, 0.5, false},
        {"99999999999", std::numeric_limits<std::int32_t>::max(), 65535, 99999999999.0, true},
        {"YES", 0, 0, 0.0, true},
        {"true", 0, 0, 0.0, true},
        {"no", 0, 0, 0.0, false},
        {"", 0, 0, 0.0, false},
        {"abc", 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the text being tested.
        SCOPED_TRACE(c.text);
        // The same key is overwritten on each pass, so no row depends on an earlier one.
        prefs->setStringValue(c.text, "k");
        EXPECT_EQ(prefs->getIntPreference("k"), c.asInt);
        // The default is only for an absent key, not for a string that reads as 0.
        EXPECT_EQ(prefs->getIntPreference("k", 77), c.asInt);
        EXPECT_EQ(prefs->getUnsignedShortPreference("k"), c.asUShort);
        EXPECT_DOUBLE_EQ(prefs->getDoublePreference("k"), c.asDouble);
        // Passing the opposite of the expected value as the default proves the result comes from
        // the string.
        EXPECT_EQ(prefs->getBoolPreference("k", !c.asBool), c.asBool);
        // The text itself comes back unchanged, spaces and junk included.
        EXPECT_EQ(prefs->getStringPreference("k"), c.text);
    }
    // The text is exactly UINT64_MAX. The signed read clamps it to INT64_MAX.
    prefs->setStringValue("18446744073709551615", "big");
    EXPECT_EQ(prefs->getUnsignedLongLongPreference("big"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(prefs->getLongLongPreference("big"), std::numeric_limits<std::int64_t>::max());
}

TEST_F(KovaPreferences, RemovingAndRefusedValues) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    prefs->setStringValue("x", "name");
    // Setting nullopt deletes the key instead of storing an empty string.
    prefs->setStringValue(std::nullopt, "name");
    EXPECT_TRUE(prefs->getPreference("name").isNull());

    prefs->setIntValue(3, "n");
    // A null Value likewise deletes the key.
    prefs->setValue(Value(), "n");
    EXPECT_TRUE(prefs->getPreference("n").isNull());

    prefs->setIntValue(4, "n");
    prefs->removePreference("n");
    // Removing a key that was never set is harmless.
    prefs->removePreference("never-there");
    EXPECT_EQ(prefs->getIntPreference("n", -1), -1);

    // Values that are neither numbers nor strings read as absent.
    prefs->setValue(Value(ns::plist::Dictionary{{"a", 1}}), "dict");
    // A dictionary is not a number, so the integer read falls back to the default of 9.
    EXPECT_EQ(prefs->getIntPreference("dict", 9), 9);
    EXPECT_EQ(prefs->getStringPreference("dict"), std::nullopt);
    // The boolean read also ignores the dictionary and returns the default of true.
    EXPECT_TRUE(prefs->getBoolPreference("dict", true));

    // What a property list cannot hold is refused and changes nothing.
    prefs->setIntValue(5, "keep");
    // A store object is an ns::Object but not a property-list type. adopt takes the reference from
    // new.
    ns::Ref<ns::Object> object = ns::Ref<ns::Object>::adopt(new KOVAPreferences);
    // Refusal is reported by throwing ns::plist::Error.
    EXPECT_THROW(prefs->setValue(Value(object.get()), "keep"), ns::plist::Error);
    // A null Value may not be nested inside an array, so the whole array is refused.
    EXPECT_THROW(prefs->setValue(Value(ns::plist::Array{Value()}), "keep"), ns::plist::Error);
    // After both refusals the earlier value 5 is still in place.
    EXPECT_EQ(prefs->getIntPreference("keep"), 5);
    // Nothing unwritable was left in memory, so the flush still succeeds.
    EXPECT_TRUE(prefs->flush());
}

TEST_F(KovaPreferences, UnreadableFileIsMovedAsideAndTheStoreStillWorks) {
    // Three ways a file can fail to load: text that is not a property list, XML cut off
    // mid-dictionary, and a valid list whose root is an array.
    const std::string damaged[] = {
        "not a property list at all",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SoundOn</key>",  // truncated
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>",  // not a dictionary
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        // Dropping the shared instance makes instance() load the damaged file afresh on each pass.
        KOVAPreferences::resetSharedInstanceForTesting();
        fs::remove_all(documents());
        writeText(prefsFile(), text);

        // Collects log output while in scope, so the store's warning can be checked.
        ns::LogCapture log;
        KOVAPreferences* prefs = KOVAPreferences::instance();
        EXPECT_TRUE(log.contains("unreadable"));
        // A file existed, even though it was unreadable, so this is not a first run.
        EXPECT_FALSE(prefs->isFirstRun());
        // The unreadable bytes are kept unchanged beside the store, under the ".damaged" suffix.
        EXPECT_EQ(readText(prefsFile().string() + ".damaged"), text);
        // The store starts empty, so the default of true is returned.
        EXPECT_TRUE(prefs->getBoolPreference("SoundOn", true));

        // The store can still save over the damaged path, and a new store reads what it saved.
        prefs->setBoolValue(false, "SoundOn");
        EXPECT_TRUE(prefs->flush());
        EXPECT_FALSE(reopened()->getBoolPreference("SoundOn", true));
    }
}

TEST_F(KovaPreferences, AnInterruptedFlushLeavesThePreviousFile) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    prefs->setIntValue(1, "n");
    ASSERT_TRUE(prefs->flush());
    // The bytes that every failed flush must leave in place.
    const std::string before = readText(prefsFile());

    // The failure is logged only on the first pass.
    bool first = true;
    for (auto step : {ns::plist::WriteStep::Create, ns::plist::WriteStep::Write, ns::plist::WriteStep::Sync,
                      ns::plist::WriteStep::Rename}) {
        // The hook returns true for the one step that should fail, so each pass breaks a different
        // stage of the write.
        ns::plist::setWriteFailureHook([step](ns::plist::WriteStep s) { return s == step; });
        // A real change, so each flush has new content that it fails to write.
        prefs->setIntValue(2, "n");
        ns::LogCapture log;
        EXPECT_FALSE(prefs->flush());
        // Said once a run, not at every flush.
        EXPECT_EQ(log.contains("Cannot save preferences"), first);
        // The file is byte-for-byte what it was, whichever step failed.
        EXPECT_EQ(readText(prefsFile()), before);
        first = false;
    }
    // The failures are recorded where other code can query them.
    EXPECT_TRUE(ns::home::saveHasFailed());
    // Clearing the hook lets writes succeed again.
    ns::plist::setWriteFailureHook(nullptr);
    EXPECT_EQ(prefs->getIntPreference("n"), 2);  // memory keeps the change
    ASSERT_TRUE(prefs->flush());
    EXPECT_EQ(reopened()->getIntPreference("n"), 2);
    // No temporary files are left beside it.
    int files = 0;
    // Counts every entry in Documents. Only the preferences file should remain, with no temporary
    // file from any failed step.
    for (const auto& entry : fs::directory_iterator(documents())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(KovaPreferences, WithoutADocumentsDirectoryTheStoreWorksInMemory) {
    // A plain file sits where the home folder should be, so Documents cannot be created under it.
    writeText(root_ / "not-a-folder", "x");
    ::setenv("VELMORA_HOME", (root_ / "not-a-folder").c_str(), 1);
    ns::LogCapture log;
    // instance() still returns a store, after logging that there is no Documents directory.
    KOVAPreferences* prefs = KOVAPreferences::instance();
    EXPECT_TRUE(log.contains("No Documents directory"));
    prefs->setBoolValue(true, "MusicOn");
    EXPECT_TRUE(prefs->getBoolPreference("MusicOn"));
    // Without a folder the flush fails and logs, but the value stays readable in memory.
    EXPECT_FALSE(prefs->flush());
    EXPECT_TRUE(log.contains("Cannot save preferences"));
}

TEST_F(KovaPreferences, PlainInitHandsBackTheSharedStoreWithAWarning) {
    KOVAPreferences* shared = KOVAPreferences::instance();
    // The retain count before the plain init, for comparison.
    const unsigned count = shared->retainCount();
    ns::LogCapture log;
    // Plain init on a fresh object returns the shared store with one extra retain. The release
    // below balances that retain.
    KOVAPreferences* made = (new KOVAPreferences)->init();
    EXPECT_EQ(made, shared);
    EXPECT_EQ(shared->retainCount(), count + 1);
    made->release();
    EXPECT_TRUE(log.contains("Warning: Attempt to traditionally instantiate an object of class KOVAPreferences. "
                             "Returning retained instance of singleton."));
}

TEST_F(KovaPreferences, SettersAndFlushesFromSeveralThreads) {
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // Four threads each write 50 keys of their own, named "t<thread>k<key>".
    constexpr int kThreads = 4, kKeys = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([prefs, t] {
            for (int k = 0; k < kKeys; ++k) {
                prefs->setIntValue(k, "t" + std::to_string(t) + "k" + std::to_string(k));
                if (k % 10 == 0) prefs->flush();
                (void)prefs->getIntPreference("t0k0");
            }
        });
    for (auto& th : threads) th.join();
    // The last flush must hold every key from every thread.
    ASSERT_TRUE(prefs->flush());
    KOVAPreferences* p = reopened();
    // A default of -1 exposes any key that a concurrent set or flush lost.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(p->getIntPreference("t" + std::to_string(t) + "k" + std::to_string(k), -1), k);
}

}  // namespace
