/*
 * Keeps the device profile the program reports, chosen once from VELMORA_DEVICE or set by tests,
 * and answers the device queries from copies of it. It also makes the per-home unique identifier.
 * A file holding exactly 40 lower-case hex digits is taken as it is; otherwise an identifier is
 * made from random bytes and published by writing a temporary file, syncing it and hard-linking it
 * into place, so processes starting together agree. When the home cannot store it,
 * uniqueIdentifier keeps one in memory per home root for the rest of the run and reports the save
 * failure.
 */
#include "platform/bundle/Device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "platform/bundle/Home.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"

namespace ns {

namespace {

std::mutex g_profileMutex;
std::optional<DeviceProfile> g_profile;

// 20 bytes make 40 hex digits.
constexpr std::size_t kIdentifierBytes = 20;

bool isIdentifier(std::string_view s) {
    if (s.size() != kIdentifierBytes * 2) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string readSmallFile(const std::string& file) {
    try {
        const auto bytes = plist::readFileBytes(file);
        std::string s(bytes.begin(), bytes.end());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        return s;
    } catch (const plist::Error&) {
        // An unreadable file reads as empty, which fails isIdentifier and leads to a new
        // identifier.
        return {};
    }
}

}  // namespace

DeviceProfile DeviceProfile::pad() {
    // Fields follow declaration order; statusBarHeight stays 0.
    return {"pad", UserInterfaceIdiom::Pad, {1024, 768}, 1, "iPad", "iPad1,1", "Linux", "4.3"};
}

DeviceProfile DeviceProfile::phone() {
    return {"phone", UserInterfaceIdiom::Phone, {480, 320}, 1, "iPhone", "iPhone2,1", "Linux", "4.3"};
}

DeviceProfile DeviceProfile::phone2x() {
    return {"phone2x", UserInterfaceIdiom::Phone, {480, 320}, 2, "iPhone", "iPhone3,1", "Linux", "4.3"};
}

std::optional<DeviceProfile> DeviceProfile::named(std::string_view name) {
    if (name == "pad") return pad();
    if (name == "phone") return phone();
    if (name == "phone2x") return phone2x();
    return std::nullopt;
}

// Resolved once and cached under g_profileMutex. A copy is returned, so a later setCurrent does
// not change profiles already handed out.
DeviceProfile DeviceProfile::current() {
    std::lock_guard lock(g_profileMutex);
    if (!g_profile) {
        const char* env = std::getenv("VELMORA_DEVICE");
        if (env && *env) {
            g_profile = named(env);
            if (!g_profile) {
                Log("Unknown VELMORA_DEVICE \"%s\" (pad, phone or phone2x); using pad", env);
                g_profile = pad();
            }
        } else {
            g_profile = pad();
        }
    }
    return *g_profile;
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard lock(g_profileMutex);
    g_profile = profile;
}

void DeviceProfile::resetCurrent() {
    std::lock_guard lock(g_profileMutex);
    g_profile.reset();
}

namespace device {

// Each query takes the lock and copies the whole profile.
UserInterfaceIdiom userInterfaceIdiom() { return DeviceProfile::current().idiom; }
std::string model() { return DeviceProfile::current().model; }
std::string machine() { return DeviceProfile::current().machine; }
std::string systemName() { return DeviceProfile::current().systemName; }
std::string systemVersion() { return DeviceProfile::current().systemVersion; }
ScreenSize screenSize() { return DeviceProfile::current().screenSize; }
float screenScale() { return DeviceProfile::current().scale; }

ScreenRect statusBarFrame() {
    const DeviceProfile profile = DeviceProfile::current();
    // A zero or negative height gives an all-zero frame.
    if (profile.statusBarHeight <= 0) return {};
    // For example, a pad's portrait size is 768 x 1024, so a 20-point bar would be {0, 0, 20,
    // 1024}.
    return {0, 0, profile.statusBarHeight, profile.portraitScreenSize().height};
}

namespace {
// A new identifier: 40 lower-case hex digits of `random`'s bytes.
std::string makeIdentifier(const std::function<void(std::uint8_t*, std::size_t)>& random) {
    std::uint8_t bytes[kIdentifierBytes];
    random(bytes, sizeof bytes);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (std::uint8_t b : bytes) {
        // The high nibble comes first: byte 0x3c gives "3c".
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}
}  // namespace

std::string loadOrCreateIdentifier(const std::string& file,
                                   const std::function<void(std::uint8_t*, std::size_t)>& random) {
    // A valid file is returned without rewriting.
    if (std::string id = readSmallFile(file); isIdentifier(id)) return id;

    const std::string id = makeIdentifier(random);
    const std::string content = id + "\n";

    // Written whole into a temporary file, then linked into place: link()
    // refuses to replace, so of two processes starting at once the first
    // one's identifier is the one both keep.
    std::string temp = file + ".XXXXXX";
    // mkostemp replaces the XXXXXX suffix of temp in place, in the same folder as file, so link()
    // stays on one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw Exception("HomeUnavailable", "cannot write " + file + ": " + std::strerror(errno));
    int error = 0;
    // Cleared so that a short write that sets no errno is still caught.
    errno = 0;
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        error = errno ? errno : ENOSPC;  // a short write: the disk is full
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error) {
        ::unlink(temp.c_str());
        throw Exception("HomeUnavailable", "cannot write " + file + ": " + std::strerror(error));
    }
    // On success both names refer to the file, and the temporary name is unlinked below.
    if (::link(temp.c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) {
            // The other process's file is read back; when it is not a valid identifier, rename
            // replaces it with ours.
            std::string existing = readSmallFile(file);
            if (isIdentifier(existing)) {
                ::unlink(temp.c_str());
                return existing;
            }
        }
        // A damaged file (or a file system without hard links): replace it.
        if (::rename(temp.c_str(), file.c_str()) != 0) {
            // errno is saved before unlink can change it.
            error = errno;
            ::unlink(temp.c_str());
            throw Exception("HomeUnavailable", "cannot write " + file + ": " + std::strerror(error));
        }
        // rename consumed the temporary name, so nothing is left to unlink.
        return id;
    }
    ::unlink(temp.c_str());
    return id;
}

namespace {
std::mutex g_identifierMutex;
// The identifiers of homes that could not hold one, kept for the run.
std::map<std::string, std::string> g_unsavedIdentifiers;

void randomBytes(std::uint8_t* out, std::size_t n) {
    // A fresh random_device per call; each draw is truncated to one byte.
    std::random_device rd;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(rd());
}
}  // namespace

std::string uniqueIdentifier() {
    // Where it would be, for remembering a failure: a home that cannot hold
    // one keeps the one made for it for the rest of the run, as every store
    // goes on in memory (a score cannot be sent without one).
    const std::string where = home::rootPathName();
    {
        std::lock_guard lock(g_identifierMutex);
        // A home that failed once answers from memory and is not retried on disk.
        if (auto it = g_unsavedIdentifiers.find(where); it != g_unsavedIdentifiers.end()) return it->second;
    }
    try {
        // The catch below takes any std::exception thrown from here.
        const std::string file = home::applicationSupportPath() + "/device-identifier";
        return loadOrCreateIdentifier(file, randomBytes);
    } catch (const std::exception& e) {
        std::string id;
        {
            std::lock_guard lock(g_identifierMutex);
            // emplace keeps an entry that a racing thread made first, so both answer with the same
            // identifier.
            auto [it, made] = g_unsavedIdentifiers.emplace(where, std::string());
            if (made) it->second = makeIdentifier(randomBytes);
            id = it->second;
        }
        // Later calls for this home return from the map above, so the report is not repeated.
        home::reportSaveFailure("the device identifier", std::string(e.what()) + "; one is kept for this run only");
        return id;
    }
}

}  // namespace device

}  // namespace ns
