/*
 * Resolves a relative resource path in a bundle. Absolute paths pass through; other paths are
 * split at the last slash into a directory and a file name, and a failed lookup returns the path
 * as given.
 */
#include "engine/base/CCFileUtils.h"

#include "engine/base/CCConfiguration.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Exception.h"

std::string CCFileUtils::fullPathFromRelativePath(const std::string& relativePath) {
    NS_ASSERT(!relativePath.empty(), "Invalid path");
    if (relativePath.front() == '/') return relativePath;
    return fullPathFromRelativePath(relativePath, CCConfiguration::sharedConfiguration()->loadingBundle());
}

std::string CCFileUtils::fullPathFromRelativePath(const std::string& relativePath, ns::Bundle* bundle) {
    NS_ASSERT(!relativePath.empty(), "Invalid path");
    if (relativePath.front() == '/') return relativePath;

    std::string directory, file = relativePath;
    // For example, "sprites/hero.png" gives the directory "sprites" and the file "hero.png", while
    // "a/" gives an empty file name.
    if (std::size_t slash = relativePath.rfind('/'); slash != std::string::npos) {
        directory = relativePath.substr(0, slash);
        file = relativePath.substr(slash + 1);
    }
    if (!bundle || file.empty()) return relativePath;
    std::string full = bundle->pathForResource(file, "", directory);
    return full.empty() ? relativePath : full;
}
