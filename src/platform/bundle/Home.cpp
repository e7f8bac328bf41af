/*
 * Finds the program's home folder from the environment, creates its subfolders when they are asked
 * for, and keeps the record of failed saves for the whole process. root chooses the folder again
 * on each call, ensure creates it, and each path function combines the two; temporaryPath also
 * checks the owner and the mode with lstat. The save-failure record is one heap-allocated
 * SaveFailures guarded by its mutex. reportSaveFailure and setSaveFailureHandler each decide under
 * the lock whether the handler is due and mark it handled, then call a copy after unlocking, so
 * the handler may call back into these functions.
 */
#include "platform/bundle/Home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace ns::home {

namespace {

namespace fs = std::filesystem;

fs::path unixHome() {
    // HOME counts only when it is set and not empty; otherwise the password database entry for the
    // real user id is used.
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
    // A relative override is made absolute against the working directory at the moment of each
    // call, so a later chdir changes the result.
    if (const char* v = std::getenv("VELMORA_HOME"); v && *v) return fs::absolute(v);
    // Relative XDG paths are invalid by the XDG rules and are ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "velmora";
    // unixHome throws HomeUnavailable when neither HOME nor the password entry gives a folder.
    return unixHome() / ".local" / "share" / "velmora";
}

}  // namespace

// Nothing is created, but this can still throw when no home directory can be found.
std::string rootPathName() { return root().string(); }
std::string rootPath() { return ensure(root()).string(); }
std::string documentsPath() { return ensure(root() / "Documents").string(); }
std::string cachesPath() { return ensure(root() / "Caches").string(); }
std::string applicationSupportPath() { return ensure(root() / "Application Support").string(); }

std::string temporaryPath() {
    // tmp is made with mkdir rather than ensure so that it is created with mode 0700; the umask
    // can only narrow that.
    const fs::path dir = ensure(root()) / "tmp";
    // An existing entry is accepted here and checked below: it may be a link, a file or another
    // user's directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw ns::Exception("HomeUnavailable", "cannot create " + dir.string() + ": " + std::strerror(errno));
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path fails the S_ISDIR test instead
    // of being followed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw ns::Exception("HomeUnavailable", dir.string() + " is not a private directory");
    // chmod runs only when some group or other bit (077) is set; an existing 0755 directory is
    // brought to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw ns::Exception("HomeUnavailable", "cannot make " + dir.string() + " private: " + std::strerror(errno));
    return dir.string();
}

// ---- saving that failed ----

namespace {

// stores removes duplicate reports per store, and handled makes the handler run at most once until
// the reset.
struct SaveFailures {
    std::mutex mutex;
    std::set<std::string> stores;  // those that failed (and were logged) this run
    std::function<void()> handler;
    bool handled = false;  // the handler has been called this run
};

SaveFailures& saveFailures() {
    // Never deleted, so stores that report from static destructors at exit still find it.
    static auto* failures = new SaveFailures;  // lives for the process: stores report at exit too
    return *failures;
}

}  // namespace

void reportSaveFailure(const std::string& store, const std::string& reason) {
    SaveFailures& f = saveFailures();
    std::function<void()> handler;
    {
        std::lock_guard lock(f.mutex);
        // A repeat report from the same store returns here: it is neither logged nor passed to the
        // handler.
        if (!f.stores.insert(store).second) return;
        if (!f.handled && f.handler) {
            f.handled = true;
            // The handler is copied so it runs after the lock is released; a handler that reports
            // again or installs another handler does not deadlock.
            handler = f.handler;
        }
    }
    ns::Log("Cannot save %s: %s (later failures of it are not logged)", store, reason);
    if (handler) handler();
}

bool saveHasFailed() {
    SaveFailures& f = saveFailures();
    std::lock_guard lock(f.mutex);
    return !f.stores.empty();
}

void setSaveFailureHandler(std::function<void()> handler) {
    SaveFailures& f = saveFailures();
    std::function<void()> now;
    {
        std::lock_guard lock(f.mutex);
        f.handler = std::move(handler);
        // A handler installed after a failure runs at once; once handled is set, later handlers
        // are never called in this run.
        if (f.handler && !f.handled && !f.stores.empty()) {
            f.handled = true;
            now = f.handler;
        }
    }
    if (now) now();
}

void resetSaveFailuresForTesting() {
    SaveFailures& f = saveFailures();
    std::lock_guard lock(f.mutex);
    f.stores.clear();
    f.handler = nullptr;
    f.handled = false;
}

}  // namespace ns::home
