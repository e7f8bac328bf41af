/*
 * A small HTTP/1.1 server for tests that listens on the loopback address three times: plain, TLS
 * with the test certificate, and TLS with an unrelated certificate. One accept thread serves all
 * three and starts a worker thread for each connection. The worker reads one request and logs it,
 * then picks the newest matching route or the built-in /echo and /control paths. It writes the
 * reply with the Response's faults applied (delay, stall, chunking, gzip, trickle, truncation or
 * an endless body), then closes. One mutex guards routes, the log, open connections, workers and
 * endless counters, and changed_ wakes both waitForRequests and the sleeps that stop() must cut
 * short.
 */
#include "TestServer.h"

#include <pthread.h>
#include <signal.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

#ifndef VELMORA_CERTIFICATES_DIR
#define VELMORA_CERTIFICATES_DIR ""
#endif

namespace velmora::test {

// ---------------------------------------------------------------- requests

std::optional<std::string> Request::find(std::string_view key) const {
    // Returns the first value of a repeated key.
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return std::nullopt;
}

// An absent key and an empty value both give "".
std::string Request::param(std::string_view key) const { return find(key).value_or(""); }

std::string Request::header(std::string_view name) const {
    // serve stores header names in lower case, so callers must ask in lower case.
    auto it = headers.find(std::string(name));
    return it == headers.end() ? std::string() : it->second;
}

Response Response::text(std::string body, int status, std::string type) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(type));
    return r;
}

Response Response::xml(std::string body, int status) { return text(std::move(body), status, "text/xml; charset=utf-8"); }

Response Response::redirect(std::string location, int status) {
    Response r = text("moved\n", status);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// The body is the code itself: 404 gives "404\n".
Response Response::withStatus(int code) { return text(std::to_string(code) + "\n", code); }

// ---------------------------------------------------------------- helpers

namespace {

// Writes two lowercase hex digits per digest byte, high nibble first: 32 characters for MD5 and 40
// for SHA-1.
std::string hexDigest(const EVP_MD* md, std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, md, nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Statuses not listed get a generic phrase; only the number carries meaning.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Compresses `body` in the gzip form a piece at a time and hands each piece
// of output to `out`, which answers false to stop; false when stopped. The
// first bytes leave before the rest is compressed, and a client that goes
// away ends the work.
bool gzipStream(std::string_view body, const std::function<bool(std::string_view)>& out) {
    z_stream z{};
    // Window bits 31 (15 plus 16) make zlib write the gzip wrapper instead of the zlib one.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    constexpr std::size_t kInput = std::size_t{1} << 20;
    std::string buffer(std::size_t{64} << 10, '\0');
    bool going = true;
    int flush = Z_NO_FLUSH;
    while (going && flush != Z_FINISH) {
        // Input goes in slices of at most 1 MiB, which keeps avail_in within its unsigned int
        // range.
        const std::size_t n = std::min(body.size(), kInput);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(n);
        body.remove_prefix(n);
        // The last slice is deflated with Z_FINISH. An empty body finishes at once and still
        // yields a header and trailer.
        flush = body.empty() ? Z_FINISH : Z_NO_FLUSH;
        // Deflate runs again while it fills the whole 64 KiB buffer, since a full buffer means
        // more output may be waiting.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            const std::size_t have = buffer.size() - z.avail_out;
            // When out answers false, the loops end and the stream is released without finishing.
            if (have && !out(std::string_view(buffer.data(), have))) going = false;
        } while (going && z.avail_out == 0);
    }
    deflateEnd(&z);
    return going;
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // Repeats a 37-character cycle of digits, letters and a newline, so a byte's offset can be
    // read from its value. For example, byte 40 is '3'.
    for (std::size_t i = 0; i < n; ++i) s[i] = "0123456789abcdefghijklmnopqrstuvwxyz\n"[i % 37];
    return s;
}

SSL_CTX* makeContext(const std::string& cert, const std::string& key) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("SSL_CTX_new");
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The context is freed before throwing, since no Listener owns it yet.
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: cannot load " + cert + " (build the velmora_certificates target)");
    }
    return ctx;
}

}  // namespace

std::string TestServer::md5Hex(std::string_view text) { return hexDigest(EVP_md5(), text); }
std::string TestServer::sha1Hex(std::string_view text) { return hexDigest(EVP_sha1(), text); }

// A '%' without two hex digits after it is copied as is, and '+' stays '+'. Example: "a%2Fb" gives
// "a/b" and "%zz" stays "%zz".
std::string TestServer::percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Escapes only &, < and >, which is enough for element text; attribute quotes are left alone.
std::string TestServer::xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

// Empty when the build defines no certificate directory.
std::string TestServer::certificateDir() { return VELMORA_CERTIFICATES_DIR; }

std::vector<std::uint8_t> TestServer::authorityCertificateDER() {
    std::ifstream in(certificateDir() + "/../Resources/ServerSecureCA.cer", std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------- connections

struct TestServer::Listener {
    // Owns the listening socket and, for TLS listeners, the SSL context; both are released when
    // the listener goes.
    int fd = -1;
    int port = 0;
    SSL_CTX* tls = nullptr;
    ~Listener() {
        if (fd >= 0) ::close(fd);
        if (tls) SSL_CTX_free(tls);
    }
};

// Shared by its worker and the open_ list, so stop() can shut its socket down while the worker
// still uses it.
struct TestServer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    int port = 0;
    std::string peer;
    ~Connection() {
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
    }
    // Any TLS error or close gives -1, while plain recv gives 0 on an orderly close; callers treat
    // both as the end.
    long readSome(char* buf, std::size_t n) {
        if (ssl) {
            int r = SSL_read(ssl, buf, static_cast<int>(n));
            return r > 0 ? r : -1;
        }
        return ::recv(fd, buf, n, 0);
    }
    // Loops over partial writes. Plain sends use MSG_NOSIGNAL, and TLS writes rely on the SIGPIPE
    // mask set in acceptLoop.
    bool writeAll(std::string_view data) {
        while (!data.empty()) {
            long w;
            if (ssl) {
                int r = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
                w = r > 0 ? r : -1;
            } else {
                w = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            }
            if (w <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(w));
        }
        return true;
    }
};

TestServer::TestServer() : TestServer(Options{}) {}

ListenError::ListenError(int port, int error)
    : std::runtime_error("test server: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                         std::strerror(error)),
      port(port),
      error(error) {}

TestServer::TestServer(Options options) {
    // acceptLoop polls the read end, and stop() writes one byte to the write end to wake it.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("test server: pipe");
    try {
        openListeners(options);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        for (int fd : wakePipe_) ::close(fd);
        throw;
    }
    // Started last, once the listeners exist, because acceptLoop reads listeners_ without the
    // lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
    stop();
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

void TestServer::openListeners(const Options& options) {
    std::string dir = options.certificateDir.empty() ? certificateDir() : options.certificateDir;
    // Port 0 lets the system pick a free port, which getsockname then reads back. SO_REUSEADDR
    // lets a fixed port be bound again soon after a previous run.
    auto open = [&](int port, SSL_CTX* tls) {
        auto l = std::make_unique<Listener>();
        l->tls = tls;
        l->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // The unique_ptr closes the socket, and frees the TLS context, when this throws.
        if (::bind(l->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l->fd, 64) != 0)
            throw ListenError(port, errno);
        socklen_t len = sizeof addr;
        ::getsockname(l->fd, reinterpret_cast<sockaddr*>(&addr), &len);
        l->port = ntohs(addr.sin_port);
        int p = l->port;
        listeners_.push_back(std::move(l));
        return p;
    };
    httpPort_ = open(options.httpPort, nullptr);
    httpsPort_ = open(options.httpsPort, makeContext(dir + "/server.pem", dir + "/server.key"));
    untrustedPort_ = open(options.untrustedHttpsPort,
                          makeContext(dir + "/unrelated-server.pem", dir + "/unrelated-server.key"));
}

std::string TestServer::httpHost() const { return "127.0.0.1:" + std::to_string(httpPort_); }
std::string TestServer::httpsHost() const { return "127.0.0.1:" + std::to_string(httpsPort_); }
std::string TestServer::untrustedHttpsHost() const { return "127.0.0.1:" + std::to_string(untrustedPort_); }
std::string TestServer::httpURL(std::string_view p) const { return "http://" + httpHost() + std::string(p); }
std::string TestServer::httpsURL(std::string_view p) const { return "https://" + httpsHost() + std::string(p); }

void TestServer::route(std::string path, Handler handler) {
    std::lock_guard<std::mutex> g(mutex_);
    // respond searches from the back, so a later route for the same pattern takes over from an
    // earlier one.
    routes_.emplace_back(std::move(path), std::move(handler));
}

std::vector<Request> TestServer::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
}

std::size_t TestServer::requestCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_.size();
}

bool TestServer::waitForRequests(std::size_t n, double seconds) const {
    std::unique_lock<std::mutex> g(mutex_);
    // Counts every request logged since the last clearLog. Returns false when the time runs out
    // first.
    return changed_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return log_.size() >= n; });
}

void TestServer::clearLog() {
    std::lock_guard<std::mutex> g(mutex_);
    log_.clear();
}

bool TestServer::sleepUnlessStopped(double seconds) {
    std::unique_lock<std::mutex> g(mutex_);
    // Returns false when stop() begins during the wait, so the caller can drop its reply.
    return !changed_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return stopping_.load(); });
}

void TestServer::stop() {
    // The exchange makes stop idempotent, so the destructor's call after an explicit stop returns
    // at once.
    if (stopping_.exchange(true)) return;
    if (wakePipe_[1] >= 0) (void)!::write(wakePipe_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Shutting the sockets down unblocks workers stuck in reads or writes. The descriptors
        // close later, with the Connection.
        for (auto& c : open_) ::shutdown(c->fd, SHUT_RDWR);
        // Taken out under the lock but joined outside it, because each finishing worker locks
        // mutex_ in Forget. The acceptor is already joined, so no new worker can appear.
        workers.swap(workers_);
    }
    // Wakes workers sleeping for a delay, stall or trickle.
    changed_.notify_all();
    for (auto& t : workers) t.join();
    // Listeners are closed only after every thread that reads them has ended.
    listeners_.clear();
}

void TestServer::acceptLoop() {
    // A client that goes away mid-reply (a cancelled request) must not kill
    // the test process: SSL_write has no MSG_NOSIGNAL, so the server's
    // threads (this one and the workers it starts, which inherit the mask)
    // block SIGPIPE and see EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
        std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}};
        for (auto& l : listeners_) fds.push_back({l->fd, POLLIN, 0});
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // fds[0] is the wake pipe, so fds[i] belongs to listeners_[i - 1].
            Listener& l = *listeners_[i - 1];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            int fd = ::accept4(l.fd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
            if (fd < 0) continue;
            auto c = std::make_shared<Connection>();
            c->fd = fd;
            c->port = l.port;
            char address[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            c->peer = address;
            // A client that stops reading or writing makes calls fail after 30 seconds, so the
            // worker ends.
            timeval tv{30, 0};  // slow clients: sanitizer builds, a loaded machine
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            // The TLS handshake is left to the worker, so a slow handshake cannot hold up other
            // accepts.
            if (l.tls) {
                c->ssl = SSL_new(l.tls);
                SSL_set_fd(c->ssl, fd);
            }
            std::lock_guard<std::mutex> g(mutex_);
            open_.push_back(c);
            // Threads are kept until stop() joins them, even after their connections end.
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
}

void TestServer::serve(std::shared_ptr<Connection> c) {
    // Removes the connection from open_ however serve returns.
    struct Forget {
        TestServer* s;
        std::shared_ptr<Connection> c;
        ~Forget() {
            std::lock_guard<std::mutex> g(s->mutex_);
            std::erase(s->open_, c);
        }
    } forget{this, c};

    if (c->ssl && SSL_accept(c->ssl) != 1) {
        ERR_clear_error();  // the client refused our certificate, or went away
        return;
    }
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the head. The size check comes before each append, so
    // the head may pass 64 KiB by one read before the server gives up.
    while (head.find("\r\n\r\n") == std::string::npos) {
        long n = c->readSome(buf, sizeof buf);
        if (n <= 0 || head.size() > 64 * 1024) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    // Body bytes that arrived in the same reads as the head.
    std::string pending = head.substr(head.find("\r\n\r\n") + 4);
    head.resize(head.find("\r\n\r\n"));

    Request req;
    req.secure = c->ssl != nullptr;
    req.port = c->port;
    req.peer = c->peer;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream first(line);
    std::string version;
    first >> req.method >> req.target >> version;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        // Lines without a colon are skipped. Names are lower-cased, and a repeated header keeps
        // its last value.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        req.headers[name] = value;
    }
    if (auto length = req.headers.find("content-length"); length != req.headers.end()) {
        // A request body (POST): at most 4 MiB is read; the rest closes the connection.
        std::size_t want = std::strtoul(length->second.c_str(), nullptr, 10);
        if (want > 4u * 1024 * 1024) return;
        while (pending.size() < want) {
            long n = c->readSome(buf, sizeof buf);
            if (n <= 0) return;
            pending.append(buf, static_cast<std::size_t>(n));
        }
        // Bytes beyond the announced length are ignored.
        req.body = pending.substr(0, want);
    }
    auto q = req.target.find('?');
    // The path is decoded. rawQuery keeps the query as sent, and query splits it on '&' and the
    // first '=', keeping order and duplicates; a pair without '=' gets an empty value.
    req.path = percentDecode(req.target.substr(0, q));
    if (q != std::string::npos) {
        req.rawQuery = req.target.substr(q + 1);
        std::string_view rest = req.rawQuery;
        while (!rest.empty()) {
            auto amp = rest.find('&');
            std::string_view pair = rest.substr(0, amp);
            auto eq = pair.find('=');
            req.query.emplace_back(percentDecode(pair.substr(0, eq)),
                                   eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1)));
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Logged before the handler runs, so waitForRequests sees a request even when its reply is
        // slow or never comes.
        log_.push_back(req);
    }
    changed_.notify_all();

    Response r;
    try {
        r = respond(req);
    } catch (const std::exception& e) {
        // A throwing handler, including a /control parameter that fails to parse, is answered with
        // 500 and the message.
        r = Response::text(std::string("handler failed: ") + e.what() + "\n", 500);
    }
    // The delay comes before any byte. If stop() begins during it, the connection closes without a
    // reply.
    if (r.delay > 0 && !sleepUnlessStopped(r.delay)) return;

    // A compressed body goes out as it is compressed: chunked, unless a
    // length is announced.
    const bool chunked = r.chunked || (r.gzip && !r.contentLength);
    if (r.endless) {
        serveEndless(*c, r);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    // When contentLength is set, it is sent as the length even with gzip, whatever the compressed
    // size turns out to be.
    if (r.gzip) out += "Content-Encoding: gzip\r\n";
    if (chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: " + std::to_string(r.contentLength.value_or(static_cast<long long>(r.body.size()))) +
               "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!c->writeAll(out)) return;
    // The stall falls between the head and the body.
    if (r.stall > 0 && !sleepUnlessStopped(r.stall)) return;

    // Body bytes (compressed ones with gzip) up to the drop point, in chunks
    // when chunked; false once dropped or when the client went away.
    const std::size_t limit = r.dropAfter.value_or(std::numeric_limits<std::size_t>::max());
    std::size_t sent = 0;
    bool failed = false;
    auto send = [&](std::string_view data) {
        // Clips the data to what is left before the drop point.
        data = data.substr(0, std::min(data.size(), limit - sent));
        while (!data.empty()) {
            // A trickle sends one byte at a time, chunked or not.
            const std::size_t most = r.trickle > 0 ? 1 : chunked ? std::max<std::size_t>(r.chunkSize, 1) : data.size();
            std::string_view piece = data.substr(0, most);
            if (chunked) {
                char size[32];
                // Each chunk starts with its size in hex.
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                failed = !c->writeAll(size) || !c->writeAll(piece) || !c->writeAll("\r\n");
            } else {
                failed = !c->writeAll(piece);
            }
            if (failed) return false;
            sent += piece.size();
            data.remove_prefix(piece.size());
            if (r.trickle > 0 && !sleepUnlessStopped(r.trickle)) {
                failed = true;
                return false;
            }
        }
        // Returns false once the drop point is reached, which stops gzipStream early.
        return sent < limit;
    };
    if (r.gzip)
        gzipStream(r.body, send);
    else
        send(r.body);
    // With dropAfter set, the connection closes without the final chunk or a TLS close, even when
    // the whole body fit.
    if (failed || r.dropAfter) return;  // gone, or closed mid-body
    if (chunked) c->writeAll("0\r\n\r\n");
    // Sends the TLS close and then half-closes, so the client sees a clean end of the body.
    if (c->ssl) SSL_shutdown(c->ssl);
    ::shutdown(c->fd, SHUT_WR);
    // Let the client read to the end before the socket goes.
    while (c->readSome(buf, sizeof buf) > 0) {
    }
}

// Sends a chunked body that never ends until a write fails or stop() begins.
void TestServer::serveEndless(Connection& c, const Response& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (!c.writeAll(out)) return;
    {
        std::lock_guard<std::mutex> g(mutex_);
        ++endless_.begun;
    }
    // Pieces of 64 KiB: the text again and again.
    std::string unit = r.body.empty() ? pattern(4096) : r.body;
    std::string piece;
    while (piece.size() < 64 * 1024) piece += unit;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    // Built once and sent again and again.
    const std::string chunk = size + piece + "\r\n";
    while (!stopping_ && c.writeAll(chunk)) {
        std::lock_guard<std::mutex> g(mutex_);
        // Counts payload bytes only, not chunk framing.
        endless_.bytes += piece.size();
    }
    std::lock_guard<std::mutex> g(mutex_);
    // Counts only replies the client ended, not those cut off by stop().
    if (!stopping_) ++endless_.ended;
}

TestServer::EndlessReplies TestServer::endlessReplies() const {
    std::lock_guard<std::mutex> g(mutex_);
    return endless_;
}

Response TestServer::respond(const Request& req) {
    Handler handler;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The handler is copied under the lock and called outside it, so a handler may block or
        // add routes.
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
            const std::string& p = it->first;
            bool prefix = !p.empty() && p.back() == '*';
            // A pattern ending in '*' matches any path that starts with the rest of it; any other
            // pattern needs an exact match.
            if (prefix ? req.path.rfind(p.substr(0, p.size() - 1), 0) == 0 : req.path == p) {
                handler = it->second;
                break;
            }
        }
    }
    if (handler) return handler(req);
    if (req.path == "/echo") {
        std::string body;
        for (const auto& [k, v] : req.query) body += k + "=" + v + "\n";
        return Response::text(body);
    }
    if (req.path == "/control") {
        Response r = Response::text(req.param("body"));
        // Each parameter sets one field of the reply. "type" replaces all headers, and "redirect"
        // forces 302 whatever "status" says.
        if (auto v = req.find("status")) r.status = std::stoi(*v);
        if (auto v = req.find("size")) r.body = pattern(std::stoul(*v));
        if (auto v = req.find("type")) r.headers = {{"Content-Type", *v}};
        if (auto v = req.find("delay")) r.delay = std::stod(*v);
        if (auto v = req.find("stall")) r.stall = std::stod(*v);
        if (req.param("chunked") == "1") r.chunked = true;
        if (auto v = req.find("length")) r.contentLength = std::stoll(*v);
        if (auto v = req.find("drop")) r.dropAfter = std::stoul(*v);
        if (auto v = req.find("trickle")) r.trickle = std::stod(*v);
        if (req.param("gzip") == "1") r.gzip = true;
        if (req.param("endless") == "1") r.endless = true;
        if (auto v = req.find("redirect")) {
            r.status = 302;
            r.headers.emplace_back("Location", *v);
        }
        return r;
    }
    return Response::text("not found\n", 404);
}

}  // namespace velmora::test
