/*
 * Keeps three process-wide stores under the caches folder: the interface strings of the user's
 * language, the app's bundle names and a cache of icons saved as PNG. downloadResourcesIfNecessary
 * starts at most one strings download. Its callbacks write the file named by the download's
 * identifier and then drop the loaded map, so the next localizedStringForKey rereads the file
 * through loadStrings. The map is guarded by mutex_. Any exception while building a cache path is
 * caught and treated as nothing stored.
 */
#include "ads/AdWispLocalizer.h"

#include <sys/stat.h>

#include <filesystem>

#include "ads/AdWispConfig.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Home.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;

namespace {
// Errors from making the folders are ignored and the path is returned as it is; a folder that
// could not be made shows up later as a failing read or write, which the callers catch.
std::string ensureDirectory(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}
}  // namespace

// ---- localizer

AdWispLocalizer* AdWispLocalizer::sharedLocalizer() {
    static AdWispLocalizer* shared = ns::make<AdWispLocalizer>();  // lives for the whole process
    return shared;
}

std::string AdWispLocalizer::localizationCacheDirectory() {
    return ensureDirectory(ns::home::cachesPath() + "/adwisp/localization_cache/20101108");
}

std::string AdWispLocalizer::preferredLanguage() {
    // Only a first entry that is a non-empty string counts; an empty list, another type or "" all
    // fall back to "en".
    ns::plist::Array languages = ns::UserDefaults::standard().arrayForKey("AppleLanguages");
    if (!languages.empty() && languages.front().isString() && !languages.front().asString().empty())
        return languages.front().asString();
    return "en";
}

std::string AdWispLocalizer::currentLocale() {
    // A string value is returned as it stands, even an empty one. Otherwise the environment
    // decides: language "en" and country "US" give "en_US", and no country gives "en".
    ns::plist::Value locale = ns::UserDefaults::standard().objectForKey("AppleLocale");
    if (locale.isString()) return locale.asString();
    std::string language = ns::locale::languageCode(), country = ns::locale::countryCode();
    if (language.empty()) return {};
    return country.empty() ? language : language + "_" + country;
}

std::string AdWispLocalizer::stringsPathForLanguage(const std::string& language) const {
    return localizationCacheDirectory() + "/" + language + ".strings";
}

void AdWispLocalizer::downloadResourcesIfNecessary() {
    std::string language = preferredLanguage();
    // The language becomes a file name and part of a URL, so one that is not a plain name (one
    // holding "/", say) is never fetched.
    if (!AdWispImageCache::isStorableName(language + ".strings")) return;  // a language code is a plain name
    std::string path;
    try {
        path = stringsPathForLanguage(language);
    } catch (const std::exception&) {
        return;  // no cache folder (an unusable home): nowhere to keep the strings
    }
    std::error_code ec;
    // Any file counts as done, even an empty one; that is how a refused language stays unasked.
    if (fs::exists(path, ec)) return;
    if (download_) return;  // one at a time
    download_ = ns::makeRef<AdWispURLDownload>();
    download_->setDelegate(this);
    // The identifier carries the language to the callbacks, so the file written is the one asked
    // for even if the preferred language changes meanwhile.
    download_->setIdentifier(language);
    download_->loadContentsOfURLAtString(AdWispConfig::current().staticServer + "/static/iphone/i18n/20101108/" +
                                         AdWispURLDownload::encodeURL(language) + ".strings");
}

void AdWispLocalizer::downloadDidSucceed(AdWispURLDownload* download) {
    try {
        ns::plist::writeFileAtomically(stringsPathForLanguage(download->identifier()), download->data());
    } catch (const std::exception& e) {
        ns::Log("<AdWisp> Could not keep the strings of %@: %@", download->identifier(), e.what());
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Dropped even after a failed write, so the next lookup reloads from whatever file is
        // there now.
        strings_.reset();
    }
    download_ = nullptr;
}

void AdWispLocalizer::downloadDidFail(AdWispURLDownload* download) {
    // Only an HTTP status error writes the empty file that stops later downloads of this language;
    // other failures leave no file, so a later call tries again.
    if (download->errorCode() == AdWispURLDownload::kErrorHTTPStatus) {
        try {
            ns::plist::writeFileAtomically(stringsPathForLanguage(download->identifier()), {});
        } catch (const std::exception&) {}
    }
    download_ = nullptr;
}

void AdWispLocalizer::loadStrings() {
    std::map<std::string, std::string> strings;
    try {
        // Values that are not strings are skipped; a read or parse error leaves an empty map
        // rather than none, so the file is not read again until reset or a finished download.
        ns::plist::Value v = ns::plist::readFile(stringsPathForLanguage(preferredLanguage()));
        if (v.isDictionary())
            for (const auto& [key, text] : v.asDictionary())
                if (text.isString()) strings[key] = text.asString();
    } catch (const std::exception&) {
        // no file, an empty one or bad data: no strings
    }
    std::lock_guard<std::mutex> g(mutex_);
    strings_ = std::move(strings);
}

std::string AdWispLocalizer::localizedStringForKey(const std::string& key) {
    bool loaded;
    {
        std::lock_guard<std::mutex> g(mutex_);
        loaded = strings_.has_value();
    }
    if (!loaded) loadStrings();
    std::lock_guard<std::mutex> g(mutex_);
    auto it = strings_->find(key);
    // An empty text is treated like a missing one: key "Done" with no entry, or with "", gives
    // "Done".
    if (it == strings_->end() || it->second.empty()) return key;
    return it->second;
}

void AdWispLocalizer::reset() {
    std::lock_guard<std::mutex> g(mutex_);
    strings_.reset();
}

// ---- application data

const AdWispAppData& AdWispAppData::sharedAppData() {
    // Built once on first use from the main bundle's Info keys; a key that is absent or not a
    // string stays std::nullopt.
    static const AdWispAppData data = [] {
        AdWispAppData d;
        auto read = [](const char* key) -> std::optional<std::string> {
            ns::plist::Value v = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key);
            if (v.isString()) return v.asString();
            return std::nullopt;
        };
        d.bundleDisplayName = read("CFBundleDisplayName");
        d.bundleName = read("CFBundleName");
        d.bundleIdentifier = read("CFBundleIdentifier");
        return d;
    }();
    return data;
}

// ---- image cache

AdWispImageCache& AdWispImageCache::sharedCache() {
    static AdWispImageCache cache;
    return cache;
}

std::string AdWispImageCache::imageCacheDirectory() {
    return ensureDirectory(ns::home::cachesPath() + "/adwisp/image_cache");
}

bool AdWispImageCache::isStorableName(std::string_view name) {
    // Refuses names that could leave the cache folder or name the folder itself, such as "..",
    // "a/b" or one holding a NUL, and anything over 100 bytes.
    if (name.empty() || name == "." || name == ".." || name.size() > 100) return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool AdWispImageCache::imageIsInCache(std::string_view name) const {
    if (!isStorableName(name)) return false;
    std::string path;
    try {
        path = imageCacheDirectory() + "/" + std::string(name);
    } catch (const std::exception&) {
        return false;  // no cache folder (an unusable home)
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
    // The age is wall-clock time since the file was last modified; a file dated in the future has
    // a negative age and counts as fresh.
    return ns::wallNow() - modified <= kMaxAge;
}

uikit::UIImage* AdWispImageCache::fetchImageNamed(std::string_view name) const {
    if (!isStorableName(name)) return nullptr;
    std::string path;
    try {
        path = imageCacheDirectory() + "/" + std::string(name);
    } catch (const std::exception&) {
        return nullptr;  // no cache folder (an unusable home)
    }
    auto image = cg::loadImageFile(path);
    if (!image) return nullptr;
    return uikit::UIImage::imageWithImage(*image);
}

bool AdWispImageCache::storeImage(const std::vector<std::uint8_t>& encodedImage, std::string_view name) {
    if (!isStorableName(name)) return false;
    // Decoding first means only data that really is an image gets stored, and it is written as PNG
    // whatever format came in.
    auto image = cg::decodeImage(encodedImage);
    if (!image) return false;
    std::vector<std::uint8_t> png = cg::encodePNG(*image);
    if (png.empty()) return false;
    try {
        ns::plist::writeFileAtomically(imageCacheDirectory() + "/" + std::string(name), png);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
