// Operations on the shared web view and the two-step bootstrap: the cached
// bundles page (its token), then the signed launch page whose verified
// script runs in the page; both wait until a page is first wanted. A launch that fails shows the built-in error
// page instead, in a page of its own; one whose components do not verify stops with neither flag.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "promo/PTOperation.h"
#include "promo/client/PTWebView.h"

// An operation bound to the shared web view. It listens to the view's load
// events while it runs (pushed at start, removed at stop).
class PTWebViewOperation : public PTConcurrentOperation, public PTWebViewLoadListener {
public:
    explicit PTWebViewOperation(PTWebView* view) : view_(view) {}
    PTWebView* view() const { return view_.get(); }
    // Signs the query with the view's data.
    void authorizeQuery(PTDictionary& query) const;

protected:
    void listen();
    void stopListening();
    // After `seconds`, runs `fire` on the main run loop, unless the operation is gone by then.
    void scheduleTimeout(double seconds, std::function<void()> fire);

private:
    ns::Ref<PTWebView> view_;
};

// The bootstrap's first step: finishes once a page of the view is wanted
// (the first request), so that nothing loads, and no web engine starts,
// before anyone asks for a page.
class PTPageWantedOperation : public PTConcurrentOperation {
public:
    explicit PTPageWantedOperation(PTWebView* view) : view_(view) {}
    void start() override;

private:
    ns::Ref<PTWebView> view_;
};

class PTStaticHtmlOperation : public PTWebViewOperation {
public:
    using PTWebViewOperation::PTWebViewOperation;
    void start() override;
    void stop() override;
    void webViewDidFinishLoad() override;
    void webViewDidFailLoadWithError(const web::Error& error) override;

private:
    std::atomic<bool> stopped_{false};
};

class PTBootstrapOperation : public PTWebViewOperation {
public:
    static constexpr double kLaunchTimeout = 10.0;
    // A page that never reports (launch script or error page) ends the
    // step after this long: the error page, or the end with neither flag.
    static constexpr double kStepTimeout = 20.0;
    using PTWebViewOperation::PTWebViewOperation;
    void start() override;
    void stop() override;
    void webViewDidFinishLoad() override;
    void webViewDidFailLoadWithError(const web::Error& error) override;
    // Puts the error page up in a new page of its own (the error bootstrap
    // script runs once that page has loaded); when it was asked for
    // already, stops with neither flag.
    void failBootstrap();
    // Renders the script template with the chain context and the extras and
    // runs it in the page.
    void loadBootstrapTemplate(const std::string& scriptTemplate, const PTDictionary& extras);
    bool failed() const;

    std::optional<PTValue> sdkServicesLoaded(const PTDictionary& query);
    std::optional<PTValue> sdkServicesFailed(const PTDictionary& query);

    // The built-in scripts, and the empty page the error page is written into.
    static const std::string& hashFunctionText();
    static const std::string& errorPageFrame();
    static const std::string& errorBootstrapScript();
    // The launch page's address for a signed query.
    static std::string launchURL(const PTDictionary& signedQuery);

private:
    void armTimeout();
    void stepTimedOut(unsigned serial);
    void writeErrorPage();

    // The error page's own page: asked for, loaded (the script run).
    enum class ErrorPage { None, Asked, Up };

    mutable std::mutex mutex_;
    bool failed_ = false;
    ErrorPage errorPage_ = ErrorPage::None;
    unsigned stepSerial_ = 0;
    std::atomic<bool> stopped_{false};
};
