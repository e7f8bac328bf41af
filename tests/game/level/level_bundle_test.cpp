// Level bundles per device profile, the level list, the builder on the next
// run-loop pass, and the level-pack arithmetic.
#include "LevelTestSupport.h"

#include "game/level/Builder.h"
#include "game/level/LevelBundle.h"
#include "game/level/LevelList.h"
#include "game/level/LevelPackManager.h"

#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <fstream>

using leveltest::ScratchDir;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A main bundle in a scratch folder, with the device profile to restore.
class GameLevelBundle : public ::testing::Test {
protected:
    // The main bundle points at the scratch folder, and TearDown clears it and resets the device
    // profile so that setCurrent in one test does not leak into the next.
    void SetUp() override { ns::Bundle::setMainBundlePath(dir.path().string()); }
    void TearDown() override
    {
        ns::Bundle::setMainBundlePath("");
        ns::DeviceProfile::resetCurrent();
    }

    // A level bundle "<name>.bundle" with the given files (empty contents).
    std::string makeBundle(std::string const& folder, std::vector<std::string> const& files)
    {
        // Only airport.xml gets the fixture's real text, and every other file just holds "x".
        for (auto const& f : files)
            dir.write(folder + "/" + f, f == "airport.xml" ? readFile(leveltest::fixture("airport.xml")) : "x");
        return (dir.path() / folder).string();
    }

    // Members are destroyed in reverse order, so the pool is drained before the scratch folder is
    // removed.
    ScratchDir dir;
    ns::AutoreleasePool pool;
};

TEST_F(GameLevelBundle, ImagesPerDeviceProfile)
{
    // Pad uses the plain image names, while phone and phone2x use the "iPhone_" ones.
    std::string root = makeBundle("Harbor.bundle", {"airport.xml", "bg.png", "iPhone_bg.png", "night.png",
                                                    "iPhone_night.png", "icon.png"});
    LevelBundle* b = LevelBundle::bundleWithName("Harbor");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "Harbor");
    EXPECT_EQ(b->airportPath(), root + "/airport.xml");

    struct Case {
        ns::DeviceProfile profile;
        char const* background;
        char const* night;
    } cases[] = {
        {ns::DeviceProfile::pad(), "bg.png", "night.png"},
        {ns::DeviceProfile::phone(), "iPhone_bg.png", "iPhone_night.png"},
        {ns::DeviceProfile::phone2x(), "iPhone_bg.png", "iPhone_night.png"},
    };
    for (auto const& c : cases) {
        ns::DeviceProfile::setCurrent(c.profile);
        EXPECT_EQ(b->backgroundImagePath(), root + "/" + c.background) << c.profile.name;
        EXPECT_EQ(b->nightImagePath(), root + "/" + c.night) << c.profile.name;
        // The play-screen image is always bg.png, and icon.png is used whenever it exists.
        EXPECT_EQ(b->playScreenImage(), root + "/bg.png") << c.profile.name; // the preview on every device
        EXPECT_EQ(b->iconImagePath(), root + "/icon.png") << c.profile.name;
    }
}

TEST_F(GameLevelBundle, MissingIconFallsBackToTheBackgroundOfTheScreenKind)
{
    // With no icon.png the icon falls back to the current profile's background: bg.png on pad and
    // iPhone_bg.png on phone.
    std::string root = makeBundle("Plain.bundle", {"bg.png", "iPhone_bg.png"});
    LevelBundle* b = LevelBundle::bundleWithName("Plain");
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    EXPECT_EQ(b->iconImagePath(), root + "/bg.png");
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone());
    EXPECT_EQ(b->iconImagePath(), root + "/iPhone_bg.png");
    EXPECT_EQ(b->nightImagePath(), ""); // missing images are empty paths
    EXPECT_EQ(b->airportPath(), "");
    EXPECT_EQ(b->pathForResource("bg", "png"), root + "/bg.png");
}

TEST_F(GameLevelBundle, UnknownBundleNameHasNoPaths)
{
    // An unknown name still yields an object that keeps the name but has a null bundle and empty
    // paths.
    LevelBundle* b = LevelBundle::bundleWithName("Nowhere");
    EXPECT_EQ(b->name(), "Nowhere");
    EXPECT_EQ(b->bundle(), nullptr);
    EXPECT_EQ(b->airportPath(), "");
    EXPECT_EQ(b->iconImagePath(), "");
    // A name containing "../" gives no airport path.
    LevelBundle* escape = LevelBundle::bundleWithName("../Harbor");
    EXPECT_EQ(escape->airportPath(), "");
}

TEST_F(GameLevelBundle, NameFromPath)
{
    // The name drops ".bundle" and a leading number with its dash, so "03-Harbor.bundle" becomes
    // "Harbor", while "1-North-East" keeps its later dash as "North-East"; a trailing slash on the
    // path changes nothing.
    struct Case {
        char const* folder;
        char const* name;
    } cases[] = {{"Harbor.bundle", "Harbor"},
                 {"03-Harbor.bundle", "Harbor"},
                 {"1-North-East.bundle", "North-East"},
                 {"Plain", "Plain"}};
    for (auto const& c : cases) {
        std::string root = makeBundle(c.folder, {"bg.png"});
        LevelBundle* b = LevelBundle::bundleWithPath(root);
        EXPECT_EQ(b->name(), c.name) << c.folder;
        EXPECT_EQ(b->playScreenImage(), root + "/bg.png") << c.folder;
        EXPECT_EQ(LevelBundle::bundleWithPath(root + "/")->name(), c.name) << c.folder;
    }
}

TEST_F(GameLevelBundle, LevelList)
{
    dir.write("airports.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>bundle</key><string>Harbor</string><key>title</key><string>The Harbor</string></dict>
  <dict><key>title</key><string>No bundle</string></dict>
  <dict><key>bundle</key><integer>3</integer></dict>
  <dict><key>bundle</key><string>Plain</string></dict>
</array></plist>)");
    makeBundle("Harbor.bundle", {"airport.xml"});
    auto names = LevelList::load();
    // An entry without a string "bundle" becomes "", which keeps indices in step with the plist;
    // "Plain" is listed even though no such bundle is made.
    EXPECT_EQ(names, (std::vector<std::string>{"Harbor", "", "", "Plain"}));
    LevelBundle* first = LevelList::bundleForLevel(names, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "Harbor");
    EXPECT_NE(first->airportPath(), "");
    // An empty name or an index outside 0..3 gives null.
    EXPECT_EQ(LevelList::bundleForLevel(names, 1), nullptr); // an item without "bundle" starts nothing
    EXPECT_EQ(LevelList::bundleForLevel(names, -1), nullptr);
    EXPECT_EQ(LevelList::bundleForLevel(names, 4), nullptr);

    // A dictionary at the top level instead of an array gives no names.
    EXPECT_TRUE(LevelList::bundleNames(ns::plist::Value(ns::plist::Dictionary{})).empty());
}

TEST_F(GameLevelBundle, MissingOrDamagedLevelListIsEmpty)
{
    ns::LogCapture log;
    EXPECT_TRUE(LevelList::load().empty());
    dir.write("airports.plist", "<plist><array><dict>");
    EXPECT_TRUE(LevelList::load().empty());
    // The missing file and the truncated file each log exactly one line.
    EXPECT_EQ(log.lines().size(), 2u);
}

// Records what the builder reports.
class RecordingObserver : public ns::Object, public BuilderObserver {
public:
    void airportBuilt(std::shared_ptr<Airport> a) override
    {
        // The observer keeps the shared_ptr, which the use_count check relies on.
        built.push_back(std::move(a));
    }
    void buildFailed() override { ++failed; }

    std::vector<std::shared_ptr<Airport>> built;
    int failed = 0;
};

class GameLevelBuilder : public GameLevelBundle {
protected:
    void SetUp() override
    {
        GameLevelBundle::SetUp();
        observer = ns::adopt(new RecordingObserver());
        builder = ns::adopt(ns::make<Builder>());
        builder->setObserver(observer.get());
    }

    // Sends buildAirport as the level preview does: on the next pass.
    void buildOnNextPass(ns::Object* bundle)
    {
        // The counts are taken first, because performSelector with delay 0.0 only queues the call
        // and runUntilIdle runs it; afterwards exactly one of built or failed has grown by one.
        std::size_t built = observer->built.size();
        int failed = observer->failed;
        ns::RunLoop::current().performSelector(builder.get(), NS_SEL(Builder::buildAirport), bundle, 0.0);
        // Nothing happens until the run loop's next pass.
        EXPECT_EQ(observer->built.size(), built);
        EXPECT_EQ(observer->failed, failed);
        ns::RunLoop::current().runUntilIdle();
        EXPECT_EQ(observer->built.size() + observer->failed, built + failed + 1);
    }

    ns::Ref<RecordingObserver> observer;
    ns::Ref<Builder> builder;
};

TEST_F(GameLevelBuilder, BuildsTheAirportOnTheNextPass)
{
    makeBundle("Harbor.bundle", {"airport.xml"});
    ns::LogCapture log;
    buildOnNextPass(LevelBundle::bundleWithName("Harbor"));
    ASSERT_EQ(observer->built.size(), 1u);
    EXPECT_EQ(observer->failed, 0);
    ASSERT_TRUE(observer->built[0]);
    EXPECT_EQ(observer->built[0]->music, "theme1.caf");
    EXPECT_EQ(observer->built[0]->runways.size(), 1u);
    EXPECT_TRUE(log.lines().empty());
    // The observer holds the only reference to the airport.
    EXPECT_EQ(observer->built[0].use_count(), 1);
}

TEST_F(GameLevelBuilder, EveryFailureIsOneLogLineAndOneBuildFailed)
{
    std::string const good = readFile(leveltest::fixture("airport.xml"));
    // Each `from` text must occur in the fixture, since its find result is used directly as the
    // replace position.
    auto replace = [&](std::string from, std::string to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        char const* what;
        std::string xml; // empty: no airport file at all
    } cases[] = {
        {"no airport file", ""},
        {"syntax error", replace("</runways>", "</runway>")},
        {"unknown path command", replace("M 180 -340 L 180 -400", "M 180 -340 X 180 -400")},
        {"empty path text", replace("M 520 -400 L 700 -400 L 1100 -500", "")},
        {"approach without taxi-back", replace("<taxiBackPath>", "<unused>")},
    };
    int n = 0;
    for (auto const& c : cases) {
        // Each case gets its own folder, L0, L1 and so on; the no-file case is given only bg.png
        // so its folder exists without an airport.xml.
        std::string folder = "L" + std::to_string(n++);
        if (c.xml.empty())
            makeBundle(folder + ".bundle", {"bg.png"});
        else
            dir.write(folder + ".bundle/airport.xml", c.xml);
        ns::LogCapture log;
        int failedBefore = observer->failed;
        buildOnNextPass(LevelBundle::bundleWithName(folder));
        EXPECT_EQ(observer->failed, failedBefore + 1) << c.what;
        EXPECT_TRUE(observer->built.empty()) << c.what;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to build airport: XML parsing error"}) << c.what;
    }

    // A bundle that does not exist, and no bundle at all.
    buildOnNextPass(LevelBundle::bundleWithName("Nowhere"));
    buildOnNextPass(nullptr);
    // The loop leaves n at 5, so the failures add up to 5 + 2 = 7.
    EXPECT_EQ(observer->failed, n + 2);

    // The same builder builds again after failures.
    makeBundle("Harbor.bundle", {"airport.xml"});
    buildOnNextPass(LevelBundle::bundleWithName("Harbor"));
    EXPECT_EQ(observer->built.size(), 1u);
}

TEST_F(GameLevelBuilder, ObserverThatLetsGoOfTheBuilderDuringTheReport)
{
    // The preview may drop its builder from inside the callback.
    class DroppingObserver : public ns::Object, public BuilderObserver {
    public:
        void airportBuilt(std::shared_ptr<Airport>) override { builder = nullptr; }
        void buildFailed() override { builder = nullptr; }
        ns::Ref<Builder> builder;
    };
    auto dropping = ns::adopt(new DroppingObserver());
    Builder* raw = ns::make<Builder>();
    // The builder is handed to the observer with adopt, and the callback clears that reference
    // while the builder is still reporting.
    dropping->builder = ns::adopt(raw);
    raw->setObserver(dropping.get());
    ns::RunLoop::current().performSelector(raw, NS_SEL(Builder::buildAirport),
                                           LevelBundle::bundleWithName("Nowhere"), 0.0);
    ns::RunLoop::current().runUntilIdle();
    EXPECT_EQ(dropping->builder.get(), nullptr);

    // Without an observer the build runs and tells no one.
    builder->setObserver(nullptr);
    ns::RunLoop::current().performSelector(builder.get(), NS_SEL(Builder::buildAirport),
                                           LevelBundle::bundleWithName("Nowhere"), 0.0);
    ns::RunLoop::current().runUntilIdle();
    // The fixture's observer no longer hears anything, so its failure count stays 0.
    EXPECT_EQ(observer->failed, 0);
}

TEST(GameLevelPacks, PackArithmetic)
{
    // The pack size is 3 for any pack, even 9 which is past the count.
    EXPECT_EQ(LevelPackManager::packCount(), 4);
    EXPECT_EQ(LevelPackManager::levelCountInPack(0), 3);
    EXPECT_EQ(LevelPackManager::levelCountInPack(9), 3);
    // The first levels are 0, 2, 5, 8 and 11 for packs 0 to 4, and 0 for pack 5 or -1.
    int const firsts[] = {0, 2, 5, 8, 11, 0};
    for (int pack = 0; pack <= 5; ++pack)
        EXPECT_EQ(LevelPackManager::firstLevelInPack(pack), firsts[pack]) << pack;
    EXPECT_EQ(LevelPackManager::firstLevelInPack(-1), 0);
    // Levels 0–1 are pack 0, then three levels per pack up to 13, and level 14 or more gives 0.
    int const packs[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0};
    for (int level = 0; level < 16; ++level)
        EXPECT_EQ(LevelPackManager::packForLevel(level), packs[level]) << level;
    struct Case {
        int level, next;
    } cases[] = {{0, 1}, {1, 2}, {4, 5}, {12, 13}, {13, -1}, {14, -1}, {2147483647, -1}};
    for (auto const& c : cases)
        EXPECT_EQ(LevelPackManager::nextLevelNumber(c.level), c.next) << c.level;
}

} // namespace
