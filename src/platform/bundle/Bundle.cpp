/*
 * Locates the resource folder, wraps folders as bundles and resolves resource names to paths that
 * exist inside them. The main bundle is made lazily under g_mainMutex from the override path or
 * the default lookup, and its dictionary holds built-in defaults overlaid by Info.plist; other
 * bundles load only their own Info.plist. Every lookup refuses names that could leave the folder
 * before touching the file system.
 */
#include "platform/bundle/Bundle.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

#ifndef VELMORA_VERSION
// Used only for the main bundle's default version keys.
#define VELMORA_VERSION "0.0.0"
#endif

namespace ns {

namespace fs = std::filesystem;

namespace {

std::mutex g_mainMutex;
Ref<Bundle> g_main;
std::string g_mainOverride;

// True when the relative path stays inside the folder it is taken from.
bool staysInside(std::string_view part) {
    // An embedded NUL is refused before any path is built.
    if (part.find('\0') != std::string_view::npos) return false;
    const fs::path p(part);
    if (p.is_absolute()) return false;
    for (const auto& component : p)
        if (component == "..") return false;
    return true;
}

}  // namespace

std::string Bundle::defaultMainBundlePath() {
    // An empty variable counts as unset; a relative value is made absolute against the current
    // directory.
    if (const char* v = std::getenv("VELMORA_RESOURCES"); v && *v) return fs::absolute(v).string();
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Where /proc/self/exe cannot be read, falls back to Resources under the current directory.
    if (ec) return (fs::current_path() / "Resources").string();
    return (exe.parent_path() / "Resources").string();
}

Bundle* Bundle::mainBundle() {
    std::lock_guard lock(g_mainMutex);
    if (!g_main) {
        const std::string path = g_mainOverride.empty() ? defaultMainBundlePath() : g_mainOverride;
        std::error_code ec;
        // A missing folder is only logged and still becomes the main bundle, so lookups in it then
        // find nothing.
        if (!fs::is_directory(path, ec)) Log("Resources folder not found: %s", path);
        auto* bundle = new Bundle();
        bundle->path_ = path;
        bundle->loadInfo(true);
        g_main = adopt(bundle);
    }
    return g_main.get();
}

void Bundle::setMainBundlePath(const std::string& path) {
    std::lock_guard lock(g_mainMutex);
    g_mainOverride = path;
    g_main = nullptr;  // made afresh on the next mainBundle()
}

Bundle* Bundle::bundleWithPath(const std::string& path) {
    std::error_code ec;
    // A missing folder gives null here, unlike mainBundle.
    if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
    return create<Bundle>(path);
}

bool Bundle::init(const std::string& path) {
    if (path.empty()) return false;
    path_ = path;
    loadInfo(false);
    return true;
}

void Bundle::loadInfo(bool withDefaults) {
    // Cleared first, so a reload drops keys that an earlier file had.
    info_.clear();
    if (withDefaults) {
        info_ = plist::Dictionary{
            {"CFBundleName", "Velmora"},
            {"CFBundleDisplayName", "Velmora"},
            {"CFBundleIdentifier", "com.tarnel.Velmora"},
            {"CFBundleVersion", VELMORA_VERSION},
            {"CFBundleShortVersionString", VELMORA_VERSION},
        };
    }
    const fs::path file = fs::path(path_) / "Info.plist";
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    try {
        plist::Value v = plist::readFile(file);
        if (!v.isDictionary()) throw plist::Error("the root is not a dictionary");
        // File keys replace defaults one by one; defaults the file lacks stay.
        for (auto& [key, value] : v.asDictionary()) info_.insert_or_assign(key, std::move(value));
    } catch (const plist::Error& e) {
        // The throw comes before any insert, so the dictionary keeps only the defaults (none for
        // other bundles).
        Log("Ignoring damaged bundle information %s: %s", file.string(), e.what());
    }
}

std::string Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view directory) const {
    if (name.empty() || !staysInside(name) || !staysInside(directory)) return {};
    // A type of ".png" or "png" both give "name.png".
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    // A slash in type is refused, while name and directory may name sub-folders.
    if (type.find('/') != std::string_view::npos || !staysInside(type)) return {};
    std::string file(name);
    if (!type.empty()) file += "." + std::string(type);
    fs::path path = fs::path(path_);
    if (!directory.empty()) path /= fs::path(directory);
    path /= file;
    std::error_code ec;
    // Only existence is checked, so a folder of that name is found as well as a file.
    if (!fs::exists(path, ec)) return {};
    return path.lexically_normal().string();
}

Bundle* Bundle::bundleForResource(std::string_view name, std::string_view directory) const {
    const std::string path = pathForResource(name, "bundle", directory);
    // For example, "Harbor" looks for Harbor.bundle and wraps it only when it is a folder.
    return path.empty() ? nullptr : bundleWithPath(path);
}

plist::Value Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? plist::Value() : it->second;
}

std::string Bundle::description() const { return "<" + className() + " = " + addressString() + " | " + path_ + ">"; }

}  // namespace ns
