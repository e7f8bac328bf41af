// The localizer's strings files, the application data and the image cache,
// with names and files from the server treated as untrusted.
#include <fcntl.h>
#include <sys/stat.h>

#include "AdRoutes.h"
#include "AdsTestSupport.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;

using AdLocalizer = AdsTest;

TEST_F(AdLocalizer, ARefusedLanguageWritesOneEmptyFileAndIsNotAskedAgain) {
    // "xx" comes first among the preferred languages, so it is the language asked for.
    ns::UserDefaults::standard().setObject(ns::plist::Array{"xx", "en"}, "AppleLanguages");
    // Before any download, a key comes back as itself.
    AdWispLocalizer* l = AdWispLocalizer::sharedLocalizer();
    EXPECT_EQ(l->localizedStringForKey("Ads by AdWisp"), "Ads by AdWisp");
    l->downloadResourcesIfNecessary();
    // The server refuses the language, and the localizer writes an empty strings file for it in
    // the cache.
    fs::path file = caches() / "adwisp/localization_cache/20101108/xx.strings";
    ASSERT_TRUE(runMainUntil([&] { return fs::exists(file); }));
    EXPECT_EQ(fs::file_size(file), 0u);
    l->downloadResourcesIfNecessary();
    runMainFor(0.2);  // nothing is asked
    // The empty file stands for the refused language, so the second download call sends no
    // request.
    EXPECT_EQ(server_->requestCount(), 1u);
    EXPECT_EQ(server_->requests()[0].path, "/static/iphone/i18n/20101108/xx.strings");
    // After a reset, the localizer reads the empty file and keys still come back as themselves.
    l->reset();
    EXPECT_EQ(l->localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(AdLocalizer, DownloadedStringsAreUsedAndBrokenOnesShowKeys) {
    AdWispLocalizer* l = AdWispLocalizer::sharedLocalizer();
    l->downloadResourcesIfNecessary();
    fs::path file = caches() / "adwisp/localization_cache/20101108/en.strings";
    // The download has finished only once the file exists and is not empty.
    ASSERT_TRUE(runMainUntil([&] { return fs::exists(file) && fs::file_size(file) > 0; }));
    l->reset();
    // These keys come back unchanged from the downloaded English strings.
    EXPECT_EQ(l->localizedStringForKey("Call %@?"), "Call %@?");
    EXPECT_EQ(l->localizedStringForKey("Not there"), "Not there");

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"translated",
         "<plist><dict><key>Cancel</key><string>Abbrechen</string><key>Call</key><string></string>"
         "</dict></plist>"},
        {"not a dictionary", "<plist><array><string>Cancel</string></array></plist>"},
        {"garbage", std::string("\x00\x01bplist00\xff", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the cached file, and the reset makes the localizer read it again.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        l->reset();
        bool translated = std::string(c.name) == "translated";
        EXPECT_EQ(l->localizedStringForKey("Cancel"), translated ? "Abbrechen" : "Cancel");
        // An empty translation falls back to its key, and so does every key when the file is not a
        // dictionary or is not a property list at all.
        EXPECT_EQ(l->localizedStringForKey("Call"), "Call") << "an empty text shows its key";
    }
}

namespace {
// Sets the file's access and modification times to the same whole second; utimensat with flags 0
// follows symlinks.
void setModified(const fs::path& file, double unixTime) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixTime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}
// AdRoutes::png's bytes as the vector that storeImage takes.
std::vector<std::uint8_t> pngBytes(int w, int h) {
    std::string s = AdRoutes::png(w, h);
    return {s.begin(), s.end()};
}
}  // namespace

using AdImageCache = AdsTest;

TEST_F(AdImageCache, ImagesAgeOutAfter3141592Seconds) {
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    ASSERT_TRUE(cache.storeImage(pngBytes(16, 16), "back"));
    fs::path file = caches() / "adwisp/image_cache/back";
    // The image's file is dated at a fixed time, and the wall clock is faked relative to that
    // time.
    setModified(file, 1000000000.0);
    // One second before the 3141592-second age the image still counts as cached.
    auto clock = std::make_shared<ns::FakeClock>(1000000000.0 + 3141591);
    ns::ScopedClock wall(ns::ClockKind::Wall, clock);
    EXPECT_TRUE(cache.imageIsInCache("back"));
    // One second after that age it no longer counts as cached.
    clock->set(1000000000.0 + 3141593);
    EXPECT_FALSE(cache.imageIsInCache("back"));
    // Ageing only affects imageIsInCache: an old file can still be fetched and decodes at its 16
    // pixel width.
    uikit::UIImage* old = cache.fetchImageNamed("back");
    ASSERT_NE(old, nullptr) << "an old image can still be read";
    EXPECT_EQ(old->pixelWidth(), 16);
    EXPECT_FALSE(cache.imageIsInCache("forward"));
}

TEST_F(AdImageCache, OnlyPlainFileNamesAreStoredOrRead) {
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    fs::create_directories(home_ / "Documents");
    // A player file outside the cache that a path escape would reach; it is checked afterwards to
    // be unchanged.
    std::ofstream(home_ / "Documents/preferences.plist") << "player data";
    // At 101 characters this name is one over the longest accepted name, which is 100 characters.
    std::string longName(101, 'a');
    const char* names[] = {
        "", ".", "..", "../../../Documents/preferences.plist", "/etc/passwd", "a/b", "sub/", longName.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AdWispImageCache::isStorableName(name));
        EXPECT_FALSE(cache.storeImage(pngBytes(4, 4), name));
        EXPECT_FALSE(cache.imageIsInCache(name));
        EXPECT_EQ(cache.fetchImageNamed(name), nullptr);
    }
    // A NUL inside the name is refused; string_view keeps the byte that a C string would end at.
    EXPECT_FALSE(AdWispImageCache::isStorableName(std::string_view("a\0b", 3)));
    EXPECT_TRUE(AdWispImageCache::isStorableName(std::string(100, 'a')));
    EXPECT_EQ(readText(home_ / "Documents/preferences.plist"), "player data");
    // A file outside the cache is never read through a name.
    std::ofstream(caches() / "adwisp/outside.png", std::ios::binary) << AdRoutes::png(2, 2);
    // The file sits next to the cache folder, so a "../" name would reach it, but no name is
    // resolved outside the cache.
    EXPECT_FALSE(cache.imageIsInCache("../outside.png"));
    // Bytes that are no picture are neither stored nor read.
    EXPECT_FALSE(cache.storeImage({'n', 'o', 'p', 'e'}, "close"));
    std::ofstream(caches() / "adwisp/image_cache/close", std::ios::binary) << "not a picture";
    // A file in the cache that is not a picture fetches as null.
    EXPECT_EQ(cache.fetchImageNamed("close"), nullptr);
}
