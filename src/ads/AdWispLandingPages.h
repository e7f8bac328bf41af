// The landing pages behind a click: the full-screen web page
// (AdWispWebViewController, also an interstitial's page), the in-app
// browser (AdWispBrowserController) and the canvas (AdWispCanvasController).
// Each is a modal page (AdWispModal.h) holding an AdWispWebView.
//
//   auto page = ns::makeRef<AdWispBrowserController>(false);   // transparent: no
//   page->setAnalytics(opener->analytics());
//   page->load("http://...");
//   page->commandeerScreenFromAdView(banner, 2, wrapper);
//
// Web page: the web view fills the page, or stands centred at its content
// size; with a close button ("close" from the image cache, at
// closeButtonOrigin) the URL loaded carries "#sdk_close". A page made ahead
// of the click ("pf", interstitials) loads while hidden and is shown as it
// is when its size has not changed, else reloaded first. An interstitial's
// page tells the interstitial when its first load ends, well
// (interstitialReady) or not (interstitialDidFailToLoad). The page's life
// reaches its script ("landingPageWillAppear" ...) and, as it goes, a
// "done" visit is recorded.
//
// Browser: the page between a navigation bar (Done, the page's title, a
// spinner while loading) and a toolbar (back, forward, stop or reload, an
// action sheet with "Launch Safari" and "Email link"); bars 30 high on a
// screen 320 or less high, else 44.
//
// Canvas: a 320 x 295 page over a greyed picture of the game, loaded from
// the ad network's static canvas page, which is handed the target and the
// title through its script function cb(url, title) as script string
// literals; a page without the `adwisp` object, or one that fails to load,
// closes at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ads/AdWispModal.h"
#include "ads/AdWispWebView.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIToolbar.h"

class AdWispWebViewController : public AdWispModalViewController, public AdWispWebViewListener {
public:
    bool init() { return initWithTransparency(false); }
    bool init(bool transparent) { return initWithTransparency(transparent); }
    bool initWithTransparency(bool transparent);

    // Loads the URL ("#sdk_close" added when the page shows a close button).
    void load(const std::string& url);
    // Also the web view's.
    void setAnalytics(AdWispAnalyticsData* analytics);
    void setPubDelegate(AdWispDelegateWrapper* delegate);
    // The close button's action.
    void closeThis();

    // The interstitial a page made ahead reports its first load to (not
    // retained: the interstitial tells the opener when it goes); once shown
    // the page holds its interstitial (interstitialAd()).
    void setPreparingInterstitial(AdWispInterstitialAd* interstitial) { preparingInterstitial_ = interstitial; }

    AdWispWebView* webView() const { return webView_.get(); }
    uikit::UIButton* closeButton() const { return closeButton_.get(); }
    uikit::UIActivityIndicatorView* loadingSpinner() const { return loadingSpinner_.get(); }
    bool loaded() const { return loaded_; }
    CGRect initialFrame() const { return initialFrame_; }

    void loadViewWithBounds(CGRect bounds) override;
    void landingPageWillAppear() override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    void landingPageDidDisappear() override;

    void adWebViewDidStartLoad(AdWispWebView* view) override;
    void adWebViewDidFinishLoad(AdWispWebView* view) override;
    bool adWebViewDidFailLoad(AdWispWebView* view, const web::Error& error) override;

protected:
    ~AdWispWebViewController() override;
    void layoutWebView(CGRect bounds);

    ns::Ref<AdWispWebView> webView_;
    ns::Ref<uikit::UIButton> closeButton_;
    ns::Ref<uikit::UIActivityIndicatorView> loadingSpinner_;
    bool loaded_ = false;
    CGRect initialFrame_ = CGRectZero;
    bool firstShow_ = true;
    bool viewAppeared_ = false;
    AdWispInterstitialAd* preparingInterstitial_ = nullptr;  // not retained

private:
    AdWispInterstitialAd* reportingInterstitial() const {
        return preparingInterstitial_ ? preparingInterstitial_ : interstitialAd();
    }
};

class AdWispBrowserController : public AdWispWebViewController, private uikit::UIActionSheetDelegate {
public:
    // "back", "back_disable", "forward", "forward_disable".
    static const std::vector<std::string>& browserIcons();
    // The height of both bars for a page of that height (44 on a pad).
    static float barHeight(float pageHeight);

    bool init() { return initWithTransparency(false); }
    bool init(bool transparent) { return initWithTransparency(transparent); }
    bool initWithTransparency(bool transparent);

    void refreshBottomToolbar();
    void refreshTopToolbar();
    void systemAction();

    uikit::UIToolbar* bottomToolbar() const { return bottomToolbar_.get(); }
    uikit::UINavigationBar* topToolbar() const { return topToolbar_.get(); }
    uikit::UINavigationItem* topNavItem() const { return topNavItem_.get(); }
    uikit::UIActivityIndicatorView* spinner() const { return spinner_.get(); }
    uikit::UIActionSheet* actionSheet() const { return actionSheet_.get(); }

    void loadViewWithBounds(CGRect bounds) override;
    void adWebViewDidStartLoad(AdWispWebView* view) override;
    void adWebViewDidFinishLoad(AdWispWebView* view) override;
    bool adWebViewDidFailLoad(AdWispWebView* view, const web::Error& error) override;

protected:
    ~AdWispBrowserController() override;

private:
    void actionSheetClickedButtonAtIndex(uikit::UIActionSheet* sheet, int index) override;

    ns::Ref<uikit::UIToolbar> bottomToolbar_;
    ns::Ref<uikit::UINavigationBar> topToolbar_;
    ns::Ref<uikit::UINavigationItem> topNavItem_;
    ns::Ref<uikit::UIActivityIndicatorView> spinner_;
    ns::Ref<uikit::UIActionSheet> actionSheet_;
};

class AdWispCanvasController : public AdWispWebViewController {
public:
    static constexpr const char* kCanvasPath = "/static/iphone/canvas.html";
    static constexpr float kWidth = 320, kHeight = 295;

    // The script that hands the canvas its target and title: both as script
    // string literals, whatever they hold.
    static std::string callbackScript(const std::string& url, const std::optional<std::string>& title);

    bool init() { return initWithTransparency(false); }
    bool init(bool transparent) { return initWithTransparency(transparent); }
    bool initWithTransparency(bool transparent);

    // Loads the static canvas page and takes the screen (grown from the banner).
    void presentCanvasFromView(uikit::UIView* adView, const std::string& url, const std::optional<std::string>& title,
                               AdWispDelegateWrapper* delegate);

    const std::string& canvasUrl() const { return canvasUrl_; }
    const std::optional<std::string>& canvasTitle() const { return canvasTitle_; }

    void loadViewWithBounds(CGRect bounds) override;
    void adWebViewDidFinishLoad(AdWispWebView* view) override;
    bool adWebViewDidFailLoad(AdWispWebView* view, const web::Error& error) override;

protected:
    ~AdWispCanvasController() override = default;

private:
    std::string canvasUrl_;
    std::optional<std::string> canvasTitle_;
    bool canvasLoaded_ = false;
};
