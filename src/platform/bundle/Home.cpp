#include "platform/bundle/Home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Exception.h"

namespace ns::home {

namespace {

namespace fs = std::filesystem;

fs::path unixHome() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw ns::Exception("HomeUnavailable", "cannot find the user's home directory");
}

fs::path ensure(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        throw ns::Exception("HomeUnavailable", "cannot create " + dir.string() + ": " + ec.message());
    return dir;
}

fs::path root() {
    if (const char* v = std::getenv("VELMORA_HOME"); v && *v) return fs::absolute(v);
    // Relative XDG paths are invalid by the XDG rules and are ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "velmora";
    return unixHome() / ".local" / "share" / "velmora";
}

}  // namespace

std::string rootPath() { return ensure(root()).string(); }
std::string documentsPath() { return ensure(root() / "Documents").string(); }
std::string cachesPath() { return ensure(root() / "Caches").string(); }
std::string applicationSupportPath() { return ensure(root() / "Application Support").string(); }

}  // namespace ns::home
