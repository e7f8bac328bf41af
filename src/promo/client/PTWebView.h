// The one full-screen view that shows the promoter's pages: a web view
// under a grey overlay with a dark rounded panel. It turns upright for the
// interface orientation, slides the overlay up when placed, fades the page
// in when asked, evaluates script in the page and hands the page's
// "portalis+sdk:" navigations to its command dispatcher.
//
// Any thread may call it: every touch of the web view runs on the main
// thread (the caller waits; after a quit the calls return "" at once).
// Animations run one after the other on the view's animation queue.
//
// Load events go to the top of a stack of listeners (the running
// operation); the view itself is the bottom and only answers whether a
// navigation may load.
//
// The page's work waits until a page is first wanted (pageWanted(), the
// first request): the web engine and its processes start then, not when
// the view is made at the preload.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"
#include "platform/webkit/UIWebView.h"
#include "promo/PTCommandDispatcher.h"
#include "promo/PTOperation.h"
#include "promo/PTOperationData.h"
#include "promo/PTWebViewCommandDispatcher.h"

class PTWebViewLoadListener {
public:
    virtual ~PTWebViewLoadListener() = default;
    virtual void webViewDidFinishLoad() {}
    virtual void webViewDidFailLoadWithError(const web::Error& error) {}
    // Whether this listener takes the event now; the view hands each event
    // to the topmost listener that takes it.
    virtual bool handlesFinishLoad() const { return true; }
    virtual bool handlesFailLoad() const { return true; }
};

// The dark panel: a rounded rectangle, never opaque.
class PTRoundedRectView : public uikit::UIView {
public:
    bool init(CGRect frame);
    uikit::UIColor borderColor = uikit::UIColor::clearColor();
    uikit::UIColor rrBackgroundColor = uikit::UIColor::colorWithWhite(1, 1);
    float borderWidth = 0;
    float borderRadius = 30;
    void drawContent(uikit::UIRenderer& renderer) override;
};

class PTWebView : public uikit::UIView, private uikit::UIWebViewDelegate {
public:
    bool init();

    std::shared_ptr<PTOperationData> data() const;
    // An equal data object changes nothing; another one replaces the data
    // and drops the dispatcher (the next one has a new secret, counter 0).
    void setData(std::shared_ptr<PTOperationData> data);
    // Replaces the data even with an equal one (a new bootstrap's fresh
    // copy), dropping the dispatcher.
    void replaceData(std::shared_ptr<PTOperationData> data);
    std::shared_ptr<PTWebViewCommandDispatcher> dispatcher();

    // A page is wanted from now on: every waiting call runs (outside the
    // lock, on the caller's thread). Later calls change nothing.
    void pageWanted();
    bool isPageWanted() const;
    // Runs `go` once a page is wanted: at once when one already is.
    void whenPageWanted(std::function<void()> go);

    void pushDelegate(std::shared_ptr<PTWebViewLoadListener> listener);
    void popDelegate();
    void removeDelegate(const PTWebViewLoadListener* listener);
    std::shared_ptr<PTWebViewLoadListener> topDelegate() const;
    // The topmost listener that takes finish (or failure) events.
    std::shared_ptr<PTWebViewLoadListener> delegateThatHandles(bool failure) const;

    // A new page in place of the one shown: the old web view's load stops
    // and no load event of it arrives any more (those already on their way
    // included); a new web view (an engine and a page process of its own)
    // takes its place, frame and look, and the old one goes (a page whose
    // process ended, hung or lost its network process goes with it). Any
    // thread; runs on the main thread.
    void replaceWebView();
    void loadRequest(const web::Request& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    std::string stringByRequestingBootstrapScript() { return stringByEvaluatingJavaScriptFromString("window.bootstrapScript"); }
    std::string stringByRequestingBootstrapCommands() { return stringByEvaluatingJavaScriptFromString("window.bootstrapCommands"); }
    std::string stringByRequestingBootstrapHash() { return stringByEvaluatingJavaScriptFromString("window.bootstrapHash"); }
    std::string stringByRequestingBundleToken() { return stringByEvaluatingJavaScriptFromString("window.bundleToken"); }
    void runClientBootstrapJavaScript(const std::string& script) { stringByEvaluatingJavaScriptFromString(script); }
    void notifyPortalisCore() { stringByEvaluatingJavaScriptFromString("portalis.core.notify()"); }
    // "<callback>.call(null, <hash as JSON>, <argument as JSON>)".
    void runDispatchCallback(const std::string& callback, const std::string& hash,
                             const std::optional<PTValue>& argument);

    // Queues the fade-in of the page (does not wait for it).
    void showWebView();
    void endShowingWebView();

    // The rotation that turns the view upright: target minus current,
    // in (-pi, pi].
    static double uprightRotation(double targetAngle, double currentAngle);
    static double angleForOrientation(int orientation);

    void willMoveToSuperview(uikit::UIView* newSuperview) override;
    void didMoveToSuperview() override;

    uikit::UIWebView* webView() const { return webView_.get(); }
    uikit::UIView* overlayView() const { return overlay_.get(); }
    PTRoundedRectView* spinnerView() const { return panel_.get(); }
    PTOperationQueue& animationQueue() { return *animationQueue_; }

protected:
    ~PTWebView() override;

private:
    bool webViewShouldStartLoadWithRequest(uikit::UIWebView*, const web::Request& request,
                                           web::NavigationType type) override;
    void webViewDidFinishLoad(uikit::UIWebView*) override;
    void webViewDidFailLoadWithError(uikit::UIWebView*, const web::Error& error) override;

    void rotateAndResizeToUpright(uikit::UIView* superview);
    void prepareToBeShown();
    void queueAnimation(std::function<void()> changes, double duration);

    mutable std::mutex mutex_;  // data, dispatcher, delegates, the wanted page
    bool pageWanted_ = false;
    std::vector<std::function<void()>> waitingForPage_;
    std::shared_ptr<PTOperationData> data_;
    std::shared_ptr<PTWebViewCommandDispatcher> dispatcher_;
    std::vector<std::shared_ptr<PTWebViewLoadListener>> delegates_;  // back = top
    ns::Ref<uikit::UIWebView> webView_;
    ns::Ref<uikit::UIView> overlay_;
    ns::Ref<PTRoundedRectView> panel_;
    std::unique_ptr<PTOperationQueue> animationQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // read and cleared on the main thread
};
