/*
 * Drives one service request through its steps on the shared web view. Once both start and
 * bootstrapDidFinish have run, begin picks one of three paths: the loading screen then the
 * service, the bootstrap error page, or immediate failure. Each step binds dispatcher paths to
 * member handlers the page calls (request, loaded, failed, dismiss, /urls/authorize) and answers
 * with commands or a signed URL, failing over to the built-in error screen when a screen fails.
 * abort() and the step timeout share step_, aborted_, closed_, stopped_ and windDownWhat_ under
 * mutex_, and may come from other threads. Delegate callbacks run on the main run loop, and past
 * Load at most one of Dismiss, Fail or Abort is ever posted.
 */
#include "promo/client/PTServiceOperation.h"

#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "promo/PTJson.h"
#include "promo/PTLog.h"
#include "promo/PTResources.h"
#include "promo/PTTemplating.h"

namespace {
using Step = PTServiceOperation::Step;

// The steps in which the operation waits for the page to request, load or fail. Only these arm a
// step timeout in setStepLocked, so BeforeBeginning and the dismissing steps can wait
// indefinitely.
bool waitsOnPage(Step s) {
    switch (s) {
        case Step::BeforeBundlesNotification:
        case Step::BeforeBundlesResponse:
        case Step::BeforeNotifyingFinalService:
        case Step::BeforeFinalServiceResponse:
        case Step::BeforeErrorServiceNotification:
        case Step::BeforeErrorServiceResponse: return true;
        default: return false;
    }
}

// The page's failure text for logs. A query without "message" logs "(null)".
std::string messageOf(const PTDictionary& q) {
    const PTValue* m = q.find("message");
    return m ? m->description() : "(null)";
}

// The error screen's code: offers the page load, update and initialize.
const char* kErrorScreenScript =
    "(function(){var template=[[ template | json_encode ]];"
    "function update(done,errorHtmlTemplate){portalis.core.dispatch('/error/update',{value:errorHtmlTemplate});"
    "done({success:true});}"
    "function load(done,context){portalis.core.dispatch('/webview/setBackgroundColor',{});"
    "portalis.core.dispatch('/templates/render',{template:template,context:portalis.core.stringify(context)},"
    "function(html){document.body.style.overflow='hidden';document.body.innerHTML=html;"
    "var b=document.getElementById('dismiss_button');"
    "if(b)b.onclick=function(){portalis.core.dispatch('/services/dismiss',{});return false;};"
    "done({success:true});});}"
    "return {initialize:function(done){done({load:load,update:update});}};})()";
}  // namespace

PTServiceOperation::PTServiceOperation(PTWebView* view, std::string path, PTDictionary query,
                                       std::shared_ptr<PTRequestDelegate> delegate, std::optional<PTValue> context)
    : PTWebViewOperation(view), path_(std::move(path)), query_(std::move(query)), delegate_(std::move(delegate)),
      context_(std::move(context)) {}

std::string PTServiceOperation::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return "<portalis://" + path_ + " (" + buf + ")>";
}

void PTServiceOperation::logW(const std::string& text) const { PTLogWarning("[SERVICE] %@ %@", description(), text); }
void PTServiceOperation::logE(const std::string& text) const { PTLogError("[SERVICE] %@ %@", description(), text); }

PTServiceOperation::Step PTServiceOperation::step() const {
    std::lock_guard lock(mutex_);
    return step_;
}

bool PTServiceOperation::isAborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

// --- state helpers (under the lock) ---

void PTServiceOperation::setStepLocked(Step s) {
    // Caller holds mutex_. Each step change takes a new serial, so any timeout armed earlier fails
    // its serial check in stepTimedOut. Only page-waiting steps arm a fresh one.
    step_ = s;
    unsigned serial = ++stepSerial_;
    if (waitsOnPage(s)) armTimeout(serial);
}

// Captures this raw. scheduleTimeout runs the callback only while a weak reference to the
// operation still locks, so it never runs on a destroyed operation.
void PTServiceOperation::armTimeout(unsigned serial) {
    scheduleTimeout(kStepTimeout, [this, serial] { stepTimedOut(serial); });
}

void PTServiceOperation::postLocked(Callback callback) {
    // Load is posted without closing. The first Dismiss, Fail or Abort sets closed_ and any later
    // one is dropped, so the delegate hears one outcome even when abort, timeout and page failure
    // race.
    if (callback != Callback::Load) {
        if (closed_) return;
        closed_ = true;
    }
    // Taken under the lock, so the main-loop block uses the delegate and context as they were at
    // posting and keeps the view referenced until the call.
    auto delegate = delegate_;
    auto context = context_;
    ns::Ref<PTWebView> v(view());
    ns::RunLoop::main().perform([callback, delegate, context, v] {
        if (!delegate) return;
        switch (callback) {
            case Callback::Load: delegate->portalisDidLoad(v.get(), context); break;
            case Callback::Dismiss: delegate->portalisWasDismissed(v.get(), context); break;
            case Callback::Fail: delegate->portalisDidFail(v.get(), kPTServiceFailed, context); break;
            case Callback::Abort: delegate->portalisDidFail(v.get(), kPTServiceAborted, context); break;
        }
    });
}

// --- bindings ---

void PTServiceOperation::bind(const char* path, Handler handler) {
    // The handler is a member-function pointer called through a weak reference. A binding still in
    // the dispatcher neither keeps the operation alive nor reaches it once it is gone; it then
    // answers nothing.
    std::weak_ptr<PTServiceOperation> weak = std::static_pointer_cast<PTServiceOperation>(shared_from_this());
    view()->dispatcher()->setHandler(path, [weak, handler](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto self = weak.lock()) return ((*self).*handler)(q);
        return std::nullopt;
    });
}

void PTServiceOperation::unbind(const char* path) { view()->dispatcher()->removeListenerForPath(path); }

// Called as soon as a loaded or failed report arrives, before the next step binds its own pair.
void PTServiceOperation::unbindOutcome() {
    unbind("/services/loaded");
    unbind("/services/failed");
}

void PTServiceOperation::finish() {
    {
        // Runs once, guarded by stopped_. Moving to AfterStopping and bumping the serial disarms
        // any pending step timeout before listening ends and the base stop runs.
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        step_ = Step::AfterStopping;
        ++stepSerial_;
    }
    stopListening();
    stop();
}

// Once abort() has run, this returns false without touching the step, and the caller takes its
// aborted branch. Otherwise the step and optional callback change under one lock, so abort() sees
// either the old step or the new one with its callback already posted.
bool PTServiceOperation::advanceUnlessAborted(Step next, std::optional<Callback> callback) {
    std::lock_guard lock(mutex_);
    if (aborted_) return false;
    setStepLocked(next);
    if (callback) postLocked(*callback);
    return true;
}

// Shared start of the three /services/request responders. The request path is unbound first, so
// each request is answered once. On abort, the caller returns an empty command list, and the
// operation waits in AfterStopping for the page's loaded or failed report on the wind-down
// handlers.
bool PTServiceOperation::takeRequest(Step next, const char* what, const char* abortedLog) {
    unbind("/services/request");
    bool A;
    {
        std::lock_guard lock(mutex_);
        A = aborted_;
        if (A) windDownWhat_ = what;
        // AfterStopping is not a page-waiting step, so setStepLocked arms nothing for it; the
        // timeout is armed by hand with the serial just taken.
        setStepLocked(A ? Step::AfterStopping : next);
        // Winding down waits on the page too: a page that stays silent
        // must not keep the request (and every one behind it) for ever.
        if (A) armTimeout(stepSerial_);
    }
    if (!A) return true;
    logW(abortedLog);
    bind("/services/failed", &PTServiceOperation::windDownFailed);
    bind("/services/loaded", &PTServiceOperation::windDownLoaded);
    return false;
}

// Shared start of the loaded handlers. On abort, the step stays as abort() left it, the step's
// extra binding (such as /urls/authorize) is dropped and the request finishes, and the handler
// answers false.
bool PTServiceOperation::pageLoaded(Step next, const char* abortedLog, const char* alsoUnbind) {
    unbindOutcome();
    if (advanceUnlessAborted(next)) return true;
    logW(abortedLog);
    if (alsoUnbind) unbind(alsoUnbind);
    finish();
    return false;
}

// No callback is posted on abort, because abort() already posted Abort. Otherwise the
// error-notification step arms its own timeout and the page is asked for a request again.
void PTServiceOperation::failOverToErrorScreen(const std::string& abortedLog, const std::string& failedLog) {
    bool A;
    {
        std::lock_guard lock(mutex_);
        A = aborted_;
        setStepLocked(A ? Step::AfterStopping : Step::BeforeErrorServiceNotification);
    }
    if (A) {
        logE(abortedLog);
        finish();
    } else {
        logE(failedLog);
        notifyPortalisWithResponder(&PTServiceOperation::errorServiceNotificationResponse);
    }
}

// abort() already unbinds and finishes in the dismissing steps, so an aborted dismissal only logs.
// Otherwise Dismiss is posted with the move to AfterStopping, then the bindings go and the request
// finishes.
void PTServiceOperation::pageDismissed(const char* abortedLog, std::initializer_list<const char*> bound) {
    if (!advanceUnlessAborted(Step::AfterStopping, Callback::Dismiss)) {
        logW(abortedLog);
        return;
    }
    for (const char* p : bound) unbind(p);
    finish();
}

// --- life cycle ---

void PTServiceOperation::start() {
    // An operation aborted or finished before it ran is dropped. Load reaches the delegate as soon
    // as it runs. Here begin runs only if bootstrapDidFinish came first; begun_ ensures that start
    // and bootstrapDidFinish between them begin it once.
    bool abandon = false, go = false;
    {
        std::lock_guard lock(mutex_);
        if (aborted_ || isFinished()) {
            abandon = true;
        } else {
            markExecuting();
            setStepLocked(Step::BeforeBeginning);
            postLocked(Callback::Load);
            if (bootstrapDidFinish_ && !begun_) go = begun_ = true;
        }
    }
    if (abandon) {
        logW("Abandoning start, since service was aborted.");
        return;
    }
    listen();
    bool stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = stopped_;
    }
    if (stopped) {
        // An abort from another thread finished the request between the
        // lock above and listen(): its own stopListening came too early.
        stopListening();
        return;
    }
    if (go) begin();
}

// The other half of that handshake. It begins only if start already marked the operation
// executing; otherwise start finds bootstrapDidFinish_ set and begins then.
void PTServiceOperation::bootstrapDidFinish() {
    bool go = false;
    {
        std::lock_guard lock(mutex_);
        bootstrapDidFinish_ = true;
        if (isExecuting() && !aborted_ && !begun_) go = begun_ = true;
    }
    if (go) begin();
}

// Chooses by the view's bootstrap outcome. Bootstrapped goes to the loading screen.
// Error-bootstrapped shows the error page already in the view and waits for dismissal. Neither, or
// no data, fails at once. Each branch checks for abort first.
void PTServiceOperation::begin() {
    auto data = view()->data();
    if (data && data->bootstrapped()) {
        if (!advanceUnlessAborted(Step::BeforeBundlesNotification))
            logW("Service was aborted prior to initializing loading screen, already stopped.");
        else
            notifyPortalisWithResponder(&PTServiceOperation::bundlesNotificationResponse);
    } else if (data && data->errorBootstrapped()) {
        // This step arms no timeout: the bootstrap error page stays until it is dismissed or
        // aborted.
        if (!advanceUnlessAborted(Step::BeforeDismissingErrorBootstrap)) {
            logW("Service was aborted prior to showing bootstrap error screen, already stopped.");
        } else {
            logW("Service will not begin loading, since bootstrap failed.  Showing bootstrap error screen.");
            bind("/services/dismiss", &PTServiceOperation::errorBootstrapWasDismissed);
            showWebView();
        }
    } else {
        if (!advanceUnlessAborted(Step::AfterStopping, Callback::Fail)) {
            logE("Service was aborted prior to failing immediately, already stopped.");
        } else {
            logE("Service failing immediately, since every attempt to bootstrap failed, stopping now.");
            finish();
        }
    }
}

// The page asks back through /services/request and receives the responder's return value. Binding
// before notifying means the request cannot arrive unbound.
void PTServiceOperation::notifyPortalisWithResponder(Handler responder) {
    bind("/services/request", responder);
    view()->notifyPortalisCore();
}

// The loading screen and the error screen both call this; the view is shown at most once.
void PTServiceOperation::showWebView() {
    {
        std::lock_guard lock(mutex_);
        if (webViewShown_) return;
        webViewShown_ = true;
    }
    view()->showWebView();
}

// Repeat calls do nothing. Abort is posted unless the step is already AfterStopping. Dismissing
// steps end right here. Page-waiting steps only log: their next page handler sees aborted_ and
// winds down, and their step timeout still covers a silent page.
void PTServiceOperation::abort() {
    Step s;
    {
        std::lock_guard lock(mutex_);
        if (aborted_) return;
        aborted_ = true;
        s = step_;
        if (s != Step::AfterStopping) postLocked(Callback::Abort);
        if (s == Step::BeforeDismissingFinalService || s == Step::BeforeDismissingErrorService ||
            s == Step::BeforeDismissingErrorBootstrap)
            setStepLocked(Step::AfterStopping);
    }
    switch (s) {
        case Step::BeforeStarting: markFinished(); break;  // the queue drops it unstarted
        case Step::BeforeBeginning:
            logW("Aborting before the service began, stopping now.");
            finish();
            break;
        case Step::BeforeBundlesNotification:
            logW("Aborting before loading screen request could be dispatched, stopping soon.");
            break;
        case Step::BeforeBundlesResponse:
            logW("Aborting before receiving a loading screen response, stopping soon.");
            break;
        case Step::BeforeNotifyingFinalService:
            logW("Aborting before service request could be dispatched, stopping soon.");
            break;
        case Step::BeforeFinalServiceResponse: logW("Aborting before receiving a service response, stopping soon."); break;
        case Step::BeforeErrorServiceNotification:
            logW("Aborting before error screen request could be dispatched, stopping soon");
            break;
        case Step::BeforeErrorServiceResponse:
            logW("Aborting before receiving an error service response, stopping soon.");
            break;
        // The page has loaded and only a dismissal would follow, so the request ends now and its
        // dismissal bindings are removed.
        case Step::BeforeDismissingFinalService:
            logW("Aborting before service was dismissed, stopping now.");
            unbind("/urls/authorize");
            unbind("/services/dismiss");
            finish();
            break;
        case Step::BeforeDismissingErrorService:
            logW("Aborting before error screen was dismissed, stopping now.");
            unbind("/services/dismiss");
            finish();
            break;
        case Step::BeforeDismissingErrorBootstrap:
            logW("Aborting before bootstrap error screen was dismissed, stopping now.");
            unbind("/services/dismiss");
            finish();
            break;
        case Step::AfterStopping:
            logW("Request to abort ignored, since service has already been scheduled to stop.");
            break;
    }
}

// Only the timeout for the current serial acts, and only while a page step is pending or an
// aborted request is winding down. The request then fails with Fail.
void PTServiceOperation::stepTimedOut(unsigned serial) {
    std::string windingDown;
    {
        std::lock_guard lock(mutex_);
        if (step_ == Step::AfterStopping) windingDown = windDownWhat_;
        if (serial != stepSerial_ || stopped_ || !(waitsOnPage(step_) || !windingDown.empty())) return;
        setStepLocked(Step::AfterStopping);
        postLocked(Callback::Fail);  // nothing when an abort already closed it
    }
    if (windingDown.empty())
        logE(kPTServiceFailed);
    else
        logE(windingDown + " did not report after the abort; stopping now.");
    // These are the bindings a waiting or winding-down step can hold. Removing them means a late
    // report from the page finds nothing.
    for (const char* p : {"/services/request", "/services/loaded", "/services/failed", "/urls/authorize"}) unbind(p);
    finish();
}

// Mirrors the switch in webViewDidFailLoadWithError: true in exactly the steps where a failed load
// reaches a handler.
bool PTServiceOperation::handlesFailLoad() const {
    std::lock_guard lock(mutex_);
    return step_ == Step::BeforeBundlesResponse || step_ == Step::BeforeFinalServiceResponse ||
           step_ == Step::BeforeErrorServiceResponse || (step_ == Step::AfterStopping && !stopped_ && !windDownWhat_.empty());
}

void PTServiceOperation::webViewDidFailLoadWithError(const web::Error& error) {
    if (error.code == -999) return;  // replaced by a newer load
    Handler handler = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Steps with no response pending, such as the dismissing steps, ignore load failures.
        switch (step_) {
            case Step::BeforeBundlesResponse: handler = &PTServiceOperation::bundlesServiceDidFail; break;
            case Step::BeforeFinalServiceResponse: handler = &PTServiceOperation::finalServiceDidFail; break;
            case Step::BeforeErrorServiceResponse: handler = &PTServiceOperation::errorServiceDidFail; break;
            case Step::AfterStopping:
                if (!stopped_ && !windDownWhat_.empty()) handler = &PTServiceOperation::windDownFailed;
                break;
            default: break;
        }
    }
    if (!handler) return;
    // As the page's own "/services/failed": on the command queue, in order.
    std::weak_ptr<PTServiceOperation> weak = std::static_pointer_cast<PTServiceOperation>(shared_from_this());
    // Holds the operation weakly, like bind, so a queued failure for an operation already gone
    // does nothing.
    auto op = std::make_shared<PTInvocationCommandOperation>([weak, handler](const PTDictionary& q) {
        if (auto self = weak.lock()) return ((*self).*handler)(q);
        return std::optional<PTValue>();
    });
    // The load error's description becomes the "message" that messageOf logs.
    op->setQuery(PTDictionary{{"message", PTValue(error.description)}});
    view()->dispatcher()->dispatches().addOperation(op);
}

// --- responses ---

PTDictionary PTServiceOperation::emptyResponse() {
    // The answer an aborted request gives the page while it winds down.
    return PTDictionary{{"type", PTValue("commands")}, {"commands", PTValue(PTArray{})}};
}

// A single command, ["bundles.load", {}], after which the page reports loaded or failed on the
// bound paths.
PTDictionary PTServiceOperation::loadBundlesResponse() {
    PTArray command{PTValue("bundles.load"), PTValue(PTDictionary{})};
    return PTDictionary{{"type", PTValue("commands")}, {"commands", PTValue(PTArray{PTValue(command)})}};
}

PTDictionary PTServiceOperation::finalServiceResponse() const {
    // Signs a copy, leaving query_ as given. For example, path_ "offers" gives apiBaseURL +
    // "/services/offers/?" followed by the signed query.
    PTDictionary q = query_;
    authorizeQuery(q);
    return PTDictionary{{"type", PTValue("request")},
                        {"url", PTValue(PTResources::apiBaseURL() + "/services/" + path_ + "/?" +
                                        PTStringUtil::stringWithQueryQuirky(q))}};
}

PTDictionary PTServiceOperation::errorServiceResponse() {
    // The error-screen script gets the error HTML template as a JSON string literal. Its load asks
    // /templates/render to fill the template, writes the HTML into the body, and wires
    // dismiss_button to /services/dismiss.
    std::string code =
        PTTemplating::renderTemplate(kErrorScreenScript, PTDictionary{{"template", PTValue(PTResources::errorHtmlTemplate())}})
            .value_or("");
    // The module is installed as "error", and its hash is the digest of the rendered code it
    // carries.
    PTDictionary install{{"version", PTValue("1")},
                         {"code", PTValue(code)},
                         {"token", PTValue(PTStringUtil::b64DigestForString("error"))},
                         {"hash", PTValue(PTStringUtil::b64DigestForString(code))},
                         {"name", PTValue("error")}};
    PTDictionary load{{"error_message",
                       PTValue("Portalis is experiencing some technical difficulties.  Please bear with us.")}};
    // Install comes before load in the list, so the page installs the module before loading it
    // with the message.
    PTArray commands{PTValue(PTArray{PTValue("error.install"), PTValue(install)}),
                     PTValue(PTArray{PTValue("error.load"), PTValue(load)})};
    return PTDictionary{{"type", PTValue("commands")}, {"commands", PTValue(commands)}};
}

// The page's "query" field is JSON text. Anything that is not a JSON object becomes an empty
// parameter set, which is still signed. A missing or non-string "path" leaves the base URL, "?"
// and the signed query.
std::optional<PTValue> PTServiceOperation::authorizeUrl(const PTDictionary& q) {
    PTDictionary params;
    if (const PTValue* text = q.find("query"); text && text->isString()) {
        auto decoded = PTJsonUtil::decode(text->asString());
        if (decoded && decoded->isDictionary()) params = decoded->asDictionary();
    }
    authorizeQuery(params);
    const PTValue* p = q.find("path");
    std::string path = p && p->isString() ? p->asString() : "";
    return PTValue(PTResources::apiBaseURL() + path + "?" + PTStringUtil::stringWithQueryQuirky(params));
}

// --- page handlers ---

std::optional<PTValue> PTServiceOperation::bundlesNotificationResponse(const PTDictionary&) {
    if (!takeRequest(Step::BeforeBundlesResponse, "Loading screen response",
                     "Service was aborted prior to loading screen notification, stopping now."))
        return PTValue(emptyResponse());
    // Bound only after takeRequest succeeds; on abort, the wind-down pair stands in for these.
    bind("/services/failed", &PTServiceOperation::bundlesServiceDidFail);
    bind("/services/loaded", &PTServiceOperation::bundlesServiceDidLoad);
    return PTValue(loadBundlesResponse());
}

std::optional<PTValue> PTServiceOperation::bundlesServiceDidLoad(const PTDictionary&) {
    if (!pageLoaded(Step::BeforeNotifyingFinalService,
                    "Service aborted prior to successful loading screen initialization, stopping now."))
        return PTValue(false);
    // The loading screen is up, so the view is shown and the page is asked for the next request,
    // the service itself.
    showWebView();
    notifyPortalisWithResponder(&PTServiceOperation::finalServiceNotificationResponse);
    return PTValue(true);
}

std::optional<PTValue> PTServiceOperation::bundlesServiceDidFail(const PTDictionary& q) {
    // /urls/authorize is not bound in this step, so only the outcome pair is dropped.
    unbindOutcome();
    failOverToErrorScreen(
        "Service aborted prior to loading screen initialization failure: " + messageOf(q) + "; stopping now.",
        "Loading screen failed to initialize: " + messageOf(q) + "; loading error screen.");
    return std::nullopt;
}

std::optional<PTValue> PTServiceOperation::finalServiceNotificationResponse(const PTDictionary&) {
    if (!takeRequest(Step::BeforeFinalServiceResponse, "Service",
                     "Service was aborted prior to service notification, stopping now."))
        return PTValue(emptyResponse());
    bind("/services/loaded", &PTServiceOperation::finalServiceDidLoad);
    bind("/services/failed", &PTServiceOperation::finalServiceDidFail);
    // Stays bound after a successful load until dismissal, abort, failure or timeout, so the
    // service page can ask for signed URLs throughout.
    bind("/urls/authorize", &PTServiceOperation::authorizeUrl);
    return PTValue(finalServiceResponse());
}

std::optional<PTValue> PTServiceOperation::finalServiceDidLoad(const PTDictionary&) {
    if (!pageLoaded(Step::BeforeDismissingFinalService,
                    "Service was aborted prior to loading successfully, stopping now.", "/urls/authorize"))
        return PTValue(false);
    bind("/services/dismiss", &PTServiceOperation::finalServiceWasDismissed);
    return PTValue(true);
}

std::optional<PTValue> PTServiceOperation::finalServiceDidFail(const PTDictionary& q) {
    unbindOutcome();
    // Only the service step binds /urls/authorize, so it goes here too.
    unbind("/urls/authorize");
    failOverToErrorScreen("Service was aborted prior to initialization failure: " + messageOf(q) + "; stopping now.",
                          "Service failed to load: " + messageOf(q) + "; loading error screen.");
    return std::nullopt;
}

std::optional<PTValue> PTServiceOperation::finalServiceWasDismissed(const PTDictionary&) {
    pageDismissed("Service was aborted prior to dismissal, already stopped.", {"/urls/authorize", "/services/dismiss"});
    return std::nullopt;
}

std::optional<PTValue> PTServiceOperation::errorServiceNotificationResponse(const PTDictionary&) {
    if (!takeRequest(Step::BeforeErrorServiceResponse, "Error screen",
                     "Service was aborted prior to error screen notification, stopping now."))
        return PTValue(emptyResponse());
    bind("/services/loaded", &PTServiceOperation::errorServiceDidLoad);
    bind("/services/failed", &PTServiceOperation::errorServiceDidFail);
    return PTValue(errorServiceResponse());
}

std::optional<PTValue> PTServiceOperation::errorServiceDidLoad(const PTDictionary&) {
    if (!pageLoaded(Step::BeforeDismissingErrorService,
                    "Service was aborted prior to error screen loading successfully, stopping now."))
        return PTValue(false);
    bind("/services/dismiss", &PTServiceOperation::errorServiceWasDismissed);
    // Needed when the loading screen failed before showing the view. After a failed service the
    // view is already shown, and this does nothing.
    showWebView();
    return PTValue(true);
}

std::optional<PTValue> PTServiceOperation::errorServiceDidFail(const PTDictionary& q) {
    unbindOutcome();
    bool A;
    {
        std::lock_guard lock(mutex_);
        A = aborted_;
        // There is no further fallback: the request fails and finishes. Fail is skipped on abort,
        // since abort() already posted Abort.
        setStepLocked(Step::AfterStopping);
        if (!A) postLocked(Callback::Fail);
    }
    if (A)
        logW("Service was aborted prior to error screen failure: " + messageOf(q) + "; stopping now.");
    else
        logE("Error screen failed to load: " + messageOf(q) + "; stopping now.");
    finish();
    return std::nullopt;
}

std::optional<PTValue> PTServiceOperation::errorServiceWasDismissed(const PTDictionary&) {
    pageDismissed("Service was dismissed prior to error screen dismissal, already stopped.", {"/services/dismiss"});
    return std::nullopt;
}

std::optional<PTValue> PTServiceOperation::errorBootstrapWasDismissed(const PTDictionary&) {
    pageDismissed("Service was aborted before bootstrap error screen was dismissed, already stopped.",
                  {"/services/dismiss"});
    return std::nullopt;
}

// An aborted request whose page completed anyway. Nothing is posted, since abort() already sent
// Abort.
std::optional<PTValue> PTServiceOperation::windDownLoaded(const PTDictionary&) {
    unbindOutcome();
    finish();
    return std::nullopt;
}

// windDownWhat_ names the abandoned response. For example, "Service" logs "Service failed to
// abort: …".
std::optional<PTValue> PTServiceOperation::windDownFailed(const PTDictionary& q) {
    std::string what;
    {
        std::lock_guard lock(mutex_);
        what = windDownWhat_;
    }
    logE(what + " failed to abort: " + messageOf(q) + "; stopping now.");
    unbindOutcome();
    finish();
    return std::nullopt;
}
