/*
 * Runs each service's HTTP request on one process-wide network thread and reports the outcome to
 * the subclass on the main thread. executeWithRequest queues a connection with that thread, which
 * starts it between run-loop slices, and posts a deadline timer onto the same loop; the delegate
 * callbacks then collect the reply under the service's lock. Every way a request ends (finish,
 * failure, deadline, size limit, cancel) goes through clearIfCurrent, which acts only for the
 * connection still recorded as current. The generation counter, checked against cancelledThrough_,
 * drops deliveries already posted to the main thread after a cancel. The self-retain taken at
 * start is given up after the last delivery or by cancel.
 */
#include "kova/KOVAService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "kova/KOVAServers.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/network/URLError.h"
#include "platform/systemconfiguration/Reachability.h"

// ---------------------------------------------------------------- thread

namespace {

// Created once by KOVAService::thread and never deleted; stopSharedThread stops it at process
// exit.
KOVAServiceThread* sharedThread = nullptr;
// Negative means no override, so deadlineForTimeout uses kMinimumDeadline; atomic because a test
// may set it from any thread.
std::atomic<double> minimumDeadlineForTesting{-1.0};

void stopSharedThread() {
    if (sharedThread) sharedThread->stop();
}

}  // namespace

KOVAServiceThread::~KOVAServiceThread() { stop(); }

// Holding lock_ before the thread starts means main cannot set loop_ until this wait has released
// the lock, so the notify is never missed; begin returns only once loop_ exists, which runLoop()
// and queueConnection rely on.
void KOVAServiceThread::begin() {
    std::unique_lock<std::mutex> g(lock_);
    thread_ = std::thread([this] { main(); });
    wake_.wait(g, [this] { return loop_ != nullptr; });
}

void KOVAServiceThread::main() {
    ::pthread_setname_np(::pthread_self(), "KOVAService");
    // The pools first, so that they outlive the loop and the URL loader.
    ns::AutoreleasePool::pendingInCurrent();
    {
        std::lock_guard<std::mutex> g(lock_);
        // Real time, whatever clock a test gives the rest of the process:
        // the loop waits on sockets, and request deadlines are real seconds.
        loop_ = std::make_unique<ns::RunLoop>(std::make_shared<ns::SteadyClock>());
    }
    wake_.notify_all();
    // Each pass runs the loop (one zero-time pass when connections are queued, else up to 0.2 s)
    // and starts one queued connection. It sleeps up to 200 ms only when neither step did
    // anything, and wakes early on a stop or a new connection.
    while (!stopping_) {
        bool ran = false;
        bool queued;
        {
            std::lock_guard<std::mutex> g(lock_);
            queued = !connections_.empty();
        }
        try {
            // A slice of 0.2 s; a single pass while connections wait, so
            // that each is started on the next pass.
            ran = queued ? loop_->runOnce(0.0) : loop_->runFor(0.2);
        } catch (const std::exception& e) {
            ns::Log("Uncaught exception on the network thread: %@", e.what());
            // Counted as work so the thread does not go to sleep straight after an exception.
            ran = true;
        }
        bool started = startNextConnection();
        if (!ran && !started) {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, std::chrono::milliseconds(200), [this] { return stopping_ || !connections_.empty(); });
        }
    }
    // Runs the tasks posted before the stop (waiting cancels among them).
    loop_->runOnce(0.0);
    // From here on performAndWait runs tasks inline instead of posting them to this loop.
    stopped_ = true;
}

void KOVAServiceThread::stop() {
    // Not started, or already joined or detached, so repeated calls return here.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    // Breaks the current runFor slice so main sees stopping_ without waiting out the 0.2 s.
    loop_->stop();
    wake_.notify_all();
    // A thread cannot join itself, so on the network thread it detaches instead; main still sets
    // stopped_ once its loop exits.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
    stopped_ = true;
    // Anyone still waiting for the thread hears that it is gone.
    loop_->discardAll();
}

bool KOVAServiceThread::isCurrentThread() const { return loop_ && loop_->isOwnThread(); }

void KOVAServiceThread::performAndWait(const std::function<void()>& task) {
    // Waiting on the loop from its own thread would never return, and after the stop no loop is
    // left to run the task.
    if (stopped_ || isCurrentThread()) {
        task();
        return;
    }
    try {
        loop_->performAndWait(task);
    } catch (const ns::Exception& e) {
        // Only the loop-gone case is absorbed; any other exception reaches the caller.
        if (e.name() != "RunLoopGone") throw;
        task();  // the thread ended meanwhile: nothing runs there any more
    }
}

void KOVAServiceThread::queueConnection(ns::URLConnection* connection) {
    if (!connection) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Keyed by raw pointer so cancelConnection can find the entry; the Ref keeps the
        // connection alive while it is queued. Queuing the same connection twice leaves the first
        // entry in place.
        connections_.emplace(connection, connection);
    }
    // Start it without waiting for the rest of the slice.
    loop_->stop();
    wake_.notify_all();
}

bool KOVAServiceThread::startNextConnection() {
    ns::Ref<ns::URLConnection> next;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (connections_.empty()) return false;
        // Whichever entry comes first in the unordered_map's bucket order, not the order of
        // queuing.
        auto it = connections_.begin();
        next = std::move(it->second);
        connections_.erase(it);
    }
    // Runs after lock_ is released; next keeps the connection alive while it is scheduled and
    // started.
    next->scheduleInRunLoop(*loop_);
    next->start();
    return true;
}

void KOVAServiceThread::cancelConnection(ns::URLConnection* connection) {
    if (!connection) return;
    // taken keeps the connection alive past the erase. cancel is sent even when the connection was
    // no longer queued, that is, already started.
    ns::Ref<ns::URLConnection> taken;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = connections_.find(connection);
        if (it != connections_.end()) {
            taken = std::move(it->second);
            connections_.erase(it);
        }
    }
    connection->cancel();
}

// ---------------------------------------------------------------- service

bool KOVAService::init() {
    // With this on, server-trust challenges are answered by challengeDisposition with
    // UseCredential; setTrustAllCertificates changes it per service.
    trustAll_ = true;
    // The authority installed at start-up vouches for the score server only.
    KOVAServers::trustKeychainForScoreServerOnly();
    return true;
}

KOVAService::~KOVAService() {
    bool active;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only the read is under the lock, because cancel takes lock_ itself.
        active = connection_ != nullptr;
    }
    if (active) cancel();
}

KOVAServiceThread* KOVAService::thread() {
    // call_once makes concurrent first callers wait until the one thread has started.
    static std::once_flag once;
    std::call_once(once, [] {
        // The thread runs until the exit handler below stops it; whatever
        // process-wide object it uses must be made before that handler is
        // registered, so that it is destroyed after the thread has ended.
        ns::processClock(ns::ClockKind::Monotonic);
        ns::processClock(ns::ClockKind::Wall);
        ns::sc::provider();
        sharedThread = new KOVAServiceThread();
        sharedThread->begin();
        std::atexit(stopSharedThread);
    });
    return sharedThread;
}

bool KOVAService::isActive() const {
    std::lock_guard<std::mutex> g(lock_);
    return connection_ != nullptr;
}

void KOVAService::executeWithRequest(ns::URLRequest* request) {
    // Without a request nothing would ever end the service's activity.
    if (!request) throw ns::Exception("Invalid method call", "A service needs a request to execute");
    KOVAServiceThread* th = thread();
    ns::Ref<ns::URLConnection> connection;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The check and the new connection_ share one lock, so two concurrent calls cannot both
        // start a request.
        if (connection_) throw ns::Exception("Invalid state", "The service has a connection in progress");
        response_ = nullptr;
        data_.clear();
        // false: not started here; the network thread starts it from its queue.
        connection = ns::URLConnection::connectionWithRequest(request, this, false);
        connection_ = connection;
        // The first request gets generation 1, so the 0 that clearIfCurrent returns always means
        // "not current".
        ++generation_;
        // Retained at most once. A request started from a callback while the service is still
        // retained reuses that reference; selfReleaseIfNeeded or cancel gives it up.
        if (!selfRetained_) {
            retain();
            selfRetained_ = true;
        }
    }
    th->queueConnection(connection);
    // Example: a 30 s time-out gives max(60, 90) = 90 s; a 10 s time-out gives max(60, 30) = 60 s.
    const double deadline = deadlineForTimeout(request->timeoutInterval());
    ns::Ref<KOVAService> self(this);
    // Posted rather than run here, so the timer is armed on the network thread. If the request
    // ends there first, armDeadline finds connection_ changed and arms nothing. The captured Refs
    // keep both objects alive until then.
    th->runLoop().perform([self, connection, deadline] { self->armDeadline(connection.get(), deadline); });
}

double KOVAService::deadlineForTimeout(double timeout) {
    double floor = minimumDeadlineForTesting.load();
    if (floor < 0) floor = kMinimumDeadline;
    // NaN, infinite or negative time-outs leave only the floor; for example, -5 gives 60.
    if (!std::isfinite(timeout) || timeout < 0) timeout = 0;
    return std::max(floor, timeout * kDeadlineFactor);
}

void KOVAService::setMinimumDeadlineForTesting(double seconds) { minimumDeadlineForTesting = seconds; }

void KOVAService::armDeadline(ns::URLConnection* connection, double seconds) {
    ns::Ref<KOVAService> self(this);
    ns::Ref<ns::URLConnection> held(connection);
    // The timer's block holds the service and the connection until it fires or is invalidated.
    ns::Timer* timer = ns::Timer::timerWithInterval(
        seconds, [self, held](ns::Timer*) { self->deadlinePassed(held.get()); }, false);
    {
        std::lock_guard<std::mutex> g(lock_);
        // If the request ended before this ran, the timer is dropped without ever being scheduled.
        if (connection_.get() != connection) return;  // it has ended already
        deadline_ = timer;
    }
    // Everything that ends a request runs on this thread too, so the
    // request is still running here.
    thread()->runLoop().addTimer(timer);
}

void KOVAService::deadlinePassed(ns::URLConnection* connection) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // A timer left over from a request that has already ended does nothing.
        if (connection_.get() != connection) return;
    }
    const std::string url = connection->originalRequest() ? connection->originalRequest()->url() : std::string();
    ns::Log("%@: no whole reply from %@ before the deadline; the request ends", className(), url);
    // Goes through the ordinary failure path, so the client gets -1001 like any other time-out.
    failCurrentRequest(connection,
                       ns::urlError(ns::URLErrorTimedOut, url, "no whole reply before the request's deadline"));
}

void KOVAService::cancel() {
    KOVAServiceThread* th = thread();
    ns::Ref<ns::URLConnection> connection;
    {
        std::lock_guard<std::mutex> g(lock_);
        connection = connection_;
        // Marks every generation started so far as cancelled, so deliverResult and deliverError
        // drop anything already posted to the main thread.
        cancelledThrough_ = generation_;
    }
    // Removes the connection from the queue if it has not started, then clears the service's state
    // on the network thread, where the delegate callbacks also run.
    th->cancelConnection(connection);
    th->performAndWait([this, &connection] { cancelOnServiceThread(connection.get()); });
    bool drop = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Drops the reference only when the service is idle; a request started meanwhile by
        // another thread keeps it.
        if (selfRetained_ && !connection_) {
            selfRetained_ = false;
            drop = true;
        }
    }
    // Nothing will deliver this service's results now: give up the
    // reference they would have given up, at the end of this pass.
    if (drop) autorelease();
}

void KOVAService::cancelOnServiceThread(ns::URLConnection* connection) { clearIfCurrent(connection); }

std::uint64_t KOVAService::clearIfCurrent(ns::URLConnection* connection) {
    ns::Ref<ns::Timer> deadline;
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A null or stale connection returns 0, which callers read as "already ended".
        if (!connection || connection_.get() != connection) return 0;
        connection_ = nullptr;
        response_ = nullptr;
        // Assigning {} gives up the buffer's memory, which clear() would keep.
        data_ = {};
        deadline = std::move(deadline_);
        generation = generation_;
    }
    // Outside the lock: the timer holds this service.
    if (deadline) deadline->invalidate();
    return generation;
}

ns::AuthChallengeDisposition KOVAService::challengeDisposition(const std::string& method, bool trustAll,
                                                               int previousFailureCount) {
    if (method == ns::kAuthenticationMethodServerTrust) {
        // Example: trust-all with 4 earlier failures gives UseCredential, with 5 it gives
        // ContinueWithoutCredential; any other method is cancelled at 5.
        return trustAll && previousFailureCount <= 4 ? ns::AuthChallengeDisposition::UseCredential
                                                     : ns::AuthChallengeDisposition::ContinueWithoutCredential;
    }
    return previousFailureCount > 4 ? ns::AuthChallengeDisposition::Cancel
                                     : ns::AuthChallengeDisposition::ContinueWithoutCredential;
}

ns::AuthChallengeDisposition KOVAService::connectionDidReceiveAuthenticationChallenge(
    ns::URLConnection*, const ns::URLAuthenticationChallenge& challenge) {
    return challengeDisposition(challenge.protectionSpace.authenticationMethod, trustAll_, challenge.previousFailureCount);
}

void KOVAService::connectionDidReceiveResponse(ns::URLConnection* connection, ns::HTTPURLResponse* response) {
    std::lock_guard<std::mutex> g(lock_);
    // Late callbacks from a cancelled or timed-out connection are ignored.
    if (connection_.get() != connection) return;
    response_ = response;
    // The announced length is the server's word only: reserve a little and
    // let the buffer grow with what really arrives.
    data_ = {};
    std::int64_t announced = response ? response->expectedContentLength() : -1;
    // Example: an announced 1 MiB reserves 64 KiB, an announced 10 KiB reserves 10 KiB, and an
    // unknown length (-1) reserves nothing.
    if (announced > 0) data_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(announced, kInitialReserve)));
}

void KOVAService::connectionDidReceiveData(ns::URLConnection* connection, std::span<const std::uint8_t> bytes) {
    bool tooLarge = false;
    std::string url;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (connection_.get() != connection) return;
        // The whole chunk is refused, so data_ never holds more than kMaxReplySize. Example: with
        // 10 bytes of room left, a 20-byte chunk fails the request.
        if (data_.size() + bytes.size() > kMaxReplySize) {
            tooLarge = true;
            url = response_ ? response_->url() : connection->originalRequest()->url();
        } else {
            data_.insert(data_.end(), bytes.begin(), bytes.end());
        }
    }
    // Called outside lock_ because failCurrentRequest reaches clearIfCurrent, which takes lock_,
    // and std::mutex is not recursive.
    if (tooLarge) {
        ns::ErrorInfo info;
        info.text(ns::kLocalizedDescriptionKey,
                  ns::format("The reply is larger than %u MiB.", static_cast<unsigned>(kMaxReplySize >> 20)));
        info.text(ns::kURLErrorKey, url);
        info.text(ns::kURLErrorFailingURLStringKey, url);
        failCurrentRequest(connection, ns::Error::errorWithDomain(ns::kURLErrorDomain, ns::URLErrorDataLengthExceedsMaximum,
                                                                  std::move(info)));
    }
}

void KOVAService::failCurrentRequest(ns::URLConnection* connection, ns::Error* error) {
    ns::Ref<ns::Error> hold(error);
    // The connection is cancelled first so it loads nothing more; the failure callback then clears
    // the state and posts the error.
    connection->cancel();
    connectionDidFailWithError(connection, error);
}

void KOVAService::connectionDidFinishLoading(ns::URLConnection* connection) {
    ns::Ref<ns::HTTPURLResponse> response;
    std::vector<std::uint8_t> data;
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (connection_.get() != connection) return;
        response = response_;
        // Moved out so processResponse runs without lock_ held. data_ is reset because a
        // moved-from vector has no guaranteed contents.
        data = std::move(data_);
        data_ = {};
        generation = generation_;
    }
    ns::Ref<KOVAService> self(this);
    // Any status below 300 counts as success. A missing response goes to createError, which gives
    // status 0.
    if (response && response->statusCode() < 300) {
        ns::plist::Value result;
        try {
            result = processResponse(response.get(), data);
        } catch (const std::exception& e) {
            ns::Log("%@ could not read its reply: %@", className(), e.what());
            // A subclass that cannot read the reply yields an empty (Null) result, not an error.
            result = ns::plist::Value();
        }
        // The posted block holds the service, so it lives until the delivery runs even if the
        // self-reference is gone by then.
        ns::performOnMainThread([self, generation, result] { self->deliverResult(generation, result); });
    } else {
        ns::Ref<ns::Error> error(createError(response.get()));
        ns::performOnMainThread([self, generation, error] { self->deliverError(generation, error.get()); });
    }
    // Only now is the service idle: a client that starts a new request from
    // its callback may still find it active.
    clearIfCurrent(connection);
}

void KOVAService::connectionDidFailWithError(ns::URLConnection* connection, ns::Error* error) {
    std::uint64_t generation = clearIfCurrent(connection);
    // 0 means the connection was no longer current, for example after a deadline failure was
    // already reported, so no error is delivered twice.
    if (!generation) return;
    ns::Ref<KOVAService> self(this);
    ns::Ref<ns::Error> err(error);
    ns::performOnMainThread([self, generation, err] { self->deliverError(generation, err.get()); });
}

ns::plist::Value KOVAService::processResponse(ns::HTTPURLResponse*, const std::vector<std::uint8_t>& data) {
    return ns::plist::Value(ns::plist::Data(data));
}

void KOVAService::deliverResult(std::uint64_t generation, const ns::plist::Value& result) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (generation <= cancelledThrough_) return;  // cancelled: touch nothing
    }
    // The destructor runs after the callback returns or throws, so the self-reference is given up
    // only after the client has been told. A request started inside the callback raises
    // generation_ and keeps the reference.
    struct Release {
        KOVAService* s;
        std::uint64_t g;
        ~Release() { s->selfReleaseIfNeeded(g); }
    } release{this, generation};
    didFinishLoadingWithResult(result);
}

void KOVAService::deliverError(std::uint64_t generation, ns::Error* error) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (generation <= cancelledThrough_) return;
    }
    struct Release {
        KOVAService* s;
        std::uint64_t g;
        ~Release() { s->selfReleaseIfNeeded(g); }
    } release{this, generation};
    didFailWithError(error);
}

void KOVAService::selfReleaseIfNeeded(std::uint64_t generation) {
    bool drop = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A request started since (from the callback, or before this
        // delivery ran) owns the reference now; its own end gives it up.
        if (selfRetained_ && generation == generation_ && generation > cancelledThrough_) {
            selfRetained_ = false;
            drop = true;
        }
    }
    if (drop) autorelease();
}

ns::Ref<ns::HTTPURLResponse> KOVAService::currentResponse() const {
    std::lock_guard<std::mutex> g(lock_);
    return response_;
}

bool KOVAService::hasUndeliveredRequest() const {
    std::lock_guard<std::mutex> g(lock_);
    // Stays true after connection_ clears, until the last delivery gives up the self-retain,
    // unless the request was cancelled.
    return connection_ != nullptr || (selfRetained_ && generation_ > cancelledThrough_);
}

ns::Error* KOVAService::createError() { return createError(currentResponse().get()); }

ns::Error* KOVAService::createError(ns::HTTPURLResponse* response) {
    // Status 0 when there was no response at all.
    int status = response ? response->statusCode() : 0;
    ns::ErrorInfo info;
    info.text(ns::kURLErrorKey, response ? response->url() : std::string());
    info.text(ns::kLocalizedDescriptionKey, ns::HTTPURLResponse::localizedStringForStatusCode(status));
    // The error carries the service itself under the "service" key.
    info.object(KOVAServiceErrorServiceKey, this);
    return ns::Error::errorWithDomain(KOVAServiceErrorDomain, status, std::move(info));
}

std::string KOVAService::description() const {
    // isActive takes lock_, so description must not be called while lock_ is held.
    return ns::format("<%@ = %@ | active %@>", className(), addressString(), isActive() ? "YES" : "NO");
}
