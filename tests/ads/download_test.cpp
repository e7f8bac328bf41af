// Downloads (both modes), their errors, the client's headers, redirects,
// the query coding and the visit records, against the local ad server.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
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

// The copy of the test program the test below starts: a transfer under way
// when the process ends; the transfer notes its end in the file named by
// VELMORA_TRANSFER_ENDED.
TEST(AdDownloadExit, DISABLED_Child) {
    const char* ended = std::getenv("VELMORA_TRANSFER_ENDED");
    ASSERT_NE(ended, nullptr);
    std::atomic<bool> started{false};
    AdWispURLDownload::setTransport([&started, file = std::string(ended)](const std::string&) {
        started = true;
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the transfer's own time, longer than an exit
        std::ofstream(file) << "ended";
        return std::optional<std::vector<std::uint8_t>>();
    });
    Fetch f = start(std::string("http://127.0.0.1:9/slow"), true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(started ? 0 : 3);
}

// A process that ends while a download's thread is still in its transfer
// waits for that thread (cancelled) before it tears down what the transfer
// uses (libcurl, OpenSSL, statics): the transfer ends before the process.
TEST_F(AdDownload, TheExitWaitsForTheTransfersStillRunning) {
    const std::string ended = (root_ / "transfer-ended").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VELMORA_TRANSFER_ENDED=" + ended);
    std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=AdDownloadExit.DISABLED_Child",
                                  "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    // The copy's work: a generous bound, waited on by its end.
    int status = 0;
    pid_t done = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the process did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(ended)) << "the process ended under a running transfer";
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

}  // namespace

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
