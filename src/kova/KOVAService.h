// KOVAService: the base of every web-service client. A service takes a ready
// request, runs it on the one shared network thread (KOVAServiceThread), lets
// its subclass turn the reply into a result there, and hands the result or
// the error to the subclass on the main thread without waiting.
//
// A subclass owns a KOVARequestFactory and a client (not retained), builds
// requests in its own operations and overrides, as it needs:
//   processResponse(response, data)      network thread, status < 300 only;
//                                        the base returns the body as Data
//   didFinishLoadingWithResult(result)   main thread (result may be Null)
//   didFailWithError(error)              main thread
//   connectionDidReceiveData(...)        network thread; the base collects
//                                        the body (at most kMaxReplySize)
//
// Lifetime: a service keeps itself alive from executeWithRequest until its
// result has been delivered, so a client may drop its reference at once, or
// inside its callback. cancel() stops the request: no callback follows it,
// not even one already on its way to the main thread, and the self-reference
// is given up. Results reach the main thread in the order requests end.
//
// Errors: a status of 300 or more gives an error of KOVAServiceErrorDomain
// with the status as its code and the user-info entries kURLErrorKey (the
// response's URL), kLocalizedDescriptionKey (the status's text) and
// "service" (the service). Transport failures arrive as the URL-loading
// system's own errors (URLError.h), for example -1009 when offline; a reply
// larger than kMaxReplySize fails with -1103.
//
// Deadline: the request's time-out is an idle time-out (no byte for that
// long), so a server that trickles a byte now and then would hold a request
// for ever. Each request also ends, with the time-out error (-1001), once
// deadlineForTimeout(its time-out) has passed since it was started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/network/URLConnection.h"
#include "platform/plist/Value.h"

inline constexpr const char* KOVAServiceErrorDomain = "com.tarnel.Service";
// The user-info key of the service that made an error.
inline constexpr const char* KOVAServiceErrorServiceKey = "service";

// The one network thread. It runs its run loop in slices of 0.2 s and starts
// one queued connection after each slice (any one: the queue has no order);
// a queued connection wakes it at once.
class KOVAServiceThread : public ns::Object {
public:
    void queueConnection(ns::URLConnection* connection);
    // Starts one queued connection; false when none was queued.
    bool startNextConnection();
    // Takes the connection out of the queue and cancels it (either way).
    void cancelConnection(ns::URLConnection* connection);

    ns::RunLoop& runLoop() { return *loop_; }
    bool isCurrentThread() const;
    // Runs `task` on the network thread and waits for it; inline when called
    // there or once the thread has stopped.
    void performAndWait(const std::function<void()>& task);

    // Ends the thread (the process does this at exit).
    void stop();

private:
    friend class KOVAService;
    KOVAServiceThread() = default;
    ~KOVAServiceThread() override;
    void begin();
    void main();

    std::mutex lock_;  // guards connections_ and the wake-up condition
    std::condition_variable wake_;
    std::unordered_map<ns::URLConnection*, ns::Ref<ns::URLConnection>> connections_;
    std::unique_ptr<ns::RunLoop> loop_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopped_{false};
};

class KOVAService : public ns::Object, public ns::URLConnectionDelegate {
public:
    static constexpr std::size_t kMaxReplySize = 8u * 1024u * 1024u;
    static constexpr std::size_t kInitialReserve = 64u * 1024u;
    // A request's overall deadline: its time-out times kDeadlineFactor, at
    // least kMinimumDeadline seconds.
    static constexpr double kDeadlineFactor = 3.0;
    static constexpr double kMinimumDeadline = 60.0;
    static double deadlineForTimeout(double timeout);
    // Tests: a lower floor (seconds; negative restores kMinimumDeadline), so
    // that a request with a short time-out ends soon.
    static void setMinimumDeadlineForTesting(double seconds);

    KOVAService() = default;
    // trustAllCertificates = YES.
    virtual bool init();

    // YES while a request is in progress.
    bool isActive() const;
    // Starts the request on the network thread. Throws
    // ns::Exception("Invalid state", "The service has a connection in
    // progress") while active; the running request goes on. A null request
    // throws ns::Exception("Invalid method call", ...).
    void executeWithRequest(ns::URLRequest* request);
    // Stops the request in progress, if any, and waits until the network
    // thread has let go of it (inline on the network thread itself).
    void cancel();

    bool trustAllCertificates() const { return trustAll_.load(); }
    void setTrustAllCertificates(bool trust) { trustAll_ = trust; }

    // The shared network thread, started by the first call.
    static KOVAServiceThread* thread();

    // The answer to a server-trust or other authentication challenge: trust
    // anything (UseCredential) when asked to and fewer than five earlier
    // attempts failed; a non-trust challenge is cancelled after five.
    static ns::AuthChallengeDisposition challengeDisposition(const std::string& authenticationMethod,
                                                             bool trustAllCertificates, int previousFailureCount);

    // --- hooks for subclasses ---
    virtual ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data);
    virtual void didFinishLoadingWithResult(const ns::plist::Value& result) {}
    virtual void didFailWithError(ns::Error* error) {}

    // --- URL-connection delegate (network thread) ---
    void connectionDidReceiveResponse(ns::URLConnection* connection, ns::HTTPURLResponse* response) override;
    void connectionDidReceiveData(ns::URLConnection* connection, std::span<const std::uint8_t> data) override;
    void connectionDidFinishLoading(ns::URLConnection* connection) override;
    void connectionDidFailWithError(ns::URLConnection* connection, ns::Error* error) override;
    bool connectionCanAuthenticateAgainstProtectionSpace(ns::URLConnection*, const ns::ProtectionSpace&) override {
        return true;
    }
    ns::AuthChallengeDisposition connectionDidReceiveAuthenticationChallenge(
        ns::URLConnection* connection, const ns::URLAuthenticationChallenge& challenge) override;

    std::string description() const override;

protected:
    ~KOVAService() override;
    // The error for the current response's status (see above); autoreleased.
    ns::Error* createError();
    // The response of the request in progress (network thread), or null.
    ns::Ref<ns::HTTPURLResponse> currentResponse() const;
    // YES while a request is in progress or its end has not reached the
    // main thread yet (isActive reads NO a little earlier).
    bool hasUndeliveredRequest() const;
    // Ends the current request as failed with `error` (network thread), for
    // subclasses that stop a reply they cannot take.
    void failCurrentRequest(ns::URLConnection* connection, ns::Error* error);

private:
    void deliverResult(std::uint64_t generation, const ns::plist::Value& result);
    void deliverError(std::uint64_t generation, ns::Error* error);
    void selfReleaseIfNeeded(std::uint64_t generation);
    void cancelOnServiceThread(ns::URLConnection* connection);
    // Network thread: starts the deadline of `connection` unless it has
    // ended; ends it with the time-out error when the deadline passes.
    void armDeadline(ns::URLConnection* connection, double seconds);
    void deadlinePassed(ns::URLConnection* connection);
    ns::Error* createError(ns::HTTPURLResponse* response);
    // Clears connection, response and data when `connection` is still the
    // current one; returns that request's generation (0 when it was not).
    std::uint64_t clearIfCurrent(ns::URLConnection* connection);

    mutable std::mutex lock_;  // the service's lock: everything below
    ns::Ref<ns::URLConnection> connection_;
    ns::Ref<ns::Timer> deadline_;  // on the network thread's loop, while a request runs
    ns::Ref<ns::HTTPURLResponse> response_;
    std::vector<std::uint8_t> data_;
    bool selfRetained_ = false;
    // Each request gets the next generation; deliveries of generations up to
    // cancelledThrough_ were cancelled and touch nothing.
    std::uint64_t generation_ = 0;
    std::uint64_t cancelledThrough_ = 0;
    std::atomic<bool> trustAll_{true};
};
