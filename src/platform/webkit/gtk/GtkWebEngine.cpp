/*
 * Drives one WebKitGTK web view as an Engine, kept in a popup window far off screen, covering
 * loads, navigation decisions, script evaluation, page pictures and synthetic input. WebKit
 * signals reach static callbacks with the engine as user data; they update the load state and
 * report to the delegate through post(), while navigation decisions are answered later, after the
 * delegate is asked on the main run loop. Anything that can run after the engine is gone (a queued
 * decision, a trust check, an idle task, a fit script) holds the engine's life token and does
 * nothing once it has expired. Each load has an inactivity timer that every step restarts, and a
 * stuck load, a lost network process or an unanswered script ends the page's process so the next
 * load starts with a new one. Pictures are taken on demand by drawing the view into a Cairo
 * surface and converting it to RGBA, at most about thirty a second.
 */
#include "platform/webkit/gtk/GtkWebEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebModule.h"
#include "platform/webkit/WebPlatform.h"
#include "platform/webkit/gtk/GLibPump.h"
#include "platform/webkit/gtk/GtkHost.h"
#include "platform/webkit/gtk/MemoryGuard.h"

namespace web::gtk {

namespace {

// Bound on how long evaluateScript waits for an answer; past it the evaluation counts as hung.
constexpr double kEvaluationWait = 2.0;      // seconds a script evaluation may take
// Shortest gap between two snapshots in updateFrame, so at most about thirty pictures a second.
constexpr double kSnapshotInterval = 1.0 / 30;
// Inactivity limit for a load whose Request gives no positive timeout, and for loads WebKit starts
// on its own.
constexpr double kDefaultTimeout = 60.0;
// Synthetic events add this to view coordinates to get root coordinates: a click at (10, 20) has
// root (-19990, -19980).
constexpr int kOffScreen = -20000;           // where the popups stand

// One script evaluation; shared with its callback, which may come after the
// caller stopped waiting (or after the engine went).
struct Evaluation {
    // Set by evaluationFinished whatever the outcome; evaluateScript stops waiting on it.
    bool done = false;
    // Set when evaluateScript stopped waiting; only then does the late answer give back its count
    // in hung.
    bool abandoned = false;
    std::string result;
    std::shared_ptr<int> hung;  // the engine's count of evaluations given up on
};

// Runs when WebKit answers. The user data is a heap-allocated shared_ptr made by evaluateScript;
// copying it before deleting the holder keeps the Evaluation alive however late the answer comes.
// The count is lowered only while above zero, because a process end resets it to zero and a late
// answer must not take it below.
void evaluationFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Evaluation>*>(data);
    std::shared_ptr<Evaluation> eval = *holder;
    delete holder;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        g_error_free(error);
    } else if (value) {
        // Undefined and null leave result empty, the same value an error gives.
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* text = jsc_value_to_string(value);
            if (text) eval->result = text;
            g_free(text);
        }
        g_object_unref(value);
    }
    eval->done = true;
    if (eval->abandoned && eval->hung && *eval->hung > 0) --*eval->hung;
}

// A navigation decision kept until the delegate has answered; one that is
// never answered (engine gone) is ignored.
struct Decision {
    // Referenced by the constructor and released by the destructor, so the decision outlives the
    // decide-policy signal while the queued task waits.
    WebKitPolicyDecision* decision;
    bool decided = false;
    explicit Decision(WebKitPolicyDecision* d) : decision(WEBKIT_POLICY_DECISION(g_object_ref(d))) {}
    // Runs when the last shared_ptr goes, after the task in decide has run or been dropped; a task
    // that returned early on an expired token leaves decided false, so the navigation is ignored
    // here.
    ~Decision() {
        if (!decided) webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    void use() {
        decided = true;
        webkit_policy_decision_use(decision);
    }
    void ignore() {
        decided = true;
        webkit_policy_decision_ignore(decision);
    }
};

// Maps the engine's modifier bits onto GDK's and drops any others: ModShift with ModControl gives
// GDK_SHIFT_MASK with GDK_CONTROL_MASK.
GdkModifierType gdkModifiers(unsigned modifiers) {
    unsigned m = 0;
    if (modifiers & ModShift) m |= GDK_SHIFT_MASK;
    if (modifiers & ModControl) m |= GDK_CONTROL_MASK;
    if (modifiers & ModAlt) m |= GDK_MOD1_MASK;
    return static_cast<GdkModifierType>(m);
}

// Named keys map to fixed keysyms and Key::Character goes through gdk_unicode_to_keyval; a value
// outside the switch falls to GDK_KEY_VoidSymbol, which sendKey drops without sending.
guint keyvalFor(Key key, char32_t character) {
    switch (key) {
        case Key::Return: return GDK_KEY_Return;
        case Key::Backspace: return GDK_KEY_BackSpace;
        case Key::Tab: return GDK_KEY_Tab;
        case Key::Escape: return GDK_KEY_Escape;
        case Key::Delete: return GDK_KEY_Delete;
        case Key::Left: return GDK_KEY_Left;
        case Key::Right: return GDK_KEY_Right;
        case Key::Up: return GDK_KEY_Up;
        case Key::Down: return GDK_KEY_Down;
        case Key::Home: return GDK_KEY_Home;
        case Key::End: return GDK_KEY_End;
        case Key::PageUp: return GDK_KEY_Page_Up;
        case Key::PageDown: return GDK_KEY_Page_Down;
        case Key::Character: return gdk_unicode_to_keyval(static_cast<guint32>(character));
    }
    return GDK_KEY_VoidSymbol;
}

// Event time in milliseconds from the monotonic clock (microseconds divided by 1000), truncated to
// 32 bits to fit GDK's time field.
std::uint32_t guint32Time() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

// --- the WebKitGTK engine ---

class GtkWebEngine final : public Engine {
public:
    GtkWebEngine();
    ~GtkWebEngine() override;

    void loadRequest(const Request& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    std::string evaluateScript(const std::string& script) override;
    void goBack() override { webkit_web_view_go_back(view_); }
    void goForward() override { webkit_web_view_go_forward(view_); }
    void reload() override { webkit_web_view_reload(view_); }
    void stopLoading() override {
        // A pending certificate check is ended first and reported cancelled, because its load has
        // already failed inside WebKit and the stop has nothing of it left to cancel.
        endTrustCheck(true);
        webkit_web_view_stop_loading(view_);
    }
    bool canGoBack() const override { return webkit_web_view_can_go_back(view_); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(view_); }
    // Stays true during a certificate check: the load has failed in WebKit, but its outcome is not
    // yet reported.
    bool isLoading() const override { return loadActive_ || trustCheck_; }
    std::string url() const override {
        const char* u = webkit_web_view_get_uri(view_);
        return u ? u : "";
    }
    std::string title() const override {
        const char* t = webkit_web_view_get_title(view_);
        return t ? t : "";
    }
    void setScalesPageToFit(bool fit) override;
    bool scalesPageToFit() const override { return fit_; }
    void setTransparent(bool transparent) override;
    bool isTransparent() const override { return transparent_; }
    void setSize(int width, int height) override;
    bool updateFrame() override;
    const Frame& frame() const override { return frame_; }
    bool pictureOutdated() const override;
    std::uint64_t snapshotCount() const override { return snapshots_; }
    void mouseMove(double x, double y, unsigned modifiers) override;
    void mouseDown(double x, double y, MouseButton button, unsigned modifiers) override;
    void mouseUp(double x, double y, MouseButton button, unsigned modifiers) override;
    void wheel(double x, double y, double dx, double dy, unsigned modifiers) override;
    void keyDown(Key key, char32_t character, unsigned modifiers) override;
    void keyUp(Key key, char32_t character, unsigned modifiers) override;
    void insertText(const std::string& utf8) override;

    // The network process was ended under a load of this page: the page's
    // process goes too and the load fails (-1005).
    void networkProcessEnded();

private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean onLoadFailedWithTLSErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void onProgress(GObject*, GParamSpec*, gpointer);
    static gboolean onDraw(GtkWidget*, cairo_t*, gpointer);
    static gboolean onTimeout(gpointer);
    static void onTrustChecked(GObject*, GAsyncResult*, gpointer);

    void decide(WebKitPolicyDecision* decision, Request request, NavigationType type, bool newWindow);
    // Ends the page's process now: what it holds goes back to the system at
    // once, and the next load starts a new one. A load still active when
    // the process ends is reported cancelled.
    void endPageProcess();
    void restartTimeout();
    void cancelTimeout();
    void prepareLoad(const Request& request);
    void checkServerTrust(const std::string& url);
    void endTrustCheck(bool reportCancelled);
    void applyFit();
    void sendButton(GdkEventType type, double x, double y, MouseButton button, unsigned modifiers);
    void sendMotion(double x, double y, unsigned modifiers);
    void sendKey(GdkEventType type, guint keyval, unsigned modifiers);
    GdkDevice* pointer() const;
    GdkDevice* keyboard() const;

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;

    bool loadActive_ = false;  // a start was delivered and its end not yet
    bool committed_ = false;   // the loading page has begun to arrive
    // Set by onTimeout before it stops the load, so onLoadFailed reports a timeout instead of
    // WebKit's cancel; cleared at each load start.
    bool timedOut_ = false;
    // Set by the TLS-errors signal and read by onLoadFailed to report an untrusted certificate;
    // cleared at each load start.
    bool tlsFailed_ = false;
    // Timeout for the next load, set by prepareLoad, moved into loadTimeout_ at
    // WEBKIT_LOAD_STARTED and then reset to the default.
    double nextTimeout_ = kDefaultTimeout;
    // Inactivity limit of the current load in seconds; also sets the trust check's connect
    // timeout.
    double loadTimeout_ = kDefaultTimeout;
    // GLib source id of the pending timeout, 0 when none.
    guint timeoutSource_ = 0;
    std::string approvedURL_;  // a new-window navigation already allowed
    GCancellable* trustCheck_ = nullptr;  // a failed load's server being checked
    // URL of the load whose server is being checked; carried into the error finally reported.
    std::string checkedURL_;

    bool fit_ = false;
    bool transparent_ = false;
    // The size last given to setSize; updateFrame draws the view's actual allocation, which may
    // differ.
    int width_ = 320, height_ = 480;
    // Last position sent as motion, so presses and wheels send a motion only when the pointer
    // moved.
    double pointerX_ = 0, pointerY_ = 0;
    // GDK masks of the buttons held, added to the state of motion and button events.
    unsigned buttons_ = 0;

    // Set by paints, size changes and background changes; cleared only by a completed snapshot.
    bool dirty_ = true;
    bool changePosted_ = false;  // a pageChanged() is on its way
    // True only during updateFrame's own draw, so onDraw ignores the paint that draw causes.
    bool snapshotting_ = false;
    // Minus infinity so the first updateFrame always passes the interval check.
    double lastSnapshot_ = -std::numeric_limits<double>::infinity();
    // Reused between snapshots and made again only when the allocation changes size.
    cairo_surface_t* surface_ = nullptr;
    Frame frame_;
    std::vector<std::uint8_t> scratch_;  // the picture being taken
    std::uint64_t snapshots_ = 0;

    // Evaluations given up on and not yet answered; each Evaluation shares it, so a late answer
    // can lower it even after the engine is gone. Above zero, evaluateScript refuses scripts and
    // the next load ends the page's process.
    std::shared_ptr<int> hung_ = std::make_shared<int>(0);
};

// The engines alive, for news that concerns every page.
std::vector<GtkWebEngine*>& liveEngines() {
    // Made on first use; each engine adds itself in its constructor and removes itself in its
    // destructor.
    static std::vector<GtkWebEngine*> engines;
    return engines;
}

// A failed load's server being checked; the engine may go first.
struct TrustCheck {
    // Expires with the engine; onTrustChecked then touches nothing of it.
    std::weak_ptr<int> token;
    GtkWebEngine* engine;
    // A reference of its own, so onTrustChecked can still ask whether the check was cancelled
    // after endTrustCheck has dropped the engine's reference.
    GCancellable* cancellable;
};

// engineCreated comes first so the host keeps the shared context alive for this view. The view
// sits in a popup window at kOffScreen that takes no focus; showing it realizes the view, which
// gives it the GdkWindow the input methods need and the allocation updateFrame draws.
GtkWebEngine::GtkWebEngine() {
    engineCreated();
    liveEngines().push_back(this);
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window_), kOffScreen, kOffScreen);
    gtk_window_set_default_size(GTK_WINDOW(window_), width_, height_);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(sharedWebContext()));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width_, height_);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // New-window actions that still reach decide-policy are turned into navigations of this view
    // by decide.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    // Handlers connected with this as data are removed together in the destructor; the lambdas
    // below take null data and go with the view.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTLSErrors), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(view_, "draw", G_CALLBACK(onDraw), this);
    // Nothing of the page may open anything on the user's screen.
    g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer) -> gboolean {
        // Confirms answer no, leaving a page is allowed, prompts get empty text and any other type
        // is simply dismissed; returning TRUE marks the dialog handled, so none is shown.
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: webkit_script_dialog_prompt_set_text(dialog, ""); break;
            default: break;
        }
        return TRUE;
    }), nullptr);
    g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
    }), nullptr);
    // Returning null makes no second view.
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
        return nullptr;
    }), nullptr);
    // TRUE keeps the menu from showing.
    g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
        return TRUE;
    }), nullptr);
    g_signal_connect(view_, "show-option-menu", G_CALLBACK(+[](WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*, gpointer) -> gboolean {
        // Closed at once, so a select element shows no popup and keeps its value.
        webkit_option_menu_close(menu);
        return TRUE;
    }), nullptr);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }), nullptr);
    g_signal_connect(view_, "run-color-chooser", G_CALLBACK(+[](WebKitWebView*, WebKitColorChooserRequest* request, gpointer) -> gboolean {
        webkit_color_chooser_request_cancel(request);
        return TRUE;
    }), nullptr);
    g_signal_connect(view_, "authenticate", G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) -> gboolean {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }), nullptr);
    // TRUE keeps the view from going full screen and the page from printing.
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer) -> gboolean { return TRUE; }), nullptr);
    g_signal_connect(view_, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }), nullptr);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
}

// The timer and any trust check stop first, since their callbacks would otherwise reach this
// engine after it is gone. Handlers are disconnected before the process is terminated, so
// onProcessTerminated does not run for this end. engineDestroyed comes last, after the window and
// view are destroyed, so the shared context outlives its last view.
GtkWebEngine::~GtkWebEngine() {
    cancelTimeout();
    endTrustCheck(false);
    g_signal_handlers_disconnect_by_data(view_, this);
    std::erase(liveEngines(), this);
    // The page's process ends now. Left to end with its page, it would do so
    // only when it next looks at its messages: a page still reading, or
    // busy building what it read, goes on for seconds (until WebKit's own
    // watchdog, ten seconds after its page went), holding all it has.
    webkit_web_view_terminate_web_process(view_);
    gtk_widget_destroy(window_);
    if (surface_) cairo_surface_destroy(surface_);
    engineDestroyed();
}

// --- loads ---

void GtkWebEngine::prepareLoad(const Request& request) {
    // A non-positive timeout means the default, so 0 gives 60 s; the value waits in nextTimeout_
    // until WebKit reports the load started.
    nextTimeout_ = request.timeout > 0 ? request.timeout : kDefaultTimeout;
    // A page stuck in a script never answers: end its process so that the
    // new load gets a fresh one.
    if (*hung_ > 0) {
        ns::Log("Web view: the page's process does not answer; ending it before the next load");
        endPageProcess();
    }
}

void GtkWebEngine::loadRequest(const Request& request) {
    // A URL with a command scheme is not loaded at all, and the delegate is not called.
    if (isCommandScheme(request.url)) return;
    prepareLoad(request);
    WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
    if (request.cachePolicy == CachePolicy::ReloadIgnoringCache) {
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    webkit_web_view_load_request(view_, r);
    // The view keeps what it needs from the request; this reference belongs to the caller.
    g_object_unref(r);
}

void GtkWebEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // This Request only carries the base URL into prepareLoad; its timeout is whatever a default
    // Request holds, and a non-positive one gives the default.
    Request r;
    r.url = baseURL;
    prepareLoad(r);
    // An empty base URL is passed as null instead of as an empty URI.
    webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

// Response decisions are settled here at once, and navigation decisions go to decide to be
// answered later. Returning TRUE in every case tells WebKit the decision is handled, so it waits
// for use or ignore.
gboolean GtkWebEngine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the view cannot show would become a download: refused.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            ns::Log("Web view: %s cannot be shown; not downloaded",
                    webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response)));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    Request request;
    const char* uri = webkit_uri_request_get_uri(uriRequest);
    request.url = uri ? uri : "";
    request.redirect = webkit_navigation_action_is_redirect(action);
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // WebKit's navigation type is clamped into 0 to 5 before the cast, so 7 becomes 5.
    auto navType = static_cast<NavigationType>(std::clamp<int>(webkit_navigation_action_get_navigation_type(action), 0, 5));
    // The load decide starts for an approved new-window request comes back here as an ordinary
    // navigation with the same URL; it is used at once without asking the delegate again, and the
    // approval is spent. Any other URL leaves the approval in place.
    if (!newWindow && !self->approvedURL_.empty() && self->approvedURL_ == request.url) {
        self->approvedURL_.clear();
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    self->decide(decision, std::move(request), navType, newWindow);
    return TRUE;
}

// The decision is kept in a shared Decision while the delegate is asked on the main run loop,
// outside the signal. The token is checked again after shouldStartLoad, because the delegate may
// destroy the engine in that call. With no delegate, everything is allowed except command schemes.
void GtkWebEngine::decide(WebKitPolicyDecision* decision, Request request, NavigationType type, bool newWindow) {
    auto held = std::make_shared<Decision>(decision);
    std::weak_ptr<int> token = lifeToken();
    ns::RunLoop::main().perform([this, token, held, request, type, newWindow] {
        if (token.expired()) return;
        bool allowed = !delegate() || delegate()->shouldStartLoad(request, type);
        if (token.expired()) return;
        if (allowed && isCommandScheme(request.url)) {
            ns::Log("Web view: %s is not a page; not loaded", request.url);
            allowed = false;
        }
        if (!allowed) {
            held->ignore();
            return;
        }
        if (newWindow) {
            // The page asked for a new window: the navigation happens here.
            held->ignore();
            approvedURL_ = request.url;
            Request r = request;
            r.timeout = kDefaultTimeout;
            prepareLoad(r);
            webkit_web_view_load_uri(view_, request.url.c_str());
            return;
        }
        // After use, decided is true, so the Decision's destructor does not also ignore it.
        held->use();
    });
}

// Each step of a load (start, redirect, commit) and each progress notice restarts the timer, so
// loadTimeout_ limits the time without news rather than the whole load: with 60 s, a load that
// makes progress every 10 s never times out.
void GtkWebEngine::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // A newer load replaces one whose end is still being looked into.
            self->endTrustCheck(true);
            self->loadActive_ = true;
            self->committed_ = false;
            self->timedOut_ = false;
            self->tlsFailed_ = false;
            // The timeout set by prepareLoad applies to this load only; a load WebKit starts by
            // itself, such as a followed link, gets the default.
            self->loadTimeout_ = self->nextTimeout_;
            self->nextTimeout_ = kDefaultTimeout;
            self->restartTimeout();
            self->post([](EngineDelegate& d) { d.didStartLoad(); });
            break;
        case WEBKIT_LOAD_REDIRECTED: self->restartTimeout(); break;
        case WEBKIT_LOAD_COMMITTED:
            // From here on, a timeout ends the page's process instead of stopping the load.
            self->committed_ = true;
            self->restartTimeout();
            break;
        case WEBKIT_LOAD_FINISHED:
            self->cancelTimeout();
            // After a failure WebKit still says "finished": that load has
            // already ended.
            if (!self->loadActive_) break;
            self->loadActive_ = false;
            // Fitting waits until the load finishes, when the page's full width can be read.
            if (self->fit_) self->applyFit();
            self->post([](EngineDelegate& d) { d.didFinishLoad(); });
            break;
    }
}

// There are three outcomes. A lost network process is reported only after the page's process is
// ended from an idle callback. An https load cancelled by the network layer is held open by a
// certificate check. Anything else is reported at once, with a timeout or refused certificate seen
// earlier taking precedence over WebKit's own error.
gboolean GtkWebEngine::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    self->cancelTimeout();
    // A failure with no active load (already reported by onTimeout or onProcessTerminated) is not
    // reported twice.
    if (!self->loadActive_) return TRUE;
    self->loadActive_ = false;
    std::string url = uri ? uri : "";
    if (!self->timedOut_ && !self->tlsFailed_ && lostNetworkProcess(g_quark_to_string(error->domain), error->code)) {
        // WebKit ended the network process (past its memory limit: a page
        // that reads without end) or it crashed. What the page read so far
        // stays in the page's own process: that one is ended too, once this
        // signal is over, and only then does the delegate hear of the
        // failure (a script it runs then finds no page). The next load
        // starts a new process.
        ns::Log("Web view: %s lost its network process; ending the page's process too", url);
        struct End {
            std::weak_ptr<int> token;
            GtkWebEngine* engine;
            Error error;
        };
        // The End runs after this signal returns; it owns itself and is freed on every path,
        // including when the engine is gone.
        g_idle_add(
            +[](gpointer data) -> gboolean {
                std::unique_ptr<End> end(static_cast<End*>(data));
                if (end->token.expired()) return G_SOURCE_REMOVE;
                // loadActive_ is already false, so the API termination this causes reports no
                // extra cancel.
                end->engine->endPageProcess();
                end->engine->post([e = end->error](EngineDelegate& d) { d.didFailLoad(e); });
                return G_SOURCE_REMOVE;
            },
            new End{self->lifeToken(), self,
                    errorForLoadFailure(g_quark_to_string(error->domain), error->code, error->message ? error->message : "", url)});
        return TRUE;
    }
    // Only an https load that failed with GIO's cancelled code, with no timeout or certificate
    // refusal seen first, goes to the certificate check; a plain http load cancelled the same way
    // is reported through errorForLoadFailure.
    if (!self->timedOut_ && !self->tlsFailed_ && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED &&
        schemeOf(url) == "https") {
        // The failure stays unreported, and isLoading stays true, until onTrustChecked or
        // endTrustCheck reports it.
        self->checkServerTrust(url);
        return TRUE;
    }
    Error e;
    if (self->timedOut_) e = urlError(URLErrorTimedOut, url);
    else if (self->tlsFailed_) e = urlError(URLErrorServerCertificateUntrusted, url);
    else e = errorForLoadFailure(g_quark_to_string(error->domain), error->code, error->message ? error->message : "", url);
    self->post([e](EngineDelegate& d) { d.didFailLoad(e); });
    return TRUE;  // no error page of WebKit's own
}

// Only records the refusal; returning FALSE lets WebKit go on to fail the load, and onLoadFailed
// turns that failure into an untrusted-certificate error by the flag.
gboolean GtkWebEngine::onLoadFailedWithTLSErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                                 gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    ns::Log("Web view: certificate of %s refused", uri ? uri : "");
    self->tlsFailed_ = true;
    return FALSE;  // the load fails
}

// The view's own cancels (a stop, a newer load) end a load with WebKit's
// network error 302. GIO's "cancelled" instead means the network layer gave
// the connection up. WebKit makes a second connection to a page's server as
// soon as the page is asked for; when that one's certificate is refused, a
// load that has just taken over the connection still being set up ends as
// cancelled, with no word of the certificate. So the server's certificate is
// checked here, against the same trusted authorities, and the load fails as
// untrusted if it does not pass, or as a lost connection if it does.
void GtkWebEngine::checkServerTrust(const std::string& url) {
    ns::Log("Web view: the connection for %s was given up; checking the server's certificate", url);
    // Any check still running is cancelled without a report before the new one takes its place.
    endTrustCheck(false);
    trustCheck_ = g_cancellable_new();
    checkedURL_ = url;
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_tls(client, TRUE);
    // The connect timeout is the load's timeout in whole seconds, rounded up and kept within 1 to
    // 3600: 0.2 gives 1, 60 gives 60 and 7200 gives 3600.
    g_socket_client_set_timeout(client, static_cast<guint>(std::clamp(std::ceil(loadTimeout_), 1.0, 3600.0)));
    // Port 443 applies only when the URL names no port. The TrustCheck takes its own cancellable
    // reference and is freed by onTrustChecked.
    g_socket_client_connect_to_uri_async(client, url.c_str(), 443, trustCheck_, &GtkWebEngine::onTrustChecked,
                                         new TrustCheck{lifeToken(), this, G_CANCELLABLE(g_object_ref(trustCheck_))});
    g_object_unref(client);  // the connection attempt holds its own
}

// A connection that succeeds is closed at once, since only the outcome counts. A check that was
// cancelled (by a stop, a newer load, a newer check or the engine's end), or whose engine is gone,
// reports nothing. Otherwise a good connection means the certificate passed and the load reports a
// lost connection, a bad-certificate error reports it untrusted, and any other error is reported
// as a load failure of its own.
void GtkWebEngine::onTrustChecked(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TrustCheck> check(static_cast<TrustCheck*>(data));
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
    if (connection) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }
    const bool abandoned = g_cancellable_is_cancelled(check->cancellable);
    g_object_unref(check->cancellable);
    if (abandoned || check->token.expired()) {
        if (error) g_error_free(error);
        return;
    }
    GtkWebEngine* self = check->engine;
    std::string url = self->checkedURL_;
    // Cleared before posting, so isLoading turns false as the failure ends the load.
    self->endTrustCheck(false);
    Error e;
    if (!error) {
        e = urlError(URLErrorNetworkConnectionLost, url);
    } else if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
        ns::Log("Web view: certificate of %s refused", url);
        e = urlError(URLErrorServerCertificateUntrusted, url);
    } else {
        e = errorForLoadFailure(g_quark_to_string(error->domain), error->code, error->message ? error->message : "",
                                url);
    }
    if (error) g_error_free(error);
    self->post([e](EngineDelegate& d) { d.didFailLoad(e); });
}

// reportCancelled is true where a stop or a newer load replaces the check, and false where the
// check ends another way (the destructor, a new check, the check's own answer). Cancelling makes
// the pending onTrustChecked find its cancellable cancelled and return without a report.
void GtkWebEngine::endTrustCheck(bool reportCancelled) {
    if (!trustCheck_) return;
    g_cancellable_cancel(trustCheck_);
    g_object_unref(trustCheck_);
    trustCheck_ = nullptr;
    if (reportCancelled)
        post([url = checkedURL_](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorCancelled, url)); });
}

// Any end of the page's process clears the hung count, since the new process has no script stuck,
// and marks the picture stale. An end through the API reports a cancel only if a load was still
// active; callers that report an error of their own clear loadActive_ first. Every other end is
// reported as a failure even with no load active: memory ends as data too long, and the rest as a
// lost connection.
void GtkWebEngine::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    self->cancelTimeout();
    *self->hung_ = 0;
    self->dirty_ = true;
    const bool wasLoading = self->loadActive_;
    self->loadActive_ = false;
    std::string url = self->url();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        // The engine's own end of it (endPageProcess).
        if (wasLoading) self->post([url](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorCancelled, url)); });
        return;
    }
    // The program's watch ends a process over the limit as WebKit would; to
    // WebKit that is a crash. (When both ended it, WebKit's word is taken and
    // the watch's end is spent all the same.)
    const bool endedByWatch = claimPageEndedForMemory();
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || (reason == WEBKIT_WEB_PROCESS_CRASHED && endedByWatch)) {
        // The page read or built more than a page may hold: its process is
        // gone, and its memory with it.
        ns::Log("Web view: %s used more than %u MB; its process was ended", url, kPageMemoryLimitMB);
        self->post([url](EngineDelegate& d) {
            d.didFailLoad(urlError(URLErrorDataLengthExceedsMaximum, url,
                                   "The page used more memory than a page may; it was stopped."));
        });
        return;
    }
    ns::Log("Web view: the page's process ended (%s)", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended");
    self->post([url](EngineDelegate& d) {
        d.didFailLoad(urlError(URLErrorNetworkConnectionLost, url, "The page stopped: its process ended."));
    });
}

// Only progress of an active load restarts the timer; a notice after the load ended would start a
// timer with nothing to time.
void GtkWebEngine::onProgress(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    if (self->loadActive_) self->restartTimeout();
}

// Replaces any running timer. Seconds become milliseconds, capped at 1e9 and at least 1: 60 s
// gives 60000, and 0.0004 s gives 1.
void GtkWebEngine::restartTimeout() {
    cancelTimeout();
    guint ms = static_cast<guint>(std::min(loadTimeout_ * 1000.0, 1e9));
    timeoutSource_ = g_timeout_add(std::max<guint>(ms, 1), &GtkWebEngine::onTimeout, this);
}

void GtkWebEngine::cancelTimeout() {
    // g_source_remove is not given 0, and clearing the id makes a second call do nothing.
    if (timeoutSource_) g_source_remove(timeoutSource_);
    timeoutSource_ = 0;
}

gboolean GtkWebEngine::onTimeout(gpointer data) {
    auto* self = static_cast<GtkWebEngine*>(data);
    // Cleared first because returning G_SOURCE_REMOVE ends this source, and its id must not be
    // removed again later.
    self->timeoutSource_ = 0;
    if (self->loadActive_ && self->committed_) {
        // The page had begun to arrive: a stop would end the reading, but
        // the page's process would go on with what it has (a body that never
        // ends leaves hundreds of megabytes to build). Its process ends
        // instead; the next load starts a new one.
        self->loadActive_ = false;
        // loadActive_ was cleared before endPageProcess, so the API termination adds no cancel and
        // the timeout is the only failure the delegate hears.
        std::string url = self->url();
        ns::Log("Web view: %s timed out; its process was ended", url);
        self->endPageProcess();
        self->post([url](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorTimedOut, url)); });
    } else if (self->loadActive_) {
        // Set before the stop, so a failure the stop causes is reported by onLoadFailed as a
        // timeout.
        self->timedOut_ = true;
        webkit_web_view_stop_loading(self->view_);
        if (self->loadActive_) {
            // WebKit had nothing left to cancel.
            self->loadActive_ = false;
            std::string url = self->url();
            self->post([url](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorTimedOut, url)); });
        }
    }
    return G_SOURCE_REMOVE;
}

// onProcessTerminated sees this end as WEBKIT_WEB_PROCESS_TERMINATED_BY_API.
void GtkWebEngine::endPageProcess() { webkit_web_view_terminate_web_process(view_); }

// Called on each live engine by the free networkProcessEnded; an engine with no active load is
// left alone and keeps its process.
void GtkWebEngine::networkProcessEnded() {
    if (!loadActive_) return;
    // WebKit ends the load once the page's process hears of it, which a page
    // busy building what it read does only when it next looks at its
    // messages.
    loadActive_ = false;
    cancelTimeout();
    std::string url = this->url();
    ns::Log("Web view: %s lost its network process; ending the page's process too", url);
    endPageProcess();
    post([url](EngineDelegate& d) {
        d.didFailLoad(urlError(URLErrorNetworkConnectionLost, url, "The page stopped: its network process ended."));
    });
}

// --- scripts ---

std::string GtkWebEngine::evaluateScript(const std::string& script) {
    // While any earlier evaluation is unanswered, the script is not sent and the result is empty,
    // as it is for a failed evaluation.
    if (*hung_ > 0) {
        ns::Log("Web view: the page has not answered an earlier script; not evaluated");
        return {};
    }
    auto eval = std::make_shared<Evaluation>();
    eval->hung = hung_;
    // The callback gets its own heap shared_ptr, which keeps the Evaluation alive past this call.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, evaluationFinished, new std::shared_ptr<Evaluation>(eval));
    // Returns false when done is not set within kEvaluationWait; only evaluationFinished sets it.
    if (!GLibPump::iterateUntil([&] { return eval->done; }, kEvaluationWait)) {
        ns::Log("Web view: a script took longer than %.0f s; its value is dropped", kEvaluationWait);
        // The Evaluation lives on in the callback's holder; abandoned tells it to lower hung_ when
        // it finally answers.
        eval->abandoned = true;
        ++*hung_;
        return {};
    }
    return eval->result;
}

// --- appearance ---

void GtkWebEngine::setScalesPageToFit(bool fit) {
    // applyFit runs at once and again at each finished load while fit_ is on.
    fit_ = fit;
    applyFit();
}

// Off sets the zoom back to 1. On, a script reads the page's widest scroll width and the zoom
// becomes width_ divided by that width at zoom 1, never above 1. At zoom 0.5 a reported width of
// 800 gives 1600 at zoom 1, so a 320 wide view zooms to 0.2, while a page 200 wide stays at 1.
void GtkWebEngine::applyFit() {
    if (!fit_) {
        webkit_web_view_set_zoom_level(view_, 1.0);
        return;
    }
    // Zooms out until the page's width fits the view.
    static const char* kWidth =
        "Math.max(document.documentElement ? document.documentElement.scrollWidth : 0,"
        " document.body ? document.body.scrollWidth : 0)";
    struct Fit {
        std::weak_ptr<int> token;
        WebKitWebView* view;
        int width;
    };
    // The Fit carries the view and width as they are now and is freed by the callback on every
    // path; the token keeps it from zooming a view whose engine is gone.
    auto* fit = new Fit{lifeToken(), view_, width_};
    webkit_web_view_evaluate_javascript(
        view_, kWidth, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Fit> fit(static_cast<Fit*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!value) return;
            double pageWidth = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
            g_object_unref(value);
            if (fit->token.expired() || pageWidth <= 0) return;
            double zoom = webkit_web_view_get_zoom_level(fit->view);
            double natural = pageWidth / zoom;
            webkit_web_view_set_zoom_level(fit->view, std::min(1.0, fit->width / natural));
        },
        fit);
}

void GtkWebEngine::setTransparent(bool transparent) {
    transparent_ = transparent;
    // Transparent gives a background of alpha 0, so whatever the page leaves unpainted stays
    // transparent in the picture; otherwise the background is opaque white.
    GdkRGBA colour = transparent ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, &colour);
    dirty_ = true;
}

void GtkWebEngine::setSize(int width, int height) {
    // Sizes below 1 become 1, so setSize(0, -5) gives 1 by 1, which pictureOutdated and
    // updateFrame treat as no picture. An unchanged size does nothing and leaves dirty_ as it was.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // The size request sets the view's minimum, and the resize brings the window to it.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    dirty_ = true;
}

// --- pictures ---

gboolean GtkWebEngine::onDraw(GtkWidget*, cairo_t*, gpointer data) {
    // Every paint of the view except updateFrame's own marks the picture stale; returning FALSE
    // lets the paint go on.
    auto* self = static_cast<GtkWebEngine*>(data);
    if (self->snapshotting_) return FALSE;
    self->dirty_ = true;
    // One notice on its way at a time: paints until it arrives share it.
    if (!self->changePosted_) {
        self->changePosted_ = true;
        std::weak_ptr<int> token = self->lifeToken();
        ns::RunLoop::main().perform([self, token] {
            if (token.expired()) return;
            // Cleared before the delegate hears, so a paint during pageChanged posts a fresh
            // notice.
            self->changePosted_ = false;
            if (EngineDelegate* d = self->delegate()) d->pageChanged();
        });
    }
    return FALSE;
}

bool GtkWebEngine::pictureOutdated() const {
    // The same conditions as updateFrame apart from its rate limit, so a view too small to draw is
    // never reported outdated.
    return dirty_ && gtk_widget_get_allocated_width(GTK_WIDGET(view_)) > 1 &&
           gtk_widget_get_allocated_height(GTK_WIDGET(view_)) > 1;
}

// Returns true only when frame_ holds a new picture that differs from the last one. It declines
// when nothing was marked stale, when called within kSnapshotInterval of the last snapshot, or
// when the view is not larger than 1 by 1.
bool GtkWebEngine::updateFrame() {
    if (!dirty_) return false;
    double now = ns::monotonicNow();
    // The 1 ms of slack lets calls on a 30 Hz tick through: with the last snapshot at 10.000 and
    // now at 10.033, the gap of 0.033 passes the limit of about 0.0323.
    if (now - lastSnapshot_ < kSnapshotInterval - 0.001) return false;
    int w = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    int h = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    if (w <= 1 || h <= 1) return false;
    if (!surface_ || cairo_image_surface_get_width(surface_) != w || cairo_image_surface_get_height(surface_) != h) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(surface_);
    // Clearing first and then drawing with OVER keeps the last picture from showing through
    // transparent parts.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // onDraw runs during this draw; the flag keeps it from marking the picture stale again and
    // posting a change.
    snapshotting_ = true;
    gtk_widget_draw(GTK_WIDGET(view_), cr);
    snapshotting_ = false;
    cairo_destroy(cr);
    cairo_surface_flush(surface_);

    // Cairo keeps premultiplied 0xAARRGGBB words: B, G, R, A in memory here.
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // The output has no row padding, w*4 bytes a row, while the surface's stride may be larger;
    // alpha stays premultiplied.
    scratch_.resize(static_cast<std::size_t>(w) * h * 4);
    std::uint8_t* dst = scratch_.data();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = src + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x, row += 4, dst += 4) {
            // Each pixel goes from B, G, R, A to R, G, B, A.
            dst[0] = row[2];
            dst[1] = row[1];
            dst[2] = row[0];
            dst[3] = row[3];
        }
    }
    // Counted and marked clean even when the picture turns out unchanged.
    ++snapshots_;
    lastSnapshot_ = now;
    dirty_ = false;
    // A paint that changed nothing the picture shows (an animation under
    // another element, a caret in a hidden field) is no new picture.
    if (frame_.serial != 0 && frame_.width == w && frame_.height == h && scratch_ == frame_.pixels) return false;
    // A serial of 0 means no picture yet. The swap hands the old frame's buffer to scratch_, so
    // the next snapshot reuses its memory.
    frame_.pixels.swap(scratch_);
    frame_.width = w;
    frame_.height = h;
    ++frame_.serial;
    return true;
}

// --- input ---

GdkDevice* GtkWebEngine::pointer() const {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
}

GdkDevice* GtkWebEngine::keyboard() const {
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
}

// Events are built by hand, marked as sent and delivered through gtk_main_do_event; nothing is
// sent while the view has no GdkWindow. gdk_event_free releases the window reference taken here.
void GtkWebEngine::sendMotion(double x, double y, unsigned modifiers) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target) return;
    GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
    ev->motion.window = GDK_WINDOW(g_object_ref(target));
    ev->motion.send_event = TRUE;
    ev->motion.time = guint32Time();
    ev->motion.x = x;
    ev->motion.y = y;
    ev->motion.x_root = kOffScreen + x;
    ev->motion.y_root = kOffScreen + y;
    // Held buttons are added, so a move with a button down reads as a drag.
    ev->motion.state = gdkModifiers(modifiers) | buttons_;
    gdk_event_set_device(ev, pointer());
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    // Recorded after sending, so mouseDown, mouseUp and wheel know where the page last saw the
    // pointer.
    pointerX_ = x;
    pointerY_ = y;
}

void GtkWebEngine::sendButton(GdkEventType type, double x, double y, MouseButton button, unsigned modifiers) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target) return;
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(target));
    ev->button.send_event = TRUE;
    ev->button.time = guint32Time();
    ev->button.x = x;
    ev->button.y = y;
    ev->button.x_root = kOffScreen + x;
    ev->button.y_root = kOffScreen + y;
    // The MouseButton value is used directly as GDK's button number.
    ev->button.button = static_cast<guint>(button);
    // Read before mouseDown or mouseUp updates buttons_, so a press does not yet include its own
    // button and a release still does.
    ev->button.state = gdkModifiers(modifiers) | buttons_;
    gdk_event_set_device(ev, pointer());
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

void GtkWebEngine::mouseMove(double x, double y, unsigned modifiers) { sendMotion(x, y, modifiers); }

void GtkWebEngine::mouseDown(double x, double y, MouseButton button, unsigned modifiers) {
    // A motion is sent first when the pointer moved, so the page sees it arrive before the press.
    if (x != pointerX_ || y != pointerY_) sendMotion(x, y, modifiers);
    sendButton(GDK_BUTTON_PRESS, x, y, button, modifiers);
    // Button n sets the mask n-1 places above GDK_BUTTON1_MASK, so 3 gives GDK_BUTTON3_MASK.
    buttons_ |= GDK_BUTTON1_MASK << (static_cast<int>(button) - 1);
}

void GtkWebEngine::mouseUp(double x, double y, MouseButton button, unsigned modifiers) {
    if (x != pointerX_ || y != pointerY_) sendMotion(x, y, modifiers);
    sendButton(GDK_BUTTON_RELEASE, x, y, button, modifiers);
    buttons_ &= ~(GDK_BUTTON1_MASK << (static_cast<int>(button) - 1));
}

void GtkWebEngine::wheel(double x, double y, double dx, double dy, unsigned modifiers) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target) return;
    if (x != pointerX_ || y != pointerY_) sendMotion(x, y, modifiers);
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.window = GDK_WINDOW(g_object_ref(target));
    ev->scroll.send_event = TRUE;
    ev->scroll.time = guint32Time();
    ev->scroll.x = x;
    ev->scroll.y = y;
    ev->scroll.x_root = kOffScreen + x;
    ev->scroll.y_root = kOffScreen + y;
    // Held buttons are not added to the scroll's state.
    ev->scroll.state = gdkModifiers(modifiers);
    // Smooth scrolling passes the deltas to WebKit exactly as given.
    ev->scroll.direction = GDK_SCROLL_SMOOTH;
    ev->scroll.delta_x = dx;
    ev->scroll.delta_y = dy;
    gdk_event_set_device(ev, pointer());
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

void GtkWebEngine::sendKey(GdkEventType type, guint keyval, unsigned modifiers) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    // VoidSymbol from keyvalFor means there is no key to send.
    if (!target || keyval == GDK_KEY_VoidSymbol) return;
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(target));
    ev->key.send_event = TRUE;
    ev->key.time = guint32Time();
    ev->key.keyval = keyval;
    ev->key.state = gdkModifiers(modifiers);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first keymap entry for the keyval supplies the hardware keycode and group; a keyval not
    // on the keymap leaves both zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window_)), keyval, &keys,
                                          &count) &&
        count > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        ev->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gunichar ch = gdk_keyval_to_unicode(keyval);
    // Characters from space up, except DEL, give the event its UTF-8 text, so 'é' gives two bytes
    // and a length of 2; control characters, and keyvals with no character, get an empty string.
    if (ch >= 0x20 && ch != 0x7f) {
        // g_unichar_to_utf8 writes at most six bytes, so eight hold any single character.
        char text[8] = {};
        gint n = g_unichar_to_utf8(ch, text);
        ev->key.string = g_strndup(text, n);
        ev->key.length = n;
    } else {
        ev->key.string = g_strdup("");
    }
    gdk_event_set_device(ev, keyboard());
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

void GtkWebEngine::keyDown(Key key, char32_t character, unsigned modifiers) {
    sendKey(GDK_KEY_PRESS, keyvalFor(key, character), modifiers);
}

void GtkWebEngine::keyUp(Key key, char32_t character, unsigned modifiers) {
    sendKey(GDK_KEY_RELEASE, keyvalFor(key, character), modifiers);
}

// Invalid UTF-8 sends nothing at all. Each character becomes a press and a release with no
// modifiers, using the same keyval mapping as Key::Character, so "ab" sends four events.
void GtkWebEngine::insertText(const std::string& utf8) {
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    if (!g_utf8_validate(p, static_cast<gssize>(utf8.size()), nullptr)) return;
    while (p < end) {
        gunichar ch = g_utf8_get_char(p);
        p = g_utf8_next_char(p);
        guint keyval = gdk_unicode_to_keyval(ch);
        sendKey(GDK_KEY_PRESS, keyval, 0);
        sendKey(GDK_KEY_RELEASE, keyval, 0);
    }
}

}  // namespace

void networkProcessEnded() {
    // Copied before the loop, so the walk covers the engines alive at its start.
    std::vector<GtkWebEngine*> engines = liveEngines();  // an engine's delegate hears later, from the run loop
    for (GtkWebEngine* engine : engines) engine->networkProcessEnded();
}

std::unique_ptr<Engine> createEngine() {
    // Without a host, the engine comes from createEngineWithoutPages instead.
    if (startHost()) return std::make_unique<GtkWebEngine>();
    return createEngineWithoutPages();
}

}  // namespace web::gtk
