// KOVAWebView: the in-app browser. A page on a black screen, a spinner while
// it loads, and a back button that dismisses the browser.
//
//   auto browser = ns::adopt(ns::make<KOVAWebView>("https://example.com/news"));  // starts loading
//   browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
//   browser->setFrame(CGRectMake(0, 0, 320, 480));
//   browser->setBackButton(back);          // optional; else a rounded "Back"
//   browser->setShowInView(view);          // or setShowInViewController(c); or neither: the first window
//   browser->show();
//
// Links come from servers and pages, so every navigation is checked: links
// to the desktop's application stores (hosts ending at a dot in one of
// kStoreHostSuffixes) go to KOVAURLOpener and leave the page as it is; only
// http and https pages load, anything else is logged and dropped.
//
// The page is hidden until its first load has ended; after a finished load
// the spinner stops a second later, after a failed one at once. A page that
// cannot be reached (any failure of the URL loading but a cancelled load)
// is replaced by a short page of the browser's own that says so and names
// the address, never left white; a page the browser refused itself (a
// store link's redirect) leaves the page shown as it was. A browser
// that goes first clears the web view's delegate and stops its load, so no
// late call reaches it. A browser that leaves the window (dismissed) lets
// its page and the page's process go; shown again, it loads its URL anew,
// as the first time.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/webkit/UIWebView.h"

class KOVAWebView : public uikit::UIView, public uikit::UIWebViewDelegate {
public:
    // Hosts of the application stores whose links open outside.
    static constexpr std::array<std::string_view, 2> kStoreHostSuffixes{"flathub.org", "snapcraft.io"};

    // Builds the views only.
    bool init();
    bool init(CGRect frame);
    // Builds the views and, with a URL, starts loading it.
    bool init(const std::string& url);

    uikit::UIWebView* webView() const { return webView_.get(); }
    uikit::UIActivityIndicatorView* activityIndicatorView() const { return spinner_.get(); }

    const std::string& url() const { return url_; }
    // A different URL is kept and, when not empty, loaded; the same one
    // again changes nothing.
    void setUrl(const std::string& url);
    uikit::UIButton* backButton() const { return backButton_.get(); }
    // Replaces the back button (shown on top; it calls dismiss()).
    void setBackButton(uikit::UIButton* button);
    uikit::UIView* showInView() const { return showInView_; }
    // Not retained.
    void setShowInView(uikit::UIView* view) { showInView_ = view; }
    uikit::UIViewController* showInViewController() const { return showInViewController_; }
    // Not retained.
    void setShowInViewController(uikit::UIViewController* controller) { showInViewController_ = controller; }

    // Presented by showInViewController in a KOVAWebViewController when set;
    // else added to showInView, or to the application's first window.
    void show();
    void dismiss();

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void didMoveToWindow() override;

    // A link of one of the stores (host equal to a suffix or ending in
    // "." + suffix, case aside).
    static bool isStoreURL(std::string_view url);
    // The page shown in place of one that could not be reached: the address
    // and the engine's reason, escaped, on a dark ground.
    static std::string failurePage(const std::string& url, const std::string& reason);
    // Whether the browser's own failure page is what the web view shows
    // (or loads) now.
    bool showsFailurePage() const { return failurePage_; }

    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override;
    void webViewDidFinishLoad(uikit::UIWebView* webView) override;
    void webViewDidFailLoadWithError(uikit::UIWebView* webView, const web::Error& error) override;

protected:
    ~KOVAWebView() override;

private:
    void buildViews();
    void load();
    void stopSpinner();
    // Whether a navigation to `url` may load here; store links are handed
    // to the opener and other schemes logged on the way.
    bool admit(const std::string& url);

    std::string url_;
    ns::Ref<uikit::UIWebView> webView_;
    ns::Ref<uikit::UIActivityIndicatorView> spinner_;
    ns::Ref<uikit::UIButton> backButton_;
    uikit::UIView* showInView_ = nullptr;                      // not retained
    uikit::UIViewController* showInViewController_ = nullptr;  // not retained
    bool failurePage_ = false;                                 // the last load is the failure page
};

// The screen that shows a browser modally. Its view is the browser; it turns
// to every orientation.
class KOVAWebViewController : public uikit::UIViewController {
public:
    bool init(KOVAWebView* webView);
    KOVAWebView* webView() const { return webView_; }
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(int) const override { return true; }

private:
    KOVAWebView* webView_ = nullptr;  // not retained
};
