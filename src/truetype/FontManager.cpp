/*
 * Loads TrueType files from the loading bundle into two maps: fonts_ is keyed by normalized file
 * path, and urls_ maps a requested name to that path and is filled only after its font loads.
 * Lookups by name go through urls_ and load the file on a miss. Lookups by path go straight to
 * fonts_. Every file must pass checkFontTables before it is kept.
 */
#include "truetype/FontManager.h"

#include <filesystem>
#include <mutex>

#include "engine/base/CCConfiguration.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "truetype/FontTables.h"

FontManager* FontManager::sharedManager() {
    static std::mutex lock;
    static FontManager* shared = nullptr;  // lives for the process
    // The mutex guards only the lazy creation; the manager is never freed.
    std::lock_guard guard(lock);
    if (!shared) shared = new FontManager();
    return shared;
}

bool FontManager::loadFont(const std::string& name) {
    ns::Bundle* bundle = CCConfiguration::sharedConfiguration()->loadingBundle();
    if (!bundle) return false;
    std::string path = bundle->pathForResource(name, "ttf");
    if (path.empty()) path = bundle->pathForResource(name, "");
    if (path.empty()) return false;
    std::error_code ec;
    // Absolute, normalized paths make different spellings of one file share a single fonts_ entry.
    path = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (!loadFontURL(path)) return false;
    urls_[name] = path;
    return true;
}

bool FontManager::loadFontURL(const std::string& path) {
    std::string error;
    // adopt takes over the reference that createWithFile returns.
    ns::Ref<CGFont> font = ns::Ref<CGFont>::adopt(CGFont::createWithFile(path, &error));
    if (font) {
        std::string tables = ztables::checkFontTables(*font);
        if (!tables.empty()) error = path + ": " + tables;
    }
    if (!error.empty()) {
        // The reason names the file.
        ns::Log("FontManager: cannot use the font %@", error);
        return false;
    }
    fonts_[path] = font;
    return true;
}

CGFont* FontManager::fontWithName(const std::string& name) {
    auto url = urls_.find(name);
    if (url == urls_.end()) {
        // A name not yet remembered is loaded now; on failure urls_ is left alone, so the next
        // call tries again.
        if (!loadFont(name)) return nullptr;
        url = urls_.find(name);
        if (url == urls_.end()) return nullptr;
    }
    auto font = fonts_.find(url->second);
    return font == fonts_.end() ? nullptr : font->second.get();
}

ZFont* FontManager::zFontWithName(const std::string& name, float pointSize) {
    CGFont* font = fontWithName(name);
    return font ? ZFont::fontWithCGFont(font, pointSize) : nullptr;
}

ZFont* FontManager::zFontWithURL(const std::string& path, float pointSize) {
    auto found = fonts_.find(path);
    if (found == fonts_.end()) {
        if (!loadFontURL(path)) return nullptr;
        // After a successful load the path is present in fonts_.
        found = fonts_.find(path);
    }
    return ZFont::fontWithCGFont(found->second.get(), pointSize);
}

std::vector<ns::Ref<CGFont>> FontManager::copyAllFonts() const {
    std::vector<ns::Ref<CGFont>> all;
    for (const auto& [path, font] : fonts_) all.push_back(font);
    return all;
}
