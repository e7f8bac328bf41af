// AdWispModalViewController: the base of every full-screen page of the ad
// client (web page, browser, canvas, search page, video player). It takes
// the screen from the banner that was clicked, plays the open animation,
// reports the page's life to the publisher's delegate (first page only) and
// to the interstitial's delegate, and gives the screen back with the
// closing animation. AdWispModalHelper decides how a page is shown: modally
// over the publisher's view controller when it supplies one, otherwise in a
// window of its own laid over the key window.
//
//   class MyPage : public AdWispModalViewController {
//       void loadViewWithBounds(CGRect bounds) override {        // fill the container
//           modalContentView()->addSubview(...);
//       }
//       void landingPageDidAppear() override {
//           AdWispModalViewController::landingPageDidAppear();    // reports, "record"
//           ...
//       }
//   };
//   auto page = ns::makeRef<MyPage>();
//   page->setAnalytics(analytics);
//   page->commandeerScreenFromAdView(bannerOrNull, 2, wrapper);   // the page holds itself
//   ... later: page->relinquishScreen();                          // any thread
//
// Pages stack: a page opened while another is on screen is presented over
// it; only the first page's open and close reach the publisher's delegate.
// `onScreenModalViewController()` is the page on screen (not retained).
// While a page is up its banner does not refresh; it refreshes again when
// the first page has closed, and the time the page was up goes into the
// click summary. The application resigning active closes the pages.
//
// Animation kinds: 1 grow from the banner (window-based; controller-based
// pages slide or dissolve as modal screens do), 2 slide in from the top and
// out downwards as the player sees it (0.8 s), any other a fade (0.4 s).
//
// Orientations are numbered 1 portrait, 2 portrait upside down, 3 landscape
// right, 4 landscape left; `allowedOrientations` 0 portrait only, 1
// landscape only, 2 any. The game keeps one orientation, so nothing rotates
// while a page is up; the rules below are pure functions.
#pragma once
#include <mutex>
#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIViewController.h"

namespace uikit {
class UIView;
class UIWindow;
class UIImageView;
class NSNotification;
}  // namespace uikit

class AdWispDelegateWrapper;
class AdWispView;
class AdWispInterstitialAd;
class AdWispInterstitialDelegate;
class AdWispAnalyticsData;
class AdWispModalHelper;

class AdWispModalViewController : public uikit::UIViewController, public uikit::CAAnimationDelegate {
public:
    static constexpr double kSlideDuration = 0.8;
    static constexpr double kFadeDuration = 0.4;
    static constexpr double kGrowDuration = 0.4;

    bool init();

    // ---- presentation ------------------------------------------------------------------
    // Shows the page (the page keeps itself until it has closed). `adView`
    // is the banner clicked (nullptr for interstitials and pages opened by
    // pages); `delegate` the publisher's wrapper.
    void commandeerScreenFromAdView(uikit::UIView* adView, int animation, AdWispDelegateWrapper* delegate);
    // Closes the page; from another thread it runs on the main thread
    // without waiting. Once closing, further calls do nothing. A page with
    // pages open over it closes them first.
    void relinquishScreen();
    // The open animation, for a subclass that set `delayAdStartAnimation`
    // (it calls this once its content is ready).
    void setupAdStartAnimation();

    // ---- subclass hooks -------------------------------------------------------------------
    // Fill `modalContentView()`; called once, with the container's bounds.
    virtual void loadViewWithBounds(CGRect bounds) {}
    // A page is opened over this one / has closed again.
    virtual void willTakeAwayControl() {}
    virtual void willGiveBackControl() {}
    virtual void orientationDidChangeTo(int orientation) {}
    // Whether this page closes when a page opened from it closes.
    virtual bool shouldDismissWhenChildIsDismissed() const { return false; }
    // The page's life; overrides call these first (appear events) or
    // last (disappear events). Each reports to the interstitial's delegate;
    // landingPageDidAppear first has the interstitial `record`.
    virtual void landingPageWillAppear();
    virtual void landingPageDidAppear();
    virtual void landingPageWillDisappear();
    virtual void landingPageDidDisappear();

    // ---- properties ------------------------------------------------------------------------
    AdWispDelegateWrapper* pubDelegate() const { return pubDelegate_.get(); }
    void setPubDelegate(AdWispDelegateWrapper* delegate);
    int allowedOrientations() const { return allowedOrientations_; }
    void setAllowedOrientations(int allowed) { allowedOrientations_ = allowed; }
    AdWispAnalyticsData* analytics() const { return analytics_.get(); }
    void setAnalytics(AdWispAnalyticsData* analytics);
    AdWispInterstitialAd* interstitialAd() const { return interstitialAd_.get(); }
    void setInterstitialAd(AdWispInterstitialAd* interstitial);
    // The banner clicked, or nullptr.
    AdWispView* adView() const;
    uikit::UIView* modalContentView() const { return modalContentView_.get(); }
    uikit::UIImageView* windowScreenshot() const { return windowScreenshot_.get(); }
    bool useWindowScreenshot() const { return useWindowScreenshot_; }
    void setUseWindowScreenshot(bool use) { useWindowScreenshot_ = use; }
    bool showCloseButton() const { return showCloseButton_; }
    void setShowCloseButton(bool show) { showCloseButton_ = show; }
    CGPoint closeButtonOrigin() const { return closeButtonOrigin_; }
    void setCloseButtonOrigin(CGPoint origin) { closeButtonOrigin_ = origin; }
    // Pad-only sizes, kept for the opener; this device never uses them.
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    CGSize resizeFormSheetSize() const { return resizeFormSheetSize_; }
    void setResizeFormSheetSize(CGSize size) { resizeFormSheetSize_ = size; }
    int modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(int style) { modalPresentationStyle_ = style; }
    bool delayAdStartAnimation() const { return delayAdStartAnimation_; }
    void setDelayAdStartAnimation(bool delay) { delayAdStartAnimation_ = delay; }
    bool wantsToTrackChildOrientationChange() const { return wantsToTrackChildOrientationChange_; }
    void setWantsToTrackChildOrientationChange(bool on) { wantsToTrackChildOrientationChange_ = on; }
    bool shouldChangeOrientation() const { return shouldChangeOrientation_; }
    void setShouldChangeOrientation(bool on) { shouldChangeOrientation_ = on; }
    bool shouldTrackOrientation() const { return shouldTrackOrientation_; }
    void setShouldTrackOrientation(bool on) { shouldTrackOrientation_ = on; }
    bool getOrientationNotifications() const { return getOrientationNotifications_; }
    void setGetOrientationNotifications(bool on) { getOrientationNotifications_ = on; }
    bool alwaysGoBackToLastPublisherSupportedOrientation() const { return alwaysGoBack_; }
    void setAlwaysGoBackToLastPublisherSupportedOrientation(bool on) { alwaysGoBack_ = on; }
    AdWispModalHelper* modalHelper() const { return modalHelper_.get(); }
    // Main loop time at which the first page finished opening (0 before).
    double commandeerTime() const { return commandeerTime_; }
    int transitionAnimation() const { return transitionAnimation_; }
    // YES while opening, NO once closing.
    bool transitioningOnScreen() const { return transitioningOnScreen_; }
    // Between the end of its opening and the start of its closing.
    bool isOpen() const { return open_; }
    // Closing has started.
    bool isClosing() const { return closing_; }
    int lastPublisherSupportedOrientation() const { return lastPublisherSupportedOrientation_; }
    int lastAccelerometerBasedOrientation() const { return lastAccelerometerBasedOrientation_; }
    CGRect originalAdViewFrame() const { return originalAdViewFrame_; }

    // The page on screen (not retained), or nullptr.
    static AdWispModalViewController* onScreenModalViewController();
    // Pages between commandeering and the end of closing (tests).
    static int livePageCount();

    // ---- orientation rules ------------------------------------------------------------------
    static bool shouldAutorotate(int allowedOrientations, int orientation);
    // The application frame (portrait screen points) as seen in the
    // orientation, measured from the corner that becomes its top left.
    static CGRect convertApplicationFrame(CGRect frame, int orientation, CGSize screen);
    static CGRect convertApplicationFrame(CGRect frame, int orientation);
    static float radiansFromPortrait(int orientation);
    static float radiansFromOrientation(int orientation);
    static float radiansBetweenOrientations(int from, int to);
    static float normalizeRadians(float radians);
    // Where a window of `bounds` goes when it slides out: down as the
    // player sees it in the orientation.
    static CGRect getExitFrame(int orientation, CGRect bounds);
    // Identity, the application frame's centre, turned by the orientation's
    // angle, bounds of the converted application frame.
    static void setupCenterAndBoundsForFullscreenView(uikit::UIView* view, int orientation);
    // A picture of the window as the screen shows it now, greyed when asked.
    static ns::Ref<uikit::UIImageView> newScreenshotOfWindow(uikit::UIWindow* window, bool addGrayMask);

    // ---- UIViewController ------------------------------------------------------------------
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;
    void viewDidAppear(bool animated) override;

    // Notifications and animation ends.
    void orientationChanged(ns::Object* notification = nullptr);
    void applicationWillResignActive(ns::Object* notification = nullptr);
    void animationDidStop(uikit::CAAnimation* animation, bool finished) override;

    std::string description() const override;

protected:
    ~AdWispModalViewController() override;

private:
    friend class AdWispModalHelper;
    void relinquishScreenInner();
    void closeChainFromTop();
    void setupControllerModalTransition();
    void adStartAnimationDidStop();
    void fadeInDidStop();
    void setupFadeOutAnimation();
    void fadeOutDidStop();
    void setupAdFinishAnimation();
    void landingPageDismissed();
    void innerOrientationChanged();
    void trackOrientation(int orientation);
    void setupWindowScreenshot(int orientation);
    void notifyInterstitialDelegate(void (AdWispInterstitialDelegate::*notify)(AdWispInterstitialAd*));
    bool isFirstPage() const;
    bool isWindowBased() const { return windowBased_; }

    ns::Ref<AdWispDelegateWrapper> pubDelegate_;
    ns::Ref<uikit::UIView> adView_;
    ns::Ref<AdWispInterstitialAd> interstitialAd_;
    ns::Ref<AdWispModalHelper> modalHelper_;
    int transitionAnimation_ = 0;
    bool transitioningOnScreen_ = false;
    CGRect originalAdViewFrame_ = CGRectZero;
    ns::Ref<uikit::UIView> background_;
    ns::Ref<uikit::UIImageView> windowScreenshot_;
    int windowScreenshotOrientation_ = 0;
    bool useWindowScreenshot_ = false;
    ns::Ref<uikit::UIView> modalContentView_;
    CGSize resizeFormSheetSize_ = CGSizeZero;
    CGSize contentSize_ = CGSizeZero;
    int modalPresentationStyle_ = 0;
    bool getOrientationNotifications_ = true;
    bool shouldChangeOrientation_ = true;
    bool shouldTrackOrientation_ = true;
    bool alwaysGoBack_ = false;
    bool wantsToTrackChildOrientationChange_ = false;
    int lastPublisherSupportedOrientation_ = 0;
    int lastAccelerometerBasedOrientation_ = 0;
    int allowedOrientations_ = 2;
    ns::Ref<AdWispAnalyticsData> analytics_;
    double commandeerTime_ = 0;
    bool delayAdStartAnimation_ = false;
    bool showCloseButton_ = false;
    CGPoint closeButtonOrigin_ = CGPointZero;

    ns::Ref<AdWispModalViewController> selfHold_;  // from commandeering to the end of closing
    bool windowBased_ = false;
    bool started_ = false;  // the open animation was set up
    bool fadedOut_ = false;
    bool dismissed_ = false;
    uikit::CAAnimation* openTransition_ = nullptr;  // the slide in running; not retained
    bool open_ = false;
    bool closing_ = false;
    bool dismissWithChild_ = false;  // close when the page over this one closes
    bool observingResign_ = false;
    bool observingOrientation_ = false;
    AdWispModalViewController* childPage_ = nullptr;  // the page opened over this one; not retained
    std::recursive_mutex orientationLock_;
};

class AdWispModalHelper : public ns::Object {
public:
    // `controller`: the publisher's view controller (nil: window-based,
    // unless a page is on screen, which is then presented over).
    bool initWithPreviousViewController(uikit::UIViewController* controller);
    bool init(uikit::UIViewController* controller) { return initWithPreviousViewController(controller); }

    bool hasValidViewController() const { return previousViewController_ != nullptr; }
    bool isFirstAdWispModal() const { return previousAdWispModalViewController_ == nullptr; }
    static bool isValidViewController(uikit::UIViewController* controller) { return controller != nullptr; }
    bool isPublisherSupportedOrientation(int orientation) const;

    void prepareModal(AdWispModalViewController* page);
    void createModalWindow(AdWispModalViewController* page);
    void showModal();
    void setModalAlpha(float alpha);
    void showPreviousWindow();
    void teardownModal();
    void presentModalViewController(AdWispModalViewController* page);
    void dismissModalViewController(AdWispModalViewController* page);
    void grabCurrentKeyWindow(uikit::UIView* adView);
    void checkPublisherSupportedOrientations();
    void hideStatusBarIfNeededBeforeShowing(AdWispModalViewController* page);
    void showStatusBarIfNeededWhenDismissing(AdWispModalViewController* page);
    // Every subview of the window covering the screen in the current
    // orientation is re-added centred on the application frame with its size.
    static void juggleSubviews(uikit::UIWindow* window);
    static void setOnScreenModalViewController(AdWispModalViewController* page);
    // The page below `page` (or none) becomes the page on screen.
    void popOnScreenModalViewController(AdWispModalViewController* page);
    void passBackOrientation(int orientation);
    void sendOrientationChangeToOnScreenModal(AdWispModalViewController* page);
    CGRect getModalBounds() const;
    void setModalFrame(CGRect frame);
    // The page below closes together with this one.
    bool parentWillPop() const;
    void dismissParentIfNeeded();
    void willTakeAwayControl();
    void willGiveBackControl();

    uikit::UIWindow* modalWindow() const { return modalWindow_.get(); }
    uikit::UIWindow* previousKeyWindow() const { return previousKeyWindow_.get(); }
    uikit::UIViewController* previousViewController() const { return previousViewController_.get(); }
    AdWispModalViewController* previousAdWispModalViewController() const { return previousAdWispModalViewController_; }
    int lastPublisherSupportedOrientation() const { return lastPublisherSupportedOrientation_; }
    bool statusBarWasHidden() const { return statusBarWasHidden_; }
    float version() const { return version_; }

private:
    friend class AdWispModalViewController;
    ns::Ref<uikit::UIWindow> modalWindow_;
    ns::Ref<uikit::UIWindow> previousKeyWindow_;
    ns::Ref<uikit::UIViewController> previousViewController_;
    AdWispModalViewController* previousAdWispModalViewController_ = nullptr;  // not retained
    AdWispModalViewController* page_ = nullptr;  // the page this helper shows; not retained (it owns the helper)
    int lastPublisherSupportedOrientation_ = 0;
    // Orientations 1, 2, 4, 3 in that order.
    bool publisherSupportedOrientations_[4] = {false, false, false, false};
    bool statusBarWasHidden_ = true;
    float version_ = 0;
};
