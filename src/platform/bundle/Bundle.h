// ns::Bundle: a folder of resources looked up by name and type.
//
// The main bundle is the build's `Resources` folder: $VELMORA_RESOURCES when
// set, else the `Resources` folder beside the running executable
// (/proc/self/exe). Tests point it elsewhere with setMainBundlePath.
// Level bundles are sub-folders named "<name>.bundle" with their resources
// directly inside:
//
//   ns::Bundle* main = ns::Bundle::mainBundle();
//   std::string list = main->pathForResource("airports", "plist");
//   ns::Bundle* level = main->bundleForResource("Harbor");   // Harbor.bundle
//   std::string xml = level ? level->pathForResource("airport", "xml") : "";
//
// A path that is not found is the empty string. Names that would leave the
// bundle (absolute, or with a ".." component) are never found.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"

namespace ns {

class Bundle : public Object {
public:
    // The shared main bundle; lives for the process (+0, never nil).
    static Bundle* mainBundle();
    // Replaces the main bundle by the folder at `path`; an empty path goes
    // back to the default lookup. For tests and tools.
    static void setMainBundlePath(const std::string& path);
    // Where the main bundle is looked for when nothing was set.
    static std::string defaultMainBundlePath();

    // An autoreleased bundle for the folder at `path`, or nullptr when there
    // is no such folder.
    static Bundle* bundleWithPath(const std::string& path);

    // Takes the folder path as given; false only for an empty path.
    bool init(const std::string& path);

    const std::string& bundlePath() const { return path_; }
    // The folder resources are looked up in (the bundle folder itself).
    const std::string& resourcePath() const { return path_; }

    // The path of "<name>.<type>" (or "<name>" when `type` is empty; a
    // leading dot in `type` is ignored), in `directory` below the bundle
    // when given; the empty string when there is no such file or folder.
    std::string pathForResource(std::string_view name, std::string_view type, std::string_view directory = {}) const;

    // The sub-bundle "<name>.bundle" (autoreleased), or nullptr.
    Bundle* bundleForResource(std::string_view name, std::string_view directory = {}) const;

    // The bundle's "Info.plist" (a damaged one is logged and ignored). The
    // main bundle's dictionary also always answers "CFBundleName",
    // "CFBundleDisplayName" ("Velmora"), "CFBundleIdentifier" and
    // "CFBundleVersion" (the build's version) unless its Info.plist sets them.
    const plist::Dictionary& infoDictionary() const { return info_; }
    // Null when absent.
    plist::Value objectForInfoDictionaryKey(std::string_view key) const;

    std::string description() const override;

private:
    void loadInfo(bool withDefaults);
    std::string path_;
    plist::Dictionary info_;
};

}  // namespace ns
