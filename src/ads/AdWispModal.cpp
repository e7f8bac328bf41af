/*
 * Takes the screen over from a banner for a landing page and gives it back. The page is either
 * presented from the publisher's view controller or, when there is none to use, shown in a window
 * of its own (windowBased_). Opening runs commandeerScreenFromAdView, setupAdStartAnimation,
 * adStartAnimationDidStop and fadeInDidStop; closing runs relinquishScreen, relinquishScreenInner,
 * setupFadeOutAnimation, fadeOutDidStop, setupAdFinishAnimation and landingPageDismissed, each
 * step guarded by a flag so a late animation handler repeats nothing. Pages stack: each page's
 * AdWispModalHelper knows the page below, that page points up through childPage_, and gOnScreen
 * names the top open page. A page holds itself through selfHold_ from taking the screen until its
 * dismissal, and calls from other threads are posted to the main thread.
 */
#include "ads/AdWispModal.h"

#include <cmath>
#include <cstdlib>

#include "ads/AdWispAd.h"
#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispView.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

using namespace uikit;

namespace {

// Set in fadeInDidStop and moved down in popOnScreenModalViewController; because it does not keep
// the page alive, the destructor clears it.
AdWispModalViewController* gOnScreen = nullptr;  // not retained
// Counts pages from commandeerScreenFromAdView until landingPageDismissed.
int gLivePages = 0;

constexpr float kPi = 3.14159265358979f;

double now() { return ns::RunLoop::main().now(); }

int statusBarOrientation() { return UIApplication::sharedApplication()->statusBarOrientation(); }

// Orientations are numbered 1 to 4; 1 and 2 keep the screen's width and height, while 3 and 4 swap
// them (see convertApplicationFrame).
bool validOrientation(int o) { return o >= 1 && o <= 4; }

CGPoint midPoint(CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }

// A rotation by a multiple of pi/2 without stray 1e-8 terms.
CGAffineTransform rightAngleRotation(float radians) {
    // The sine and cosine of a quarter turn come back as tiny non-zero values; snapping entries
    // within 1e-5 of an integer keeps the rotation an exact swap of axes, so rotated bounds stay
    // whole.
    CGAffineTransform t = CGAffineTransformMakeRotation(radians);
    for (CGFloat* v : {&t.a, &t.b, &t.c, &t.d})
        if (std::fabs(*v - std::round(*v)) < 1e-5f) *v = std::round(*v);
    return t;
}

// Index of an orientation among the publisher's answers (1, 2, 4, 3).
int supportIndex(int orientation) {
    // Follows the order {1, 2, 4, 3} in which checkPublisherSupportedOrientations asks the
    // publisher; any other value gives -1, which counts as unsupported.
    switch (orientation) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 3: return 3;
    default: return -1;
    }
}

}  // namespace

// ---- orientation rules ----------------------------------------------------------------------

bool AdWispModalViewController::shouldAutorotate(int allowed, int orientation) {
    // With allowed 0 the page keeps to 1 and 2, with allowed 1 to 3 and 4; any other value allows
    // all four.
    if (allowed == 0) return orientation == 1 || orientation == 2;
    if (allowed == 1) return orientation == 3 || orientation == 4;
    return true;
}

CGRect AdWispModalViewController::convertApplicationFrame(CGRect f, int orientation, CGSize screen) {
    const float W = screen.width, H = screen.height;
    // With a 320 x 480 screen and the frame (0, 20, 320, 460), orientation 2 gives (0, 0, 320,
    // 460), 3 gives (20, 0, 460, 320) and 4 gives (0, 0, 460, 320).
    switch (orientation) {
    case 2:
        return CGRectMake(W - (f.origin.x + f.size.width), H - (f.origin.y + f.size.height), f.size.width,
                          f.size.height);
    case 3: return CGRectMake(f.origin.y, W - (f.origin.x + f.size.width), f.size.height, f.size.width);
    case 4: return CGRectMake(H - (f.origin.y + f.size.height), f.origin.x, f.size.height, f.size.width);
    default: return f;
    }
}

CGRect AdWispModalViewController::convertApplicationFrame(CGRect frame, int orientation) {
    return convertApplicationFrame(frame, orientation, UIScreen::mainScreen()->bounds().size);
}

// The turn from orientation 1; radiansFromOrientation below uses the opposite sign for 3 and 4.
float AdWispModalViewController::radiansFromPortrait(int orientation) {
    switch (orientation) {
    case 2: return kPi;
    case 3: return -kPi / 2;
    case 4: return kPi / 2;
    default: return 0;
    }
}

float AdWispModalViewController::radiansFromOrientation(int orientation) {
    switch (orientation) {
    case 2: return kPi;
    case 3: return kPi / 2;
    case 4: return -kPi / 2;
    default: return 0;
    }
}

float AdWispModalViewController::radiansBetweenOrientations(int from, int to) {
    // Numbers the orientations in the order 1, 3, 2, 4 so that each step is a quarter turn. From 1
    // to 4 is (3 - 0 + 4) % 4 = 3 quarter turns, and from 4 to 1 is one; an unknown orientation
    // gives no turn.
    auto index = [](int o) {
        switch (o) {
        case 1: return 0;
        case 3: return 1;
        case 2: return 2;
        case 4: return 3;
        default: return -1;
        }
    };
    const int a = index(from), b = index(to);
    if (a < 0 || b < 0) return 0;
    return float((b - a + 4) % 4) * (kPi / 2);
}

float AdWispModalViewController::normalizeRadians(float r) {
    // An infinite value would never leave the loops, so it is returned unchanged; any finite
    // result lies in [-pi, pi], e.g. 3pi/2 becomes -pi/2.
    if (!std::isfinite(r)) return r;
    while (r > kPi) r -= 2 * kPi;
    while (r < -kPi) r += 2 * kPi;
    return r;
}

// Moves the bounds one whole height or width away (up for 2, left for 3, right for 4, down
// otherwise) as the end frame of the slide-out.
CGRect AdWispModalViewController::getExitFrame(int orientation, CGRect b) {
    switch (orientation) {
    case 2: return CGRectMake(b.origin.x, b.origin.y - b.size.height, b.size.width, b.size.height);
    case 3: return CGRectMake(b.origin.x - b.size.width, b.origin.y, b.size.width, b.size.height);
    case 4: return CGRectMake(b.origin.x + b.size.width, b.origin.y, b.size.width, b.size.height);
    default: return CGRectMake(b.origin.x, b.origin.y + b.size.height, b.size.width, b.size.height);
    }
}

void AdWispModalViewController::setupCenterAndBoundsForFullscreenView(UIView* view, int orientation) {
    if (!view) return;
    const CGRect app = UIScreen::mainScreen()->applicationFrame();
    // The view is centred on the application frame, turned, and given the application frame's size
    // as seen in that orientation, e.g. 460 x 320 for 3 or 4 on a 320 x 480 screen with a 20-high
    // bar.
    view->setTransform(CGAffineTransformIdentity);
    view->setCenter(midPoint(app));
    view->setTransform(rightAngleRotation(radiansFromOrientation(orientation)));
    const CGRect seen = convertApplicationFrame(app, orientation);
    view->setBounds(CGRectMake(0, 0, seen.size.width, seen.size.height));
}

// ---- the page ----------------------------------------------------------------------------------

bool AdWispModalViewController::init() { return UIViewController::init(); }

AdWispModalViewController::~AdWispModalViewController() {
    // Besides the observers, a page that dies while gOnScreen names it clears gOnScreen, and its
    // background leaves the window it was put in.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (gOnScreen == this) gOnScreen = nullptr;
    if (background_) background_->removeFromSuperview();
}

AdWispModalViewController* AdWispModalViewController::onScreenModalViewController() { return gOnScreen; }

int AdWispModalViewController::livePageCount() { return gLivePages; }

// adView_ holds any UIView; this is null when it is not an AdWispView.
AdWispView* AdWispModalViewController::adView() const { return dynamic_cast<AdWispView*>(adView_.get()); }

void AdWispModalViewController::setPubDelegate(AdWispDelegateWrapper* delegate) { pubDelegate_ = delegate; }
void AdWispModalViewController::setAnalytics(AdWispAnalyticsData* analytics) { analytics_ = analytics; }
void AdWispModalViewController::setInterstitialAd(AdWispInterstitialAd* interstitial) {
    interstitialAd_ = interstitial;
}

// A page without a helper, i.e. not on screen, counts as first.
bool AdWispModalViewController::isFirstPage() const { return !modalHelper_ || modalHelper_->isFirstAdWispModal(); }

std::string AdWispModalViewController::description() const {
    return ns::format("<%@ = %@ | animation = %i%s%s>", className(), addressString(), transitionAnimation_,
                      open_ ? " | open" : "", closing_ ? " | closing" : "");
}

bool AdWispModalViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return shouldAutorotate(allowedOrientations_, orientation);
}

void AdWispModalViewController::commandeerScreenFromAdView(UIView* view, int animation,
                                                           AdWispDelegateWrapper* delegate) {
    // Off the main thread the call is posted there, with references that keep the page, banner and
    // wrapper alive until it runs.
    if (!ns::isMainThread()) {
        ns::Ref<AdWispModalViewController> self(this);
        ns::Ref<UIView> banner(view);
        ns::Ref<AdWispDelegateWrapper> wrapper(delegate);
        ns::performOnMainThread([self, banner, animation, wrapper] {
            self->commandeerScreenFromAdView(banner.get(), animation, wrapper.get());
        });
        return;
    }
    // selfHold_ is set only while the page holds the screen, so a second call before dismissal is
    // logged and ignored.
    if (selfHold_) {
        ns::Log("<AdWisp> %@ is already on screen", description());
        return;
    }
    selfHold_ = ns::Ref<AdWispModalViewController>(this);
    ++gLivePages;
    // Reset so that a page dismissed earlier can take the screen again.
    started_ = open_ = closing_ = fadedOut_ = dismissed_ = dismissWithChild_ = false;
    childPage_ = nullptr;
    commandeerTime_ = 0;
    pubDelegate_ = delegate;
    modalHelper_ = ns::adopt(ns::make<AdWispModalHelper>(delegate ? delegate->currentViewController() : nullptr));
    modalHelper_->page_ = this;
    // With no controller to present from, the page goes into its own window and animates that
    // window itself.
    windowBased_ = !modalHelper_->hasValidViewController();

    // Only window-based pages follow status bar rotation through this notification; fadeOutDidStop
    // removes the observer.
    if (windowBased_ && getOrientationNotifications_ && !observingOrientation_) {
        NSNotificationCenter::defaultCenter()->addObserver(this, NS_SEL(AdWispModalViewController::orientationChanged),
                                                           UIApplicationDidChangeStatusBarOrientationNotification);
        observingOrientation_ = true;
    }
    // Both start at the current bar, so fadeOutDidStop has an orientation to go back to even when
    // no rotation was seen.
    lastPublisherSupportedOrientation_ = lastAccelerometerBasedOrientation_ = statusBarOrientation();
    transitioningOnScreen_ = true;

    if (view && !dynamic_cast<AdWispView*>(view))
        ns::Log("<AdWisp> Warning: adView class was not right kind of class!");
    adView_ = view;
    // The banner stops refreshing while its page is up; landingPageDismissed restarts it.
    if (AdWispView* banner = adView())
        if (AdWispController* c = banner->controller()) c->cancelRefreshes();

    if (!windowBased_ && useWindowScreenshot_) {
        windowScreenshot_ = newScreenshotOfWindow(UIApplication::sharedApplication()->keyWindow(), true);
        windowScreenshotOrientation_ = statusBarOrientation();
    }
    if (windowBased_) modalHelper_->grabCurrentKeyWindow(view);
    // Links the page below to this one, so closing the lower page closes this one first
    // (closeChainFromTop).
    if (AdWispModalViewController* below = modalHelper_->previousAdWispModalViewController()) below->childPage_ = this;

    // Only the first page of a stack tells the publisher it is taking the screen.
    if (isFirstPage() && pubDelegate_) pubDelegate_->willPresentFullScreenModal();
    modalHelper_->hideStatusBarIfNeededBeforeShowing(this);
    modalHelper_->checkPublisherSupportedOrientations();
    transitionAnimation_ = animation;

    // Kind 1 grows a grey background from the banner's frame in window coordinates. A window-based
    // page whose banner is on no window falls back to the fade (0), while a presented page keeps
    // kind 1, which setupControllerModalTransition shows as a cross-dissolve.
    if (animation == 1) {
        if (view && view->window()) {
            originalAdViewFrame_ = view->convertRectToView(view->bounds(), nullptr);
            if (windowBased_) background_ = ns::adopt(ns::make<UIView>(originalAdViewFrame_));
        } else if (windowBased_) {
            // Nothing to grow from: the page fades in instead.
            transitionAnimation_ = 0;
        }
    }

    UIView* pageView = this->view();
    // Touches stay off until fadeInDidStop, so nothing on the page reacts while it animates in.
    pageView->setUserInteractionEnabled(false);
    if (!windowBased_) {
        setupControllerModalTransition();
        modalHelper_->presentModalViewController(this);
    } else {
        modalHelper_->prepareModal(this);
    }

    // All page content goes into modalContentView_, which fills the page and clips;
    // loadViewWithBounds builds the subclass's views into it, and the slide and the fades animate
    // it.
    modalContentView_ = ns::adopt(ns::make<UIView>(pageView->bounds()));
    modalContentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    modalContentView_->setOpaque(false);
    modalContentView_->setBackgroundColor(UIColor::clearColor());
    modalContentView_->setClipsToBounds(true);
    pageView->setOpaque(false);
    pageView->setBackgroundColor(UIColor::clearColor());
    pageView->addSubview(modalContentView_);
    loadViewWithBounds(modalContentView_->bounds());
    if (modalHelper_) modalHelper_->willTakeAwayControl();

    // With delayAdStartAnimation_ set, the caller must run setupAdStartAnimation later; until then
    // the page is prepared but not shown.
    if (!delayAdStartAnimation_) setupAdStartAnimation();
}

void AdWispModalViewController::setupControllerModalTransition() {
    // Cross-dissolve for the fade and grow kinds, cover vertical otherwise.
    setModalTransitionStyle(transitionAnimation_ == 0 || transitionAnimation_ == 1
                                ? UIModalTransitionStyle::CrossDissolve
                                : UIModalTransitionStyle::CoverVertical);
}

void AdWispModalViewController::setupAdStartAnimation() {
    // started_ keeps the opening animation to one run, and a page that has begun closing does not
    // open.
    if (!selfHold_ || started_ || closing_) return;
    started_ = true;
    ns::Ref<AdWispModalViewController> self(this);
    // A presented page has no window of its own to animate, so it goes straight on.
    if (!windowBased_) {
        adStartAnimationDidStop();
        return;
    }
    // The grey background expands from the banner's frame to the whole screen over kGrowDuration;
    // the handler holds the page until it runs.
    if (transitionAnimation_ == 1 && background_) {
        UIWindow* bannerWindow = adView_ ? adView_->window() : nullptr;
        background_->setBackgroundColor(UIColor{0.2f, 0.2f, 0.2f, 0.9f});
        background_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        if (bannerWindow) bannerWindow->addSubview(background_);
        UIView::beginAnimations("AdWispModalBackgroundExpand");
        UIView::setAnimationDuration(kGrowDuration);
        UIView::setAnimationDidStopHandler([self](const std::string&, bool) { self->adStartAnimationDidStop(); });
        background_->setFrame(UIScreen::mainScreen()->bounds());
        UIView::commitAnimations();
        return;
    }
    // The slide shows the window at once and moves the content in from the top. Its end arrives
    // through animationDidStop, which recognises it by openTransition_, and so skips
    // adStartAnimationDidStop.
    if (transitionAnimation_ == 2) {
        landingPageWillAppear();
        modalHelper_->showModal();
        modalContentView_->setAlpha(1);
        auto slide = ns::makeRef<CATransition>(CATransition::Type::MoveIn, CATransition::Subtype::FromTop);
        slide->setDuration(kSlideDuration);
        slide->setTimingFunction(CAMediaTimingFunction(CAMediaTimingFunction::Name::EaseOut));
        slide->setDelegate(this);
        openTransition_ = slide.get();
        modalContentView_->layer()->addAnimation(slide.get(), "transition");
        return;
    }
    adStartAnimationDidStop();
}

void AdWispModalViewController::animationDidStop(CAAnimation* animation, bool) {
    // Only the slide in leads on; its end after closing began is ignored.
    if (animation != openTransition_) return;
    openTransition_ = nullptr;
    if (transitioningOnScreen_) fadeInDidStop();
}

void AdWispModalViewController::adStartAnimationDidStop() {
    // A page closed during its grow animation, or already dismissed (no helper), goes no further.
    if (closing_ || !modalHelper_) return;
    ns::Ref<AdWispModalViewController> self(this);
    landingPageWillAppear();
    if (!windowBased_) {
        if (modalContentView_) modalContentView_->setAlpha(1);
        fadeInDidStop();
        return;
    }
    // A window-based page fades both its window and its content from 0 to 1 over kFadeDuration
    // before it counts as open.
    modalHelper_->setModalAlpha(0);
    modalHelper_->showModal();
    modalContentView_->setAlpha(0);
    UIView::beginAnimations("LandingPageFadeIn");
    UIView::setAnimationDuration(kFadeDuration);
    UIView::setAnimationDidStopHandler([self](const std::string&, bool) { self->fadeInDidStop(); });
    modalHelper_->setModalAlpha(1);
    modalContentView_->setAlpha(1);
    UIView::commitAnimations();
}

void AdWispModalViewController::fadeInDidStop() {
    // open_ makes this run once, and closing_ keeps a page that began closing during its animation
    // from opening.
    if (closing_ || open_ || !modalHelper_) return;
    ns::Ref<AdWispModalViewController> self(this);
    const bool first = isFirstPage();
    // Only the first page sets commandeerTime_, and only once it is open; relinquishScreenInner
    // uses it for the engagement interval.
    if (first) commandeerTime_ = now();
    AdWispModalHelper::setOnScreenModalViewController(this);
    open_ = true;
    view()->setUserInteractionEnabled(true);
    landingPageDidAppear();
    if (first && pubDelegate_) pubDelegate_->didPresentFullScreenModal();
    // A window-based page is not presented by a controller, so its did-appear is sent here.
    if (windowBased_ && !closing_) UIViewController::sendDidAppear(this, true);
}

void AdWispModalViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Only the first page of a stack, while it holds the screen and is not closing, lays itself
    // out again and starts watching for the app resigning active.
    if (!selfHold_ || closing_ || !isFirstPage()) return;
    orientationChanged();
    if (modalContentView_) {
        const CGRect b = view()->bounds();
        modalContentView_->setBounds(CGRectMake(0, 0, b.size.width, b.size.height));
        modalContentView_->setCenter(midPoint(b));
    }
    if (!windowBased_ && windowScreenshot_) setupWindowScreenshot(statusBarOrientation());
    if (!observingResign_) {
        NSNotificationCenter::defaultCenter()->addObserver(
            this, NS_SEL(AdWispModalViewController::applicationWillResignActive),
            UIApplicationWillResignActiveNotification);
        observingResign_ = true;
    }
}

// Leaving the app closes the page, along with any pages over it.
void AdWispModalViewController::applicationWillResignActive(ns::Object*) { relinquishScreen(); }

// ---- life reports ------------------------------------------------------------------------------------

void AdWispModalViewController::notifyInterstitialDelegate(
    void (AdWispInterstitialDelegate::*notify)(AdWispInterstitialAd*)) {
    // The interstitial is held for the call, and its delegate is looked up only when the call
    // runs, so a delegate that is gone by then is skipped; a page without an interstitial reports
    // nothing.
    ns::Ref<AdWispInterstitialAd> interstitial = interstitialAd_;
    if (!interstitial) return;
    auto call = [interstitial, notify] {
        if (AdWispInterstitialDelegate* d = interstitial->interstitialDelegate()) (d->*notify)(interstitial.get());
    };
    if (ns::isMainThread())
        call();
    else
        ns::performOnMainThread(call, true);
}

void AdWispModalViewController::landingPageWillAppear() {
    notifyInterstitialDelegate(&AdWispInterstitialDelegate::landingPageWillAppear);
}

void AdWispModalViewController::landingPageDidAppear() {
    // record() runs each time the page appears, before the delegate is told.
    if (interstitialAd_) interstitialAd_->record();
    notifyInterstitialDelegate(&AdWispInterstitialDelegate::landingPageDidAppear);
}

void AdWispModalViewController::landingPageWillDisappear() {
    notifyInterstitialDelegate(&AdWispInterstitialDelegate::landingPageWillDisappear);
}

void AdWispModalViewController::landingPageDidDisappear() {
    notifyInterstitialDelegate(&AdWispInterstitialDelegate::landingPageDidDisappear);
}

// ---- closing -----------------------------------------------------------------------------------------

void AdWispModalViewController::relinquishScreen() {
    if (!ns::isMainThread()) {
        ns::Ref<AdWispModalViewController> self(this);
        ns::performOnMainThread([self] { self->relinquishScreen(); });
        return;
    }
    // A page that does not hold the screen, or is already closing, ignores the call.
    if (!selfHold_ || closing_) return;
    if (childPage_) {
        closeChainFromTop();
        return;
    }
    relinquishScreenInner();
}

void AdWispModalViewController::closeChainFromTop() {
    // The pages over this one close first, each taking the one below along.
    AdWispModalViewController* top = this;
    while (top->childPage_ && !top->childPage_->closing_) top = top->childPage_;
    // Every page from this one up to, but not including, the top is marked dismissWithChild_, so
    // parentWillPop makes each dismissal close the page below. With A under B under C, A's call
    // marks A and B; C closes, then B, then A. A child already closing stops the walk, and the
    // page under it closes now.
    for (AdWispModalViewController* p = this; p && p != top; p = p->childPage_) p->dismissWithChild_ = true;
    if (top == this)
        relinquishScreenInner();
    else
        top->relinquishScreen();
}

void AdWispModalViewController::relinquishScreenInner() {
    if (!selfHold_ || closing_) return;
    ns::Ref<AdWispModalViewController> self(this);
    // closing_ is set first, so repeated calls and late opening handlers stop at their guards.
    closing_ = true;
    transitioningOnScreen_ = false;
    open_ = false;
    if (observingResign_) {
        NSNotificationCenter::defaultCenter()->removeObserver(this, UIApplicationWillResignActiveNotification);
        observingResign_ = false;
    }
    modalHelper_->showStatusBarIfNeededWhenDismissing(this);
    landingPageWillDisappear();
    view()->setUserInteractionEnabled(false);
    // Opened at 100.0 s and closed at 112.5 s gives an interval of 12.5.
    if (isFirstPage()) {
        // The time the page was up goes into the click summary (not when it
        // never finished opening).
        if (commandeerTime_ > 0)
            if (AdWispView* banner = adView())
                if (AdWispController* c = banner->controller())
                    if (AdWispAd* ad = c->currentlyDisplayedAd()) ad->setEngagementInterval(now() - commandeerTime_);
        if (pubDelegate_) pubDelegate_->willDismissFullScreenModal();
    }
    modalHelper_->willGiveBackControl();
    // The will-disappear is sent by hand, and only to a window-based page that is appearing.
    if (windowBased_ && isAppearing()) UIViewController::sendWillDisappear(this, true);
    setupFadeOutAnimation();
}

void AdWispModalViewController::setupFadeOutAnimation() {
    ns::Ref<AdWispModalViewController> self(this);
    // A presented page, or one without a window, skips straight to the end of the fade.
    if (!windowBased_ || !modalHelper_->modalWindow()) {
        fadeOutDidStop();
        return;
    }
    if (transitionAnimation_ == 2) {
        // The slide-out moves the content view, or the window, one full size away in the bar's
        // current orientation.
        const CGRect exit = getExitFrame(statusBarOrientation(), modalHelper_->getModalBounds());
        AdWispModalHelper* helper = modalHelper_.get();
        UIView::animateWithDuration(
            kSlideDuration, [helper, exit] { helper->setModalFrame(exit); }, [self](bool) { self->fadeOutDidStop(); },
            UIViewAnimationCurve::EaseOut);
        return;
    }
    UIView::beginAnimations("LandingPageFadeOut");
    UIView::setAnimationDuration(kFadeDuration);
    UIView::setAnimationDidStopHandler([self](const std::string&, bool) { self->fadeOutDidStop(); });
    modalHelper_->setModalAlpha(0);
    if (modalContentView_) modalContentView_->setAlpha(0);
    // The background first comes to the page's frame; setupAdFinishAnimation then shrinks it back
    // to the banner.
    if (background_) background_->setFrame(view()->frame());
    UIView::commitAnimations();
}

void AdWispModalViewController::fadeOutDidStop() {
    // fadedOut_ makes the rest of closing run once.
    if (fadedOut_ || !modalHelper_) return;
    fadedOut_ = true;
    ns::Ref<AdWispModalViewController> self(this);
    if (windowBased_ && modalContentView_) {
        modalContentView_->removeFromSuperview();
        modalContentView_ = nullptr;
    }
    // Give the status bar back the orientation the publisher had.
    UIApplication* app = UIApplication::sharedApplication();
    const int bar = app->statusBarOrientation();
    int restore = 0;
    // Three cases in order: with alwaysGoBack_, the last publisher-supported orientation; else
    // lastAccelerometerBasedOrientation_ when it differs from the bar and the publisher supports
    // it; else the last supported one when the bar differs from it and is unsupported. With bar 3,
    // last seen 3, last supported 1 and a publisher that supports only 1 and 2, the result is 1. A
    // restore of 0 leaves the bar alone.
    if (alwaysGoBack_)
        restore = lastPublisherSupportedOrientation_;
    else if (bar != lastAccelerometerBasedOrientation_ &&
             modalHelper_->isPublisherSupportedOrientation(lastAccelerometerBasedOrientation_))
        restore = lastAccelerometerBasedOrientation_;
    else if (bar != lastPublisherSupportedOrientation_ && !modalHelper_->isPublisherSupportedOrientation(bar))
        restore = lastPublisherSupportedOrientation_;
    if (validOrientation(restore)) app->setStatusBarOrientation(restore);

    modalHelper_->showStatusBarIfNeededWhenDismissing(this);
    if (observingOrientation_) {
        NSNotificationCenter::defaultCenter()->removeObserver(this,
                                                              UIApplicationDidChangeStatusBarOrientationNotification);
        observingOrientation_ = false;
    }
    // The window that was key before the page took the screen becomes key again.
    modalHelper_->showPreviousWindow();
    setupAdFinishAnimation();
}

void AdWispModalViewController::setupAdFinishAnimation() {
    ns::Ref<AdWispModalViewController> self(this);
    // Only a background still in a window shrinks back to the banner's frame; otherwise dismissal
    // finishes at once.
    if (background_ && background_->superview()) {
        UIView::beginAnimations("AdWispModalBackgroundShrink");
        UIView::setAnimationDuration(kGrowDuration);
        UIView::setAnimationDidStopHandler([self](const std::string&, bool) { self->landingPageDismissed(); });
        background_->setFrame(originalAdViewFrame_);
        UIView::commitAnimations();
        return;
    }
    landingPageDismissed();
}

void AdWispModalViewController::landingPageDismissed() {
    // dismissed_ and the helper check keep dismissal to one run; the helper is held locally
    // because modalHelper_ is cleared at the end.
    if (dismissed_ || !modalHelper_) return;
    dismissed_ = true;
    ns::Ref<AdWispModalViewController> self(this);
    ns::Ref<AdWispModalHelper> helper = modalHelper_;
    const bool first = helper->isFirstAdWispModal();
    // The first page gives the publisher its did-dismiss and restarts the banner's refreshes.
    if (first) {
        if (pubDelegate_) pubDelegate_->didDismissFullScreenModal();
        if (AdWispView* banner = adView())
            if (AdWispController* c = banner->controller()) c->setupRefresh();
    }
    if (background_) {
        background_->removeFromSuperview();
        background_ = nullptr;
    }
    if (adView_) {
        adView_->setHidden(false);
        adView_ = nullptr;
    }
    // gOnScreen falls back to the page below before this one leaves.
    helper->popOnScreenModalViewController(this);
    if (!windowBased_) {
        // When the page below will close too, its dismissal takes this one along, so this page is
        // not dismissed on its own.
        if (!helper->parentWillPop()) helper->dismissModalViewController(this);
    } else {
        view()->removeFromSuperview();
        helper->teardownModal();
    }
    // Unlinks from the page below, so that page no longer closes this one first.
    if (AdWispModalViewController* below = helper->previousAdWispModalViewController())
        if (below->childPage_ == this) below->childPage_ = nullptr;
    // The page below then closes if it always goes with its child or was marked by
    // closeChainFromTop.
    helper->dismissParentIfNeeded();
    landingPageDidDisappear();
    if (windowBased_ && isAppearing()) UIViewController::sendDidDisappear(this, true);
    if (childPage_) childPage_ = nullptr;
    modalHelper_ = nullptr;
    openTransition_ = nullptr;
    --gLivePages;
    // The page lives to the end of this run-loop turn.
    autorelease();
    // retain() and the pending autorelease balance the release of selfHold_ below: the count drops
    // by one now and by one more when the pool drains.
    retain();
    selfHold_ = nullptr;
}

// ---- orientation ----------------------------------------------------------------------------------

void AdWispModalViewController::orientationChanged(ns::Object*) {
    ns::Ref<AdWispModalViewController> self(this);
    if (!ns::isMainThread()) {
        ns::performOnMainThread([self] { self->orientationChanged(); });
        return;
    }
    // The lock is per page; being recursive, it lets the handling re-enter on the same thread
    // without blocking.
    std::lock_guard<std::recursive_mutex> lock(orientationLock_);
    innerOrientationChanged();
}

void AdWispModalViewController::innerOrientationChanged() {
    // No accelerometer here: the device is held as the status bar shows.
    const int bar = statusBarOrientation();
    const int device = bar;
    if (device == bar) lastAccelerometerBasedOrientation_ = device;
    // Tracked orientations are remembered and handed to the page below; the page is laid out again
    // only when it changes orientation and allows the bar's current one.
    if (shouldTrackOrientation_) trackOrientation(bar);
    if (shouldChangeOrientation_ && shouldAutorotate(allowedOrientations_, bar) && isViewLoaded())
        setupCenterAndBoundsForFullscreenView(view(), bar);
    orientationDidChangeTo(bar);
    // The first window-based page forwards the change to the page on screen, so pages stacked over
    // it turn too.
    if (modalHelper_) modalHelper_->sendOrientationChangeToOnScreenModal(this);
}

void AdWispModalViewController::trackOrientation(int orientation) {
    // Only orientations the publisher supports are remembered, as the one fadeOutDidStop may go
    // back to.
    if (!modalHelper_ || !modalHelper_->isPublisherSupportedOrientation(orientation)) return;
    lastPublisherSupportedOrientation_ = orientation;
    modalHelper_->passBackOrientation(orientation);
}

void AdWispModalViewController::setupWindowScreenshot(int orientation) {
    if (!windowScreenshot_ || !isViewLoaded()) return;
    UIView* v = view();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGRect seen = convertApplicationFrame(UIScreen::mainScreen()->applicationFrame(), orientation);
    // The screenshot keeps the screen's full size and is turned by the angle from 1 to the
    // orientation it was taken in, plus the turn since then: taken in 1 and shown in 3 gives 0 +
    // pi/2. It goes to the back of the page, under the content.
    windowScreenshot_->setTransform(CGAffineTransformIdentity);
    windowScreenshot_->setBounds(CGRectMake(0, 0, screen.size.width, screen.size.height));
    windowScreenshot_->setCenter(CGPointMake(seen.size.width / 2, seen.size.height / 2));
    const float angle = normalizeRadians(radiansFromPortrait(windowScreenshotOrientation_) +
                                         radiansBetweenOrientations(windowScreenshotOrientation_, orientation));
    windowScreenshot_->setTransform(rightAngleRotation(angle));
    if (windowScreenshot_->superview() != v) v->insertSubview(windowScreenshot_, 0);
}

ns::Ref<UIImageView> AdWispModalViewController::newScreenshotOfWindow(UIWindow* window, bool addGrayMask) {
    if (!window) return {};
    UIImage* picture = window->snapshotImage();
    if (!picture) return {};
    // The optional mask is half-transparent grey over the whole picture and resizes with it; no
    // window or no picture gives an empty reference.
    auto view = ns::adopt(ns::make<UIImageView>(picture));
    view->setFrame(window->bounds());
    if (addGrayMask) {
        auto mask = ns::adopt(ns::make<UIView>(view->bounds()));
        mask->setBackgroundColor(UIColor{0.5f, 0.5f, 0.5f, 0.5f});
        mask->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view->addSubview(mask);
    }
    return view;
}

// ---- the modal helper ------------------------------------------------------------------------------

bool AdWispModalHelper::initWithPreviousViewController(UIViewController* controller) {
    // The system version is read as a number, e.g. "3.1.2" gives 3.1.
    version_ = float(std::atof(ns::device::systemVersion().c_str()));
    // With a page already on screen, the new page stacks on it. Otherwise the publisher's
    // controller is used only from version 3.0, and only when its view is loaded and on a window.
    if (gOnScreen) {
        previousViewController_ = gOnScreen;
    } else if (version_ >= 3.0f && isValidViewController(controller) && controller->isViewLoaded() &&
               controller->view()->window()) {
        // A controller whose view is on no window could present nothing the
        // player would see: such a page is window-based instead.
        previousViewController_ = controller;
    }
    // Null unless the previous controller is one of these pages.
    previousAdWispModalViewController_ = dynamic_cast<AdWispModalViewController*>(previousViewController_.get());
    return true;
}

bool AdWispModalHelper::isPublisherSupportedOrientation(int orientation) const {
    const int i = supportIndex(orientation);
    return i >= 0 && publisherSupportedOrientations_[i];
}

void AdWispModalHelper::prepareModal(AdWispModalViewController* page) { createModalWindow(page); }

void AdWispModalHelper::createModalWindow(AdWispModalViewController* page) {
    // One window per helper; it stays hidden until showModal.
    if (modalWindow_ || !page) return;
    modalWindow_ = ns::adopt(ns::make<UIWindow>(UIScreen::mainScreen()->bounds()));
    modalWindow_->setHidden(true);
    modalWindow_->setOpaque(false);
    modalWindow_->setBackgroundColor(UIColor::clearColor());
    UIView* v = page->view();
    v->setUserInteractionEnabled(false);
    const int bar = statusBarOrientation();
    // The page view is turned to the bar when it may turn; otherwise it simply fills the window.
    if (page->shouldChangeOrientation() &&
        AdWispModalViewController::shouldAutorotate(page->allowedOrientations(), bar))
        AdWispModalViewController::setupCenterAndBoundsForFullscreenView(v, bar);
    else
        v->setFrame(modalWindow_->bounds());
    modalWindow_->addSubview(v);
}

void AdWispModalHelper::showModal() {
    if (!modalWindow_) return;
    modalWindow_->makeKeyAndVisible();
    // The will-appear is sent by hand once the window shows, unless the page is already appearing.
    if (page_ && !page_->isAppearing()) UIViewController::sendWillAppear(page_, true);
}

void AdWispModalHelper::setModalAlpha(float alpha) {
    if (modalWindow_) modalWindow_->setAlpha(alpha);
}

void AdWispModalHelper::showPreviousWindow() {
    if (!modalWindow_) return;
    if (previousKeyWindow_) previousKeyWindow_->makeKeyAndVisible();
}

void AdWispModalHelper::teardownModal() {
    if (!modalWindow_) return;
    ns::Ref<UIWindow> window = modalWindow_;
    // The member is cleared before the window goes, so a call made meanwhile finds no window.
    modalWindow_ = nullptr;
    // Pages still presented over this one go with the window.
    if (page_ && page_->modalViewController()) page_->dismissModalViewControllerAnimated(false);
    window->setHidden(true);
    if (window->isKeyWindow() && previousKeyWindow_) previousKeyWindow_->makeKeyWindow();
    // A copy of the list is walked because removing a subview changes the window's own list.
    for (auto sub : std::vector<ns::Ref<UIView>>(window->subviews())) sub->removeFromSuperview();
}

void AdWispModalHelper::presentModalViewController(AdWispModalViewController* page) {
    if (!previousViewController_ || !page) return;
    UIWindow* window = previousViewController_->isViewLoaded() ? previousViewController_->view()->window() : nullptr;
    // More than one subview on the publisher's window only triggers a warning; the page is
    // presented anyway.
    if (window && window->subviews().size() > 1) {
        ns::Log(
            "<AdWisp> Warning!  Only the UIViewController's view can be attached to the window.  Please fix your "
            "code by removing any calls to [window addSubview:] except for [window addSubview:myViewController.view].");
        std::string subviews;
        for (const auto& sub : window->subviews()) subviews += (subviews.empty() ? "" : ", ") + sub->description();
        ns::Log("window.subviews:  (%@)", subviews);
        ns::Log("viewController.view:  %@", previousViewController_->view()->description());
    }
    previousViewController_->presentModalViewController(page, true);
}

void AdWispModalHelper::dismissModalViewController(AdWispModalViewController* page) {
    if (!previousViewController_ || !page) return;
    // The presenter (the publisher's screen may be presented for by its
    // navigation controller) takes the page away with any page over it.
    UIViewController* presenter = page->parentViewController();
    // The page is dismissed only when its presenter still shows it as its modal.
    if (presenter && presenter->modalViewController() == page) presenter->dismissModalViewControllerAnimated(true);
}

void AdWispModalHelper::grabCurrentKeyWindow(UIView* adView) {
    // The first page returns to the key window, or to the banner's window when no window is key.
    if (!gOnScreen) {
        UIWindow* key = UIApplication::sharedApplication()->keyWindow();
        previousKeyWindow_ = key ? key : (adView ? adView->window() : nullptr);
        return;
    }
    AdWispModalHelper* below = gOnScreen->modalHelper();
    // Over a page that closes with its child, the new page returns to wherever that page would and
    // takes on its status bar state. Otherwise it returns to the on-screen page's window and
    // presents from the same controller.
    if (gOnScreen->shouldDismissWhenChildIsDismissed() && below) {
        previousKeyWindow_ = below->previousKeyWindow_;
        statusBarWasHidden_ = below->statusBarWasHidden_;
    } else {
        previousKeyWindow_ = gOnScreen->isViewLoaded() ? gOnScreen->view()->window() : nullptr;
        if (below) previousViewController_ = below->previousViewController_;
    }
}

void AdWispModalHelper::checkPublisherSupportedOrientations() {
    // All four answers start false, so with no controller to ask, every orientation counts as
    // unsupported.
    for (bool& b : publisherSupportedOrientations_) b = false;
    UIViewController* answerer = previousViewController_.get();
    // Without a previous controller, the answer comes from the first subview of the previous key
    // window whose next responder is a view controller.
    if (!answerer) {
        lastPublisherSupportedOrientation_ = statusBarOrientation();
        if (previousKeyWindow_)
            for (const auto& sub : previousKeyWindow_->subviews())
                if (auto* c = dynamic_cast<UIViewController*>(sub->nextResponder())) {
                    answerer = c;
                    break;
                }
    }
    if (!answerer) return;
    const int order[4] = {1, 2, 4, 3};
    for (int i = 0; i < 4; ++i)
        publisherSupportedOrientations_[i] = answerer->shouldAutorotateToInterfaceOrientation(order[i]);
}

void AdWispModalHelper::hideStatusBarIfNeededBeforeShowing(AdWispModalViewController* page) {
    // Only pages of full-screen style (0) record whether the bar was hidden.
    if (page && page->modalPresentationStyle() != 0) return;
    // The bar is never shown here; remember that it was hidden.
    statusBarWasHidden_ = UIApplication::sharedApplication()->isStatusBarHidden();
}

void AdWispModalHelper::showStatusBarIfNeededWhenDismissing(AdWispModalViewController*) {
    // Nothing happens when the bar was hidden or the page below is of full-screen style; otherwise
    // a page with its own window refits the previous window's screen-sized views.
    if (statusBarWasHidden_) return;
    if (previousAdWispModalViewController_ && previousAdWispModalViewController_->modalPresentationStyle() == 0) return;
    if (modalWindow_ && previousKeyWindow_) juggleSubviews(previousKeyWindow_);
}

void AdWispModalHelper::juggleSubviews(UIWindow* window) {
    if (!window) return;
    const int bar = statusBarOrientation();
    const CGRect app = UIScreen::mainScreen()->applicationFrame();
    const CGRect screenSeen = AdWispModalViewController::convertApplicationFrame(UIScreen::mainScreen()->bounds(), bar);
    const CGRect appSeen = AdWispModalViewController::convertApplicationFrame(app, bar);
    for (auto sub : std::vector<ns::Ref<UIView>>(window->subviews())) {
        // Only subviews as large as the whole screen, as seen now, are refitted to the application
        // frame. With a 320 x 480 screen and a 20-high bar in orientation 1, a 320 x 480 view
        // becomes 320 x 460 centred at (160, 250); removing and re-adding also brings it to the
        // front.
        if (!CGSizeEqualToSize(sub->bounds().size, screenSeen.size)) continue;
        sub->removeFromSuperview();
        sub->setCenter(midPoint(app));
        sub->setBounds(CGRectMake(0, 0, appSeen.size.width, appSeen.size.height));
        window->addSubview(sub);
    }
}

void AdWispModalHelper::setOnScreenModalViewController(AdWispModalViewController* page) { gOnScreen = page; }

void AdWispModalHelper::popOnScreenModalViewController(AdWispModalViewController* page) {
    // Only the page named as on screen, or no page, hands the place to the page below, so a lower
    // page's dismissal leaves the top one in place.
    if (gOnScreen == page || gOnScreen == nullptr) gOnScreen = previousAdWispModalViewController_;
}

void AdWispModalHelper::passBackOrientation(int orientation) {
    // Passed down only when the page below asks for its children's orientation changes; that
    // page's trackOrientation then passes it further down.
    if (previousAdWispModalViewController_ && previousAdWispModalViewController_->wantsToTrackChildOrientationChange())
        previousAdWispModalViewController_->trackOrientation(orientation);
}

void AdWispModalHelper::sendOrientationChangeToOnScreenModal(AdWispModalViewController* page) {
    // Forwards only for the first page of a stack, only when it has its own window, and only from
    // version 3.0.
    if (version_ < 3.0f || !isFirstAdWispModal() || !modalWindow_) return;
    if (gOnScreen && gOnScreen != page) gOnScreen->orientationChanged();
}

CGRect AdWispModalHelper::getModalBounds() const {
    // With a previous controller, the bounds are those of the on-screen page's content view (this
    // helper's page when none is on screen); otherwise they are the window's.
    if (previousViewController_) {
        AdWispModalViewController* shown = gOnScreen ? gOnScreen : page_;
        if (shown && shown->modalContentView()) return shown->modalContentView()->bounds();
        return CGRectZero;
    }
    return modalWindow_ ? modalWindow_->bounds() : CGRectZero;
}

void AdWispModalHelper::setModalFrame(CGRect frame) {
    if (previousViewController_) {
        AdWispModalViewController* shown = gOnScreen ? gOnScreen : page_;
        if (shown && shown->modalContentView()) shown->modalContentView()->setFrame(frame);
        return;
    }
    if (modalWindow_) modalWindow_->setFrame(frame);
}

// True when the page below is not already closing and either always closes with its child or was
// marked by closeChainFromTop.
bool AdWispModalHelper::parentWillPop() const {
    AdWispModalViewController* below = previousAdWispModalViewController_;
    return below && !below->closing_ && (below->shouldDismissWhenChildIsDismissed() || below->dismissWithChild_);
}

void AdWispModalHelper::dismissParentIfNeeded() {
    if (!parentWillPop()) return;
    ns::Ref<AdWispModalViewController> below(previousAdWispModalViewController_);
    below->relinquishScreen();
}

void AdWispModalHelper::willTakeAwayControl() {
    // Control changes go to the page below only.
    if (previousAdWispModalViewController_) previousAdWispModalViewController_->willTakeAwayControl();
}

void AdWispModalHelper::willGiveBackControl() {
    if (previousAdWispModalViewController_) previousAdWispModalViewController_->willGiveBackControl();
}
