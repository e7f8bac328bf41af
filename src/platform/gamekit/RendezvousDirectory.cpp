/*
 * Lets processes of one user on one machine find each other's peer adverts through a private
 * directory, one entry file of "key value" lines per advert, named after its peer id. open() must
 * come first: it makes and checks the directory and sets an inotify watch on it, whose pending
 * events drain() reads away. publish() writes through a temporary file renamed into place, and
 * each published file is also kept in a process-wide table so that whatever is still published is
 * removed when the process exits. scan() and removeEntriesOfGoneProcesses() read the entries back
 * and delete those whose writing process no longer exists.
 */
#include "platform/foundation/Log.h"
#include "platform/gamekit/PeerDiscovery.h"
#include "platform/gamekit/PeerStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace gamekit {

namespace {

// Entry files end in this suffix; the temporary files publish() writes start with a dot and end in
// ".tmp", so isEntryName passes over them.
constexpr char const* kSuffix = ".peer";

// The whole text must be decimal digits no greater than max; a sign, a space, a trailing character
// or an overflow fails. Twenty characters is the digit count of the largest 64-bit unsigned value.
bool parseNumber(std::string_view text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text.size() > 20) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// Signal 0 sends nothing and only checks the process; EPERM means it exists but cannot be
// signalled by this user, so it still counts as alive.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The entry files this process has written and not yet removed (with the
// process that wrote them: a forked child that exits leaves them alone);
// whatever is left when the process exits is removed then.
std::mutex gPublishedMutex;
std::map<std::string, pid_t>& publishedFiles() {
    // Never destroyed: the exit handler below may run after static objects go.
    static auto* files = new std::map<std::string, pid_t>();
    return *files;
}

// Registered with atexit by the first rememberPublished call; the table is cleared either way, so
// a second run would unlink nothing.
void removePublishedFiles() {
    std::lock_guard<std::mutex> lock(gPublishedMutex);
    for (auto const& [file, writer] : publishedFiles())
        if (writer == ::getpid()) ::unlink(file.c_str());
    publishedFiles().clear();
}

void rememberPublished(std::string const& file) {
    static std::once_flag once;
    // call_once registers the exit handler a single time, however many times and from whichever
    // threads entries are published.
    std::call_once(once, [] { std::atexit(removePublishedFiles); });
    std::lock_guard<std::mutex> lock(gPublishedMutex);
    // The pid is taken at publish time, so a child forked later sees a different getpid() in the
    // exit handler and leaves the file in place.
    publishedFiles()[file] = ::getpid();
}

void forgetPublished(std::string const& file) {
    std::lock_guard<std::mutex> lock(gPublishedMutex);
    publishedFiles().erase(file);
}

// The entry files in the directory (not the temporary ones).
bool isEntryName(std::string const& name) {
    // For example "7.peer" passes, ".peer" fails for not being longer than the suffix, and
    // ".7.tmp" fails both the dot and the suffix tests.
    return name.size() > std::strlen(kSuffix) && name.front() != '.' &&
           name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0;
}

// The text of an entry file, or "" when it is no regular file of a sane size.
std::string readEntry(std::string const& file) {
    // O_NOFOLLOW refuses a symlink standing in an entry's place; O_NONBLOCK keeps the open from
    // hanging on a FIFO, which the S_ISREG test then rejects.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxRendezvousEntry)) {
        // One read into a buffer one byte past the limit: a file that grew after fstat comes back
        // too long and the parser refuses it, and a failed or empty read gives "", which parses as
        // a missing key.
        text.resize(kMaxRendezvousEntry + 1);
        ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return text;
}

// The directory, when it exists and is a private one of this user.
bool isPrivateDirectory(std::string const& dir) {
    struct stat st {};
    // lstat, so a symlink to a directory fails S_ISDIR; the mode test allows no group or other
    // bits at all, so 0700 passes and 0750 fails.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

// One byte of the zeroed buffer is kept back so the name stays terminated even if it is cut short;
// a name that fails the display-name rules gives "".
std::string localHostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && isValidDisplayName(host)) return host;
    return {};
}

// Writes the five lines parseRendezvousEntry reads back, e.g. "session s\npeer 7\nport 5000\npid
// 123\nname box\n".
std::string formatRendezvousEntry(PeerAdvert const& advert, pid_t pid) {
    return "session " + advert.sessionID + "\npeer " + advert.peerID + "\nport " + std::to_string(advert.port) +
           "\npid " + std::to_string(pid) + "\nname " + advert.displayName + "\n";
}

// Every line must end in '\n' and split at its first space, so a display name may itself hold
// spaces; each of the five keys sets one bit of seen and may appear once, in any order. The host
// is always the loopback address.
std::optional<std::pair<PeerAdvert, pid_t>> parseRendezvousEntry(std::string_view text, std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<std::pair<PeerAdvert, pid_t>> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > kMaxRendezvousEntry) return refuse("entry too long");
    PeerAdvert advert;
    advert.host = "127.0.0.1";
    unsigned long long port = 0, pid = 0;
    unsigned seen = 0;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        if (eol == std::string_view::npos) return refuse("unterminated line");
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return refuse("a line without a value");
        std::string_view key = line.substr(0, space), value = line.substr(space + 1);
        unsigned bit;
        if (key == "session") {
            bit = 1;
            advert.sessionID = value;
        } else if (key == "peer") {
            bit = 2;
            advert.peerID = value;
        } else if (key == "port") {
            bit = 4;
            if (!parseNumber(value, 65535, port) || port == 0) return refuse("bad port");
        } else if (key == "pid") {
            bit = 8;
            if (!parseNumber(value, 0x7FFFFFFF, pid) || pid == 0) return refuse("bad process id");
        } else if (key == "name") {
            bit = 16;
            advert.displayName = value;
        } else {
            return refuse("unknown key \"" + std::string(key) + "\"");
        }
        // Checked after the value was stored or parsed, so a repeated key is refused even when
        // both values agree.
        if (seen & bit) return refuse("a key given twice");
        seen |= bit;
    }
    // 31 is 1|2|4|8|16: all five keys were given.
    if (seen != 31) return refuse("a key is missing");
    if (advert.sessionID.empty() || advert.sessionID.size() > 64) return refuse("bad session id");
    if (!isValidPeerID(advert.peerID)) return refuse("bad peer id");
    if (!isValidDisplayName(advert.displayName)) return refuse("bad display name");
    // The port was checked to be 1..65535, so the cast cannot cut it.
    advert.port = static_cast<std::uint16_t>(port);
    return std::make_pair(advert, static_cast<pid_t>(pid));
}

RendezvousDirectory::RendezvousDirectory() = default;

// watch_ stays -1 when open() never ran or inotify could not be set up.
RendezvousDirectory::~RendezvousDirectory() {
    unpublish();
    if (watch_ >= 0) ::close(watch_);
}

// The runtime directory is used only when XDG_RUNTIME_DIR is an absolute path; the fallback puts
// the uid in the name so users do not share one directory.
std::string RendezvousDirectory::path() {
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return std::string(runtime) + "/velmora-peers";
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return (tmp / ("velmora-peers-" + std::to_string(::getuid()))).string();
}

bool RendezvousDirectory::open() {
    if (isOpen()) return true;
    std::string dir = path();
    // EEXIST is let through because the privacy check that follows also rejects a non-directory or
    // another user's directory at that path.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ns::Log("Peer rendezvous directory %s cannot be made: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    if (!isPrivateDirectory(dir)) {
        ns::Log("Peer rendezvous directory %s is not a private directory of this user; not used", dir.c_str());
        return false;
    }
    // A failed inotify setup does not fail open(): publishing and scanning still work, only with
    // watch_ at -1 so drain() does nothing.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && ::inotify_add_watch(watch_, dir.c_str(),
                                           IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE) < 0) {
        ::close(watch_);
        watch_ = -1;
    }
    dir_ = dir;
    return true;
}

bool RendezvousDirectory::publish(PeerAdvert const& advert) {
    if (!isOpen()) return false;
    // The file is named after the peer id, and scan() skips any entry whose file name does not
    // match the id inside it.
    std::string file = dir_ + "/" + advert.peerID + kSuffix;
    std::string temp = dir_ + "/." + advert.peerID + ".tmp";
    std::string text = formatRendezvousEntry(advert, ::getpid());
    // Writing a dot-named temporary and renaming it replaces the entry in one step, so a reader
    // sees the old text or the new, never half a file; O_TRUNC clears a temporary left by an
    // earlier failed attempt.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close is checked too, since a write error may only show there; ok keeps the write's result.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Publishing under another peer id removes the previous entry; publishing under the same id
    // has just replaced it in place.
    if (!published_.empty() && published_ != file) unpublish();
    published_ = file;
    rememberPublished(file);
    return true;
}

void RendezvousDirectory::unpublish() {
    if (published_.empty()) return;
    ::unlink(published_.c_str());
    // Dropped from the exit table as well, so the exit handler does not unlink that path again.
    forgetPublished(published_);
    published_.clear();
}

// Needs no open(): it finds and checks the directory itself. Files that do not parse are left
// alone; only parsed entries whose process is gone are removed.
void RendezvousDirectory::removeEntriesOfGoneProcesses() {
    std::string const dir = path();
    if (!isPrivateDirectory(dir)) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string const name = e->d_name;
        if (!isEntryName(name)) continue;
        std::string const file = dir + "/" + name;
        auto entry = parseRendezvousEntry(readEntry(file));
        if (entry && !processAlive(entry->second)) ::unlink(file.c_str());
    }
    ::closedir(d);
}

std::vector<PeerAdvert> RendezvousDirectory::scan(std::string const& sessionID) const {
    std::vector<PeerAdvert> found;
    if (!isOpen()) return found;
    DIR* d = ::opendir(dir_.c_str());
    if (!d) return found;
    std::string const host = localHostName();
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!isEntryName(name)) continue;
        std::string file = dir_ + "/" + name;
        auto entry = parseRendezvousEntry(readEntry(file));
        // Skips an entry whose file name does not match its peer id, e.g. "7.peer" holding "peer
        // 8".
        if (!entry || entry->first.peerID + kSuffix != name) continue;
        // A dead writer's entry is deleted here whatever its session, not just when it matches.
        if (!processAlive(entry->second)) {
            ::unlink(file.c_str());  // left behind by a process that is gone
            continue;
        }
        if (entry->first.sessionID == sessionID) {
            // Every entry found gets this machine's host name, since all writers share it.
            entry->first.hostName = host;
            found.push_back(std::move(entry->first));
        }
    }
    ::closedir(d);
    return found;
}

// The non-blocking descriptor is read until it yields nothing; the events' contents are not used
// here.
void RendezvousDirectory::drain() {
    if (watch_ < 0) return;
    char buffer[4096];
    while (::read(watch_, buffer, sizeof buffer) > 0) {}
}

}  // namespace gamekit
