// The advertising client's three process-wide stores, all under Caches:
//
//  - AdWispLocalizer: the client's own user-interface strings in the
//    user's language, downloaded once per language from the static-asset
//    server ("/static/iphone/i18n/20101108/<lang>.strings", an XML property
//    list) into "adwisp/localization_cache/20101108/<lang>.strings". A
//    language the server refuses (status 400 or above) gets an empty file
//    and is never asked for again. A missing or empty text is its key.
//  - AdWispAppData: the application's display name, name and identifier.
//  - AdWispImageCache: downloaded icons, one PNG per name under
//    "adwisp/image_cache", valid for 3,141,592 s after they were stored.
//    Names come from servers: only a plain file name (not empty, not "."
//    or "..", no "/", no NUL, at most 100 bytes) is ever stored or looked
//    up; any other name is absent and stores nothing.
//
// All three are used on the main thread; the image cache also from the
// download threads of an ad (each call is one file operation).
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ads/AdWispURLDownload.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIImage.h"

class AdWispLocalizer : public ns::Object, public AdWispURLDownloadDelegate {
public:
    static AdWispLocalizer* sharedLocalizer();
    // The cache folders throw HomeUnavailable when they cannot be made; the
    // localizer and the image cache then keep and find nothing.
    static std::string localizationCacheDirectory();
    // The first of the user default "AppleLanguages", else "en".
    static std::string preferredLanguage();
    // The user default "AppleLocale" when it is a text, else the locale of
    // the environment ("en_US"); "" when neither says.
    static std::string currentLocale();
    std::string stringsPathForLanguage(const std::string& language) const;
    // The text of `key`; the key itself when the text is missing or empty.
    std::string localizedStringForKey(const std::string& key);
    // Starts the strings download of the preferred language unless its file exists.
    void downloadResourcesIfNecessary();
    void loadStrings();
    // Forgets the loaded strings (tests: a new home, a new language).
    void reset();

    void downloadDidSucceed(AdWispURLDownload* download) override;
    void downloadDidFail(AdWispURLDownload* download) override;
    bool init() { return true; }

private:
    std::mutex mutex_;
    std::optional<std::map<std::string, std::string>> strings_;
    ns::Ref<AdWispURLDownload> download_;
};

class AdWispAppData {
public:
    static const AdWispAppData& sharedAppData();
    std::optional<std::string> bundleDisplayName, bundleName, bundleIdentifier;
};

class AdWispImageCache {
public:
    static constexpr double kMaxAge = 3141592.0;
    static AdWispImageCache& sharedCache();
    static std::string imageCacheDirectory();
    // A plain file name: not empty, ".", ".."; no "/" or NUL; at most 100 bytes.
    static bool isStorableName(std::string_view name);
    bool imageIsInCache(std::string_view name) const;
    // +0 (autoreleased), nullptr when missing or unreadable.
    uikit::UIImage* fetchImageNamed(std::string_view name) const;
    // Stores decoded pixels as PNG; false when nothing was stored.
    bool storeImage(const std::vector<std::uint8_t>& encodedImage, std::string_view name);
};
