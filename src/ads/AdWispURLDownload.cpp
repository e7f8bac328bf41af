#include "ads/AdWispURLDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "ads/AdWispConfig.h"
#include "ads/AdWispLocalizer.h"
#include "platform/bundle/Device.h"
#include "platform/commoncrypto/Digest.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/URLError.h"

namespace {

std::string trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// An absolute http or https URL with a host and nothing curl would choke on.
bool isFetchable(const std::string& url) {
    auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return false;
    if (url.size() <= colon + 3 || url[colon + 3] == '/') return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

struct Body {
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t len = size * n;
    if (body->bytes.size() + len > AdWispURLDownload::kMaxBodyBytes) {
        body->tooLarge = true;
        return 0;  // stops the transfer
    }
    body->bytes.insert(body->bytes.end(), data, data + len);
    return len;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::mutex transportMutex;
AdWispURLDownload::Transport memoryTransport;

void setUpCurl() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

struct Outcome {
    long error = 0;  // 0: a reply came
    bool systemError = false;
    int status = 0;
    std::vector<std::uint8_t> body;
    std::string redirectFreeURL;
};

// One exchange with redirects followed by hand. A cancel stops it at curl's
// next progress call (at least one a second, also while a host name is
// resolved), and curl then waits for no resolver: the name look-up runs on
// a thread of curl's own, which curl lets go when the look-up is abandoned
// (without it the handle's clean-up waits for the look-up to end, which a
// name server that never answers makes 10 s or more).
Outcome transfer(std::string url, std::optional<std::vector<std::uint8_t>> postBody, const std::string& contentType,
                 const std::atomic<bool>& cancelled) {
    setUpCurl();
    Outcome out;
    out.redirectFreeURL = url;
    curl_slist* connectTo = nullptr;
    for (const auto& host : AdWispConfig::current().loopbackHosts())
        connectTo = curl_slist_append(connectTo, (host + "::127.0.0.1:").c_str());
    std::string agent = AdWispURLDownload::userAgent();
    std::string isu = AdWispURLDownload::hashedISU();
    for (int hop = 0;; ++hop) {
        if (cancelled) {
            out.error = AdWispURLDownload::kErrorConnection;
            break;
        }
        if (!isFetchable(url)) {
            out.error = -1002;  // unsupported URL
            out.systemError = true;
            break;
        }
        CURL* curl = curl_easy_init();
        if (!curl) {
            out.error = AdWispURLDownload::kErrorNoConnection;
            break;
        }
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("USER-AGENT: " + agent).c_str());
        if (!isu.empty()) headers = curl_slist_append(headers, ("X-ADWISP-ISU: " + isu).c_str());
        if (postBody) {
            std::string type = contentType.empty() ? "application/x-www-form-urlencoded" : contentType;
            headers = curl_slist_append(headers, ("CONTENT-TYPE: " + type).c_str());
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        }
        headers = curl_slist_append(headers, "Expect:");
        Body body;
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700  // 7.87.0
        curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(AdWispURLDownload::kTimeout * 1000));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(AdWispURLDownload::kTimeout));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        std::string next = location ? location : "";
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        if (body.tooLarge) {
            out.error = AdWispURLDownload::kErrorTooLarge;
            break;
        }
        if (rc != CURLE_OK) {
            out.error = ns::urlErrorCodeForCurlResult(rc);
            out.systemError = true;
            break;
        }
        out.status = static_cast<int>(status);
        if (status >= 300 && status < 400 && !next.empty()) {
            if (hop >= AdWispURLDownload::kMaxRedirects) {
                out.error = -1007;  // too many redirects
                out.systemError = true;
                break;
            }
            out.redirectFreeURL = url;
            url = next;
            if (postBody && status != 307 && status != 308) postBody.reset();
            continue;
        }
        out.body = std::move(body.bytes);
        break;
    }
    curl_slist_free_all(connectTo);
    return out;
}

}  // namespace

// A step of a download's thread (see the header): taken unless the thread
// has been let go.
class AdWispURLDownload::SharedStep {
public:
    explicit SharedStep(AdWispURLDownload& download) : download_(download) {
        std::lock_guard<std::mutex> g(download_.mutex_);
        taken_ = !download_.letGo_;
        if (!taken_) return;
        download_.inStep_ = true;
        download_.stepThread_ = std::this_thread::get_id();
    }
    ~SharedStep() {
        if (!taken_) return;
        std::lock_guard<std::mutex> g(download_.mutex_);
        download_.inStep_ = false;
        download_.stepEnded_.notify_all();
    }
    SharedStep(const SharedStep&) = delete;
    SharedStep& operator=(const SharedStep&) = delete;
    explicit operator bool() const { return taken_; }

private:
    AdWispURLDownload& download_;
    bool taken_ = false;
};

void AdWispURLDownload::letGo() {
    std::unique_lock<std::mutex> g(mutex_);
    letGo_ = true;
    // A step of the thread that ends the program is the caller's own.
    stepEnded_.wait(g, [&] { return !inStep_ || stepThread_ == std::this_thread::get_id(); });
}

// The downloads' threads. Each is joined once it has ended, by the next
// download to start. The program's end cancels every download still running
// and waits for their threads at most kExitWait; a cancelled transfer ends
// at curl's next progress call, also while a host name is resolved. A
// thread still running then is let go, but only between its steps: the end
// waits for a transfer or a report under way (short after a cancel), so
// that libcurl and OpenSSL, torn down after the register, are never in use
// once it has returned, and the thread takes no further step. Outside its
// steps a thread touches only what it holds: its download and the
// register's shared state. What the steps read of the program's own statics
// (curl and OpenSSL set up, the user agent, the configuration) is made
// before the register, so the register, made after them, goes first at exit.
class AdWispDownloadThreads {
public:
    static constexpr std::chrono::seconds kExitWait{2};

    static AdWispDownloadThreads& shared() {
        static AdWispDownloadThreads& threads = []() -> AdWispDownloadThreads& {
            prepareStatics();
            static AdWispDownloadThreads made;
            return made;
        }();
        return threads;
    }

    // False once the program's end has begun: nothing is started.
    bool start(ns::Ref<AdWispURLDownload> download, std::function<void()> body) {
        AdWispURLDownload* running = download.get();
        std::lock_guard<std::mutex> g(state_->mutex);
        if (state_->ending) return false;
        state_->running.insert(running);
        threads_.start([state = state_, running, download = std::move(download), body = std::move(body)]() mutable {
            body();
            {
                std::lock_guard<std::mutex> g(state->mutex);
                state->running.erase(state->running.find(running));  // from here on the register does not touch it
            }
            download = nullptr;
        });
        return true;
    }

    ~AdWispDownloadThreads() {
        const auto deadline = std::chrono::steady_clock::now() + kExitWait;
        std::vector<ns::Ref<AdWispURLDownload>> running;
        {
            std::lock_guard<std::mutex> g(state_->mutex);
            state_->ending = true;
            for (AdWispURLDownload* download : state_->running) running.emplace_back(download);
        }
        // Cancelled as their owners would: each lets its delegate go too, so
        // no owner and download are left holding each other at the end.
        for (auto& download : running) download->cancel();
        threads_.joinAll(deadline);
        for (auto& download : running) download->letGo();
    }

private:
    // Shared with the threads, so that one let go still has it.
    struct State {
        std::mutex mutex;
        std::multiset<AdWispURLDownload*> running;  // alive while here: each one's thread holds it
        bool ending = false;
    };

    static void prepareStatics() {
        setUpCurl();
        (void)AdWispConfig::current().loopbackHosts();
        (void)AdWispURLDownload::userAgent();
        (void)AdWispURLDownload::hashedISU();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    ns::ThreadGroup threads_{"AdWispURLDownload"};
};

bool AdWispURLDownload::init() { return true; }

void AdWispURLDownload::setTransport(Transport transport) {
    std::lock_guard<std::mutex> g(transportMutex);
    memoryTransport = std::move(transport);
}

AdWispURLDownload::~AdWispURLDownload() = default;

void AdWispURLDownload::setDelegate(ns::Object* owner, AdWispURLDownloadDelegate* delegate) {
    ns::Ref<ns::Object> old;
    {
        std::lock_guard<std::mutex> g(mutex_);
        old = std::move(delegateOwner_);
        delegateOwner_ = ns::Ref<ns::Object>(owner);
        delegate_ = delegate;
    }
}

std::string AdWispURLDownload::identifier() const {
    std::lock_guard<std::mutex> g(mutex_);
    return identifier_;
}

void AdWispURLDownload::setIdentifier(std::string identifier) {
    std::lock_guard<std::mutex> g(mutex_);
    identifier_ = std::move(identifier);
}

ns::plist::Dictionary AdWispURLDownload::userInfo() const {
    std::lock_guard<std::mutex> g(mutex_);
    return userInfo_;
}

void AdWispURLDownload::setUserInfo(ns::plist::Dictionary info) {
    std::lock_guard<std::mutex> g(mutex_);
    userInfo_ = std::move(info);
}

std::string AdWispURLDownload::targetURL() const {
    std::lock_guard<std::mutex> g(mutex_);
    return targetURL_;
}

std::string AdWispURLDownload::redirectFreeURL() const {
    std::lock_guard<std::mutex> g(mutex_);
    return redirectFreeURL_;
}

std::string AdWispURLDownload::description() const {
    return ns::format("<AdWispURLDownload %p identifier:%@ url:%@>", static_cast<const void*>(this), identifier(),
                      targetURL());
}

void AdWispURLDownload::loadContentsOfURLAtString(std::optional<std::string> url,
                                                  std::optional<std::vector<std::uint8_t>> postBody,
                                                  std::string contentType) {
    if (!url || url->empty()) {
        fail(kErrorNoURLText);
        return;
    }
    std::string text = trimmed(*url);
    if (text.find("://") == std::string::npos || text.find_first_of(" \t\r\n") != std::string::npos) {
        fail(kErrorBadURL);
        return;
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        targetURL_ = text;
        redirectFreeURL_ = text;
    }
    bool started = AdWispDownloadThreads::shared().start(
        ns::Ref<AdWispURLDownload>(this),
        [this, text, body = std::move(postBody), type = std::move(contentType)]() mutable {
            run(std::move(text), std::move(body), std::move(type));
        });
    if (!started) cancel();  // the program is ending
}

void AdWispURLDownload::run(std::string url, std::optional<std::vector<std::uint8_t>> body, std::string contentType) {
    Outcome out;
    Transport transport;
    {
        SharedStep step(*this);
        if (!step) return;
        {
            std::lock_guard<std::mutex> g(transportMutex);
            transport = memoryTransport;
        }
        if (!transport) out = transfer(url, std::move(body), contentType, cancelled_);
    }
    if (transport) {  // outside a step: it may take its time
        out.redirectFreeURL = url;
        auto bytes = transport(url);
        out.status = bytes ? 200 : 404;
        if (bytes) out.body = std::move(*bytes);
    }
    SharedStep step(*this);  // the report, or its posting to the main run loop
    if (!step || cancelled_) return;
    long code = 0;
    if (out.error != 0)
        code = out.systemError && !inBackground_ ? kErrorConnection : out.error;
    else if (out.status >= 400)
        code = kErrorHTTPStatus;
    {
        std::lock_guard<std::mutex> g(mutex_);
        redirectFreeURL_ = out.redirectFreeURL;
        status_ = out.status;
        data_ = code == 0 ? std::move(out.body) : std::vector<std::uint8_t>{};
        errorCode_ = code;
    }
    if (inBackground_) {
        finish(code == 0);
        return;
    }
    ns::Ref<AdWispURLDownload> self(this);
    ns::RunLoop::main().perform([self, ok = code == 0] { self->finish(ok); });
}

void AdWispURLDownload::fail(long code) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        errorCode_ = code;
        data_.clear();
    }
    finish(false);
}

void AdWispURLDownload::finish(bool success) {
    ns::AutoreleasePool pool;
    ns::Ref<AdWispURLDownload> keep(this);
    ns::Ref<ns::Object> owner;
    AdWispURLDownloadDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (cancelled_) return;
        owner = std::move(delegateOwner_);  // the report is the last call: let the owner go after it
        delegate = delegate_;
        delegate_ = nullptr;
    }
    if (!delegate) return;
    if (success)
        delegate->downloadDidSucceed(this);
    else
        delegate->downloadDidFail(this);
}

void AdWispURLDownload::cancel() {
    cancelled_ = true;
    ns::Ref<ns::Object> old;
    std::lock_guard<std::mutex> g(mutex_);
    old = std::move(delegateOwner_);
    delegate_ = nullptr;
    data_.clear();
    data_.shrink_to_fit();
}

std::string AdWispURLDownload::userAgent() {
    static const std::string agent = [] {
        std::string model = ns::device::model();
        if (model == "iPad" && ns::device::userInterfaceIdiom() != ns::UserInterfaceIdiom::Pad)
            model = "iPad compatibility";
        std::string version = ns::device::systemVersion();
        std::replace(version.begin(), version.end(), '.', '_');
        return ns::format(
            "Mozilla/5.0 (%@; U; CPU %@ %@ like Mac OS X; HW %@; %@) AppleWebKit/525.18.1 (KHTML, like Gecko) "
            "(AdWisp-iSDK-20101108)",
            model, ns::device::systemName(), version, ns::device::machine(), lower(AdWispLocalizer::currentLocale()));
    }();
    return agent;
}

std::string AdWispURLDownload::hashedISU() {
    std::string id = ns::device::uniqueIdentifier();
    if (id.empty()) return {};
    auto digest = ns::crypto::md5(std::string_view(id));
    std::string hex = ns::crypto::hex(digest);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    return hex;
}

std::string AdWispURLDownload::encodeURL(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> AdWispURLDownload::decodeURL(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string AdWispURLDownload::queryStringFromDictionary(const AdWispParams& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += encodeURL(key) + "=" + encodeURL(value);
    }
    return out;
}

std::map<std::string, std::string> AdWispURLDownload::dictionaryFromQueryString(std::string_view query) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < query.size()) {
        while (i < query.size() && (query[i] == '&' || query[i] == ';')) ++i;
        std::size_t end = query.find_first_of("&;", i);
        if (end == std::string_view::npos) end = query.size();
        std::string_view piece = query.substr(i, end - i);
        i = end;
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos) continue;
        auto key = decodeURL(piece.substr(0, eq));
        auto value = decodeURL(piece.substr(eq + 1));
        if (!key || !value) continue;
        out[lower(*key)] = *value;
    }
    return out;
}
