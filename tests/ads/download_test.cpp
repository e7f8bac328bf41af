// Downloads (both modes), their errors, the client's headers, redirects,
// the query coding and the visit records, against the local ad server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AdsTestSupport.h"
#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispURLDownload.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Thread.h"

extern char** environ;

namespace {

class RecordingDownloadDelegate : public ns::Object, public AdWispURLDownloadDelegate {
public:
    bool init() { return true; }
    void downloadDidSucceed(AdWispURLDownload* d) override { record(d, true); }
    void downloadDidFail(AdWispURLDownload* d) override { record(d, false); }

    std::atomic<int> calls{0};
    std::mutex mutex;
    bool succeeded = false;
    bool onMainThread = false;
    long code = 0;
    std::string body, redirectFree;

private:
    void record(AdWispURLDownload* d, bool ok) {
        {
            std::lock_guard<std::mutex> g(mutex);
            succeeded = ok;
            onMainThread = ns::isMainThread();
            code = d->errorCode();
            body = std::string(d->text());
            redirectFree = d->redirectFreeURL();
        }
        ++calls;
    }
};

struct Fetch {
    ns::Ref<RecordingDownloadDelegate> delegate = ns::makeRef<RecordingDownloadDelegate>();
    ns::Ref<AdWispURLDownload> download = ns::makeRef<AdWispURLDownload>();
};

Fetch start(std::optional<std::string> url, bool background,
            std::optional<std::vector<std::uint8_t>> body = std::nullopt, std::string type = {}) {
    Fetch f;
    f.download->setDelegate(f.delegate.get());
    f.download->setInBackground(background);
    f.download->loadContentsOfURLAtString(std::move(url), std::move(body), std::move(type));
    return f;
}

bool finished(const Fetch& f) {
    return runMainUntil([&] { return f.delegate->calls > 0; });
}

}  // namespace

using AdDownload = AdsTest;

TEST_F(AdDownload, StatusDecidesInBothModes) {
    struct Case {
        std::string query;
        bool background;
        bool ok;
        long code;
        std::string body;
    } cases[] = {
        {"status=200&body=hello", true, true, 0, "hello"},
        {"status=200&body=hello", false, true, 0, "hello"},
        {"status=404&body=not+here", true, false, AdWispURLDownload::kErrorHTTPStatus, ""},
        {"status=404&body=not+here", false, false, AdWispURLDownload::kErrorHTTPStatus, ""},
        {"status=500&body=oops", true, false, AdWispURLDownload::kErrorHTTPStatus, ""},
        {"status=399&body=odd", false, true, 0, "odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query + (c.background ? " background" : " asynchronous"));
        Fetch f = start(adURL("/control?" + c.query), c.background);
        ASSERT_TRUE(finished(f));
        runMainFor(0.02);  // and no second call comes
        EXPECT_EQ(f.delegate->calls, 1);
        EXPECT_EQ(f.delegate->succeeded, c.ok);
        EXPECT_EQ(f.delegate->code, c.code);
        EXPECT_EQ(f.delegate->body, c.body);
        EXPECT_EQ(f.delegate->onMainThread, !c.background);
    }
}

TEST_F(AdDownload, TrimsTheURLAndSendsTheClientHeaders) {
    Fetch f = start("   " + adURL("/control?body=x") + "\r\n", false);
    ASSERT_TRUE(finished(f));
    EXPECT_TRUE(f.delegate->succeeded);
    EXPECT_EQ(f.download->targetURL(), adURL("/control?body=x"));
    auto log = server_->requests();
    ASSERT_EQ(log.size(), 1u);
    std::string agent = log[0].header("user-agent");
    EXPECT_EQ(agent, AdWispURLDownload::userAgent());
    EXPECT_EQ(agent.rfind("Mozilla/5.0 (", 0), 0u) << agent;
    EXPECT_NE(agent.find("; U; CPU "), std::string::npos);
    EXPECT_NE(agent.find(" like Mac OS X; HW " + ns::device::machine() + "; "), std::string::npos);
    EXPECT_NE(agent.find(") AppleWebKit/525.18.1 (KHTML, like Gecko) (AdWisp-iSDK-20101108)"), std::string::npos);
    auto cpu = agent.find("CPU "), like = agent.find(" like Mac OS X");
    EXPECT_EQ(agent.substr(cpu, like - cpu).find('.'), std::string::npos) << "the version's dots become _";
    std::string isu = TestServer::md5Hex(ns::device::uniqueIdentifier());
    for (char& ch : isu) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(log[0].header("x-adwisp-isu"), isu);
    EXPECT_EQ(AdWispURLDownload::hashedISU(), isu);
    EXPECT_EQ(log[0].port, server_->httpPort()) << "the ad host is reached on loopback";
}

TEST_F(AdDownload, BadURLsFailWithoutATransfer) {
    struct Case {
        std::optional<std::string> url;
        long code;
    } cases[] = {
        {std::nullopt, AdWispURLDownload::kErrorNoURLText},
        {"", AdWispURLDownload::kErrorNoURLText},
        {"no url at all", AdWispURLDownload::kErrorBadURL},
        {"file:///etc/passwd", AdWispURLDownload::kErrorConnection},
        {"ftp://127.0.0.1/x", AdWispURLDownload::kErrorConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(nil)"));
        Fetch f = start(c.url, false);
        ASSERT_TRUE(finished(f));
        EXPECT_FALSE(f.delegate->succeeded);
        EXPECT_EQ(f.delegate->code, c.code);
    }
    EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(AdDownload, RedirectsAreFollowedByHandOnlyToWebURLs) {
    Fetch f = start(adURL("/affiliate/game?id=7"), false);
    ASSERT_TRUE(finished(f));
    EXPECT_TRUE(f.delegate->succeeded);
    EXPECT_EQ(f.delegate->redirectFree, adURL("/affiliate/game?id=7"));
    EXPECT_NE(f.delegate->body.find("Store"), std::string::npos);

    Fetch bad = start(adURL("/control?redirect=file:///etc/passwd"), true);
    ASSERT_TRUE(finished(bad));
    EXPECT_FALSE(bad.delegate->succeeded);
    EXPECT_TRUE(bad.delegate->body.empty());
}

TEST_F(AdDownload, BodiesAboveTheLimitFail) {
    Fetch f = start(adURL("/control?size=" + std::to_string(AdWispURLDownload::kMaxBodyBytes + 10)), true);
    ASSERT_TRUE(finished(f));
    EXPECT_FALSE(f.delegate->succeeded);
    EXPECT_EQ(f.delegate->code, AdWispURLDownload::kErrorTooLarge);
}

TEST_F(AdDownload, PostsItsBodyWithTheContentType) {
    std::string text = "{\"interactions\":[]}";
    Fetch f =
        start(adURL("/ad_source.php"), false, std::vector<std::uint8_t>(text.begin(), text.end()), "application/json");
    ASSERT_TRUE(finished(f));
    auto log = server_->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, text);
    EXPECT_EQ(log[0].header("content-type"), "application/json");

    Fetch form = start(adURL("/ad_source.php"), false, std::vector<std::uint8_t>{'a', '=', '1'});
    ASSERT_TRUE(finished(form));
    EXPECT_EQ(server_->requests()[1].header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(AdDownload, CancelledDownloadsReportNothing) {
    Fetch f = start(adURL("/control?delay=0.3&body=late"), true);
    f.download->cancel();
    f.download->cancel();
    runMainFor(0.6);  // longer than the reply's delay
    EXPECT_EQ(f.delegate->calls, 0);
}

namespace {

int downloadThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("AdWispURLDownlo", 0) == 0) ++n;
    }
    return n;
}

// Waits for a thread the test cannot join; nothing is awaited but its end.
bool noDownloadThreadWithin(double seconds) {
    const double end = realNow() + seconds;
    while (downloadThreads() > 0) {
        if (realNow() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void say(const std::string& line) { (void)!::write(1, line.data(), line.size()); }

// What a child writes just before it calls std::exit.
constexpr const char* kExitBegins = "exit begins\n";

// The children's transfers served from memory block on these pipes (plain
// descriptors: nothing here is destroyed at exit).
int shortTransfer[2] = {-1, -1};
int stuckTransfer[2] = {-1, -1};
std::atomic<int> transfersStarted{0};
std::atomic<bool> shortTransferEnded{false}, stuckTransferReturned{false};

// A copy of this test program running one of the children below (`args`
// from childArgs), with its output on a pipe. All the copy's descriptors
// close as it ends, so the pipe's end is the copy's: the copy must end
// within `exitBound` of its announcement.
struct CopyRun {
    bool announced = false;  // the child began its end
    bool ended = false;      // and ended within the bound
    int status = -1;
    std::string output;
};

CopyRun runCopy(std::vector<std::string> args, const std::filesystem::path& scratch, std::chrono::seconds exitBound) {
    CopyRun run;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VELMORA_SCRATCH=" + scratch.string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        run.output = "could not start " + args[0];
        return run;
    }
    // Its start and its set-up: a generous bound, then the bound of its end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            run.ended = run.announced;
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
        if (!run.announced && run.output.find(kExitBegins) != std::string::npos) {
            run.announced = true;
            deadline = std::chrono::steady_clock::now() + exitBound;
        }
    }
    ::close(out[0]);
    if (!run.ended) ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    return run;
}

// `prefix` is a command that execs what follows it (unshare), or none.
std::vector<std::string> childArgs(std::vector<std::string> prefix, const std::string& child) {
    prefix.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    prefix.push_back("--gtest_filter=AdDownloadExit.DISABLED_" + child);
    prefix.push_back("--gtest_also_run_disabled_tests");
    return prefix;
}

bool exitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

// A program ending while two transfers run that do not heed the cancel
// (served from memory): one ends soon after the end began (let go by the
// handler registered after the downloads started, which runs before the
// downloads' register goes), the other only when the handler registered
// before them runs, after the register has gone.
TEST(AdDownloadExit, DISABLED_TransfersThatOutlastTheCancel) {
    ASSERT_EQ(::pipe(shortTransfer), 0);
    ASSERT_EQ(::pipe(stuckTransfer), 0);
    std::atexit([] {
        say(std::string("short transfer ended: ") + (shortTransferEnded ? "yes" : "no") +
            ", stuck transfer returned: " + (stuckTransferReturned ? "yes" : "no") + "\n");
        (void)!::write(stuckTransfer[1], "x", 1);
        say(std::string("let-go thread ended: ") + (noDownloadThreadWithin(60) ? "yes" : "no") + "\n");
    });
    AdWispURLDownload::setTransport([](const std::string& url) {
        bool stuck = url.find("/stuck") != std::string::npos;
        ++transfersStarted;
        char c;
        (void)!::read(stuck ? stuckTransfer[0] : shortTransfer[0], &c, 1);
        if (stuck) {
            stuckTransferReturned = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the transfer's own last work
            shortTransferEnded = true;
        }
        return std::optional<std::vector<std::uint8_t>>();
    });
    Fetch shortOne = start(std::string("http://127.0.0.1:9/short"), true);
    Fetch stuckOne = start(std::string("http://127.0.0.1:9/stuck"), true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transfersStarted < 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(transfersStarted, 2);
    std::atexit([] { (void)!::write(shortTransfer[1], "x", 1); });
    say(kExitBegins);
    std::exit(0);
}

// The end cancels the downloads and waits for their threads, but only a
// short while: a transfer that ends within it has ended before the
// program's statics go; one that does not is let go, and what it touches
// after the end's wait, as it ends, is its own (no report from the
// sanitizers, no crash).
TEST_F(AdDownload, TheExitWaitsForTheTransfersOnlyAShortWhile) {
    CopyRun run = runCopy(childArgs({}, "TransfersThatOutlastTheCancel"), root_, std::chrono::seconds(60));
    ASSERT_TRUE(run.announced) << run.output;
    EXPECT_TRUE(run.ended) << "the end waited for a transfer that does not end\n" << run.output;
    EXPECT_TRUE(exitedWithZero(run.status)) << "status " << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find("short transfer ended: yes, stuck transfer returned: no\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("let-go thread ended: yes\n"), std::string::npos) << run.output;
}

namespace {

// The network namespace of the child below, made by unshare(1) as root or,
// without root, in a user namespace of its own; none where neither works.
std::optional<std::vector<std::string>> namespacePrefix(std::string& why) {
    const std::vector<std::vector<std::string>> ways = {
        {"unshare", "--net", "--mount"},
        {"unshare", "--user", "--map-root-user", "--net", "--mount"},
    };
    for (const auto& way : ways) {
        std::vector<std::string> probe = way;
        probe.push_back("true");
        std::vector<char*> argv;
        for (auto& a : probe) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        bool ok = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  ::waitpid(pid, &status, 0) == pid && exitedWithZero(status);
        posix_spawn_file_actions_destroy(&actions);
        if (ok) return way;
    }
    why = ::geteuid() == 0 ? "unshare(1) is missing or cannot make a network and mount namespace here"
                           : "not root, and no user namespace can be made";
    return std::nullopt;
}

// Names of the network interfaces the process sees.
std::vector<std::string> interfaces() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
        ::if_freenameindex(list);
    }
    return names;
}

bool bringUpLoopback() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// Puts `file` over `target` in this process's own mount namespace.
bool mountOver(const std::filesystem::path& file, const char* target) {
    return ::mount(file.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

// The child's exit status when its namespace cannot be set up.
constexpr int kSetUpFailed = 77;

// In a network namespace of the process's own (only the loopback, so
// nothing leaves the machine): three name servers on 127.0.0.1 to
// 127.0.0.3 that read the queries and never answer, 30 s a try and 5 tries,
// which is 7.5 minutes before the resolver gives up (90 s a round: 30, 20
// and 40 s for the three). Returns what failed, or "".
std::string makeSilentNameServers(const std::filesystem::path& scratch, std::vector<pollfd>& servers) {
    if (interfaces() != std::vector<std::string>{"lo"}) return "not in a network namespace of its own";
    if (!bringUpLoopback()) return std::string("loopback: ") + std::strerror(errno);
    std::ofstream(scratch / "resolv.conf") << "nameserver 127.0.0.1\nnameserver 127.0.0.2\nnameserver 127.0.0.3\n"
                                              "options timeout:30 attempts:5\n";
    std::ofstream(scratch / "nsswitch.conf") << "hosts: files dns\n";
    std::ofstream(scratch / "hosts") << "127.0.0.1 localhost\n";
    std::filesystem::create_directory(scratch / "no-nscd");
    std::vector<std::pair<std::filesystem::path, const char*>> mounts = {
        {scratch / "resolv.conf", "/etc/resolv.conf"},
        {scratch / "nsswitch.conf", "/etc/nsswitch.conf"},
        {scratch / "hosts", "/etc/hosts"},
    };
    // A name-service cache would answer from outside the namespace.
    for (const char* cache : {"/run/nscd", "/var/run/nscd"})
        if (std::filesystem::is_directory(cache)) mounts.emplace_back(scratch / "no-nscd", cache);
    for (const auto& [file, target] : mounts)
        if (!mountOver(file, target)) return std::string(target) + ": " + std::strerror(errno);
    for (unsigned last = 1; last <= 3; ++last) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(0x7f000000u | last);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return "name server " + std::to_string(last) + ": " + std::strerror(errno);
        servers.push_back({fd, POLLIN, 0});
    }
    return "";
}

}  // namespace

// A background download of a host that only the silent name servers could
// name; the child ends once they have its query.
TEST(AdDownloadExit, DISABLED_ResolverThatNeverAnswers) {
    const char* scratch = std::getenv("VELMORA_SCRATCH");
    ASSERT_NE(scratch, nullptr);
    std::vector<pollfd> servers;
    std::string failed = makeSilentNameServers(scratch, servers);
    if (!failed.empty()) {
        say("namespace set-up failed: " + failed + "\n");
        std::exit(kSetUpFailed);
    }
    Fetch f = start(std::string("http://pixels.silent-resolver.test/p.gif"), true);
    ASSERT_GT(::poll(servers.data(), servers.size(), 120000), 0) << "no query came";
    say(kExitBegins);
    std::exit(0);
}

// Cancelled while its host name is resolved, a transfer ends at once (the
// look-up goes on in a thread of libcurl's own, let go by libcurl), and so
// the program's end waits neither for the resolver's time-out nor for each
// silent name server in turn; the look-up still under way as the process
// ends is reported by no sanitizer.
TEST_F(AdDownload, TheExitDoesNotWaitForANameServerThatNeverAnswers) {
    std::string why;
    auto prefix = namespacePrefix(why);
    if (!prefix) GTEST_SKIP() << "no network namespace of the test's own: " << why;
    // Generous for a sanitized program's end on a busy machine, and far
    // below the resolver's 7.5 minutes (or its first round's 90 s).
    CopyRun run = runCopy(childArgs(*prefix, "ResolverThatNeverAnswers"), root_, std::chrono::seconds(45));
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kSetUpFailed && ::geteuid() != 0)
        GTEST_SKIP() << "the namespace made without root cannot be set up: " << run.output;
    ASSERT_TRUE(run.announced) << run.output;
    EXPECT_TRUE(run.ended) << "the end waited for the name servers\n" << run.output;
    EXPECT_TRUE(exitedWithZero(run.status)) << "status " << run.status << "\n" << run.output;
}

// A program that ends while a download waits for its reply cancels it and
// waits for its thread before the statics the thread reads (the user agent,
// curl's and OpenSSL's state) are destroyed: by the time the handlers
// registered before the download run, no download thread is left.
TEST_F(AdDownload, TheProgramsEndCancelsAndJoinsARunningDownload) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                std::string line = "download threads at exit: " + std::to_string(downloadThreads()) + "\n";
                (void)!::write(2, line.data(), line.size());
            });
            Fetch f = start(adURL("/control?delay=60&body=late"), true);
            ASSERT_TRUE(runMainUntil([&] { return !server_->requests().empty(); }));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "download threads at exit: 0\n");
}

TEST(AdQuery, EncodingAndParsing) {
    EXPECT_EQ(AdWispURLDownload::encodeURL("pub_data[name]"), "pub_data%5Bname%5D");
    EXPECT_EQ(AdWispURLDownload::encodeURL("a&b=c/d e!*'();:@+$,?%#"),
              "a%26b%3Dc%2Fd%20e%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%25%23");
    EXPECT_EQ(AdWispURLDownload::encodeURL("Zürich"), "Z%C3%BCrich");
    EXPECT_EQ(AdWispURLDownload::queryStringFromDictionary({{"s", "a1"}, {"d[pc]", "8000"}}), "d%5Bpc%5D=8000&s=a1");

    auto parsed = AdWispURLDownload::dictionaryFromQueryString("A=1;b=%20x&c&d=1=2");
    EXPECT_EQ(parsed, (std::map<std::string, std::string>{{"a", "1"}, {"b", " x"}}));
    EXPECT_TRUE(AdWispURLDownload::dictionaryFromQueryString("").empty());
    EXPECT_EQ(AdWispURLDownload::dictionaryFromQueryString("&&;k=1;;k=2&bad=%zz&end=%4"),
              (std::map<std::string, std::string>{{"k", "2"}}));
}

namespace {
class VisitListener : public AdWispAnalyticsDataDelegate {
public:
    std::vector<std::string> visits;
    void analyticsProcesssedVisit(const std::string& path) override { visits.push_back(path); }
};
}  // namespace

TEST_F(AdDownload, VisitsArePostedAndOnlyTheFirstStartsAVisit) {
    VisitListener listener;
    auto analytics = ns::makeRef<AdWispAnalyticsData>(std::string("site9"), std::string("a13e96b2f04d7a5"),
                                                      std::string("ads.example"));
    analytics->setDelegate(&listener);
    analytics->recordVisit(std::string("/landing/one"), {{"x[y]", "1 2"}});
    analytics->recordVisit(std::string("/landing/two"));
    analytics->recordVisit(std::nullopt);
    ASSERT_TRUE(runMainUntil([&] { return listener.visits.size() == 2; }));
    EXPECT_EQ(analytics->visitsRecorded(), 2);
    auto log = server_->requests();
    ASSERT_EQ(log.size(), 2u);
    std::map<std::string, std::string> first, second;
    for (const auto& r : log) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/ad_source.php");
        (r.body.find("landing%2Fone") != std::string::npos ? first : second) =
            AdWispURLDownload::dictionaryFromQueryString(r.body);
    }
    EXPECT_EQ(first["rt"], "1");
    EXPECT_EQ(first["a"], "site9");
    EXPECT_EQ(first["p"], "/landing/one");
    EXPECT_EQ(first["o"], AdWispURLDownload::hashedISU());
    EXPECT_EQ(first["v"], "02387460-fXIT-4788rb712jsiwm48");
    EXPECT_EQ(first["h[http_host]"], "ads.example");
    EXPECT_EQ(first["h[http_referer]"], "http://a13e96b2f04d7a5");
    EXPECT_EQ(first["x[y]"], "1 2");
    EXPECT_EQ(first["startvisit"], "1");
    EXPECT_EQ(second["p"], "/landing/two");
    EXPECT_EQ(second.count("startvisit"), 0u);

    auto silent = ns::makeRef<AdWispAnalyticsData>(std::nullopt, std::string("p"), std::string("h"));
    silent->recordVisit(std::string("/x"));
    runMainFor(0.2);  // nothing is sent
    EXPECT_EQ(server_->requestCount(), 2u);
}
