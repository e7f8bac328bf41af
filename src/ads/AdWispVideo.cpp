/*
 * The video ad page: a modal controller that shows a splash (logo, spinner, perhaps a corner done
 * button), then plays the ad's film through a media::MoviePlayer drawn by AdWispVideoPlayerView,
 * with an overlay of title bar, buttons and done button in control mode 2. Control runs init, then
 * loadViewWithBounds (player and splash), then landingPageDidAppear, which schedules startVideo
 * after the splash duration; play shows the film and moviePlayerStarted records the start and
 * builds the overlay. Every end (the film's end, an error, stop, skip) goes through
 * moviePlayBackDidFinish, which either closes the page or turns it into a landing page with
 * overlay and replay button. The flags stopCalled_, closeOnStop_ and alreadyRelinquished_ steer
 * that choice, and landingPageWillDisappear reports the done or skip visit.
 */
#include "ads/AdWispVideo.h"

#include <algorithm>
#include <cmath>

#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispOpener.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UITouch.h"

using namespace uikit;

namespace {

// The most recently initialised controller, handed out by lastPlayerOrNil(); a later init
// overwrites it, and a destructor clears it only while it still points at that controller.
AdWispVideoViewController* lastController = nullptr;  // not retained; cleared by its destructor

std::string localized(const std::string& key) { return AdWispLocalizer::sharedLocalizer()->localizedStringForKey(key); }

// The overlay's hide deadline and this clock are both main run loop time, so showUntil_ and now()
// compare on one scale.
double now() { return ns::RunLoop::main().now(); }

bool isWebURL(const std::string& url) {
    auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// Orientation values 3 and 4 count as landscape for showOverlay; every other value, 0 included,
// counts as portrait.
bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

}  // namespace

// The player is not owned here; the controller owns it and calls detach() before destroying it.
// Controls exist only for the fullscreen control style, which the controller picks for control
// mode 0.
bool AdWispVideoPlayerView::init(CGRect frame, media::MoviePlayer* player) {
    if (!UIView::init(frame)) return false;
    player_ = player;
    setBackgroundColor(UIColor::blackColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const bool controls = player && player->controlStyle() == media::ControlStyle::Fullscreen;
    // Without the player's controls, touches go to what lies over the film.
    setUserInteractionEnabled(controls);
    if (controls) {
        controls_ = ns::adopt(ns::make<media::MovieControlsView>(bounds(), player));
        addSubview(controls_.get());
    }
    return true;
}

// Leaves the animator list so the application never redraws a freed view.
AdWispVideoPlayerView::~AdWispVideoPlayerView() { UIApplication::removeContinuousAnimator(this); }

// Called before the player is destroyed, so neither this view nor its controls touch the freed
// player; also stops the per-frame redraw.
void AdWispVideoPlayerView::detach() {
    player_ = nullptr;
    if (controls_) controls_->detach();
    UIApplication::removeContinuousAnimator(this);
}

// Redraws every tick only while in a window and holding a player; moving out of the window or a
// detached player removes it.
void AdWispVideoPlayerView::didMoveToWindow() {
    if (window() && player_)
        UIApplication::addContinuousAnimator(this);
    else
        UIApplication::removeContinuousAnimator(this);
}

// Draws the player's current frame into the presentation bounds; after detach() nothing is drawn.
void AdWispVideoPlayerView::drawContent(UIRenderer& renderer) {
    if (player_) frame_.draw(renderer, *player_, presentationBounds());
}

// ---- the overlay button

bool AdWispVideoPlayerButton::init(UIImage* image, const std::string& text, UIImage* highlight, AdWispOpener* opener) {
    // A fixed kWidth by kHeight button; the highlight image, hidden until touched, lies under the
    // icon and the label, which are added after it and so sit on top.
    if (!AdWispShineView::init(CGRectMake(0, 0, kWidth, kHeight))) return false;
    setUserInteractionEnabled(true);
    opener_ = ns::Ref<AdWispOpener>(opener);
    highlightView_ = ns::adopt(ns::make<UIImageView>(highlight));
    highlightView_->setBackgroundColor(UIColor::clearColor());
    highlightView_->setOpaque(false);
    highlightView_->setHidden(true);
    addSubview(highlightView_.get());
    iconView_ = ns::adopt(ns::make<UIImageView>(image));
    iconView_->setContentMode(UIViewContentMode::Center);
    addSubview(iconView_.get());
    buttonLabel_ = ns::adopt(ns::make<UILabel>(CGRectZero));
    buttonLabel_->setText(text);
    buttonLabel_->setFont(UIFont::systemFontOfSize(11.5f));
    buttonLabel_->setMinimumFontSize(9);
    buttonLabel_->setAdjustsFontSizeToFitWidth(true);
    buttonLabel_->setTextColor(UIColor::whiteColor());
    buttonLabel_->setBackgroundColor(UIColor::clearColor());
    buttonLabel_->setTextAlignment(UITextAlignment::Center);
    addSubview(buttonLabel_.get());
    // Called directly so the subviews have frames before the first layout pass.
    layoutSubviews();
    return true;
}

AdWispVideoPlayerButton::~AdWispVideoPlayerButton() {
    // The opener is retained here; clearing its publisher delegate leaves it reporting to nobody
    // once the button is gone.
    if (opener_) opener_->setPublisherDelegate(nullptr);
}

void AdWispVideoPlayerButton::layoutSubviews() {
    const CGRect b = bounds();
    const float labelHeight = 14;
    highlightView_->setFrame(b);
    // The icon takes the top, leaving 14 points for the label and 2 of gap; for a 60-point-high
    // button the icon is at y 2, 42 high, the label at y 45, 14 high. The max keeps sizes at zero
    // for tiny bounds.
    iconView_->setFrame(CGRectMake(0, 2, b.size.width, std::max(b.size.height - labelHeight - 2, 0.f)));
    buttonLabel_->setFrame(
        CGRectMake(2, b.size.height - labelHeight - 1, std::max(b.size.width - 4, 0.f), labelHeight));
    layoutDone();
}

void AdWispVideoPlayerButton::setHighlight(bool on) {
    highlighted_ = on;
    highlightView_->setHidden(!on);
}

// Only the first touch of the set is tested; an empty set counts as outside.
bool AdWispVideoPlayerButton::touchInside(const TouchSet& touches) const {
    return !touches.empty() && pointInside(touches.front()->locationInView(this), nullptr);
}

void AdWispVideoPlayerButton::touchesBegan(const TouchSet& touches, UIEvent*) { setHighlight(touchInside(touches)); }

void AdWispVideoPlayerButton::touchesMoved(const TouchSet& touches, UIEvent*) { setHighlight(touchInside(touches)); }

// A press counts only when the finger lifts inside, so dragging out and lifting cancels it.
void AdWispVideoPlayerButton::touchesEnded(const TouchSet& touches, UIEvent*) {
    setHighlight(false);
    if (touchInside(touches)) buttonPressed();
}

void AdWispVideoPlayerButton::touchesCancelled(const TouchSet&, UIEvent*) { setHighlight(false); }

void AdWispVideoPlayerButton::buttonPressed() {
    // Keeps the button alive through the report and the opener even if either drops the last other
    // reference to it; the opener is held the same way.
    ns::Ref<AdWispVideoPlayerButton> keep(this);
    // player_ is the video controller set by setPlayer: it records the page visit and cancels a
    // scheduled close.
    if (player_) player_->recordButtonPress(analyticsPageName_);
    if (opener_) {
        ns::Ref<AdWispOpener> opener = opener_;
        opener->open();
    }
}

// ---- the info

void AdWispVideoInfo::setPubDelegate(AdWispDelegateWrapper* delegate) {
    // Hands the delegate to every button's opener, skipping buttons without one.
    for (const auto& button : overlayButtons)
        if (button->opener()) button->opener()->setPublisherDelegate(delegate);
}

// ---- the overlay

bool AdWispVideoPlayerOverlayView::init(CGRect frame, AdWispVideoInfo* info, AdWispVideoViewController* controller) {
    if (!UIView::init(frame)) return false;
    setUserInteractionEnabled(true);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    alwaysShow_ = kTimed;
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setAutoresizesSubviews(true);
    addTitleBar(info);
    // Only control mode 2 gets the bottom bar of buttons and done button; other modes show just
    // the title bar.
    if (info->controlMode == 2) addControls(info, controller);
    return true;
}

AdWispVideoPlayerOverlayView::~AdWispVideoPlayerOverlayView() {
    // Drops the done button's targets so it sends no more stop actions to the controller.
    if (doneButton_) doneButton_->removeTarget(nullptr);
}

// Every direct subview starts transparent and stays so until show().
void AdWispVideoPlayerOverlayView::didAddSubview(UIView* subview) { subview->setAlpha(0); }

void AdWispVideoPlayerOverlayView::addTitleBar(AdWispVideoInfo* info) {
    const CGRect b = bounds();
    // Width up to 320 makes a 30-point title bar, wider makes 44.
    const bool narrow = b.size.width <= 320;
    const float height = narrow ? 30 : 44;
    titleBar_ = ns::adopt(ns::make<AdWispShineView>(CGRectMake(0, 0, b.size.width, height)));
    unsigned mask = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin |
                    UIViewAutoresizingFlexibleBottomMargin;
    if (ns::device::userInterfaceIdiom() != ns::UserInterfaceIdiom::Pad) mask |= UIViewAutoresizingFlexibleHeight;
    titleBar_->setAutoresizingMask(mask);
    // Narrow bars scale the brand label by width over height: 320 by 480 gives 66.67 and a title
    // of 320 - 12 - 66.67 = 241.33; wider views use 100.
    const float brandWidth = narrow && b.size.height > 0 ? 100 * b.size.width / b.size.height : 100;
    const float titleWidth = std::max(b.size.width - 12 - brandWidth, 0.f);
    titleLabel_ = ns::adopt(ns::make<UILabel>(CGRectMake(4, 4, titleWidth, height - 8)));
    titleLabel_->setText(info->title.value_or(""));
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(14));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumFontSize(12);
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    titleBar_->addSubview(titleLabel_.get());
    // The brand label starts 4 points right of the title label.
    brandLabel_ = ns::adopt(ns::make<UILabel>(CGRectMake(4 + titleWidth + 4, 4, brandWidth, height - 8)));
    brandLabel_->setText(localized("Ads by AdWisp"));
    brandLabel_->setFont(UIFont::systemFontOfSize(11));
    brandLabel_->setTextColor(UIColor::whiteColor());
    brandLabel_->setBackgroundColor(UIColor::clearColor());
    brandLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    titleBar_->addSubview(brandLabel_.get());
    addSubview(titleBar_.get());
}

void AdWispVideoPlayerOverlayView::addControls(AdWispVideoInfo* info, AdWispVideoViewController* controller) {
    const CGRect b = bounds();
    auto bar =
        ns::adopt(ns::make<UIView>(CGRectMake(0, b.size.height - kControlBarHeight, b.size.width, kControlBarHeight)));
    bar->setOpaque(false);
    bar->setBackgroundColor(UIColor::clearColor());
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    float x = 0;
    // Buttons go left to right in kWidth steps: x 0, kWidth, 2 kWidth and so on.
    for (const auto& button : info->overlayButtons) {
        button->setFrame(CGRectMake(x, 0, AdWispVideoPlayerButton::kWidth, AdWispVideoPlayerButton::kHeight));
        bar->addSubview(button.get());
        x += AdWispVideoPlayerButton::kWidth;
    }
    doneButton_ = ns::Ref<UIButton>(createSkipButton(info));
    // 50 by 30, 5 points from the right edge, centred in the bar: (kControlBarHeight - 30) / 2
    // from its top.
    doneButton_->setFrame(CGRectMake(b.size.width - 50 - 5, (kControlBarHeight - 30) / 2, 50, 30));
    doneButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // Without a controller the done button has no action.
    if (controller)
        doneButton_->addTarget(controller, NS_SEL(AdWispVideoViewController::stop), UIControlEventTouchUpInside);
    bar->addSubview(doneButton_.get());
    addSubview(bar.get());
}

UIButton* AdWispVideoPlayerOverlayView::createSkipButton(AdWispVideoInfo* info) {
    // The button is not retained here; callers keep it in a Ref.
    UIButton* button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFont(UIFont::boldSystemFontOfSize(13));
    // Reads Skip when doneButtonSaysSkip is set (setInterstitialAd sets it), Done otherwise.
    changeSkipButton(button, localized(info->doneButtonSaysSkip ? "Skip" : "Done"));
    // The images are used only when both states exist; otherwise the title is red, orange when
    // pressed.
    if (info->doneButtonUpState && info->doneButtonDownState) {
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
        button->setBackgroundImage(info->doneButtonUpState.get(), UIControlStateNormal);
        button->setBackgroundImage(info->doneButtonDownState.get(), UIControlStateHighlighted);
    } else {
        button->setTitleColor(UIColor{1, 0, 0, 1}, UIControlStateNormal);
        button->setTitleColor(UIColor{1, 0.5f, 0, 1}, UIControlStateHighlighted);
    }
    return button;
}

void AdWispVideoPlayerOverlayView::changeSkipButton(UIButton* button, const std::string& text) {
    button->setTitle(text, UIControlStateNormal);
    button->setTitle(text, UIControlStateHighlighted);
}

// Shows at once and clears the deadline, so a pending hider finds none and ends without hiding.
void AdWispVideoPlayerOverlayView::show() {
    for (const auto& v : subviews()) v->setAlpha(1);
    showUntil_.reset();
    showing_ = true;
}

void AdWispVideoPlayerOverlayView::hide() {
    showing_ = false;
    ns::Ref<AdWispVideoPlayerOverlayView> self(this);
    // The block holds the overlay until the fade has run.
    UIView::animateWithDuration(kFadeDuration, [self] {
        for (const auto& v : self->subviews()) v->setAlpha(0);
    });
}

// Zero or negative times become kTouchShowTime. Only one hider is pending at a time; a later call
// just moves the deadline, which the pending hider picks up.
void AdWispVideoPlayerOverlayView::showFor(double seconds) {
    show();
    if (seconds <= 0) seconds = kTouchShowTime;
    if (!selectorRunning_) {
        selectorRunning_ = true;  // the delayed perform holds the overlay until it runs
        ns::performSelector(this, NS_SEL(AdWispVideoPlayerOverlayView::hider), seconds);
    }
    alwaysShow_ = kTimed;
    showUntil_ = now() + seconds;
}

// Hides once the deadline is under 0.1 s away; if it was pushed later, checks again after kRecheck
// and stays the pending one. Example: showFor(5) at t 0 and again at t 3 leave 3 s at t 5, so it
// rechecks until about t 7.9, then hides.
void AdWispVideoPlayerOverlayView::hider() {
    if (showing_ && showUntil_ && *showUntil_ - now() < 0.1) {
        showUntil_.reset();
        hide();
    } else if (showing_ && showUntil_) {
        ns::performSelector(this, NS_SEL(AdWispVideoPlayerOverlayView::hider), kRecheck);
        return;
    }
    // Reached with no deadline or when already hidden: the next showFor schedules a new hider.
    selectorRunning_ = false;
}

void AdWispVideoPlayerOverlayView::touchesBegan(const TouchSet&, UIEvent*) {
    // kAlways (the landing page) ignores touches; a shown overlay hides, kWhilePortrait shows
    // without a timer, otherwise the show is timed.
    if (alwaysShow_ == kAlways) return;
    if (showing_)
        hide();
    else if (alwaysShow_ == kWhilePortrait)
        show();
    else
        showFor(kTouchShowTime);
}

// ---- the page

int AdWispVideoViewController::audioRouteForName(const std::optional<std::string>& name) {
    // Example: nullopt and "Speaker" give 0, "Headphone" and "Headset" give 1, "" gives 2, any
    // other name 4.
    if (!name || *name == "Speaker") return 0;
    if (*name == "Headphone" || *name == "Headset") return 1;
    if (name->empty()) return 2;
    return 4;
}

int AdWispVideoViewController::audioRoute() {
    // The desktop names no routes; its output is the speaker.
    return audioRouteForName(std::string("Speaker"));
}

AdWispVideoViewController* AdWispVideoViewController::lastPlayerOrNil() { return lastController; }

// Fails without info. The flag true means the film's end schedules no close; setInterstitialAd
// turns it off. Every overlay button reports its presses to this controller.
bool AdWispVideoViewController::init(AdWispVideoInfo* info) {
    if (!AdWispModalViewController::init() || !info) return false;
    setGetOrientationNotifications(true);
    setShouldChangeOrientation(false);
    setShouldTrackOrientation(true);
    setAlwaysGoBackToLastPublisherSupportedOrientation(true);
    setWantsToTrackChildOrientationChange(true);
    shouldKeepOverlayShowingAtEnd_ = true;
    info_ = ns::Ref<AdWispVideoInfo>(info);
    for (const auto& button : info_->overlayButtons) button->setPlayer(this);
    lastController = this;
    return true;
}

AdWispVideoViewController::~AdWispVideoViewController() {
    // The buttons belong to the shared info; only those still pointing here are cleared, since a
    // later controller given the same info takes them over in its init.
    if (lastController == this) lastController = nullptr;
    if (info_)
        for (const auto& button : info_->overlayButtons)
            if (button->player() == this) button->setPlayer(nullptr);
    if (skipButton_) skipButton_->removeTarget(nullptr);
    if (replayButton_) replayButton_->removeTarget(nullptr);
    // The player view lets go of the player before player_, a member, is destroyed after this
    // body.
    if (playerView_) playerView_->detach();
    if (player_) {
        player_->setObserver(nullptr);
        player_->stop();
    }
}

// Called after init, since it writes into info_: an interstitial's page closes kCloseAfterEnd
// after the film ends, and its done button reads Skip.
void AdWispVideoViewController::setInterstitialAd(AdWispInterstitialAd* ad) {
    AdWispModalViewController::setInterstitialAd(ad);
    shouldKeepOverlayShowingAtEnd_ = false;
    info_->doneButtonSaysSkip = true;
}

// ---- layout

void AdWispVideoViewController::loadViewWithBounds(CGRect) {
    setupMoviePlayer();
    // setupMoviePlayer leaves player_ null when the page is closing, and then no splash is built.
    if (!player_) return;  // closing
    setupBrandingView();
}

void AdWispVideoViewController::setupMoviePlayer() {
    const std::optional<std::string>& url = info_->videoURL;
    // A missing or non-web address is logged and the page closes on the next run loop turn, not
    // during view loading; the lambda keeps the controller alive until then.
    if (!url || !isWebURL(*url)) {
        // Ads name their films by http or https address; nothing else is played.
        ns::Log("<AdWisp> No playable video address: %@", url.value_or("(null)"));
        ns::Ref<AdWispVideoViewController> self(this);
        ns::RunLoop::main().perform([self] { self->close(); });
        return;
    }
    player_ = std::make_unique<media::MoviePlayer>();
    player_->setObserver(this);
    // Autoplay is off: play() starts the film once the splash time is over.
    player_->setShouldAutoplay(false);
    // The player's own controls (Done, play/pause, position) for control
    // mode 0; the client's overlay, or nothing, otherwise.
    player_->setControlStyle(info_->controlMode == 0 ? media::ControlStyle::Fullscreen : media::ControlStyle::None);
    const int mode = info_->scalingMode;
    // Values 0 to 3 map to the player's scaling modes as they stand; any other value, say 7 or -1,
    // gives AspectFit.
    player_->setScalingMode(mode >= 0 && mode <= 3 ? media::ScalingMode(mode) : media::ScalingMode::AspectFit);
    player_->setContentURL(*url);
    UIView* container = modalContentView();
    container->setBackgroundColor(UIColor::blackColor());
    // The view exists now but play() inserts it, at index 0 behind the splash.
    playerView_ = ns::adopt(ns::make<AdWispVideoPlayerView>(container->bounds(), player_.get()));
    player_->prepareToPlay();
}

void AdWispVideoViewController::setupBrandingView() {
    UIView* container = modalContentView();
    const CGRect b = container->bounds();
    // The corner button appears when asked for on the splash, or in any mode but 2.
    if (info_->doneButtonOnSplash || info_->controlMode != 2) {
        // Without the client's controls the splash (and, without the
        // player's controls, the film) would have no way out but its end:
        // the done button stands in the corner.
        skipButton_ = ns::Ref<UIButton>(AdWispVideoPlayerOverlayView::createSkipButton(info_.get()));
        // 50 by 30, 5 points from the right and 10 from the bottom.
        skipButton_->setFrame(CGRectMake(b.size.width - 50 - 5, b.size.height - 30 - 10, 50, 30));
        skipButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
        skipButton_->addTarget(this, NS_SEL(AdWispVideoViewController::skip), UIControlEventTouchUpInside);
    }
    // The splash goes in first so the corner button lies above it.
    addLogoAndSpinner();
    if (skipButton_) container->addSubview(skipButton_.get());
}

void AdWispVideoViewController::addLogoAndSpinner() {
    UIView* container = modalContentView();
    const CGRect b = container->bounds();
    brandingView_ = ns::adopt(ns::make<UIView>(b));
    brandingView_->setBackgroundColor(UIColor::blackColor());
    brandingView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (info_->splash) {
        logoView_ = ns::adopt(ns::make<UIImageView>(info_->splash.get()));
        logoView_->setBackgroundColor(UIColor::blackColor());
        logoView_->setContentMode(UIViewContentMode::Center);
        logoView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                       UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        const CGSize s = logoView_->bounds().size;
        // Logo and spinner are centred with floored offsets: on 320 by 480 the 32-point spinner
        // sits at (144, 224).
        logoView_->setCenter(CGPointMake(std::floor(b.size.width / 2), std::floor(b.size.height / 2)));
        logoView_->setFrame(CGRectMake(std::floor((b.size.width - s.width) / 2),
                                       std::floor((b.size.height - s.height) / 2), s.width, s.height));
        brandingView_->addSubview(logoView_.get());
    }
    container->addSubview(brandingView_.get());
    spinner_ = ns::adopt(ns::make<UIActivityIndicatorView>(
        CGRectMake(std::floor((b.size.width - 32) / 2), std::floor((b.size.height - 32) / 2), 32, 32)));
    spinner_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    spinner_->startAnimating();
    container->addSubview(spinner_.get());
}

// ---- start

void AdWispVideoViewController::landingPageDidAppear() {
    AdWispModalViewController::landingPageDidAppear();
    // Without a player nothing starts; startPending_ keeps a second appearance from scheduling a
    // second start.
    if (!player_ || startPending_) return;
    startPending_ = true;  // the delayed perform holds the page until the film starts
    // A negative splash duration starts at once.
    ns::performSelector(this, NS_SEL(AdWispVideoViewController::startVideo), std::max(info_->splashDuration, 0.0));
}

void AdWispVideoViewController::startVideo() {
    startPending_ = false;
    // A stop during the splash or a vanished player means nothing starts.
    if (stopCalled_ || !player_) return;
    // The overlay's done button, or the player's own, takes over.
    if (skipButton_ && (info_->controlMode == 2 || info_->controlMode == 0)) {
        // The target goes first, so a tap during the fade does nothing.
        skipButton_->removeTarget(this);
        ns::Ref<UIButton> button = skipButton_;
        UIView::animateWithDuration(
            kDoneButtonFade, [button] { button->setAlpha(0); }, [button](bool) { button->removeFromSuperview(); });
        skipButton_ = nullptr;
    }
    play();
}

void AdWispVideoViewController::play() {
    if (!player_) return;
    // The end flags are reset so a replayed film can end and report again.
    originalOrientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    moviePlayBackDidFinishCalled_ = false;
    movieRanUntilEnd_ = false;
    player_->play();
    UIView* container = modalContentView();
    playerView_->setFrame(container->bounds());
    // Index 0 puts the film behind the splash until moviePlayerStarted fades the rest.
    container->insertSubview(playerView_.get(), 0);
    moviePlayerStarted();
}

void AdWispVideoViewController::moviePlayerStarted() {
    // A stop that arrived meanwhile is carried out again with its close choice instead of starting
    // the film.
    if (stopCalled_) {
        stop(closeOnStop_);
        return;
    }
    recordStart();
    // Hides everything but the film and the corner button, the splash and spinner included;
    // moveOverlayToLandingPage shows them again.
    for (const auto& v : modalContentView()->subviews())
        if (v.get() != playerView_.get() && v.get() != skipButton_.get()) v->setAlpha(0);
    customizeMoviePlayer();
}

void AdWispVideoViewController::customizeMoviePlayer() {
    // Only control mode 2 gets the overlay; a previous overlay is replaced.
    if (info_->controlMode != 2) return;
    if (overlay_) overlay_->removeFromSuperview();
    UIView* container = modalContentView();
    overlay_ = ns::adopt(ns::make<AdWispVideoPlayerOverlayView>(container->bounds(), info_.get(), this));
    container->addSubview(overlay_.get());
    ns::Ref<AdWispVideoViewController> self(this);
    // The overlay is shown on the next run loop turn, once it is in the view tree.
    ns::RunLoop::main().perform([self] { self->showOverlay(); });
}

void AdWispVideoViewController::showOverlay() {
    if (!overlay_) return;
    // Landscape shows it for kOverlayTime; portrait keeps it until touched.
    if (isLandscape(UIApplication::sharedApplication()->statusBarOrientation())) {
        overlay_->showFor(kOverlayTime);
    } else {
        overlay_->setAlwaysShow(AdWispVideoPlayerOverlayView::kWhilePortrait);
        overlay_->show();
    }
}

// ---- the end

void AdWispVideoViewController::playbackFinished(media::FinishReason reason, const std::string& error) {
    moviePlayBackDidFinish(reason, error);
}

void AdWispVideoViewController::moviePlayBackDidFinish(media::FinishReason reason, const std::string& error) {
    ns::Ref<AdWispVideoViewController> keep(this);
    if (!error.empty()) {
        // An error is handled once: it marks a closing stop, shows a notice and skips after
        // kErrorSkipDelay, and skip's stop then closes the page through this method.
        if (failed_) return;
        failed_ = true;
        // Nothing more plays: the page skips once the player has read the notice.
        stopCalled_ = closeOnStop_ = true;
        ns::Log("<AdWisp> The video could not be played: %@", error);
        auto alert = ns::makeRef<UIAlertView>(std::string(), localized("This movie could not be played."), nullptr,
                                              localized("OK"));
        alert->show();
        ns::performSelector(this, NS_SEL(AdWispVideoViewController::skip), kErrorSkipDelay);
        return;
    }
    // Each play reports its end once; play() resets the flag.
    if (moviePlayBackDidFinishCalled_) return;
    moviePlayBackDidFinishCalled_ = true;
    // A film left with the player's Done did not run to its end.
    if (!stopCalled_ && reason == media::FinishReason::PlaybackEnded) movieRanUntilEnd_ = true;
    UIApplication* app = UIApplication::sharedApplication();
    const int deviceOrientation = lastAccelerometerBasedOrientation();
    // When the device's orientation is known (not 0) and differs, the status bar follows it.
    if (deviceOrientation != 0 && deviceOrientation != app->statusBarOrientation())
        app->setStatusBarOrientation(deviceOrientation);
    cleanupMoviePlayer();
    // Closes on a closing stop, or on an unstopped end with nothing to show afterwards (no replay
    // and no interaction buttons); any other end, stopForAnotherMovie included, becomes the
    // landing page.
    if ((stopCalled_ && closeOnStop_) ||
        (!stopCalled_ && !info_->hasReplayButton() && !info_->hasInteractionButtons())) {
        close();
        return;
    }
    moveOverlayToLandingPage();
    // Without a button press or a replay, an interstitial closes kCloseAfterEnd later.
    if (!shouldKeepOverlayShowingAtEnd_)
        ns::performSelector(this, NS_SEL(AdWispVideoViewController::close), kCloseAfterEnd);
}

void AdWispVideoViewController::cleanupMoviePlayer() {
    // The view lets go before the player is destroyed so nothing draws from it.
    if (playerView_) {
        playerView_->detach();
        playerView_->removeFromSuperview();
        playerView_ = nullptr;
    }
    if (!player_) return;
    // player_ is empty before stop(), and the observer is cleared first, so stopping sends no
    // finish back here; the player is destroyed at the end of this scope. A second call does
    // nothing.
    std::unique_ptr<media::MoviePlayer> player = std::move(player_);
    player->setObserver(nullptr);
    player->stop();
    player->setInitialPlaybackTime(-1);
}

void AdWispVideoViewController::moveOverlayToLandingPage() {
    UIView* container = modalContentView();
    // Re-adds the splash view, which now forms the landing page's background.
    if (brandingView_) container->addSubview(brandingView_.get());
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->removeFromSuperview();
        spinner_ = nullptr;
    }
    // Undoes the fade of moviePlayerStarted.
    for (const auto& v : container->subviews()) v->setAlpha(1);
    // A stop before the film started leaves no overlay, so mode 2 builds one here.
    if (!overlay_ && info_->controlMode == 2)
        overlay_ = ns::adopt(ns::make<AdWispVideoPlayerOverlayView>(container->bounds(), info_.get(), this));
    if (overlay_) {
        container->addSubview(overlay_.get());
        overlay_->setAlwaysShow(AdWispVideoPlayerOverlayView::kAlways);
        overlay_->show();
    }
    // The replay button is made once and reused on later ends.
    if (info_->hasReplayButton() && !replayButton_) {
        UIImage* up = info_->replayButtonUpState.get();
        replayButton_ = ns::Ref<UIButton>(UIButton::buttonWithType(UIButtonType::Custom));
        replayButton_->setBackgroundImage(up, UIControlStateNormal);
        replayButton_->setBackgroundImage(info_->replayButtonDownState.get(), UIControlStateHighlighted);
        replayButton_->setTitle(localized("Replay"), UIControlStateNormal);
        replayButton_->setFont(UIFont::boldSystemFontOfSize(16));
        replayButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        replayButton_->setTitleColor(UIColor{0.5f, 0.5f, 0.5f, 0.5f}, UIControlStateHighlighted);
        const CGSize s = up->size();
        const CGRect b = container->bounds();
        replayButton_->setFrame(CGRectMake(std::floor((b.size.width - s.width) / 2),
                                           std::floor((b.size.height - s.height) / 2), s.width, s.height));
        // Moves the title right by 0.67 of the image height, cut to whole points: a 90-point-high
        // image gives 60.
        replayButton_->setTitleEdgeInsets(UIEdgeInsets{0, float(int(0.67f * s.height)), 0, 0});
        replayButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                           UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                           UIViewAutoresizingFlexibleBottomMargin);
        replayButton_->addTarget(this, NS_SEL(AdWispVideoViewController::restart), UIControlEventTouchUpInside);
    }
    // The replay button lies over the overlay, which takes the touches of the
    // rest of the page.
    if (replayButton_) {
        replayButton_->setAlpha(1);
        container->addSubview(replayButton_.get());
    }
}

// Keeps the end page from closing by itself from now on, removes the landing page, resets the stop
// flags and plays again at once, without the splash wait. A failed setup schedules the close and
// stops here.
void AdWispVideoViewController::restart() {
    ns::Ref<AdWispVideoViewController> keep(this);
    shouldKeepOverlayShowingAtEnd_ = true;
    cancelPendingClose();
    if (replayButton_) {
        replayButton_->removeFromSuperview();
        replayButton_ = nullptr;
    }
    if (overlay_) {
        overlay_->removeFromSuperview();
        overlay_ = nullptr;
    }
    if (brandingView_) {
        brandingView_->removeFromSuperview();
        brandingView_ = nullptr;
    }
    cleanupMoviePlayer();
    stopCalled_ = closeOnStop_ = false;
    setupMoviePlayer();
    if (!player_) return;
    addLogoAndSpinner();
    play();
}

// ---- stopping

void AdWispVideoViewController::stop() { stop(true); }

// Stops the film but keeps the page, which then shows its landing page.
void AdWispVideoViewController::stopForAnotherMovie() { stop(false); }

// With a player it is torn down and its end reported as a user exit, which closes or shows the
// landing page by closePage; without one, only a closing stop closes the page.
void AdWispVideoViewController::stop(bool closePage) {
    ns::Ref<AdWispVideoViewController> keep(this);
    stopCalled_ = true;
    closeOnStop_ = closePage;
    if (player_) {
        cleanupMoviePlayer();
        moviePlayBackDidFinish(media::FinishReason::UserExited, {});
    } else if (closePage) {
        cancelPendingClose();
        close();
    }
}

// The corner button's target is dropped before the closing stop.
void AdWispVideoViewController::skip() {
    if (skipButton_) {
        skipButton_->removeTarget(this);
        skipButton_ = nullptr;
    }
    stop(true);
}

// Cancels only scheduled closes, leaving a pending start or skip.
void AdWispVideoViewController::cancelPendingClose() {
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(AdWispVideoViewController::close));
}

void AdWispVideoViewController::close() {
    // Runs once: all scheduled calls on this controller are cancelled before the screen is given
    // up.
    if (alreadyRelinquished_) return;
    alreadyRelinquished_ = true;
    ns::cancelPreviousPerformRequests(this);
    startPending_ = false;
    relinquishScreen();
}

// ---- analytics

void AdWispVideoViewController::recordStart() {
    // "video" marks a started film even without analytics, so recordStop reports done rather than
    // skip.
    if (AdWispAnalyticsData* a = analytics()) a->recordVisit(a->httpHostName() + "/video");
    analyticsEventsPosted_.insert("video");
}

void AdWispVideoViewController::recordButtonPress(const std::optional<std::string>& pageName) {
    shouldKeepOverlayShowingAtEnd_ = true;
    cancelPendingClose();
    // Each page name is reported once; a nameless press only keeps the page open. Example: presses
    // of map, map, call report /map with event=interaction, nothing, then /call without an event.
    if (!pageName || analyticsEventsPosted_.count(*pageName)) return;
    AdWispParams extras;
    if (!buttonsPressed_) extras["event"] = "interaction";
    buttonsPressed_ = true;
    analyticsEventsPosted_.insert(*pageName);
    if (AdWispAnalyticsData* a = analytics()) a->recordVisit(a->httpHostName() + "/" + *pageName, extras);
}

void AdWispVideoViewController::recordStop(bool completed) {
    AdWispAnalyticsData* a = analytics();
    if (!a) return;
    // A started film reports /done, with event=completed when it ran to its end; an unstarted one
    // reports /skip with startvisit=1.
    if (analyticsEventsPosted_.count("video")) {
        AdWispParams extras;
        if (completed) extras["event"] = "completed";
        a->recordVisit(a->httpHostName() + "/done", extras);
    } else {
        a->recordVisit(a->httpHostName() + "/skip", AdWispParams{{"startvisit", "1"}});
    }
}

void AdWispVideoViewController::landingPageWillDisappear() {
    // However the page closes (its buttons, the end, the application going
    // inactive), nothing plays or starts on it any more.
    alreadyRelinquished_ = true;
    ns::cancelPreviousPerformRequests(this);
    startPending_ = false;
    stopCalled_ = true;
    cleanupMoviePlayer();
    recordStop(movieRanUntilEnd_);
    AdWispModalViewController::landingPageWillDisappear();
}

// ---- a page over this one

void AdWispVideoViewController::setHidden(bool hide) {
    hidden_ = hide;
    ns::Ref<AdWispVideoViewController> self(this);
    UIView* page = view();
    if (hide) {
        // Touches stop at once on hiding; on showing they resume only after the fade, and only if
        // no hide came in between.
        page->setUserInteractionEnabled(false);
        UIView::animateWithDuration(kFadeOutTime, [page] { page->setAlpha(0); });
    } else {
        UIView::animateWithDuration(
            kFadeInTime, [page] { page->setAlpha(1); },
            [self, page](bool) {
                if (!self->hidden_) page->setUserInteractionEnabled(true);
            });
    }
}

void AdWispVideoViewController::willTakeAwayControl() {
    AdWispModalViewController::willTakeAwayControl();
    // Another page takes over: this one fades and its film stops without closing, leaving the
    // landing page.
    setHidden(true);
    if (player_) stopForAnotherMovie();
}

void AdWispVideoViewController::willGiveBackControl() {
    AdWispModalViewController::willGiveBackControl();
    setHidden(false);
    // The overlay, faded while hidden, is shown again.
    if (overlay_) overlay_->show();
}
