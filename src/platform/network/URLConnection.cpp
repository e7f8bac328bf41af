// URL connections on libcurl's multi interface, one loader per run-loop
// thread. The loader keeps curl's sockets and two timers (curl's own and the
// idle time-outs) in one epoll set whose descriptor is a read source of the
// run loop, so the loop sleeps in poll() until curl has work. curl's
// callbacks only record what happened; the delegate is called after curl has
// returned, so a delegate may cancel or start connections freely.
#include "platform/network/URLConnection.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/URLError.h"
#include "platform/security/Keychain.h"
#include "platform/systemconfiguration/Reachability.h"

namespace ns {

// ---------------------------------------------------------------- loader

class URLLoader {
public:
    // The most body a transfer gathers before its delegate has seen it; curl
    // is paused beyond (a small compressed reply may inflate to gigabytes).
    static constexpr std::size_t kMaxHeldBytes = 1 << 20;

    // The loader of the calling thread, made on first use for `loop`.
    static URLLoader& forLoop(RunLoop& loop);
    // The calling thread's loader, or nullptr.
    static URLLoader* current();

    // Makes curl's multi handle, the epoll set and two timerfds, and registers the epoll
    // descriptor as a read source of `loop`. Throws when any of them cannot be made.
    explicit URLLoader(RunLoop& loop);
    ~URLLoader();
    URLLoader(const URLLoader&) = delete;
    URLLoader& operator=(const URLLoader&) = delete;

    // Either adds a curl transfer or posts a failure through the run loop. The delegate is called
    // synchronously only for the HTTPS trust question.
    void start(URLConnection* connection);
    // Drops the connection's transfer and delegate without reporting anything; a connection with
    // no transfer is ignored.
    void remove(URLConnection* connection);

private:
    // curl's callbacks record events and dispatch() replays them in order: one Response before the
    // first Data, consecutive body bytes merged into one Data, and Done last.
    struct Response {};
    struct Data {
        std::vector<std::uint8_t> bytes;
    };
    struct Done {
        CURLcode code;
    };
    using Event = std::variant<Response, Data, Done>;

    // Owned by transfers_. curl gets its raw pointer as private, header, body and TLS-context
    // data, so it must live as long as the easy handle is in the multi handle.
    struct Transfer {
        URLLoader* loader = nullptr;
        Ref<URLConnection> connection;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        std::string url;
        HeaderFields headers;  // of the response being received
        // The code from the latest status line; responseFor uses it only when curl reports 0.
        int status = 0;
        bool responseSent = false;
        // Monotonic seconds of the last header or body bytes; together with `timeout` this sets
        // the idle deadline.
        double lastActivity = 0;
        double timeout = URLRequest::kDefaultTimeout;
        bool verify = true;  // the server's certificate is checked (also after redirects)
        std::vector<Event> events;
        std::size_t heldBytes = 0;  // body bytes in `events`
        bool paused = false;        // curl holds the rest until the delegate has these
        // Set once checkIdle has queued a timeout Done; such a transfer no longer counts for the
        // idle timer.
        bool timedOut = false;
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    static int onSocket(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int onCurlTimer(CURLM*, long timeoutMs, void* userp);
    static size_t onHeader(char* data, size_t size, size_t n, void* userp);
    static size_t onBody(char* data, size_t size, size_t n, void* userp);
    static CURLcode onSSLContext(CURL*, void* sslctx, void* userp);

    void onReadable();
    void collectFinished();
    void checkIdle();
    void armIdleTimer();
    void dispatch();
    void finish(Transfer* t);
    void failSoon(URLConnection* c, int code, const std::string& url);
    Ref<HTTPURLResponse> responseFor(Transfer& t);

    RunLoop& loop_;
    CURLM* multi_ = nullptr;
    int epoll_ = -1;
    int curlTimer_ = -1;
    int idleTimer_ = -1;
    RunLoop::SourceId source_ = 0;
    std::map<URLConnection*, std::unique_ptr<Transfer>> transfers_;
};

namespace {

// One loader per thread, made lazily by forLoop and destroyed with the thread.
thread_local std::unique_ptr<URLLoader> threadLoader;

void globalInit() {
    // curl_global_init must not race with other threads, so it runs once per process however many
    // threads make loaders.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A negative `seconds` disarms the timer with an all-zero itimerspec. Otherwise the timer fires
// once, at least a microsecond ahead, because a zero value would disarm it. Example: 2.5 gives
// tv_sec 2 and tv_nsec 500000000.
void armTimerFd(int fd, double seconds) {
    itimerspec spec{};
    if (seconds >= 0) {
        if (seconds < 1e-6) seconds = 1e-6;
        spec.it_value.tv_sec = static_cast<time_t>(seconds);
        spec.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1000;
    }
    ::timerfd_settime(fd, 0, &spec, nullptr);
}

// The timerfd is non-blocking, so reading stops once the expiry count is consumed. An undrained
// timer would keep the epoll set readable.
void drainFd(int fd) {
    std::uint64_t n;
    while (::read(fd, &n, sizeof n) > 0) {
    }
}

// Strips blanks at both ends and CR/LF at the end, because curl hands header lines over with their
// line ending.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

URLLoader& URLLoader::forLoop(RunLoop& loop) {
    if (!threadLoader) threadLoader = std::make_unique<URLLoader>(loop);
    // A thread's loader stays tied to the loop it was first made for; asking with another loop
    // asserts.
    NS_ASSERT(&threadLoader->loop_ == &loop, "A thread loads URLs on one run loop only");
    return *threadLoader;
}

URLLoader* URLLoader::current() { return threadLoader.get(); }

URLLoader::URLLoader(RunLoop& loop) : loop_(loop) {
    globalInit();
    multi_ = curl_multi_init();
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    curlTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    idleTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (!multi_ || epoll_ < 0 || curlTimer_ < 0 || idleTimer_ < 0) throw Exception("URLLoader", "Cannot set up URL loading");
    // The timers share the epoll set with curl's sockets, so any of them wakes the run loop
    // through the one read source.
    for (int fd : {curlTimer_, idleTimer_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &URLLoader::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &URLLoader::onCurlTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    source_ = loop_.addReadSource(epoll_, [this] { onReadable(); });
}

URLLoader::~URLLoader() {
    loop_.removeSource(source_);
    // Moved out first, so anything the released owners do to the loader meanwhile finds no
    // transfers.
    auto transfers = std::move(transfers_);
    for (auto& [connection, t] : transfers) {
        curl_multi_remove_handle(multi_, t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headerList);
        connection->releaseDelegate();
    }
    transfers.clear();
    curl_multi_cleanup(multi_);
    for (int fd : {epoll_, curlTimer_, idleTimer_}) ::close(fd);
}

// curl reports each socket it wants watched. The descriptor itself is the epoll key, which
// onReadable tells apart from the two timer descriptors.
int URLLoader::onSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* self = static_cast<URLLoader*>(userp);
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(self->epoll_, EPOLL_CTL_DEL, s, nullptr);
        return 0;
    }
    epoll_event ev{};
    ev.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
    ev.data.fd = s;
    // MOD is tried first and ADD only when the socket is not yet in the set (ENOENT), so one path
    // covers both new and changed interest.
    if (::epoll_ctl(self->epoll_, EPOLL_CTL_MOD, s, &ev) != 0 && errno == ENOENT)
        ::epoll_ctl(self->epoll_, EPOLL_CTL_ADD, s, &ev);
    return 0;
}

int URLLoader::onCurlTimer(CURLM*, long timeoutMs, void* userp) {
    auto* self = static_cast<URLLoader*>(userp);
    // curl passes -1 to stop its timer, otherwise a delay in milliseconds; 250 arms the timerfd
    // for 0.25 s.
    armTimerFd(self->curlTimer_, timeoutMs < 0 ? -1.0 : timeoutMs / 1000.0);
    return 0;
}

size_t URLLoader::onHeader(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    size_t len = size * n;
    std::string_view line(data, len);
    t->lastActivity = monotonicNow();
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim 1xx): start afresh.
        t->headers.clear();
        auto sp = line.find(' ');
        // The three characters after the first space: "HTTP/1.1 301 Moved" gives 301.
        t->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string name = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        // Names match without regard to case. A repeated header joins its values with ", ", so two
        // Set-Cookie lines become one field.
        auto it = t->headers.find(name);
        if (it == t->headers.end()) t->headers.emplace(std::move(name), std::move(value));
        else it->second += ", " + value;
    }
    // Returning any count other than len would make curl fail the transfer, so every line is
    // accepted.
    return len;
}

size_t URLLoader::onBody(char* data, size_t size, size_t n, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    size_t len = size * n;
    // Returning the error makes curl end the transfer. Its Done then reaches no delegate, because
    // holdDelegate gives none once the connection is cancelled.
    if (t->connection->isCancelled()) return CURL_WRITEFUNC_ERROR;
    t->lastActivity = monotonicNow();
    // Counts bytes not yet dispatched. Once 1 MiB is held, the next chunk pauses curl, which
    // offers that same chunk again after CURLPAUSE_CONT. Up to one chunk past the cap may be held,
    // and a zero-length write never pauses.
    if (len > 0 && t->heldBytes >= kMaxHeldBytes) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;  // handed again once the delegate has what is held
    }
    t->heldBytes += len;
    if (!t->responseSent) {
        t->responseSent = true;
        t->events.emplace_back(Response{});
    }
    auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // Consecutive chunks go into the last Data event, so the delegate gets one buffer per batch.
    if (!t->events.empty()) {
        if (auto* d = std::get_if<Data>(&t->events.back())) {
            d->bytes.insert(d->bytes.end(), bytes, bytes + len);
            return len;
        }
    }
    t->events.emplace_back(Data{std::vector<std::uint8_t>(bytes, bytes + len)});
    return len;
}

namespace {

std::mutex anchorHostsLock;
// Replaced whole under the lock and read as a shared pointer, so a handshake keeps the filter it
// copied even if a new one is set meanwhile.
std::shared_ptr<const URLConnection::AnchorHostFilter> anchorHosts;

// Whether the keychain's certificates may vouch for the server at `url`.
bool keychainAnchorsFor(const std::string& url) {
    std::shared_ptr<const URLConnection::AnchorHostFilter> admits;
    {
        std::lock_guard<std::mutex> g(anchorHostsLock);
        admits = anchorHosts;
    }
    if (!admits || !*admits) return false;
    auto parsed = URL::parse(url);
    if (!parsed) return false;
    std::string host = parsed->host;
    // The filter sees a lower-cased host and the effective port: "Example.COM" over https gives
    // ("example.com", 443).
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (*admits)(host, parsed->effectivePort());
}

}  // namespace

void URLConnection::setKeychainAnchorHosts(AnchorHostFilter admits) {
    // An empty function is stored as null, which admits no host. The shared_ptr is made before
    // taking the lock.
    auto next = admits ? std::make_shared<const AnchorHostFilter>(std::move(admits)) : nullptr;
    std::lock_guard<std::mutex> g(anchorHostsLock);
    anchorHosts = std::move(next);
}

CURLcode URLLoader::onSSLContext(CURL* easy, void* sslctx, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    // With verification off, which happens only after the delegate answered UseCredential, no
    // anchors are added.
    if (!t->verify) return CURLE_OK;
    // Asked for each TLS connection, with the address being connected to
    // (after a redirect, the new one): the keychain vouches only for the
    // hosts admitted, and is read afresh each time.
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (!keychainAnchorsFor(effective ? std::string(effective) : t->url)) return CURLE_OK;
    // An unreadable keychain is only logged; the handshake then goes on with the default
    // authorities alone.
    std::vector<plist::Data> certificates;
    try {
        certificates = security::keychainCertificates();
    } catch (const std::exception& e) {
        Log("URL loading: the keychain's certificates cannot be read: %@", e.what());
    }
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    for (const auto& der : certificates) {
        const unsigned char* p = der.data();
        // Each entry is DER, and entries that do not parse are skipped. The store takes its own
        // reference, so this one is freed.
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        if (!x) continue;
        X509_STORE_add_cert(store, x);  // a duplicate is refused harmlessly
        X509_free(x);
    }
    return CURLE_OK;
}

void URLLoader::failSoon(URLConnection* c, int code, const std::string& url) {
    // Reports the failure on a later turn of the run loop, never inside start(), and holds the
    // connection until then. A cancel before that turn leaves no delegate, so nothing is reported.
    Ref<URLConnection> hold(c);
    loop_.perform([hold, code, url] {
        URLConnectionDelegate* d = nullptr;
        Ref<Object> owner = hold->holdDelegate(d);
        if (!d) return;
        // Set before the callback, so the delegate already sees the connection as ended.
        hold->ended_ = true;
        d->connectionDidFailWithError(hold.get(), urlError(code, url));
        hold->releaseDelegate();
    });
}

void URLLoader::start(URLConnection* c) {
    URLRequest* request = c->request_.get();
    const std::string url = request->url();
    auto parsed = URL::parse(url);
    // The checks run in this order: unparsable URL, a scheme other than http(s), then a host that
    // reachability does not report as reachable. Each failure is reported asynchronously.
    if (!parsed) return failSoon(c, URLErrorBadURL, url);
    if (parsed->scheme != "http" && parsed->scheme != "https") return failSoon(c, URLErrorUnsupportedURL, url);
    auto flags = sc::flagsForHost(parsed->host);
    if (!flags || !(*flags & sc::kReachabilityReachable)) return failSoon(c, URLErrorNotConnectedToInternet, url);

    bool verify = true;
    if (parsed->scheme == "https") {
        // HTTPS asks the delegate about server trust before anything is connected. With no
        // delegate, or a cancelled one, nothing starts and nothing is reported.
        URLAuthenticationChallenge challenge;
        challenge.protectionSpace = ProtectionSpace{parsed->host, parsed->effectivePort(), "https", "",
                                                    kAuthenticationMethodServerTrust};
        URLConnectionDelegate* d = nullptr;
        Ref<Object> owner = c->holdDelegate(d);
        if (!d) return;
        auto answer = AuthChallengeDisposition::ContinueWithoutCredential;
        if (d->connectionCanAuthenticateAgainstProtectionSpace(c, challenge.protectionSpace))
            answer = d->connectionDidReceiveAuthenticationChallenge(c, challenge);
        // The delegate may cancel while it answers; nothing is started then.
        if (c->isCancelled()) return;
        if (answer == AuthChallengeDisposition::Cancel) return failSoon(c, URLErrorUserCancelledAuthentication, url);
        // Only UseCredential turns off the certificate and host checks for this transfer,
        // redirects included. Any other answer, including the default ContinueWithoutCredential,
        // keeps them on.
        verify = answer != AuthChallengeDisposition::UseCredential;
    }

    auto t = std::make_unique<Transfer>();
    t->loader = this;
    t->connection = c;
    t->url = url;
    // A zero or negative interval falls back to kDefaultTimeout (60 s).
    t->timeout = request->timeoutInterval() > 0 ? request->timeoutInterval() : URLRequest::kDefaultTimeout;
    t->lastActivity = monotonicNow();
    t->verify = verify;
    CURL* e = curl_easy_init();
    if (!e) return failSoon(c, URLErrorUnknown, url);
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // Keeps curl from using signals for its time-outs, since signals would reach the whole
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed, for the first request and for every redirect, with at most
    // kMaxRedirects hops.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, URLConnection::kMaxRedirects);
    // An empty string makes curl offer every encoding it supports and decode the body, which is
    // why the held-bytes cap exists.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &URLLoader::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &URLLoader::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    // The trusted set may change between requests (the keychain): no cached
    // authority store and no resumed sessions across them.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &URLLoader::onSSLContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t.get());
    if (request->httpMethod() != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request->httpMethod().c_str());
    for (const auto& [name, value] : request->allHTTPHeaderFields())
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    Transfer* raw = t.get();
    // transfers_ now owns the Transfer; curl holds only the raw pointer given above.
    transfers_[c] = std::move(t);
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        transfers_.erase(c);
        curl_easy_cleanup(e);
        return failSoon(c, URLErrorUnknown, url);
    }
    (void)raw;
    // The new deadline may be the earliest one, so the idle timer is re-armed.
    armIdleTimer();
}

void URLLoader::remove(URLConnection* c) {
    auto it = transfers_.find(c);
    if (it == transfers_.end()) return;
    // Taken out of the map before cleanup, so a call that reaches back here finds nothing. The
    // handle leaves the multi handle before the easy handle is freed.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(multi_, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headerList);
    // The delegate is dropped without a final callback; callers report the end before calling
    // this.
    c->releaseDelegate();
    armIdleTimer();
}

void URLLoader::onReadable() {
    epoll_event events[32];
    // The zero timeout means this never blocks. At most 32 events are handled per turn; any left
    // keep the descriptor readable for the next turn.
    int n = ::epoll_wait(epoll_, events, 32, 0);
    int running = 0;
    for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == curlTimer_) {
            drainFd(fd);
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        } else if (fd == idleTimer_) {
            drainFd(fd);
            checkIdle();
        } else {
            int flags = 0;
            if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
            if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
            curl_multi_socket_action(multi_, fd, flags, &running);
        }
    }
    // The callbacks only queued events. Finished transfers are collected first, then delegates are
    // called, then the idle deadline is recomputed.
    collectFinished();
    dispatch();
    armIdleTimer();
}

void URLLoader::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        // The Transfer comes back through CURLOPT_PRIVATE.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        // A successful transfer with no body, such as a 204 reply, still gets its Response before
        // Done.
        if (msg->data.result == CURLE_OK && !t->responseSent) {
            t->responseSent = true;
            t->events.emplace_back(Response{});
        }
        t->events.emplace_back(Done{msg->data.result});
    }
}

void URLLoader::checkIdle() {
    double now = monotonicNow();
    for (auto& [c, t] : transfers_) {
        // A transfer with undelivered events is not treated as idle, nor is one that already timed
        // out.
        if (t->timedOut || !t->events.empty()) continue;
        // Example: last activity at 100.0 s with a 60 s timeout gives a timeout Done at the first
        // check at or after 160.0 s.
        if (now - t->lastActivity >= t->timeout) {
            t->timedOut = true;
            t->events.emplace_back(Done{CURLE_OPERATION_TIMEDOUT});
        }
    }
    dispatch();
}

void URLLoader::armIdleTimer() {
    double next = std::numeric_limits<double>::infinity();
    for (auto& [c, t] : transfers_) {
        // The earliest deadline among transfers not yet timed out. When none are left, the timer
        // is disarmed.
        if (!t->timedOut) next = std::min(next, t->lastActivity + t->timeout);
    }
    if (std::isinf(next)) armTimerFd(idleTimer_, -1);
    else armTimerFd(idleTimer_, std::max(0.0, next - monotonicNow()) + 0.001);
}

Ref<HTTPURLResponse> URLLoader::responseFor(Transfer& t) {
    char* effective = nullptr;
    // Built afresh for each Response event from curl's state after redirects: the effective URL
    // and code, falling back to the stored URL and the parsed status line. The length is -1 when
    // unknown.
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return Ref<HTTPURLResponse>(HTTPURLResponse::responseWithURL(effective ? effective : t.url,
                                                                 static_cast<int>(status ? status : t.status),
                                                                 t.headers, length));
}

void URLLoader::dispatch() {
    // Snapshot: delegates may start, cancel or end connections meanwhile.
    std::vector<Ref<URLConnection>> pending;
    // The Refs keep each connection alive while its delegate runs, even if the delegate releases
    // it.
    for (auto& [c, t] : transfers_) {
        if (!t->events.empty()) pending.emplace_back(c);
    }
    for (auto& c : pending) {
        auto it = transfers_.find(c.get());
        if (it == transfers_.end()) continue;
        Transfer* t = it->second.get();
        // Events are taken out before any callback, and heldBytes restarts at 0. Anything queued
        // later waits for the next dispatch.
        std::vector<Event> events = std::move(t->events);
        t->events.clear();
        t->heldBytes = 0;
        bool done = false;
        for (auto& ev : events) {
            URLConnectionDelegate* d = nullptr;
            // Looked up again for each event, because a callback may cancel. The owner Ref keeps
            // the delegate alive during the call.
            Ref<Object> owner = c->holdDelegate(d);
            // Done is noted even without a delegate, so a cancelled transfer still gets removed.
            if (std::holds_alternative<Done>(ev)) done = true;
            if (!d) continue;
            if (std::holds_alternative<Response>(ev)) {
                d->connectionDidReceiveResponse(c.get(), responseFor(*t).get());
            } else if (auto* data = std::get_if<Data>(&ev)) {
                d->connectionDidReceiveData(c.get(), data->bytes);
            } else {
                CURLcode code = std::get<Done>(ev).code;
                c->ended_ = true;
                if (code == CURLE_OK) {
                    d->connectionDidFinishLoading(c.get());
                } else {
                    d->connectionDidFailWithError(
                        c.get(), urlError(urlErrorCodeForCurlResult(code), t->url,
                                          t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code)));
                }
            }
            // The delegate may have ended this transfer (cancel posts its
            // removal; nothing more is reported then).
            if (transfers_.find(c.get()) == transfers_.end()) break;
        }
        if (done) {
            remove(c.get());
        } else if (transfers_.find(c.get()) != transfers_.end() && t->paused && !c->isCancelled()) {
            // Room again: curl hands over what it held (maybe at once, into
            // `events`) and goes on reading; its timer brings us back. A
            // cancelled transfer stays paused until its removal comes.
            t->paused = false;
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
        }
    }
}

// ---------------------------------------------------------------- connection

URLConnection* URLConnection::connectionWithRequest(URLRequest* request, Object* owner, URLConnectionDelegate* delegate,
                                                    bool startImmediately) {
    auto* c = new URLConnection();
    // The connection keeps its own copy, so later changes to the caller's request do not reach it.
    c->request_ = request ? static_cast<URLRequest*>(request->copy()) : nullptr;
    if (c->request_) c->request_->release();  // copy() is +1; the Ref holds it now
    c->owner_ = owner;
    c->delegate_ = delegate;
    autoreleased(c);
    if (startImmediately) {
        // Schedules on the current thread's run loop and starts there at once.
        c->scheduleInRunLoop(RunLoop::current());
        c->start();
    }
    return c;
}

URLConnection::~URLConnection() = default;

void URLConnection::scheduleInRunLoop(RunLoop& loop) { loop_ = &loop; }

void URLConnection::unscheduleFromRunLoop(RunLoop& loop) {
    RunLoop* expected = &loop;
    // Unschedules only when `loop` is the scheduled one; any other loop leaves the schedule as it
    // is.
    loop_.compare_exchange_strong(expected, nullptr);
}

void URLConnection::start() {
    RunLoop* loop = loop_.load();
    // Started first, cancelled checked after (cancel() does the reverse), so
    // a cancel on another thread either stops this start or sees it and
    // takes the transfer down.
    if (!loop || !request_ || started_.exchange(true) || cancelled_) return;
    NS_ASSERT(loop->isOwnThread(), "A connection starts on the thread of its run loop");
    URLLoader::forLoop(*loop).start(this);
}

void URLConnection::cancel() {
    {
        std::lock_guard<std::mutex> g(delegateMutex_);
        // Cancelling twice does nothing. The flag is set under delegateMutex_, so holdDelegate
        // hands out no delegate after this point.
        if (cancelled_.exchange(true)) return;
    }
    RunLoop* loop = loop_.load();
    if (started_ && loop) {
        Ref<URLConnection> hold(this);
        // Removal runs on the loop's thread through that thread's loader. The held Ref keeps the
        // connection alive until then.
        auto removeTransfer = [hold] {
            if (URLLoader* loader = URLLoader::current()) loader->remove(hold.get());
        };
        loop->perform(removeTransfer);
    }
    releaseDelegate();
}

// Hands out the delegate and a Ref to its owner under one lock, so the owner cannot be released in
// the middle of a callback. Gives null and no delegate once the connection is cancelled or
// released.
Ref<Object> URLConnection::holdDelegate(URLConnectionDelegate*& delegate) {
    std::lock_guard<std::mutex> g(delegateMutex_);
    if (cancelled_ || !delegate_) {
        delegate = nullptr;
        return nullptr;
    }
    delegate = delegate_;
    return owner_;
}

void URLConnection::releaseDelegate() {
    Ref<Object> owner;
    {
        std::lock_guard<std::mutex> g(delegateMutex_);
        owner = std::move(owner_);
        delegate_ = nullptr;
    }
    // `owner` goes here, outside the lock: its release may end the delegate.
}

std::string URLConnection::description() const {
    return format("<%@ = %@ | %@>", className(), addressString(), request_ ? request_->url() : std::string("(none)"));
}

}  // namespace ns
