/*
 * Exercises the bundle layer against the fixture Resources tree and scratch directories. It covers
 * resource lookup by name, type and subdirectory, and sub-bundles with their own info
 * dictionaries. It also covers the main bundle's info defaults and the path it is found at, the
 * home directories chosen from environment variables, device profiles and the stored device
 * identifier. Finally it covers UserDefaults persistence, typed reads and its handling of damaged
 * files, failed writes and values the file cannot hold. Environment changes are made with
 * ScopedEnv inside a block, and files go in directories from freshDir, so each block sets only
 * what it asserts on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace ns;

namespace {

// Every expected resource path below is built from this root.
const std::string kResources = std::string(VELMORA_TEST_DATA) + "/fixtures/Resources";

class BundleTest : public ::testing::Test {
protected:
    // The main bundle is pointed at the fixtures before each test; the empty path in TearDown
    // makes a later mainBundle fall back to defaultMainBundlePath rather than keep a directory a
    // test switched to.
    void SetUp() override { Bundle::setMainBundlePath(kResources); }
    void TearDown() override { Bundle::setMainBundlePath(""); }
    // As a member the pool is built before SetUp and destroyed after TearDown, so it spans the
    // whole test.
    AutoreleasePool pool;
};

}  // namespace

TEST_F(BundleTest, FindsResourcesByNameTypeAndDirectory) {
    struct Case {
        // expected is relative to the fixture root, or null when the lookup must return an empty
        // string.
        const char *name, *type, *dir, *expected;
    };
    // A type with or without its leading dot, or a name already carrying its extension, finds the
    // same file; a file in a subdirectory is found only when dir names it; an empty name finds
    // nothing even with a matching type.
    const Case cases[] = {
        {"airports", "plist", "", "airports.plist"},
        {"airports", ".plist", "", "airports.plist"},
        {"airports.plist", "", "", "airports.plist"},
        {"README", "", "", "README"},
        {"airports", "xml", "", nullptr},
        {"hud", "fnt", "fonts", "fonts/hud.fnt"},
        {"hud", "fnt", "", nullptr},
        {"Harbor", "bundle", "", "Harbor.bundle"},
        {"airport", "xml", "Harbor.bundle", "Harbor.bundle/airport.xml"},
        {"", "plist", "", nullptr},
        // Names that would leave the bundle are never found.
        {"../../bundle_test", "cpp", "", nullptr},
        {"bundle_test", "cpp", "../..", nullptr},
        {"/etc/hostname", "", "", nullptr},
    };
    Bundle* main = Bundle::mainBundle();
    EXPECT_EQ(main->bundlePath(), kResources);
    for (const Case& c : cases) {
        // One loop covers every row, so the trace tags a failure with its name, type and
        // directory.
        SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.dir);
        const std::string expected = c.expected ? (fs::path(kResources) / c.expected).string() : "";
        EXPECT_EQ(main->pathForResource(c.name, c.type, c.dir), expected);
    }
}

TEST_F(BundleTest, SubBundlesHaveTheirOwnResourcesAndInfo) {
    Bundle* main = Bundle::mainBundle();
    // Sub-bundles are looked up by bare name: Harbor resolves to Harbor.bundle.
    Bundle* harbor = main->bundleForResource("Harbor");
    ASSERT_NE(harbor, nullptr);
    EXPECT_EQ(harbor->bundlePath(), kResources + "/Harbor.bundle");
    EXPECT_EQ(harbor->pathForResource("airport", "xml"), kResources + "/Harbor.bundle/airport.xml");
    EXPECT_EQ(harbor->pathForResource("night", "png"), "");
    EXPECT_EQ(harbor->pathForResource("airports", "plist"), "");  // the parent's files are not its own
    EXPECT_EQ(harbor->objectForInfoDictionaryKey("CFBundleName"), plist::Value("Harbor"));
    // A key Harbor's own info lacks is null: the main bundle's info is not inherited.
    EXPECT_TRUE(harbor->objectForInfoDictionaryKey("CFBundleVersion").isNull());

    Bundle* lagoon = main->bundleForResource("2-Lagoon");
    ASSERT_NE(lagoon, nullptr);
    // 2-Lagoon is still returned as a bundle while its info dictionary is empty.
    EXPECT_TRUE(lagoon->infoDictionary().empty());
    EXPECT_EQ(main->bundleForResource("Missing"), nullptr);
    // A regular file or an empty path gives no bundle.
    EXPECT_EQ(Bundle::bundleWithPath(kResources + "/README"), nullptr);
    EXPECT_EQ(Bundle::bundleWithPath(""), nullptr);

    // The level list names bundles that the main bundle holds.
    const plist::Value levels = plist::readFile(main->pathForResource("airports", "plist"));
    // Each entry of airports.plist is a dictionary whose bundle key names a sub-bundle the main
    // bundle must hold.
    for (const auto& level : levels.asArray())
        EXPECT_NE(main->bundleForResource(level.find("bundle")->asString()), nullptr);
}

TEST_F(BundleTest, MainInfoDictionaryHasDefaultsUnderItsInfoPlist) {
    Bundle* main = Bundle::mainBundle();
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleVersion"), plist::Value("2.5"));
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleDisplayName"), plist::Value("Velmora"));
    EXPECT_TRUE(main->objectForInfoDictionaryKey("NoSuchKey").isNull());

    // A damaged Info.plist is logged and the defaults stand.
    const fs::path dir = testsupport::freshDir("bundle", "damaged-info");
    plist::writeFileAtomically(dir / "Info.plist", std::vector<std::uint8_t>{'<', 'd', 'i'});
    // Switching the path makes the next mainBundle call load the new directory, which is when the
    // unreadable Info.plist is logged, so the LogCapture must exist before that call.
    Bundle::setMainBundlePath(dir.string());
    LogCapture log;
    main = Bundle::mainBundle();
    EXPECT_TRUE(log.contains("Info.plist"));
    // Only the kind of CFBundleVersion is checked, while the display name must equal the default.
    EXPECT_TRUE(main->objectForInfoDictionaryKey("CFBundleVersion").isString());
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleDisplayName"), plist::Value("Velmora"));
}

TEST_F(BundleTest, MainBundleIsFoundBesideTheProgramOrWhereTheEnvironmentSays) {
    {
        testsupport::ScopedEnv env("VELMORA_RESOURCES", std::nullopt);
        // /proc/self/exe links to the running test binary, so with the variable unset the default
        // is the Resources directory beside it.
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        EXPECT_EQ(Bundle::defaultMainBundlePath(), (exe.parent_path() / "Resources").string());
    }
    {
        testsupport::ScopedEnv env("VELMORA_RESOURCES", kResources);
        EXPECT_EQ(Bundle::defaultMainBundlePath(), kResources);
        // The empty path makes mainBundle take defaultMainBundlePath, here the variable's value.
        Bundle::setMainBundlePath("");
        EXPECT_EQ(Bundle::mainBundle()->bundlePath(), kResources);
        EXPECT_NE(Bundle::mainBundle()->pathForResource("airports", "plist"), "");
    }
}

TEST(BundleHomeTest, HomeFollowsTheEnvironmentAndIsCreated) {
    const fs::path base = testsupport::freshDir("bundle", "home");
    {
        testsupport::ScopedEnv home("VELMORA_HOME", (base / "a").string());
        // Each path is the home root plus a fixed folder, and asking for Documents creates it, as
        // the is_directory check shows.
        EXPECT_EQ(home::documentsPath(), (base / "a" / "Documents").string());
        EXPECT_EQ(home::cachesPath(), (base / "a" / "Caches").string());
        EXPECT_EQ(home::applicationSupportPath(), (base / "a" / "Application Support").string());
        EXPECT_TRUE(fs::is_directory(base / "a" / "Documents"));
    }
    {
        testsupport::ScopedEnv home("VELMORA_HOME", std::nullopt);
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", (base / "xdg").string());
        // Without VELMORA_HOME an absolute XDG_DATA_HOME gives the root XDG_DATA_HOME/velmora.
        EXPECT_EQ(home::rootPath(), (base / "xdg" / "velmora").string());
    }
    {
        testsupport::ScopedEnv home("VELMORA_HOME", std::nullopt);
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        testsupport::ScopedEnv user("HOME", (base / "user").string());
        // A relative XDG_DATA_HOME is ignored and HOME/.local/share/velmora is used instead.
        EXPECT_EQ(home::documentsPath(), (base / "user" / ".local/share/velmora/Documents").string());
    }
    {
        // A home that cannot be made (a file is in the way) is reported.
        plist::writeFileAtomically(base / "file", std::vector<std::uint8_t>{'x'});
        testsupport::ScopedEnv home("VELMORA_HOME", (base / "file").string());
        // Documents cannot be created under a path that is a regular file, and that failure
        // surfaces as ns::Exception.
        EXPECT_THROW(home::documentsPath(), ns::Exception);
    }
}

TEST(BundleDeviceTest, ProfilesAreSelectable) {
    testsupport::ScopedEnv device("VELMORA_DEVICE", std::nullopt);
    // resetCurrent drops the current profile so the next query reads VELMORA_DEVICE again; unset,
    // it gives the pad profile at 1024 x 768 and scale 1.
    DeviceProfile::resetCurrent();
    EXPECT_EQ(device::userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    EXPECT_EQ(device::screenSize(), (ScreenSize{1024, 768}));
    EXPECT_EQ(device::screenScale(), 1.0f);
    EXPECT_EQ(device::model(), "iPad");
    // The portrait size swaps width and height: 1024 x 768 becomes 768 x 1024.
    EXPECT_EQ(DeviceProfile::current().portraitScreenSize(), (ScreenSize{768, 1024}));

    struct Case {
        const char* env;
        UserInterfaceIdiom idiom;
        float width, scale;
    };
    // phone and phone2x share a width of 480 and differ only in scale.
    for (const Case& c : {Case{"phone", UserInterfaceIdiom::Phone, 480, 1}, Case{"phone2x", UserInterfaceIdiom::Phone, 480, 2},
                          Case{"pad", UserInterfaceIdiom::Pad, 1024, 1}}) {
        SCOPED_TRACE(c.env);
        testsupport::ScopedEnv env("VELMORA_DEVICE", c.env);
        DeviceProfile::resetCurrent();
        EXPECT_EQ(device::userInterfaceIdiom(), c.idiom);
        EXPECT_EQ(device::screenSize().width, c.width);
        EXPECT_EQ(device::screenScale(), c.scale);
    }
    {
        testsupport::ScopedEnv env("VELMORA_DEVICE", "toaster");
        DeviceProfile::resetCurrent();
        // The variable is read at the first query after the reset, so the capture is made before
        // it; the unknown name falls back to the pad profile and is logged.
        LogCapture log;
        EXPECT_EQ(device::userInterfaceIdiom(), UserInterfaceIdiom::Pad);
        EXPECT_TRUE(log.contains("toaster"));
    }
    // setCurrent overrides the environment until the resetCurrent at the end.
    DeviceProfile::setCurrent(DeviceProfile::phone2x());
    EXPECT_EQ(device::model(), "iPhone");
    EXPECT_EQ(device::screenSize(), (ScreenSize{480, 320}));
    DeviceProfile::resetCurrent();
}

TEST(BundleDeviceTest, IdentifierIsMadeOncePerHome) {
    const fs::path dir = testsupport::freshDir("bundle", "identifier");
    const std::string file = (dir / "device-identifier").string();
    // fill builds a byte generator that writes n copies of value, so the identifier it makes is
    // predictable.
    auto fill = [](std::uint8_t value) {
        return [value](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, value); };
    };
    const std::string first = device::loadOrCreateIdentifier(file, fill(0xab));
    auto repeat = [](const std::string& pair) {
        std::string s;
        for (int i = 0; i < 20; ++i) s += pair;
        return s;
    };
    // Each byte becomes two hex digits: 20 bytes of 0xab give "ab" twenty times, 40 characters.
    EXPECT_EQ(first, repeat("ab"));
    EXPECT_EQ(device::loadOrCreateIdentifier(file, fill(0x01)), first);  // kept, not remade
    // A damaged identifier file is replaced.
    plist::writeFileAtomically(file, std::vector<std::uint8_t>{'z', 'z'});
    // Contents that are not a valid identifier are regenerated with the new generator, giving "01"
    // twenty times.
    EXPECT_EQ(device::loadOrCreateIdentifier(file, fill(0x01)), repeat("01"));

    // Two homes are two devices; one home keeps its identifier.
    std::string a, b;
    {
        testsupport::ScopedEnv home("VELMORA_HOME", (dir / "home-a").string());
        // uniqueIdentifier follows the current VELMORA_HOME: a second call in the same home
        // returns the same value.
        a = device::uniqueIdentifier();
        EXPECT_EQ(device::uniqueIdentifier(), a);
    }
    {
        testsupport::ScopedEnv home("VELMORA_HOME", (dir / "home-b").string());
        b = device::uniqueIdentifier();
    }
    // 40 characters is 20 bytes in hex, the same length as the identifiers made above.
    EXPECT_EQ(a.size(), 40u);
    EXPECT_NE(a, b);
}

TEST(BundleUserDefaultsTest, ValuesPersistWithTheirKinds) {
    const fs::path dir = testsupport::freshDir("bundle", "defaults");
    const std::string file = (dir / "defaults.plist").string();
    {
        // No synchronize is called in this scope, so the second instance reading the values shows
        // they reached the file by the time this one was destroyed.
        UserDefaults defaults(file);
        defaults.setBool(true, "SoundOn");
        defaults.setInteger(7, "launchCount");
        defaults.setDouble(1.0, "volume");
        defaults.setString("Ada", "name");
        defaults.setObject(plist::Array{plist::Dictionary{{"Score", 1200}, {"Category", "HS1"}}}, "ArchivedScores");
        defaults.setString("gone", "temp");
        defaults.setObject(plist::Value(), "temp");  // null removes
    }
    UserDefaults again(file);  // a later process
    EXPECT_EQ(again.objectForKey("SoundOn"), plist::Value(true));
    // 1.0 comes back as a real and true as a boolean, so each value keeps its kind across the
    // file.
    EXPECT_EQ(again.objectForKey("volume"), plist::Value(1.0));
    EXPECT_EQ(again.integerForKey("launchCount"), 7);
    EXPECT_EQ(again.stringForKey("name"), "Ada");
    ASSERT_EQ(again.arrayForKey("ArchivedScores").size(), 1u);
    EXPECT_EQ(*again.arrayForKey("ArchivedScores")[0].find("Category"), plist::Value("HS1"));
    EXPECT_TRUE(again.objectForKey("temp").isNull());
    // synchronize with nothing left to save still reports success.
    EXPECT_TRUE(again.synchronize());
}

TEST(BundleUserDefaultsTest, TypedReadsConvertOrFallBackToZero) {
    const fs::path dir = testsupport::freshDir("bundle", "typed");
    UserDefaults d((dir / "typed.plist").string());
    d.setString("YES", "yes");
    d.setString("12abc", "twelve");
    d.setString("0", "zeroText");
    d.setDouble(2.75, "real");
    d.setObject(plist::Data{1, 2}, "blob");
    EXPECT_TRUE(d.boolForKey("yes"));
    EXPECT_FALSE(d.boolForKey("zeroText"));
    // A string reads as true when it is YES or starts with a nonzero number, as 12abc does; "0"
    // reads as false.
    EXPECT_TRUE(d.boolForKey("twelve"));
    // The leading digits of 12abc give 12, and the real 2.75 is truncated to 2.
    EXPECT_EQ(d.integerForKey("twelve"), 12);
    EXPECT_EQ(d.integerForKey("real"), 2);
    EXPECT_EQ(d.doubleForKey("twelve"), 12.0);
    EXPECT_FALSE(d.boolForKey("absent"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
    // Data converts to no number and no string, giving 0 and an empty string; only dataForKey
    // returns it.
    EXPECT_EQ(d.integerForKey("blob"), 0);
    EXPECT_EQ(d.stringForKey("blob"), "");
    EXPECT_TRUE(d.arrayForKey("yes").empty());
    EXPECT_EQ(d.dataForKey("blob"), (plist::Data{1, 2}));
    // An array holding a null cannot be stored; the throw leaves the key unset.
    EXPECT_THROW(d.setObject(plist::Array{plist::Value()}, "bad"), plist::Error);
    EXPECT_TRUE(d.objectForKey("bad").isNull());
}

TEST(BundleUserDefaultsTest, DamagedFileIsKeptAsideAndFailedWritesAreRetried) {
    const fs::path dir = testsupport::freshDir("bundle", "damaged");
    const fs::path file = dir / "prefs.plist";
    // A truncated plist on disk, so the constructor finds the file damaged.
    plist::writeFileAtomically(file, std::vector<std::uint8_t>{'<', 'p'});
    {
        LogCapture log;
        UserDefaults d(file.string());
        EXPECT_TRUE(log.contains("damaged"));
        EXPECT_TRUE(d.objectForKey("anything").isNull());
        // The damaged file is kept aside under a .damaged suffix and the store starts empty.
        EXPECT_TRUE(fs::exists(file.string() + ".damaged"));

        // The hook is consulted at each write step; returning true only for Rename makes the final
        // rename fail, so synchronize returns false.
        plist::setWriteFailureHook([](plist::WriteStep s) { return s == plist::WriteStep::Rename; });
        d.setInteger(3, "exitCount");
        EXPECT_FALSE(d.synchronize());
        plist::setWriteFailureHook(nullptr);
        // The failed save keeps the change in memory, and the next synchronize writes it.
        EXPECT_EQ(d.integerForKey("exitCount"), 3);
        EXPECT_TRUE(d.synchronize());
    }
    // The file holds only exitCount: nothing from the damaged contents was carried over.
    EXPECT_EQ(plist::readFile(file), plist::Value(plist::Dictionary{{"exitCount", 3}}));
}

// A value the file cannot hold is refused when it is set; it must not stay in
// memory and make every later save fail.
TEST(BundleUserDefaultsTest, UnwritableValuesAreRefusedAndLaterChangesStillSave) {
    const fs::path dir = testsupport::freshDir("bundle", "unwritable");
    const std::string file = (dir / "prefs.plist").string();
    UserDefaults d(file);
    d.setInteger(1, "kept");
    // A string with an embedded NUL, a dictionary key with one, and a date of 1e300 are each
    // refused when set.
    const std::vector<std::pair<std::string, plist::Value>> refused = {
        {"text", plist::Value(std::string("a\0b", 3))},
        {"nested", plist::Dictionary{{std::string("k\0", 2), 1}}},
        {"date", plist::Date{1e300}},
    };
    for (const auto& [key, value] : refused) {
        SCOPED_TRACE(key);
        EXPECT_THROW(d.setObject(value, key), plist::Error);
        EXPECT_TRUE(d.objectForKey(key).isNull());
        // synchronize succeeds after every refusal, showing no unwritable value stayed pending.
        EXPECT_TRUE(d.synchronize());
    }
    d.setInteger(2, "later");
    // Only kept and later reach the file; no refused key does.
    EXPECT_EQ(plist::readFile(file), plist::Value(plist::Dictionary{{"kept", 1}, {"later", 2}}));
}

TEST(BundleUserDefaultsTest, StandardStoreLivesUnderApplicationSupport) {
    // The standard store is the application support path plus Preferences and a fixed plist file
    // name.
    EXPECT_EQ(UserDefaults::standardFilePath(),
              home::applicationSupportPath() + "/Preferences/com.tarnel.Velmora.plist");
    // standard returns the same instance on each call.
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
}
