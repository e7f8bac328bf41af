// The page-to-client command bridge.
//
// The page in the promotion web view talks to the client by navigating to
//   portalis+sdk://dispatch/<path>?_client_hash=<chain value>&k=v...[&callback=a.b]
// The dispatcher checks the chain value (the hex SHA-1 of "<n>:<secret>" for
// the chain position n; only the client and the script it injected know the
// secret), looks the path up in its table and runs the bound command on its
// serial queue; when the page named a callback, the result goes back to the
// page with the next chain value.
//
// Every "portalis+sdk:" address is the dispatcher's: refused ones are logged
// and cancelled, never loaded. A value is consumed only by a dispatch that
// runs; the dispatcher accepts the next kChainWindow positions, so one lost
// or refused dispatch does not lock the page out, while a replayed value
// (behind the position) stays refused.
//
// Commands run one at a time on `dispatches`, in arrival order; a callback
// runs after its command's answer, which is the command's end except for a
// command that answers later ("/device/uris/open": its check runs off the
// queue, so the commands behind it do not wait). Navigations arrive on the
// main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "promo/PTOperation.h"
#include "promo/PTStringUtil.h"

// A command: reads the decoded dispatch query, answers its result (nil
// calls back with null).
class PTCommandOperation : public PTConcurrentOperation {
public:
    void setQuery(PTDictionary query);
    std::optional<PTDictionary> query() const;
    std::optional<PTValue> result() const;
    void start() override;
    // What finishes once `result` is known: the command itself, unless it
    // answers later than it ends.
    virtual std::shared_ptr<PTOperation> answer() { return shared_from_this(); }

protected:
    void setResult(std::optional<PTValue> result);

private:
    mutable std::mutex mutex_;
    std::optional<PTDictionary> query_;
    std::optional<PTValue> result_;
};

using PTCommandHandler = std::function<std::optional<PTValue>(const PTDictionary& query)>;
using PTCommandFactory = std::function<std::shared_ptr<PTCommandOperation>()>;

// Runs a handler with the query, then stops.
class PTInvocationCommandOperation : public PTCommandOperation {
public:
    explicit PTInvocationCommandOperation(PTCommandHandler handler) : handler_(std::move(handler)) {}
    void start() override;

private:
    PTCommandHandler handler_;
};

// Evaluates the page's callback: (callback expression, hash, result).
using PTCallbackRunner =
    std::function<void(const std::string& callback, const std::string& hash, const std::optional<PTValue>& argument)>;

class PTDispatchCallbackOperation : public PTConcurrentOperation {
public:
    PTDispatchCallbackOperation(std::shared_ptr<PTCommandOperation> operation, std::string callback,
                                PTCallbackRunner runner, std::string hash);
    void start() override;

private:
    std::shared_ptr<PTCommandOperation> operation_;
    std::string callback_, hash_;
    PTCallbackRunner runner_;
};

class PTCommandDispatcher {
public:
    static constexpr int kChainWindow = 4;

    PTCommandDispatcher();
    virtual ~PTCommandDispatcher();
    PTCommandDispatcher(const PTCommandDispatcher&) = delete;
    PTCommandDispatcher& operator=(const PTCommandDispatcher&) = delete;

    // Binds a path (a later binding replaces the earlier one).
    void setHandler(const std::string& path, PTCommandHandler handler);
    void setInvocation(const std::string& path, PTCommandFactory factory);
    void removeListenerForPath(const std::string& path);
    bool hasListenerForPath(const std::string& path) const;

    // The value at the current position; the position moves on.
    std::string nextHash();
    // The value at chain position n (what the page computes).
    std::string hashAt(int position) const;
    const std::string& clientSecret() const { return secret_; }
    int counter() const;

    // True for every "portalis+sdk:" address (the view cancels it, whether
    // it ran or was refused); false for any other address (the view loads it).
    bool dispatchWithURL(const std::string& url, const PTCallbackRunner& runner);

    PTOperationQueue& dispatches() { return *dispatches_; }

    // A callback must name a function: identifiers joined by dots.
    static bool isDottedName(std::string_view text);

private:
    mutable std::mutex mutex_;
    std::string secret_;
    int counter_ = 0;
    std::map<std::string, PTCommandFactory> operations_;
    std::unique_ptr<PTOperationQueue> dispatches_;
};

// Opens an address in the system after following its redirects: http and
// https only, at most kMaxRedirects, kTimeout seconds in all, bodies
// discarded. "follow": absent, "all" or a text reading as 0 other than
// "0": every redirect; "n": open the target of the n-th redirect without
// loading it ("0" wraps as the counter does: every redirect). Result YES
// when the system opener took the address, NO on any failure or time-out.
//
// The command only starts the check and ends at once: the check runs on a
// queue of its own (kConcurrentChecks at a time), and `answer()` finishes
// when the result is known, so the page's callback comes then while the
// commands behind this one run meanwhile.
class PTURLOpenerCommandOperation : public PTCommandOperation {
public:
    static constexpr int kMaxRedirects = 20;
    static constexpr double kTimeout = 15.0;
    static constexpr int kConcurrentChecks = 4;
    using Opener = std::function<bool(const std::string& url)>;

    PTURLOpenerCommandOperation();
    // The system's opener (the application's checked openURL); none: NO.
    static void setSystemOpener(Opener opener);
    void start() override;
    std::shared_ptr<PTOperation> answer() override;

    static std::uint32_t followCountForQuery(const PTDictionary& query);

private:
    class Check;
    std::mutex checkMutex_;
    std::shared_ptr<Check> check_;  // made on first use of answer()
};
