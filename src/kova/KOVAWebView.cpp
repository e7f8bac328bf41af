/*
 * A full-view browser made of an inner web view, a centred spinner and a back button, shown as a
 * subview or as a modal screen through KOVAWebViewController. Every load passes admit: the one
 * setUrl starts and each navigation the engine asks about. admit sends store links to
 * KOVAURLOpener, lets http, https and about:blank through, and logs the rest. The web view stays
 * hidden until a load finishes or fails; the spinner stops a second after a finish, or at once on
 * a failure. A failure meaning the page was not reached shows a generated HTML page, once per
 * load. Leaving the window releases the page, and coming back reloads it.
 */
#include "kova/KOVAWebView.h"

#include <algorithm>
#include <cctype>

#include "kova/KOVAURLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The host of an http(s)-like URL in lower case ("" when it has none): the
// authority without user information and port. A backslash ends it as a
// slash does (the page engine reads it so).
std::string hostOf(std::string_view url) {
    // The host follows the scheme's "://" only: a scheme is a letter and then
    // letters, digits, "+", "-" or "." ("http:x?a=b://host" names no host).
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (char c : url.substr(0, scheme))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        authority = authority.substr(0, authority.find(']') + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    if (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
    return lower(authority);
}

// The URL as it may appear in a log line.
std::string printable(std::string text) {
    // The URL is cut to 200 characters plus "..." before control characters are replaced.
    if (text.size() > 200) text = text.substr(0, 200) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// Text as HTML shows it.
std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each character is mapped once, so an "&amp;" already in the text becomes "&amp;amp;" and
    // shows as it was typed.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Failures that mean the page was not reached: the URL loading's, but for a
// load that was cancelled (a newer load took its place). The engine's own
// refusals (a redirect the browser turned down) leave the page as it is.
bool pageNotReached(const web::Error& error) {
    return error.domain == web::kURLErrorDomain && error.code != web::URLErrorCancelled;
}

}  // namespace

// The URL and the reason go through printable and then escapeHTML, so each is cut to 200
// characters and cannot add markup.
std::string KOVAWebView::failurePage(const std::string& url, const std::string& reason) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><meta name='viewport' content='width=device-width'>"
        "<title>Page not reached</title><style>"
        "html,body{margin:0;height:100%;background:#1e1e1e;color:#e8e8e8;font-family:sans-serif}"
        "body{display:flex;flex-direction:column;align-items:center;justify-content:center;text-align:center}"
        "h1{font-size:20px;margin:0 24px 12px}"
        "p{font-size:14px;margin:4px 24px;color:#a8a8a8;overflow-wrap:anywhere}"
        "</style></head><body><h1 id='title'>This page could not be reached.</h1><p id='address'>" +
        escapeHTML(printable(url)) + "</p>";
    // An empty reason leaves out its paragraph.
    if (!reason.empty()) page += "<p id='reason'>" + escapeHTML(printable(reason)) + "</p>";
    return page + "</body></html>";
}

bool KOVAWebView::isStoreURL(std::string_view url) {
    const std::string scheme = web::schemeOf(url);
    if (scheme != "http" && scheme != "https") return false;
    const std::string host = hostOf(url);
    // A host matches a suffix exactly or ends in a dot plus the suffix. For a suffix "b.c": "b.c"
    // and "a.b.c" match, "ab.c" does not.
    for (std::string_view suffix : kStoreHostSuffixes) {
        if (host == suffix) return true;
        if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            host[host.size() - suffix.size() - 1] == '.')
            return true;
    }
    return false;
}

// ---- construction -----------------------------------------------------------------------

bool KOVAWebView::init() {
    if (!UIView::init()) return false;
    buildViews();
    return true;
}

bool KOVAWebView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    buildViews();
    return true;
}

bool KOVAWebView::init(const std::string& url) {
    // init() builds the views first, so setUrl can load at once.
    if (!init()) return false;
    setUrl(url);
    return true;
}

void KOVAWebView::buildViews() {
    setBackgroundColor(uikit::UIColor::blackColor());
    setAutoresizesSubviews(true);
    setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    const CGRect b = bounds();

    webView_ = ns::adopt(ns::make<uikit::UIWebView>(b));
    webView_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    // Hidden until a load ends, so the black background and the spinner show meanwhile.
    webView_->setHidden(true);
    webView_->setDelegate(this);
    addSubview(webView_.get());

    spinner_ = ns::adopt(ns::make<uikit::UIActivityIndicatorView>(uikit::UIActivityIndicatorViewStyle::WhiteLarge));
    spinner_->setCenter(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
    spinner_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleLeftMargin | uikit::UIViewAutoresizingFlexibleRightMargin |
                                  uikit::UIViewAutoresizingFlexibleTopMargin | uikit::UIViewAutoresizingFlexibleBottomMargin);
    addSubview(spinner_.get());

    // The default Back button is made only when none is set. It sits 10 points from the left and
    // bottom edges and stays at the bottom through its flexible top margin.
    if (!backButton_) {
        uikit::UIButton* back = uikit::UIButton::buttonWithType(uikit::UIButtonType::RoundedRect);
        back->setTitle("Back", uikit::UIControlStateNormal);
        back->setFrame(CGRectMake(10, b.size.height - 54, 100, 44));
        back->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleRightMargin | uikit::UIViewAutoresizingFlexibleTopMargin);
        setBackButton(back);
    }
}

KOVAWebView::~KOVAWebView() {
    // Pending stopSpinner calls are cancelled so the run loop does not call into a destroyed view.
    // The web view's delegate is cleared and its load stopped for the same reason.
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    if (backButton_) backButton_->removeTarget(this);
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void KOVAWebView::setBackButton(uikit::UIButton* button) {
    // Setting the same button again returns early, so its target is not removed and added a second
    // time.
    if (button == backButton_.get()) return;
    if (backButton_) {
        backButton_->removeTarget(this);
        // The old button is taken out only if it is this view's subview.
        if (backButton_->superview() == this) backButton_->removeFromSuperview();
    }
    backButton_ = button;
    if (backButton_) {
        backButton_->addTarget(this, NS_SEL(KOVAWebView::dismiss), uikit::UIControlEventTouchUpInside);
        addSubview(backButton_.get());  // on top
    }
}

// ---- loading ----------------------------------------------------------------------------

void KOVAWebView::setUrl(const std::string& url) {
    // The same URL does not reload; an empty URL is stored but loads nothing.
    if (url == url_) return;
    url_ = url;
    if (!url_.empty()) load();
}

bool KOVAWebView::admit(const std::string& url) {
    // Store links go to the system opener and are refused here, so the current page stays as it
    // is.
    if (isStoreURL(url)) {
        KOVAURLOpener::openURL(url);
        return false;
    }
    const std::string scheme = web::schemeOf(url);
    // about:blank is the base address the failure page is loaded with.
    if (scheme == "http" || scheme == "https" || url == "about:blank") return true;
    ns::Log("The browser does not load '%@': only http and https pages are shown", printable(url));
    return false;
}

void KOVAWebView::load() {
    if (!admit(url_)) return;
    // Keeps this view alive through the cancel below, as in the load callbacks.
    ns::Ref<KOVAWebView> hold(this);
    // Reset for each load, so that a failure of the new load can show its own failure page.
    failurePage_ = false;
    web::Request request;
    request.url = url_;
    // A stop left pending by an earlier finish is cancelled, so the new load's spinner keeps
    // turning.
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(KOVAWebView::stopSpinner));
    spinner_->startAnimating();
    webView_->loadRequest(request);
}

bool KOVAWebView::webViewShouldStartLoadWithRequest(uikit::UIWebView*, const web::Request& request,
                                                    web::NavigationType) {
    // Every navigation the page starts is checked: store links leave the page and other schemes
    // are refused.
    return admit(request.url);
}

void KOVAWebView::webViewDidFinishLoad(uikit::UIWebView*) {
    ns::Ref<KOVAWebView> hold(this);  // cancelling the spinner's stop may let go of the last reference
    webView_->setHidden(false);
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(KOVAWebView::stopSpinner));
    // Any earlier pending stop is replaced, so the spinner stops one second after the latest
    // finish.
    ns::RunLoop::main().performSelector(this, NS_SEL(KOVAWebView::stopSpinner), 1.0);
}

void KOVAWebView::webViewDidFailLoadWithError(uikit::UIWebView*, const web::Error& error) {
    ns::Ref<KOVAWebView> hold(this);  // cancelling the spinner's stop may let go of the last reference
    ns::Log("The browser's page did not load (%@ %i): %@", error.domain, error.code, error.description);
    webView_->setHidden(false);
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(KOVAWebView::stopSpinner));
    stopSpinner();
    // Said once: when the failure page itself cannot be shown (an engine
    // without pages) the view stays as it is.
    if (failurePage_ || !pageNotReached(error)) return;
    failurePage_ = true;
    // The engine's failing URL is preferred; url_ is used when the error carries none.
    webView_->loadHTMLString(failurePage(error.failingURL.empty() ? url_ : error.failingURL, error.description),
                             "about:blank");
}

void KOVAWebView::stopSpinner() { spinner_->stopAnimating(); }

// ---- showing ----------------------------------------------------------------------------

void KOVAWebView::show() {
    // A controller present shows the view modally inside a new KOVAWebViewController. Otherwise
    // the view goes into showInView_ or, failing that, the first window; with neither, nothing
    // happens.
    if (showInViewController_) {
        auto controller = ns::adopt(ns::make<KOVAWebViewController>(this));
        showInViewController_->presentModalViewController(controller.get(), true);
        return;
    }
    uikit::UIView* host = showInView_;
    if (!host) {
        const auto& windows = uikit::UIApplication::sharedApplication()->windows();
        if (!windows.empty()) host = windows.front();
    }
    if (host) host->addSubview(this);
}

void KOVAWebView::dismiss() {
    ns::Ref<KOVAWebView> hold(this);
    if (showInViewController_) {
        // The screen showing the browser takes itself away (the presenter
        // may be a parent of showInViewController).
        if (auto* shown = dynamic_cast<KOVAWebViewController*>(viewController()))
            shown->dismissModalViewControllerAnimated(true);
        else
            showInViewController_->dismissModalViewControllerAnimated(true);
    } else {
        removeFromSuperview();
    }
}

CGSize KOVAWebView::sizeThatFits(CGSize) const {
    // The size argument is ignored. For status bar orientations 3 and 4 the width and height swap:
    // an application frame of 320 by 460 gives 460 by 320.
    CGSize size = uikit::UIScreen::mainScreen()->applicationFrame().size;
    const int orientation = uikit::UIApplication::sharedApplication()->statusBarOrientation();
    if (orientation == 3 || orientation == 4) std::swap(size.width, size.height);
    return size;
}

void KOVAWebView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // Without an engine there is nothing to release. With one, leaving the window releases the
    // page, hides the web view and stops the spinner at once.
    if (!window()) {
        if (!webView_->hasEngine()) return;
        ns::Ref<KOVAWebView> hold(this);  // cancelling the spinner's stop may let go of the last reference
        // Closed: the page goes, its process with it.
        ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(KOVAWebView::stopSpinner));
        webView_->releasePage();
        webView_->setHidden(true);
        stopSpinner();
    } else if (webView_->pageReleased() && !url_.empty()) {
        load();
    }
}

void KOVAWebView::layoutSubviews() {
    const CGRect b = bounds();
    // Only the spinner is placed here, at the centre of the bounds; the other subviews follow
    // their autoresizing masks.
    spinner_->setCenter(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
}

// ---- the modal screen -------------------------------------------------------------------

bool KOVAWebViewController::init(KOVAWebView* webView) {
    if (!UIViewController::init()) return false;
    webView_ = webView;
    return true;
}

void KOVAWebViewController::loadView() {
    // The given browser becomes the screen's view, which is how dismiss finds this controller;
    // without one the base view is made.
    if (webView_)
        setView(webView_);
    else
        UIViewController::loadView();
}
