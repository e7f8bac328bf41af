/*
 * Routes page navigations to registered commands and runs them on a serial queue. dispatchWithURL
 * parses the address, checks `_client_hash` against a window of positions in a hash chain built
 * from the secret and `counter_`, and looks up a factory by path. It then queues the command and,
 * when a callback is named, a PTDispatchCallbackOperation that waits for the command's `answer()`.
 * Each command keeps its query and result under its own mutex, because the result is written on
 * one queue and read by the callback. PTURLOpenerCommandOperation ends at once and hands its
 * redirect check to a separate concurrent queue; that check is the answer the callback waits on.
 */
#include "promo/PTCommandDispatcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

#include "promo/PTLog.h"

// --- command operations ---

void PTCommandOperation::setQuery(PTDictionary query) {
    std::lock_guard lock(mutex_);
    query_ = std::move(query);
}

std::optional<PTDictionary> PTCommandOperation::query() const {
    std::lock_guard lock(mutex_);
    return query_;
}

std::optional<PTValue> PTCommandOperation::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

void PTCommandOperation::setResult(std::optional<PTValue> result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

void PTCommandOperation::start() {
    // A missing query is only logged and the command still starts; the subclasses then read an
    // empty dictionary.
    if (!query()) PTLogError("[OPERATION] Operation started before given query");
    PTConcurrentOperation::start();
}

void PTInvocationCommandOperation::start() {
    PTCommandOperation::start();
    auto q = query();
    try {
        // No handler gives a nullopt result, and no query runs the handler with an empty
        // dictionary. An exception derived from std::exception also becomes a nullopt result, so
        // the operation still reaches stop().
        setResult(handler_ ? handler_(q ? *q : PTDictionary{}) : std::nullopt);
    } catch (const std::exception& e) {
        PTLogError("[DISPATCHER] Command failed: %@", e.what());
        setResult(std::nullopt);
    }
    stop();
}

PTDispatchCallbackOperation::PTDispatchCallbackOperation(std::shared_ptr<PTCommandOperation> operation,
                                                         std::string callback, PTCallbackRunner runner,
                                                         std::string hash)
    : operation_(std::move(operation)), callback_(std::move(callback)), hash_(std::move(hash)),
      runner_(std::move(runner)) {
    // The callback waits for the command and, when `answer()` returns a different operation, for
    // that answer too. This makes `result()` final by the time start runs.
    addDependency(operation_);
    if (auto answer = operation_->answer(); answer != operation_) addDependency(answer);
}

void PTDispatchCallbackOperation::start() {
    PTConcurrentOperation::start();
    // The runner receives nullopt when the command set no result; without a runner the operation
    // simply finishes.
    if (runner_) runner_(callback_, hash_, operation_->result());
    stop();
}

// --- dispatcher ---

PTCommandDispatcher::PTCommandDispatcher()
    : secret_(PTStringUtil::uuid()), dispatches_(std::make_unique<PTOperationQueue>("portalis.dispatches", 1)) {}

PTCommandDispatcher::~PTCommandDispatcher() = default;

void PTCommandDispatcher::setHandler(const std::string& path, PTCommandHandler handler) {
    // Each dispatch gets a fresh PTInvocationCommandOperation holding its own copy of the handler.
    setInvocation(path, [handler = std::move(handler)] {
        return std::make_shared<PTInvocationCommandOperation>(handler);
    });
}

void PTCommandDispatcher::setInvocation(const std::string& path, PTCommandFactory factory) {
    std::lock_guard lock(mutex_);
    // Any earlier factory for the path is replaced.
    operations_[path] = std::move(factory);
}

void PTCommandDispatcher::removeListenerForPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    operations_.erase(path);
}

bool PTCommandDispatcher::hasListenerForPath(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return operations_.count(path) != 0;
}

std::string PTCommandDispatcher::hashAt(int position) const {
    // For a secret S, position 3 is the hex digest of "3:S". The page derives the same values from
    // the injected secret.
    return PTStringUtil::hexDigestForString(std::to_string(position) + ":" + secret_);
}

std::string PTCommandDispatcher::nextHash() {
    std::lock_guard lock(mutex_);
    // The position advances under the lock, so each value is handed out only once.
    return hashAt(counter_++);
}

int PTCommandDispatcher::counter() const {
    std::lock_guard lock(mutex_);
    return counter_;
}

// Accepts 1 to 256 bytes of ASCII identifiers joined by single dots, where each segment starts
// with a letter, '_' or '$' and may contain digits after that. For example "app.cb_1" passes,
// while ".a", "a..b", "a." and "1a" fail.
bool PTCommandDispatcher::isDottedName(std::string_view text) {
    if (text.empty() || text.size() > 256) return false;
    bool atStart = true;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (atStart) return false;
            atStart = true;
            continue;
        }
        bool ident = std::isalpha(u) || c == '_' || c == '$' || (!atStart && std::isdigit(u));
        // isalpha may accept bytes above 0x7F in some locales, so those bytes are refused
        // explicitly.
        if (!ident || u >= 0x80) return false;
        atStart = false;
    }
    return !atStart;
}

namespace {
// Scheme and host are lower-cased; path and query are raw, and the query has no leading '?'.
struct DispatchAddress {
    std::string scheme, host, path, query;
};

std::optional<DispatchAddress> splitAddress(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    DispatchAddress a;
    a.scheme = std::string(url.substr(0, colon));
    std::transform(a.scheme.begin(), a.scheme.end(), a.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = url.substr(colon + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?");
        a.host = std::string(rest.substr(0, end));
        std::transform(a.host.begin(), a.host.end(), a.host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    auto q = rest.find('?');
    a.path = std::string(rest.substr(0, q));
    if (q != std::string_view::npos) a.query = std::string(rest.substr(q + 1));
    return a;
}
}  // namespace

bool PTCommandDispatcher::dispatchWithURL(const std::string& url, const PTCallbackRunner& runner) {
    auto address = splitAddress(url);
    // Any other scheme returns false, so the view loads the address.
    if (!address || address->scheme != "portalis+sdk") return false;
    if (address->host != "dispatch") {
        PTLogError("[DISPATCHER] Received unauthorized client dispatch");
        // A foreign host is refused but still returns true, so the navigation is cancelled rather
        // than loaded.
        return true;
    }
    PTDictionary query = PTStringUtil::dictionaryWithQueryString(address->query);
    const PTValue* hash = query.find("_client_hash");
    const PTValue* callback = query.find("callback");
    std::optional<std::string> callbackName;
    // A malformed callback is refused before the hash is checked, so no chain position is
    // consumed.
    if (callback) {
        if (!callback->isString() || !isDottedName(callback->asString())) {
            PTLogError("[DISPATCHER] Refused client dispatch with a malformed callback");
            return true;
        }
        callbackName = callback->asString();
    }

    std::shared_ptr<PTCommandOperation> operation;
    std::shared_ptr<PTDispatchCallbackOperation> callbackOperation;
    {
        // The hash check, path lookup and counter advance share one lock, so two dispatches cannot
        // consume the same position.
        std::lock_guard lock(mutex_);
        int match = -1;
        // With `counter_` at 5 and a window of 4, values for positions 5 to 8 match. A replayed
        // value for position 4 or lower never does.
        if (hash && hash->isString())
            for (int k = 0; k < kChainWindow; ++k)
                if (hash->asString() == hashAt(counter_ + k)) {
                    match = k;
                    break;
                }
        if (match < 0) {
            PTLogError("[DISPATCHER] Received unauthorized client dispatch");
            return true;
        }
        auto it = operations_.find(address->path);
        // An unbound path is refused after the hash matched, but the counter is left unchanged.
        if (it == operations_.end() || !it->second) {
            PTLogWarning("[DISPATCHER] Recieved client dispatch with no registered handler: %@", address->path);
            return true;
        }
        // This consumes the matched position and every position skipped before it: a match at k=2
        // with `counter_` 5 moves it to 8.
        counter_ += match + 1;
        operation = it->second();
        // A factory that returns null still consumes the position and cancels the navigation.
        if (!operation) return true;
        operation->setQuery(query);
        // The callback carries the value at the new position and consumes it. Continuing the
        // example, hashAt(8) goes with the callback and `counter_` becomes 9.
        if (callbackName)
            callbackOperation =
                std::make_shared<PTDispatchCallbackOperation>(operation, *callbackName, runner, hashAt(counter_++));
    }
    // Queued outside the lock: a command may bind or unbind paths at once.
    dispatches_->addOperation(operation);
    // The callback's dependencies hold it until the command's answer finishes, even if that answer
    // runs on another queue.
    if (callbackOperation) dispatches_->addOperation(callbackOperation);
    return true;
}

// --- the URL opener ---

namespace {
std::mutex gOpenerMutex;
// This process-wide opener is set through setSystemOpener and read by checks on worker threads,
// always under gOpenerMutex.
PTURLOpenerCommandOperation::Opener gOpener;

// Reporting every byte as handled lets the transfer continue while the body is dropped.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

bool isWebAddress(const std::string& url) {
    auto a = splitAddress(url);
    // Only http or https with a non-empty host passes; the scheme comparison is case-insensitive
    // because splitAddress lower-cases it.
    return a && (a->scheme == "http" || a->scheme == "https") && !a->host.empty();
}
}  // namespace

void PTURLOpenerCommandOperation::setSystemOpener(Opener opener) {
    std::lock_guard lock(gOpenerMutex);
    gOpener = std::move(opener);
}

// Returns the number of the redirect whose target is opened, or UINT32_MAX to follow every
// redirect; an absent or non-string value also gives UINT32_MAX. For example "3" gives 3, " 2x"
// gives 2, and "abc" gives UINT32_MAX. "-1" also gives UINT32_MAX, because -1 is cast to an
// unsigned value.
std::uint32_t PTURLOpenerCommandOperation::followCountForQuery(const PTDictionary& query) {
    constexpr std::uint32_t all = std::numeric_limits<std::uint32_t>::max();
    const PTValue* follow = query.find("follow");
    if (!follow || !follow->isString()) return all;
    const std::string& text = follow->asString();
    if (text == "0") return 0;
    if (text == "all") return all;
    // The leading number, as an integer value reads it; 0 (no number) means all.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        n = n * 10 + (text[i] - '0');
        // Reading stops once the value passes 2^32, so a long digit string cannot overflow n.
        if (n > (1LL << 32)) break;
    }
    if (n == 0) return all;
    return static_cast<std::uint32_t>(negative ? -n : n);
}

// Follows the address's redirects and hands the address to the system
// opener, on the checks' queue; sets the command's result, then finishes.
class PTURLOpenerCommandOperation::Check : public PTConcurrentOperation {
public:
    // The command owns this check through `check_`, so a strong pointer back to the command would
    // form a cycle.
    explicit Check(std::weak_ptr<PTURLOpenerCommandOperation> command) : command_(std::move(command)) {}
    // This must be called before the check is queued, because start reads these fields without a
    // lock.
    void setRequest(std::string url, std::uint32_t follow) {
        url_ = std::move(url);
        follow_ = follow;
    }
    void start() override {
        PTConcurrentOperation::start();
        const bool opened = openAfterRedirects(url_, follow_);
        // If the command is already gone, no result is stored, but the check still stops so its
        // dependents can run.
        if (auto command = command_.lock()) command->setResult(PTValue(opened));
        stop();
    }

private:
    static bool openAfterRedirects(std::string url, std::uint32_t follow);

    std::weak_ptr<PTURLOpenerCommandOperation> command_;  // the callback keeps it while it waits
    std::string url_;
    std::uint32_t follow_ = 0;
};

namespace {
// Never destroyed: checks may still run while the program ends.
PTOperationQueue& uriChecks() {
    static auto* queue = new PTOperationQueue("portalis.uris", PTURLOpenerCommandOperation::kConcurrentChecks);
    return *queue;
}
}  // namespace

PTURLOpenerCommandOperation::PTURLOpenerCommandOperation() = default;

// The check is made on the first call and reused afterwards, so the callback's constructor and
// start() share one check. shared_from_this requires that the command is already owned by a
// shared_ptr.
std::shared_ptr<PTOperation> PTURLOpenerCommandOperation::answer() {
    std::lock_guard lock(checkMutex_);
    if (!check_)
        check_ = std::make_shared<Check>(std::static_pointer_cast<PTURLOpenerCommandOperation>(shared_from_this()));
    return check_;
}

void PTURLOpenerCommandOperation::start() {
    PTCommandOperation::start();
    auto q = query();
    // A missing or non-string uri gives an empty address, which isWebAddress refuses, so the
    // result is NO.
    PTDictionary query = q ? *q : PTDictionary{};
    const PTValue* uri = query.find("uri");
    auto check = std::static_pointer_cast<Check>(answer());
    check->setRequest(uri && uri->isString() ? uri->asString() : "", followCountForQuery(query));
    uriChecks().addOperation(check);
    // The command stops right after queueing the check, so the serial dispatch queue moves on
    // while the check runs.
    stop();
}

bool PTURLOpenerCommandOperation::Check::openAfterRedirects(std::string url, std::uint32_t follow) {
    // One deadline covers every hop, and each request gets only the time that is left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeout);
    bool ok = false;
    CURL* curl = curl_easy_init();
    // At most kMaxRedirects+1 requests are made: the first one plus one per followed redirect. If
    // curl_easy_init fails, the loop is skipped and the result is NO.
    for (int hop = 0; curl && hop <= kMaxRedirects; ++hop) {
        // Every hop must be an http(s) address with a host, including each redirect target.
        if (!isWebAddress(url)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Options from the previous hop are cleared before being set again.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Redirects are followed by hand so each target can be checked and counted.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // This avoids signal-based timeouts, which libcurl needs when it runs on worker threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
        if (curl_easy_perform(curl) != CURLE_OK) break;
        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        // A 3xx response with a redirect URL is followed. Any other completed response ends the
        // walk, with the current address as the final one.
        if (status >= 300 && status < 400 && location) {
            // The text is copied into url because location points into memory owned by the curl
            // handle, which the next reset or cleanup releases.
            url = location;
            // follow counts down. With follow 2, the first address is loaded, its redirect is
            // loaded, and the second redirect's target is opened without loading it. UINT32_MAX,
            // or 0 wrapping on decrement, never reaches 1 within the hop limit.
            std::uint32_t before = follow--;
            if (before == 1) {  // open the target of this redirect without loading it
                ok = isWebAddress(url);
                break;
            }
            continue;
        }
        ok = true;  // the final address, loaded
        break;
    }
    if (curl) curl_easy_cleanup(curl);

    if (!ok) return false;
    Opener opener;
    {
        std::lock_guard lock(gOpenerMutex);
        opener = gOpener;
    }
    // The opener is copied under the lock and called outside it, so a slow opener does not block
    // setSystemOpener. With no opener set, the result is NO.
    return opener && opener(url);
}
