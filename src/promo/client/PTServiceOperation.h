// One request of the application ("charts", ...) from start to end. The
// page drives it: the client tells the page it has instructions, the page
// asks with "/services/request" and hears a loading screen, then the
// service page's address, or an error screen; it reports each outcome with
// "/services/loaded", "/services/failed" or "/services/dismiss". Each step
// binds the handlers of the next and names the abort step in force.
//
// The application hears didLoad once when the operation starts and then
// exactly one closing callback (dismissed, failed or aborted), in that
// order, on the main thread: callbacks are queued to the main run loop in
// the order the operation decided them, never waited for under a lock.
//
// A page load that fails while a page is expected counts as
// "/services/failed"; a step waiting on the page (not on the person) for
// kStepTimeout seconds ends the request with "Service failed to load.".
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "promo/client/PTBootstrap.h"

class PTRequestDelegate {
public:
    virtual ~PTRequestDelegate() = default;
    virtual void portalisDidLoad(PTWebView* view, const std::optional<PTValue>& context) = 0;
    virtual void portalisWasDismissed(PTWebView* view, const std::optional<PTValue>& context) = 0;
    virtual void portalisDidFail(PTWebView* view, const std::string& error, const std::optional<PTValue>& context) = 0;
};

inline constexpr const char* kPTServiceFailed = "Service failed to load.";
inline constexpr const char* kPTServiceAborted = "Service manually aborted.";

class PTServiceOperation : public PTWebViewOperation {
public:
    static constexpr double kStepTimeout = 20.0;

    enum class Step {
        BeforeStarting,
        BeforeBeginning,
        BeforeBundlesNotification,
        BeforeBundlesResponse,
        BeforeNotifyingFinalService,
        BeforeFinalServiceResponse,
        BeforeDismissingFinalService,
        BeforeErrorServiceNotification,
        BeforeErrorServiceResponse,
        BeforeDismissingErrorService,
        BeforeDismissingErrorBootstrap,
        AfterStopping,
    };

    PTServiceOperation(PTWebView* view, std::string path, PTDictionary query,
                       std::shared_ptr<PTRequestDelegate> delegate, std::optional<PTValue> context);

    void start() override;
    void abort();
    void bootstrapDidFinish();
    std::string description() const;
    Step step() const;
    bool isAborted() const;

    // Responses to "/services/request".
    static PTDictionary emptyResponse();
    static PTDictionary loadBundlesResponse();
    PTDictionary finalServiceResponse() const;
    static PTDictionary errorServiceResponse();
    // The "/urls/authorize" command: a signed address on the API.
    std::optional<PTValue> authorizeUrl(const PTDictionary& query);

    void webViewDidFailLoadWithError(const web::Error& error) override;
    // Page loads are the page's business, except a failure while a page is
    // expected.
    bool handlesFinishLoad() const override { return false; }
    bool handlesFailLoad() const override;

private:
    using Handler = std::optional<PTValue> (PTServiceOperation::*)(const PTDictionary&);
    void bind(const char* path, Handler handler);
    void unbind(const char* path);
    void unbindOutcome();  // "/services/loaded" and "/services/failed"
    // Under the lock: the new step; a page-waiting step arms the time-out.
    void setStepLocked(Step step);
    void armTimeout(unsigned serial);
    void stepTimedOut(unsigned serial);
    void logW(const std::string& text) const;
    void logE(const std::string& text) const;

    void begin();
    void notifyPortalisWithResponder(Handler responder);
    void showWebView();
    void finish();  // stop listening, stop

    // Queued to the main thread in decision order (call under the lock).
    enum class Callback { Load, Dismiss, Fail, Abort };
    void postLocked(Callback callback);

    // The steps the page handlers share. Each checks for an abort first and
    // logs `abortedLog` when there was one.
    // On to `next`, queueing `callback` with it; false once aborted.
    bool advanceUnlessAborted(Step next, std::optional<Callback> callback = std::nullopt);
    // Takes the page's "/services/request": on to `next`, or, once aborted,
    // binds the outcome to wind the page down (`what` names it); false then.
    bool takeRequest(Step next, const char* what, const char* abortedLog);
    // The page reported loaded: on to `next`, or, once aborted, unbinds
    // `alsoUnbind` and stops; false then.
    bool pageLoaded(Step next, const char* abortedLog, const char* alsoUnbind = nullptr);
    // The page reported failure: on to the error screen, or stops once aborted.
    void failOverToErrorScreen(const std::string& abortedLog, const std::string& failedLog);
    // The page was dismissed: the dismiss callback, unbinds `bound`, stops.
    void pageDismissed(const char* abortedLog, std::initializer_list<const char*> bound);

    std::optional<PTValue> bundlesNotificationResponse(const PTDictionary&);
    std::optional<PTValue> bundlesServiceDidLoad(const PTDictionary&);
    std::optional<PTValue> bundlesServiceDidFail(const PTDictionary&);
    std::optional<PTValue> finalServiceNotificationResponse(const PTDictionary&);
    std::optional<PTValue> finalServiceDidLoad(const PTDictionary&);
    std::optional<PTValue> finalServiceDidFail(const PTDictionary&);
    std::optional<PTValue> finalServiceWasDismissed(const PTDictionary&);
    std::optional<PTValue> errorServiceNotificationResponse(const PTDictionary&);
    std::optional<PTValue> errorServiceDidLoad(const PTDictionary&);
    std::optional<PTValue> errorServiceDidFail(const PTDictionary&);
    std::optional<PTValue> errorServiceWasDismissed(const PTDictionary&);
    std::optional<PTValue> errorBootstrapWasDismissed(const PTDictionary&);
    std::optional<PTValue> windDownLoaded(const PTDictionary&);
    std::optional<PTValue> windDownFailed(const PTDictionary&);

    std::string path_;
    PTDictionary query_;
    std::shared_ptr<PTRequestDelegate> delegate_;
    std::optional<PTValue> context_;

    mutable std::mutex mutex_;  // the operation's lock: the fields below
    bool aborted_ = false;
    bool webViewShown_ = false;
    bool bootstrapDidFinish_ = false;
    bool begun_ = false;
    bool closed_ = false;  // the closing callback was queued
    bool stopped_ = false;
    Step step_ = Step::BeforeStarting;
    unsigned stepSerial_ = 0;
    std::string windDownWhat_;  // "Loading screen response", "Service", "Error screen"
};
