// What the URL loading under KOVAService does with real replies: bodies of
// unknown length, redirects, compression, transport failures and TLS.
#include "ServiceTestSupport.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <limits>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>

#include "kova/KOVAKeychain.h"
#include "kova/KOVAServers.h"
#include "platform/security/Keychain.h"

namespace {

using ServiceTransfer = ServiceTest;

// The build's authority as the start-up installs it.
void installAuthority() {
    auto der = TestServer::authorityCertificateDER();
    ASSERT_FALSE(der.empty());
    auto* item = KOVAKeychainItem::item();
    item->setItemClass(KOVAKeychainItem::Certificate);
    item->setValue(der);
    item->setAccount(std::nullopt);
    item->setItemDescription(std::nullopt);
    EXPECT_EQ(KOVAKeychain::addItem(item), 0);
}

// The score server's host, restored when the test ends.
struct ScoreHost {
    explicit ScoreHost(const std::string& host) { KOVAServers::setHostForTesting(KOVAServers::Server::Score, host); }
    ~ScoreHost() { KOVAServers::setHostForTesting(KOVAServers::Server::Score, ""); }
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class ResponseCatcher : public RecordingService {
public:
    std::int64_t expectedLength = -2;
    std::string finalURL;
    void connectionDidReceiveResponse(ns::URLConnection* c, ns::HTTPURLResponse* r) override {
        expectedLength = r->expectedContentLength();
        finalURL = r->url();
        RecordingService::connectionDidReceiveResponse(c, r);
    }
};

TEST_F(ServiceTransfer, AHundredKilobytesChunkedOfUnknownLengthArriveWhole) {
    ns::AutoreleasePool pool;
    auto s = ns::adopt(ns::make<ResponseCatcher>());
    s->executeWithRequest(request(server_->httpURL("/control?size=102400&chunked=1")));
    ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }));
    ASSERT_EQ(s->finished, 1);
    EXPECT_EQ(s->expectedLength, -1);
    ASSERT_EQ(s->body().size(), 102400u);
    std::string expected(102400, ' ');
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = "0123456789abcdefghijklmnopqrstuvwxyz\n"[i % 37];
    EXPECT_TRUE(s->body() == expected);
}

TEST_F(ServiceTransfer, RedirectsAreFollowedAndTheFinalResponseIsReported) {
    ns::AutoreleasePool pool;
    auto s = ns::adopt(ns::make<ResponseCatcher>());
    std::string target = server_->httpURL("/control?body=landed");
    s->executeWithRequest(request(server_->httpURL("/control?redirect=" + KOVARequestFactory::escapeQueryComponent(target))));
    ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }));
    ASSERT_EQ(s->finished, 1);
    EXPECT_EQ(s->body(), "landed");
    EXPECT_EQ(s->finalURL, target);
    EXPECT_EQ(server_->requestCount(), 2u);
}

TEST_F(ServiceTransfer, GzipBodiesArriveDecoded) {
    ns::AutoreleasePool pool;
    auto s = run(server_->httpURL("/control?size=5000&gzip=1"));
    ASSERT_EQ(s->finished, 1);
    EXPECT_EQ(s->body().size(), 5000u);
    EXPECT_EQ(server_->requests().at(0).header("accept-encoding").find("gzip") != std::string::npos, true);
}

// Records the largest piece of body the connection hands over at once.
class PieceMeter : public RecordingService {
public:
    std::atomic<std::size_t> largest{0};
    std::atomic<std::size_t> total{0};
    void connectionDidReceiveData(ns::URLConnection* c, std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > largest) largest = bytes.size();
        total += bytes.size();
        RecordingService::connectionDidReceiveData(c, bytes);
    }
};

// `count` copies of `byte` in the gzip form, compressed once and without
// holding them whole (64 MiB would take seconds to fill and compress on a
// busy machine, longer than a client waits for a first byte).
std::string gzipOfRepeated(char byte, std::size_t count) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string piece(std::size_t{1} << 20, byte);
    std::string out, buffer(std::size_t{64} << 10, '\0');
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const std::size_t n = std::min(count, piece.size());
        count -= n;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The reply of `body`, already gzip-compressed, as it stands.
Response gzipReply(const std::string& body) {
    Response r = Response::text(body, 200, "application/octet-stream");
    r.headers.emplace_back("Content-Encoding", "gzip");
    return r;
}

// A small compressed reply that inflates to a great deal: what the
// connection holds before its delegate sees it stays small, so a delegate
// that stops at its limit is never handed the whole inflated reply at once.
TEST_F(ServiceTransfer, AHighlyCompressedReplyIsHandedOverInBoundedPieces) {
    ns::AutoreleasePool pool;
    const std::string zeros = gzipOfRepeated('\0', std::size_t{64} << 20);
    EXPECT_LT(zeros.size(), std::size_t{1} << 20);
    server_->route("/inflates", [zeros](const Request&) { return gzipReply(zeros); });
    for (const std::string& url : {server_->httpURL("/inflates"), server_->httpsURL("/inflates")}) {
        SCOPED_TRACE(url);
        auto s = ns::adopt(ns::make<PieceMeter>());
        s->executeWithRequest(request(url));
        ASSERT_TRUE(runMainUntil([&] { return s->callbacks() > 0; }, 300.0));
        ASSERT_EQ(s->failed, 1);
        EXPECT_EQ(s->error->code, ns::URLErrorDataLengthExceedsMaximum);
        EXPECT_GT(s->total.load(), KOVAService::kMaxReplySize);
        EXPECT_LE(s->largest.load(), std::size_t{2} << 20);
    }
    // Below the limit such a reply arrives whole and decoded.
    const std::string zs = gzipOfRepeated('z', std::size_t{6} << 20);
    server_->route("/inflates-a-little", [zs](const Request&) { return gzipReply(zs); });
    auto ok = ns::adopt(ns::make<PieceMeter>());
    ok->executeWithRequest(request(server_->httpURL("/inflates-a-little")));
    ASSERT_TRUE(runMainUntil([&] { return ok->callbacks() > 0; }, 60.0));
    ASSERT_EQ(ok->finished, 1);
    EXPECT_TRUE(ok->body() == std::string(std::size_t{6} << 20, 'z'));
    EXPECT_LE(ok->largest.load(), std::size_t{2} << 20);
}

TEST_F(ServiceTransfer, TransportFailuresGiveTheirURLLoadingCodes) {
    struct Case {
        std::string name;
        std::string url;
        int code;
        double timeout = 10.0;
    };
    std::string self = server_->httpURL("/loop");
    server_->route("/loop", [self](const Request&) { return Response::redirect(self); });
    std::vector<Case> cases = {
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", ns::URLErrorCannotConnectToHost},
        {"stall before the reply", server_->httpURL("/control?delay=60"), ns::URLErrorTimedOut, 0.4},
        {"stall mid-reply", server_->httpURL("/control?size=100&stall=60"), ns::URLErrorTimedOut, 0.4},
        {"dropped mid-body", server_->httpURL("/control?size=50000&drop=1000"), ns::URLErrorNetworkConnectionLost},
        {"dropped mid-chunk", server_->httpURL("/control?size=50000&chunked=1&drop=1000"),
         ns::URLErrorNetworkConnectionLost},
        {"false Content-Length", server_->httpURL("/control?body=short&length=4000000000000"),
         ns::URLErrorNetworkConnectionLost},
        {"redirect loop", self, ns::URLErrorHTTPTooManyRedirects},
        {"redirect to ftp", server_->httpURL("/control?redirect=ftp%3A%2F%2F127.0.0.1%2Fx"),
         ns::URLErrorUnsupportedURL},
        {"unsupported scheme", "ftp://127.0.0.1/file", ns::URLErrorUnsupportedURL},
        {"malformed URL", "http://[::1/", ns::URLErrorBadURL},
    };
    for (const auto& c : cases) {
        ns::AutoreleasePool pool;
        SCOPED_TRACE(c.name);
        auto s = run(c.url, true, c.timeout);
        ASSERT_EQ(s->failed, 1);
        EXPECT_EQ(s->error->domain, ns::kURLErrorDomain);
        EXPECT_EQ(s->error->code, c.code) << s->error->description;
    }
}

// The request's time-out is an idle time-out; a server that trickles a byte
// now and then never lets it pass. The request's deadline (its time-out
// times the factor, at least the floor) ends it with the time-out error.
TEST_F(ServiceTransfer, ATrickledReplyEndsWithTheTimeOutErrorAtItsDeadline) {
    struct Restore {
        ~Restore() { KOVAService::setMinimumDeadlineForTesting(-1); }
    } restore;
    KOVAService::setMinimumDeadlineForTesting(0);
    // Idle; the server sends a byte every 0.05 s, and a stall of a busy
    // machine stays far below it.
    const double timeout = 5.0;
    const double deadline = KOVAService::deadlineForTimeout(timeout);
    ASSERT_DOUBLE_EQ(deadline, timeout * KOVAService::kDeadlineFactor);
    {
        ns::AutoreleasePool pool;
        const double start = ns::monotonicNow();
        auto s = run(server_->httpURL("/control?size=100000&trickle=0.05"), true, timeout, 60.0);
        const double took = ns::monotonicNow() - start;
        ASSERT_EQ(s->failed, 1);
        EXPECT_EQ(s->error->domain, ns::kURLErrorDomain);
        EXPECT_EQ(s->error->code, ns::URLErrorTimedOut) << s->error->description;
        EXPECT_GE(took, deadline) << "the idle time-out never passed: the deadline ended it";
        EXPECT_FALSE(s->isActive());
    }
    // A whole reply before the deadline is untouched by it, and leaves
    // nothing behind that could end a later request.
    auto quick = makeService();
    for (int i = 1; i <= 2; ++i) {
        quick->executeWithRequest(request(server_->httpURL("/control?size=4&trickle=0.05"), timeout));
        ASSERT_TRUE(runMainUntil([&] { return quick->callbacks() == i && !quick->isActive(); }, 60.0));
        EXPECT_EQ(quick->finished, i);
    }
    runMainFor(deadline);
    EXPECT_EQ(quick->failed, 0);
}

TEST(ServiceDeadline, IsTheTimeOutTimesThreeAndAtLeastAMinute) {
    const struct {
        double timeout, deadline;
    } cases[] = {
        {20.0, 60.0},
        {30.0, 90.0},
        {60.0, 180.0},
        {1.0, 60.0},
        {0.0, 60.0},
        {-5.0, 60.0},
        {std::numeric_limits<double>::infinity(), 60.0},
        {std::numeric_limits<double>::quiet_NaN(), 60.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(KOVAService::deadlineForTimeout(c.timeout), c.deadline) << c.timeout;
}

TEST_F(ServiceTransfer, ARepliesLargerThanTheLimitFailsClearly) {
    ns::AutoreleasePool pool;
    auto s = run(server_->httpURL("/control?size=" + std::to_string(KOVAService::kMaxReplySize + 1)));
    ASSERT_EQ(s->failed, 1);
    EXPECT_EQ(s->error->code, ns::URLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(s->error->localizedDescription(), "The reply is larger than 8 MiB.");
    // A reply just at the limit is fine.
    auto ok = run(server_->httpURL("/control?size=" + std::to_string(KOVAService::kMaxReplySize)));
    EXPECT_EQ(ok->finished, 1);
    EXPECT_EQ(ok->body().size(), KOVAService::kMaxReplySize);
}

TEST_F(ServiceTransfer, AnUnreachableHostGivesNoConnectionAndLoopbackAlwaysIsReachable) {
    ns::AutoreleasePool pool;
    // The machine's own view: loopback is reachable even with no network.
    ns::sc::ReachabilityFlags flags = 0;
    ASSERT_TRUE(ns::sc::flagsForHost("127.0.0.1").has_value());
    flags = *ns::sc::flagsForHost("127.0.0.1");
    EXPECT_TRUE(flags & ns::sc::kReachabilityReachable);
    auto refused = run("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    EXPECT_EQ(refused->error->code, ns::URLErrorCannotConnectToHost);

    ns::sc::setProvider(std::make_shared<FixedReachability>(0));
    auto offline = run(server_->httpURL("/echo"));
    ASSERT_EQ(offline->failed, 1);
    EXPECT_EQ(offline->error->code, ns::URLErrorNotConnectedToInternet);
    EXPECT_EQ(offline->error->localizedDescription(), "The Internet connection appears to be offline.");
    EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(ServiceTransfer, HTTPSFailsUntrustedUntilTheAuthorityIsInTheKeychain) {
    ns::AutoreleasePool pool;
    ScoreHost score(server_->httpsHost());
    std::string url = server_->httpsURL("/control?body=secure");
    auto before = run(url, /*trustAll*/ false);
    ASSERT_EQ(before->failed, 1);
    EXPECT_EQ(before->error->code, ns::URLErrorServerCertificateUntrusted);

    installAuthority();

    auto after = run(url, false);
    ASSERT_EQ(after->finished, 1) << (after->error ? after->error->description : std::string());
    EXPECT_EQ(after->body(), "secure");
    EXPECT_TRUE(server_->requests().back().secure);
    // The keychain counts as well where a plain address redirects to it.
    auto redirected = run(server_->httpURL("/control?redirect=" + KOVARequestFactory::escapeQueryComponent(url)), false);
    ASSERT_EQ(redirected->finished, 1) << (redirected->error ? redirected->error->description : std::string());
    EXPECT_EQ(redirected->body(), "secure");

    // A certificate from an unrelated authority stays untrusted...
    auto unrelated = run("https://" + server_->untrustedHttpsHost() + "/echo", false);
    EXPECT_EQ(unrelated->error->code, ns::URLErrorServerCertificateUntrusted);
    auto unrelatedRedirect = run(server_->httpURL("/control?redirect=" + KOVARequestFactory::escapeQueryComponent(
                                                      "https://" + server_->untrustedHttpsHost() + "/echo")),
                                 false);
    EXPECT_EQ(unrelatedRedirect->error->code, ns::URLErrorServerCertificateUntrusted);
    // ...unless the service trusts every certificate.
    auto trusting = run("https://" + server_->untrustedHttpsHost() + "/control?body=any", true);
    EXPECT_EQ(trusting->body(), "any");
}

// The installed authority vouches for the score server only. The test
// server's certificate names both localhost and 127.0.0.1, so one server
// is the score host under one name and "another host" under the other; a
// second server with the same certificate is another port.
TEST_F(ServiceTransfer, TheKeychainVouchesForTheScoreServerOnly) {
    ns::AutoreleasePool pool;
    installAuthority();
    TestServer second;
    const std::string port = std::to_string(server_->httpsPort());
    const std::string byAddress = "https://127.0.0.1:" + port + "/control?body=secure";
    const std::string byName = "https://localhost:" + port + "/control?body=secure";
    const std::string otherPort = second.httpsURL("/control?body=secure");
    auto redirectTo = [&](const std::string& url) {
        return server_->httpURL("/control?redirect=" + KOVARequestFactory::escapeQueryComponent(url));
    };
    struct Case {
        std::string scoreHost;
        std::string url;
        bool trusted;
    } cases[] = {
        {"127.0.0.1:" + port, byAddress, true},
        {"127.0.0.1:" + port, redirectTo(byAddress), true},
        {"127.0.0.1:" + port, byName, false},
        {"127.0.0.1:" + port, redirectTo(byName), false},
        {"127.0.0.1:" + port, otherPort, false},
        {"LocalHost:" + port, byName, true},
        {"localhost:" + port, byAddress, false},
        {"localhost", byName, false},  // the score server on 443, not this port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scoreHost + " asked for " + c.url);
        ScoreHost score(c.scoreHost);
        auto s = run(c.url, /*trustAll*/ false);
        if (c.trusted) {
            ASSERT_EQ(s->finished, 1) << (s->error ? s->error->description : std::string());
            EXPECT_EQ(s->body(), "secure");
        } else {
            ASSERT_EQ(s->failed, 1);
            EXPECT_EQ(s->error->code, ns::URLErrorServerCertificateUntrusted) << s->error->description;
        }
    }
}

TEST(URLErrorTable, CurlResultsMapToURLLoadingCodes) {
    struct Case {
        CURLcode curl;
        int code;
    } cases[] = {
        {CURLE_COULDNT_CONNECT, -1004},         {CURLE_OPERATION_TIMEDOUT, -1001},
        {CURLE_COULDNT_RESOLVE_HOST, -1003},    {CURLE_RECV_ERROR, -1005},
        {CURLE_PARTIAL_FILE, -1005},            {CURLE_GOT_NOTHING, -1005},
        {CURLE_SEND_ERROR, -1005},              {CURLE_UNSUPPORTED_PROTOCOL, -1002},
        {CURLE_URL_MALFORMAT, -1000},           {CURLE_TOO_MANY_REDIRECTS, -1007},
        {CURLE_SSL_CONNECT_ERROR, -1200},       {CURLE_PEER_FAILED_VERIFICATION, -1202},
        {CURLE_SSL_CACERT_BADFILE, -1202},      {CURLE_BAD_CONTENT_ENCODING, -1016},
        {CURLE_OUT_OF_MEMORY, -1},              {CURLE_WRITE_ERROR, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::urlErrorCodeForCurlResult(c.curl), c.code) << curl_easy_strerror(c.curl);
    EXPECT_EQ(ns::urlErrorDescription(-1001), "The request timed out.");
}

}  // namespace
