// CCFileUtils: resource paths of the engine's files.
#pragma once

#include <string>

namespace ns {
class Bundle;
}

class CCFileUtils {
public:
    // An absolute path (starting with "/") is returned unchanged. Otherwise
    // the path's last component is the file name (extension included) and the
    // rest its directory: the path of that resource in the loading bundle
    // (CCConfiguration) when it exists there, else the relative path as given.
    // Fails "Invalid path" for an empty path.
    static std::string fullPathFromRelativePath(const std::string& relativePath);
    // The same in `bundle` (null: the path as given, or unchanged when absolute).
    static std::string fullPathFromRelativePath(const std::string& relativePath, ns::Bundle* bundle);
};
