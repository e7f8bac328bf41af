// The local test server: HTTP and HTTPS on 127.0.0.1 for the service tests.
// Test code only; never part of the game.
//
//   velmora::test::TestServer server;                 // ephemeral ports, running
//   server.route("/app_messages/message.php", [](const Request& r) {
//       return Response::text("<message>...</message>");
//   });
//   factory->setHost(server.httpHost());              // "127.0.0.1:<port>"
//   ...
//   server.waitForRequests(1);
//   server.requests()[0].param("a");                  // decoded query values
//
// Three listeners: plain HTTP, HTTPS with a certificate for localhost and
// 127.0.0.1 signed by the build's authority (ServerSecureCA.cer), and HTTPS
// with a certificate from an unrelated authority.
//
// Built-in paths (a route of the same path replaces them):
//   /echo      200, the decoded query as "key=value" lines in arrival order
//   /control   the reply the query asks for: status=N body=TEXT size=N
//              (N bytes of a repeating pattern) type=CONTENT-TYPE delay=S
//              (before the status line) stall=S (after the headers)
//              chunked=1 length=N (announce N as Content-Length whatever
//              is sent) drop=N (close after N body bytes) gzip=1
//              (compressed as it is sent, in chunks) redirect=URL (302 to it)
//              trickle=S (the body one byte every S seconds)
//              endless=1 (the body, or the pattern, again and again
//              without end)
// Any other path: 404.
//
// Check values a server verifies are computed here with OpenSSL directly
// (md5Hex, sha1Hex), never with the client's code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {

struct Request {
    std::string method;
    std::string target;    // as sent: path and raw query
    std::string path;      // percent-decoded
    std::string rawQuery;  // after "?", as sent
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;             // names in lower case
    std::string body;                                       // the request body (POST), as sent
    bool secure = false;
    int port = 0;
    std::string peer;  // the client's address ("127.0.0.1")

    // The first value of `key` (decoded), or "" / nullopt.
    std::string param(std::string_view key) const;
    std::optional<std::string> find(std::string_view key) const;
    std::string header(std::string_view lowerCaseName) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double delay = 0;            // seconds before the status line
    double stall = 0;            // seconds between the headers and the body
    double trickle = 0;          // seconds between body bytes: the body goes out one byte at a time
    bool chunked = false;        // Transfer-Encoding: chunked, no length
    std::size_t chunkSize = 4096;
    std::optional<long long> contentLength;  // announced instead of the real length
    std::optional<std::size_t> dropAfter;    // close after this many body bytes (compressed ones with gzip)
    bool gzip = false;                       // compressed as it is sent, chunked unless a length is announced
    // The body (a repeating pattern when empty) sent again and again,
    // chunked, until the client goes or the server stops.
    bool endless = false;

    static Response text(std::string body, int status = 200, std::string type = "text/plain; charset=utf-8");
    static Response xml(std::string body, int status = 200);
    static Response redirect(std::string location, int status = 302);
    static Response withStatus(int code);
};

using Handler = std::function<Response(const Request&)>;

// Thrown by the constructor when a listener cannot be opened: the port
// asked for and the errno of bind or listen (EADDRINUSE: the port is taken).
struct ListenError : std::runtime_error {
    ListenError(int port, int error);
    int port;
    int error;
};

class TestServer {
public:
    struct Options {
        int httpPort = 0;  // 0: ephemeral
        int httpsPort = 0;
        int untrustedHttpsPort = 0;
        std::string certificateDir;  // "" : the build's
    };

    TestServer();
    // Listening once made; throws ListenError when a port cannot be had.
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    int untrustedHttpsPort() const { return untrustedPort_; }
    // "127.0.0.1:<port>", as a request factory takes a host.
    std::string httpHost() const;
    std::string httpsHost() const;
    std::string untrustedHttpsHost() const;
    std::string httpURL(std::string_view pathAndQuery) const;
    std::string httpsURL(std::string_view pathAndQuery) const;

    // Exact path match; a path ending in "*" matches every path with that
    // prefix. Later routes win. Safe while the server runs.
    void route(std::string path, Handler handler);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Waits until at least n requests were logged (false after `seconds`).
    bool waitForRequests(std::size_t n, double seconds = 60.0) const;

    // Endless replies: body bytes sent so far (all of them), how many were
    // begun and how many ended because the client went.
    struct EndlessReplies {
        std::uint64_t bytes = 0;
        int begun = 0;
        int ended = 0;
    };
    EndlessReplies endlessReplies() const;
    void clearLog();

    // The build's certificate directory and authority (DER), for tests that
    // install or inspect it.
    static std::string certificateDir();
    static std::vector<std::uint8_t> authorityCertificateDER();

    static std::string md5Hex(std::string_view text);
    static std::string sha1Hex(std::string_view text);
    static std::string percentDecode(std::string_view text);
    // Text as XML character data: "&", "<" and ">" escaped.
    static std::string xmlEscaped(std::string_view text);

    // Stops accepting, ends open connections and joins every thread.
    void stop();

private:
    struct Listener;
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    void serveEndless(Connection& connection, const Response& response);
    Response respond(const Request& request);
    bool sleepUnlessStopped(double seconds);
    void openListeners(const Options& options);

    std::vector<std::unique_ptr<Listener>> listeners_;
    int httpPort_ = 0, httpsPort_ = 0, untrustedPort_ = 0;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;  // routes, log, connections, threads
    mutable std::condition_variable changed_;
    std::vector<std::pair<std::string, Handler>> routes_;
    EndlessReplies endless_;
    std::vector<Request> log_;
    std::vector<std::shared_ptr<Connection>> open_;
    std::vector<std::thread> workers_;
};

}  // namespace velmora::test
