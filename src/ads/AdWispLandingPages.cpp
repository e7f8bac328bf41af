/*
 * Implements the full-screen web pages of an ad: a web-page controller, a browser that adds a top
 * bar and a bottom toolbar, and a canvas that loads a fixed page and hands it the ad's URL. Each
 * controller listens to its web view, which reports start, finish and failure back. The subclasses
 * call the base handler and then refresh their bars or run their canvas checks. A page may be
 * loaded before it is shown. loadViewWithBounds reloads it when its size has changed or when its
 * page was released on close. The first finish, or the first real failure, is reported to the
 * interstitial that the page reports to, if there is one.
 */
#include "ads/AdWispLandingPages.h"

#include <cmath>

#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispConfig.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispLocalizer.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

using namespace uikit;

namespace {

// The screen as the player sees it now (landscape: the long side across).
CGRect screenBoundsNow() {
    // The width and height are swapped only when the orientation is one of the two landscape
    // values and the bounds are still portrait-shaped; for example, 320 x 480 becomes 480 x 320.
    CGRect b = UIScreen::mainScreen()->bounds();
    const int orientation = UIApplication::sharedApplication()->statusBarOrientation();
    if ((orientation == 3 || orientation == 4) && b.size.height > b.size.width) std::swap(b.size.width, b.size.height);
    // The origin is zeroed, so the result serves as a frame inside the content view.
    b.origin = CGPointMake(0, 0);
    return b;
}

bool pad() { return ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad; }

bool sameSize(CGRect a, CGRect b) {
    // Sizes within half a point of each other count as the same; for example, widths of 320.3 and
    // 320 match.
    return std::fabs(a.size.width - b.size.width) < 0.5f && std::fabs(a.size.height - b.size.height) < 0.5f;
}

// A script string literal of any text: quotes, backslashes, control
// characters and the two Unicode line separators escaped.
std::string scriptString(const std::string& text) {
    // The output is wrapped in double quotes, so it can be dropped into a script as a complete
    // string literal.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            // Any other byte, including the rest of multi-byte UTF-8, is copied unchanged.
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

}  // namespace

// ---- the web page -----------------------------------------------------------------------

bool AdWispWebViewController::initWithTransparency(bool transparent) {
    if (!AdWispModalViewController::init()) return false;
    // The bounds the page will have: a page made ahead of the click keeps
    // what it loaded when they have not changed.
    initialFrame_ = screenBoundsNow();
    webView_ = ns::adopt(ns::make<AdWispWebView>(initialFrame_));
    if (!webView_) return false;
    webView_->setTransparent(transparent);
    webView_->setPubDelegate(pubDelegate());
    webView_->setAdwispViewController(this);
    webView_->setListener(this);
    webView_->setAnalytics(analytics());
    // The spinner stays up until the first finish or the first shown failure.
    loadingSpinner_ = ns::adopt(ns::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White));
    return true;
}

AdWispWebViewController::~AdWispWebViewController() {
    if (webView_) {
        // The web view's back pointers are cleared before it is stopped and removed, so it no
        // longer reaches this controller.
        webView_->setListener(nullptr);
        webView_->setAdwispViewController(nullptr);
        webView_->setPubDelegate(nullptr);
        webView_->stopLoading();
        webView_->removeFromSuperview();
    }
}

void AdWispWebViewController::load(const std::string& url) {
    // With a close button, the URL gets the fragment "#sdk_close"; for example, a URL u is loaded
    // as u#sdk_close.
    webView_->loadRequest({.url = showCloseButton() ? url + "#sdk_close" : url});
}

void AdWispWebViewController::setAnalytics(AdWispAnalyticsData* analytics) {
    AdWispModalViewController::setAnalytics(analytics);
    // The web view is null only if init failed before creating it.
    if (webView_) webView_->setAnalytics(analytics);
}

void AdWispWebViewController::setPubDelegate(AdWispDelegateWrapper* delegate) {
    AdWispModalViewController::setPubDelegate(delegate);
    if (webView_) webView_->setPubDelegate(delegate);
}

void AdWispWebViewController::closeThis() { relinquishScreen(); }

void AdWispWebViewController::layoutWebView(CGRect bounds) {
    const CGSize content = contentSize();
    // Without a content size, the web view fills the bounds. Otherwise it is centred and rounded:
    // bounds of 480 x 320 with content of 320 x 295 give an origin of (80, 13).
    if (content.width <= 0 || content.height <= 0) {
        webView_->setFrame(bounds);
    } else {
        webView_->setFrame(CGRectMake(std::round(bounds.origin.x + (bounds.size.width - content.width) / 2),
                                      std::round(bounds.origin.y + (bounds.size.height - content.height) / 2),
                                      content.width, content.height));
        webView_->setAutoresizingMask(45);
    }
}

void AdWispWebViewController::loadViewWithBounds(CGRect bounds) {
    layoutWebView(bounds);
    modalContentView()->addSubview(webView_.get());
    view()->setBackgroundColor(webView_->isTransparent() ? UIColor::clearColor() : webView_->backgroundColor());
    if (showCloseButton()) {
        closeButton_ = ns::makeRef<UIButton>();
        UIImage* image = AdWispImageCache::sharedCache().fetchImageNamed("close");
        closeButton_->setImage(image, UIControlStateNormal);
        closeButton_->setShowsTouchWhenHighlighted(true);
        closeButton_->setEnabled(true);
        // A missing image gives the button a zero size.
        const CGSize size = image ? image->size() : CGSizeMake(0, 0);
        closeButton_->setFrame(CGRectMake(closeButtonOrigin().x, closeButtonOrigin().y, size.width, size.height));
        // The handler holds a raw pointer and takes a reference only while it runs, so closeThis
        // cannot free the controller mid-call.
        ns::Object* self = this;
        closeButton_->addHandler(UIControlEventTouchUpInside, [self](UIControl*) {
            ns::Ref<ns::Object> keep(self);
            static_cast<AdWispWebViewController*>(self)->closeThis();
        });
        modalContentView()->addSubview(closeButton_.get());
    }
    // A page loaded ahead of time at another size is reloaded hidden at alpha 0, and the start
    // animation waits for adWebViewDidFinishLoad to reveal it.
    if (firstShow_ && loaded_ && !sameSize(webView_->frame(), initialFrame_)) {
        // Loaded ahead at another size: shown once loaded again.
        webView_->reload();
        webView_->setAlpha(0);
        setDelayAdStartAnimation(true);
    }
    // This must be cleared before the reload finishes, because the reveal in the finish and
    // failure handlers requires !firstShow_.
    firstShow_ = false;
    // Shown again after it closed: its page was let go, and is loaded anew.
    if (webView_->pageReleased()) webView_->reload();
    // The spinner is a 20 x 20 square centred in the web view. The browser has dropped it, so only
    // the plain page and the canvas show it.
    if (loadingSpinner_) {
        const CGRect b = webView_->bounds();
        loadingSpinner_->setFrame(
            CGRectMake(std::round(b.size.width / 2 - 10), std::round(b.size.height / 2 - 10), 20, 20));
        loadingSpinner_->setAutoresizingMask(5);
        loadingSpinner_->startAnimating();
        webView_->addSubview(loadingSpinner_.get());
    }
}

void AdWispWebViewController::landingPageWillAppear() {
    AdWispModalViewController::landingPageWillAppear();
    // The page is told of each stage: after the base on appearing, and before the base on
    // disappearing.
    webView_->notifyHtmlOfEvent("landingPageWillAppear");
}

void AdWispWebViewController::landingPageDidAppear() {
    AdWispModalViewController::landingPageDidAppear();
    viewAppeared_ = true;
    webView_->notifyHtmlOfEvent("landingPageDidAppear");
}

void AdWispWebViewController::landingPageWillDisappear() {
    webView_->notifyHtmlOfEvent("landingPageWillDisappear");
    // The visit is recorded as the analytics host name followed by "/done".
    if (AdWispAnalyticsData* a = analytics()) a->recordVisit(a->httpHostName() + "/done");
    AdWispModalViewController::landingPageWillDisappear();
}

void AdWispWebViewController::landingPageDidDisappear() {
    webView_->notifyHtmlOfEvent("landingPageDidDisappear");
    // Closed: the page and its process go (the opener may keep this page
    // and show it again; it loads anew then).
    webView_->releasePage();
    AdWispModalViewController::landingPageDidDisappear();
}

void AdWispWebViewController::adWebViewDidStartLoad(AdWispWebView*) {}

void AdWispWebViewController::adWebViewDidFinishLoad(AdWispWebView*) {
    // The interstitial callback may let go of this controller, so keep holds it to the end.
    ns::Ref<AdWispWebViewController> keep(this);
    // Ends the hidden reload begun in loadViewWithBounds. It runs on every finish, reloads
    // included, before the first-load guard.
    if (delayAdStartAnimation() && !firstShow_) {
        setDelayAdStartAnimation(false);
        webView_->setAlpha(1);
        setupAdStartAnimation();
    }
    // Only the first finish removes the spinner and reports the interstitial ready.
    if (loaded_) return;
    loaded_ = true;
    if (loadingSpinner_) {
        loadingSpinner_->stopAnimating();
        loadingSpinner_->removeFromSuperview();
        loadingSpinner_ = nullptr;
    }
    if (ns::Ref<AdWispInterstitialAd> interstitial{reportingInterstitial()}) interstitial->interstitialReady();
}

bool AdWispWebViewController::adWebViewDidFailLoad(AdWispWebView*, const web::Error& error) {
    ns::Ref<AdWispWebViewController> keep(this);
    // Error code -999, and code 102 in the WebKit domain, are counted as cancelled loads.
    const bool cancelled = error.code == -999 || (error.domain == web::kWebKitErrorDomain && error.code == 102);
    if (ns::Ref<AdWispInterstitialAd> interstitial{reportingInterstitial()}) {
        // Only the first non-cancelled failure is reported. Setting loaded_ also keeps a later
        // finish from reporting the page ready.
        if (!loaded_ && !cancelled) {
            loaded_ = true;
            ns::Log("<AdWisp> Interstitial web view failed to load: %@ %d", error.domain, error.code);
            interstitial->interstitialDidFailToLoad();
        }
        // With an interstitial this returns true, rather than the false that leaves the web view
        // its alert.
        return true;
    }
    // Without an interstitial, a cancelled load changes nothing.
    if (cancelled) return false;
    // A page that will not load still shows (its alert, its close button and
    // bars) rather than staying hidden for ever.
    if (loadingSpinner_) {
        loadingSpinner_->stopAnimating();
        loadingSpinner_->removeFromSuperview();
        loadingSpinner_ = nullptr;
    }
    // The same reveal as on finish, so a page reloaded hidden does not stay at alpha 0.
    if (delayAdStartAnimation() && !firstShow_) {
        setDelayAdStartAnimation(false);
        webView_->setAlpha(1);
        setupAdStartAnimation();
    }
    return false;  // the web view's alert
}

// ---- the browser ------------------------------------------------------------------------

const std::vector<std::string>& AdWispBrowserController::browserIcons() {
    static const std::vector<std::string> icons{"back", "back_disable", "forward", "forward_disable"};
    return icons;
}

// The bar is 30 points only on non-pad devices with a page at most 320 high, such as a phone in
// landscape; otherwise it is 44.
float AdWispBrowserController::barHeight(float pageHeight) { return !pad() && pageHeight <= 320 ? 30 : 44; }

bool AdWispBrowserController::initWithTransparency(bool transparent) {
    if (!AdWispWebViewController::initWithTransparency(transparent)) return false;
    if (pad()) webView_->setAutoresizingMask(18);
    // Cleared before the base loadViewWithBounds runs, so no centre spinner is added; the top bar
    // shows spinner_ instead.
    loadingSpinner_ = nullptr;  // the top bar has its own
    return true;
}

AdWispBrowserController::~AdWispBrowserController() {
    if (actionSheet_) {
        // The sheet's delegate is cleared first, so the sheet cannot call back into this
        // controller while it is being torn down; a visible sheet is then dismissed without
        // animation at its cancel index.
        actionSheet_->setSheetDelegate(nullptr);
        if (actionSheet_->isVisible())
            actionSheet_->dismissWithClickedButtonIndex(actionSheet_->cancelButtonIndex(), false);
    }
}

void AdWispBrowserController::loadViewWithBounds(CGRect bounds) {
    const float w = bounds.size.width, h = bounds.size.height;
    const float bar = barHeight(h);
    // The web view sits between the bars. With 480 x 320 bounds on a phone, the bar is 30, the web
    // view spans y 30 to 290, and the bottom bar starts at y 290.
    AdWispWebViewController::loadViewWithBounds(CGRectMake(0, bar, w, h - 2 * bar));
    bottomToolbar_ = ns::adopt(ns::make<UIToolbar>(CGRectMake(0, h - bar, w, bar)));
    topToolbar_ = ns::adopt(ns::make<UINavigationBar>(CGRectMake(0, 0, w, bar)));
    bottomToolbar_->setAutoresizesSubviews(true);
    topToolbar_->setAutoresizesSubviews(true);
    bottomToolbar_->setAutoresizingMask(pad() ? 42 : 58);
    topToolbar_->setAutoresizingMask(pad() ? 2 : 58);
    bottomToolbar_->setTintColor(UIColor::blackColor());
    topToolbar_->setTintColor(UIColor::blackColor());
    // An untitled item is pushed; refreshTopToolbar fills in its title and Done button.
    topNavItem_ = ns::makeRef<UINavigationItem>("");
    topToolbar_->pushNavigationItem(topNavItem_.get(), false);
    refreshBottomToolbar();
    refreshTopToolbar();
    modalContentView()->addSubview(bottomToolbar_.get());
    modalContentView()->addSubview(topToolbar_.get());
}

void AdWispBrowserController::refreshBottomToolbar() {
    if (!bottomToolbar_) return;
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    AdWispWebView* web = webView_.get();
    ns::Object* self = this;
    // Picks the enabled or disabled icon and calls the given web-view member when tapped, holding
    // the controller for the call.
    auto imageItem = [&](const char* on, const char* off, bool enabled, void (UIWebView::*go)()) {
        auto item = ns::makeRef<UIBarButtonItem>(cache.fetchImageNamed(enabled ? on : off), UIBarButtonItemStyle::Plain,
                                                 [self, web, go](UIBarButtonItem*) {
                                                     ns::Ref<ns::Object> keep(self);
                                                     (web->*go)();
                                                 });
        item->setEnabled(enabled);
        return item;
    };
    auto space = [] { return ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace); };
    BarItems items;
    // The item order is back, space, forward, space, stop or refresh, space, action. The items are
    // rebuilt on each load event, so they follow the web view's state.
    items.push_back(imageItem("back", "back_disable", web->canGoBack(), &UIWebView::goBack));
    items.push_back(space());
    items.push_back(imageItem("forward", "forward_disable", web->canGoForward(), &UIWebView::goForward));
    items.push_back(space());
    if (web->isLoading())
        items.push_back(ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Stop, [self, web](UIBarButtonItem*) {
            ns::Ref<ns::Object> keep(self);
            web->stopLoading();
        }));
    else
        items.push_back(ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Refresh, [self, web](UIBarButtonItem*) {
            ns::Ref<ns::Object> keep(self);
            web->reload();
        }));
    items.push_back(space());
    items.push_back(ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Action, [self](UIBarButtonItem*) {
        ns::Ref<ns::Object> keep(self);
        static_cast<AdWispBrowserController*>(self)->systemAction();
    }));
    bottomToolbar_->setItems(std::move(items));
}

void AdWispBrowserController::refreshTopToolbar() {
    if (!topToolbar_) return;
    ns::Object* self = this;
    // The Done button is recreated on each refresh and closes the browser.
    topNavItem_->setLeftBarButtonItem(
        ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Done, [self](UIBarButtonItem*) {
            ns::Ref<ns::Object> keep(self);
            static_cast<AdWispBrowserController*>(self)->relinquishScreen();
        }).get());
    // While loading, the title is blanked and one reused spinner is centred in the bar. Otherwise
    // the title is the page's document.title and the spinner is removed.
    if (webView_->isLoading()) {
        topNavItem_->setTitle("");
        if (!spinner_) {
            spinner_ = ns::adopt(ns::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White));
            spinner_->setAutoresizingMask(45);
        }
        const CGRect b = topToolbar_->bounds();
        spinner_->setFrame(CGRectMake(std::round(b.size.width / 2 - 10), std::round(b.size.height / 2 - 10), 20, 20));
        spinner_->startAnimating();
        topToolbar_->addSubview(spinner_.get());
    } else {
        topNavItem_->setTitle(webView_->stringByEvaluatingJavaScriptFromString("document.title"));
        if (spinner_) {
            spinner_->stopAnimating();
            spinner_->removeFromSuperview();
        }
    }
}

void AdWispBrowserController::systemAction() {
    AdWispLocalizer* l = AdWispLocalizer::sharedLocalizer();
    // The old sheet is detached from this controller before it is replaced.
    if (actionSheet_) actionSheet_->setSheetDelegate(nullptr);
    actionSheet_ = ns::makeRef<UIActionSheet>(
        "", static_cast<UIActionSheetDelegate*>(this), l->localizedStringForKey("Cancel"), std::nullopt,
        std::vector<std::string>{l->localizedStringForKey("Launch Safari"), l->localizedStringForKey("Email link")});
    actionSheet_->showFromToolbar(bottomToolbar_.get());
}

void AdWispBrowserController::actionSheetClickedButtonAtIndex(UIActionSheet*, int index) {
    ns::Ref<AdWispBrowserController> keep(this);
    // The web view's current URL is used first, falling back to the request's URL when it is
    // empty.
    std::string current = webView_->url();
    if (current.empty()) current = webView_->request().url;
    // Index 0 launches the URL through the opener, and index 1 mails it with the page title as
    // subject. Any other index does nothing.
    if (index == 0) {
        webView_->launchApplicationThroughOpener(current);
    } else if (index == 1) {
        webView_->mailWithSubject(webView_->stringByEvaluatingJavaScriptFromString("document.title"), current);
    }
}

void AdWispBrowserController::adWebViewDidStartLoad(AdWispWebView* view) {
    // The base handler runs first, so both bars reflect the state it leaves.
    AdWispWebViewController::adWebViewDidStartLoad(view);
    refreshBottomToolbar();
    refreshTopToolbar();
}

void AdWispBrowserController::adWebViewDidFinishLoad(AdWispWebView* view) {
    ns::Ref<AdWispBrowserController> keep(this);
    AdWispWebViewController::adWebViewDidFinishLoad(view);
    refreshBottomToolbar();
    refreshTopToolbar();
}

bool AdWispBrowserController::adWebViewDidFailLoad(AdWispWebView* view, const web::Error& error) {
    ns::Ref<AdWispBrowserController> keep(this);
    const bool handled = AdWispWebViewController::adWebViewDidFailLoad(view, error);
    refreshBottomToolbar();
    refreshTopToolbar();
    return handled;
}

// ---- the canvas -------------------------------------------------------------------------

std::string AdWispCanvasController::callbackScript(const std::string& url, const std::optional<std::string>& title) {
    // Both arguments are quoted with scriptString, and a missing title becomes an empty string;
    // for example, a URL of a"b gives cb("a\"b", "").
    return "cb(" + scriptString(url) + ", " + scriptString(title.value_or("")) + ")";
}

bool AdWispCanvasController::initWithTransparency(bool transparent) {
    if (!AdWispWebViewController::initWithTransparency(transparent)) return false;
    setUseWindowScreenshot(true);
    return true;
}

void AdWispCanvasController::presentCanvasFromView(UIView* adView, const std::string& url,
                                                   const std::optional<std::string>& title,
                                                   AdWispDelegateWrapper* delegate) {
    // The ad's URL, with "#sdk" appended, is kept for the page script. The fixed canvas page is
    // loaded from the static server, ignoring the cache, with a 600-second time-out.
    canvasUrl_ = url + "#sdk";
    canvasTitle_ = title;
    web::Request request;
    request.url = AdWispConfig::current().staticServer + kCanvasPath;
    request.cachePolicy = web::CachePolicy::ReloadIgnoringCache;
    request.timeout = 600;
    webView_->loadRequest(request);
    commandeerScreenFromAdView(adView, 1, delegate);
}

void AdWispCanvasController::loadViewWithBounds(CGRect) {
    // 320 x 295 in the middle of the screen as the player sees it.
    setContentSize(CGSizeMake(kWidth, kHeight));
    AdWispWebViewController::loadViewWithBounds(screenBoundsNow());
}

void AdWispCanvasController::adWebViewDidFinishLoad(AdWispWebView* view) {
    ns::Ref<AdWispCanvasController> keep(this);
    // Only on the first finish, the page must define adwisp; an empty or "undefined" type closes
    // the canvas without calling the base handler.
    if (!canvasLoaded_) {
        canvasLoaded_ = true;
        const std::string type = webView_->stringByEvaluatingJavaScriptFromString("typeof(adwisp)");
        if (type.empty() || type == "undefined") {
            ns::Log("<AdWisp> The canvas page has no adwisp object; closed.");
            relinquishScreen();
            return;
        }
        // The stored URL and title reach the page only now, through its cb function.
        webView_->stringByEvaluatingJavaScriptFromString(callbackScript(canvasUrl_, canvasTitle_));
    }
    AdWispWebViewController::adWebViewDidFinishLoad(view);
}

bool AdWispCanvasController::adWebViewDidFailLoad(AdWispWebView* view, const web::Error& error) {
    ns::Ref<AdWispCanvasController> keep(this);
    const bool cancelled = error.code == -999 || (error.domain == web::kWebKitErrorDomain && error.code == 102);
    // The first non-cancelled failure before any finish closes the canvas and skips the base
    // handler. Later failures go to the base.
    if (!canvasLoaded_ && !cancelled) {
        canvasLoaded_ = true;
        relinquishScreen();
        return true;
    }
    return AdWispWebViewController::adWebViewDidFailLoad(view, error);
}
