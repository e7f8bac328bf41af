#include "platform/plist/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/plist/Value.h"

namespace ns::plist {

namespace {

std::mutex g_hookMutex;
std::function<bool(WriteStep)> g_hook;

bool injectedFailure(WriteStep step) {
    std::lock_guard lock(g_hookMutex);
    return g_hook && g_hook(step);
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw Error(what + " " + path.string() + ": " + std::strerror(err));
}

// Closes the descriptors and removes the temporary file unless disarmed.
// `lock` holds the file's lock (the same open file as `fd`) until the end.
struct TempFile {
    int fd = -1;
    int lock = -1;
    std::string path;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
        if (lock >= 0) ::close(lock);
    }
};

// The temporary files of a target "NAME" are ".NAME.XXXXXX", the six
// characters letters or digits (what mkstemp puts there).
std::string temporaryPrefix(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::string prefix;
    prefix.reserve(name.size() + 2);
    prefix += '.';
    prefix += name;
    prefix += '.';
    return prefix;
}

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Whether `fd` is still the file at `path` (a cleaner may have removed it).
bool stillNamed(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

std::size_t removeStaleTemporaries(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = temporaryPrefix(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    std::size_t removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTemporaryOf(name, prefix)) continue;
        const std::string candidate = it->path().string();
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A live writer holds its file's lock from creation to rename; the
        // lock goes with the process, so a killed writer's file is free.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            stillNamed(fd, candidate) && ::unlink(candidate.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void setWriteFailureHook(std::function<bool(WriteStep)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot read", path, errno);
    if (!S_ISREG(st.st_mode)) throw Error("not a regular file: " + path.string());
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) throw Error("file too large: " + path.string());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path, errno);
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileSize) throw Error("file too large: " + path.string());
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.filename().empty()) throw Error("cannot write to a directory path: " + path.string());
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";

    // Temporaries that killed writers left behind go first.
    removeStaleTemporaries(path);

    TempFile temp;
    if (injectedFailure(WriteStep::Create)) fail("cannot create a temporary file for", path, EACCES);
    // The new file is locked at once; should a cleaner have taken it between
    // its creation and the lock, it is gone and another is made.
    for (int attempt = 0;; ++attempt) {
        std::string pattern = (dir / (temporaryPrefix(path) + "XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) fail("cannot create a temporary file for", path, errno);
        if (::flock(fd, LOCK_EX) == 0 && stillNamed(fd, pattern)) {
            temp.fd = fd;
            temp.path = pattern;
            break;
        }
        ::close(fd);
        if (attempt == 8) fail("cannot create a temporary file for", path, EAGAIN);
    }
    // The lock must outlive the checked close below.
    temp.lock = ::dup(temp.fd);
    if (temp.lock < 0) fail("cannot create a temporary file for", path, errno);
    // mkstemp makes the file 0600; give it the usual mode for documents.
    ::fchmod(temp.fd, 0644);

    std::size_t limit = bytes.size();
    const bool failWrite = injectedFailure(WriteStep::Write);
    if (failWrite) limit /= 2;
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::write(temp.fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (failWrite) fail("cannot write", path, ENOSPC);

    if (injectedFailure(WriteStep::Sync)) fail("cannot flush", path, EIO);
    if (::fsync(temp.fd) != 0) fail("cannot flush", path, errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) fail("cannot flush", path, errno);

    if (injectedFailure(WriteStep::Rename)) fail("cannot replace", path, EACCES);
    if (::rename(temp.path.c_str(), path.c_str()) != 0) fail("cannot replace", path, errno);
    temp.keep = true;

    // Make the rename itself durable; a failure here no longer endangers
    // either version of the file, so it is not reported.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace ns::plist
