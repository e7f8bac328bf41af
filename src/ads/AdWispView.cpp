/*
 * Builds ad views for a slot, sizes a slot view, and drives each slot through an AdWispController
 * that holds the displayed ad and at most one loading ad. A slot view creates its controller,
 * which requests the first ad at once. When an ad loads, the controller builds its view, tags it
 * as the live one and centres it; a refreshed ad replaces it behind a turn-over of a cached
 * picture of the old view. The refresh timer follows the displayed ad's nextRefresh and stops
 * while the app is inactive. The controller also handles clicks, the search page and hiding the ad
 * when the slot is too small.
 */
#include "ads/AdWispView.h"

#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispSearch.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/URL.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UITurnOver.h"

namespace {
// Set by setCurrent; while null, current() returns the function-local defaults.
AdWispAdViews* installedViews = nullptr;
// Marks the live ad view among the slot's subviews; taggedAdView looks only for this tag, so an
// outgoing view is set to tag 0 during a swap.
constexpr int kAdViewTag = 1;
// The length of the turn-over and also the delay before swapFinished runs, so the picture is
// removed just as the animation ends.
constexpr double kSwapDuration = 0.7;

// The outgoing ad view of a swap, kept for the length of the turn-over.
class SwapContext : public ns::Object {
public:
    // Holds strong references to the picture and the slot, so both stay alive until swapFinished
    // receives this context.
    bool init(uikit::UIView* old, uikit::UIView* slot) {
        old_ = ns::Ref<uikit::UIView>(old);
        slot_ = ns::Ref<uikit::UIView>(slot);
        return true;
    }
    ns::Ref<uikit::UIView> old_, slot_;
};
// A picture of a drawn view as an image view at the same place.
ns::Ref<uikit::UIView> pictureOfDrawnView(uikit::UIDrawnView* drawn, CGRect frame) {
    // Returns an empty reference when nothing was drawn or the width is not positive; this also
    // keeps the division below off zero.
    if (drawn->pixels().empty() || drawn->bounds().size.width <= 0) return {};
    cg::Image image;
    image.width = std::uint32_t(drawn->pixelWidth());
    image.height = std::uint32_t(drawn->pixelHeight());
    image.alphaInfo = cg::AlphaInfo::PremultipliedLast;
    image.pixels = drawn->pixels();
    // Pixels per point, for example 640 pixels over 320 points gives 2.
    const float scale = float(drawn->pixelWidth()) / drawn->bounds().size.width;
    auto view = ns::makeRef<uikit::UIImageView>(uikit::UIImage::imageWithImage(image, scale));
    view->setFrame(frame);
    return ns::Ref<uikit::UIView>(view.get());
}

// The cached picture of an outgoing ad view for the turn-over: what it drew
// and its pictures one level down (the action icon, a flex ad's images).
ns::Ref<uikit::UIView> pictureOf(uikit::UIView* view) {
    // Takes no touches and copies the background. The view's own drawing goes at its bounds, its
    // subviews at their frames. Only one level of subviews is copied, hidden ones and other kinds
    // of views are left out.
    auto picture = ns::makeRef<uikit::UIView>(view->frame());
    picture->setUserInteractionEnabled(false);
    picture->setBackgroundColor(view->backgroundColor());
    if (auto* drawn = dynamic_cast<uikit::UIDrawnView*>(view))
        if (auto p = pictureOfDrawnView(drawn, drawn->bounds())) picture->addSubview(p.get());
    for (const auto& sub : view->subviews()) {
        if (sub->isHidden()) continue;
        if (auto* iv = dynamic_cast<uikit::UIImageView*>(sub.get())) {
            auto copy = ns::makeRef<uikit::UIImageView>(iv->image());
            copy->setFrame(iv->frame());
            picture->addSubview(copy.get());
        } else if (auto* drawn = dynamic_cast<uikit::UIDrawnView*>(sub.get())) {
            if (auto p = pictureOfDrawnView(drawn, drawn->frame())) picture->addSubview(p.get());
        }
    }
    return picture;
}
}  // namespace

// ---- ad views

ns::Ref<AdWispSingleAdView> AdWispAdViews::newSingleAdView(AdWispAd* ad, CGRect frame) {
    // A flex ad uses its own container view, and a missing container gives an empty result, so no
    // ad view is added to the slot.
    if (AdWispFlexAd* flex = ad->flexAd()) {
        ns::Ref<AdWispSingleAdView> container(flex->containerView());
        if (!container) return {};
        container->setFrame(frame);
        container->setAd(ad);
        return container;
    }
    // An ad whose data holds "markup" gets no view from these defaults.
    if (ad->adData().contains("markup")) return {};
    if (ad->medium() == AdWispAd::kMediumSearch) {
        auto search = ns::makeRef<AdWispSearchAdView>(frame);
        search->setAd(ad);
        return search;
    }
    auto view = ns::makeRef<AdWispOldSchoolSingleAdView>(frame);
    view->setAd(ad);
    return view;
}

AdWispAdViews& AdWispAdViews::current() {
    static AdWispAdViews defaults;
    // Installed views win over the defaults.
    return installedViews ? *installedViews : defaults;
}

void AdWispAdViews::setCurrent(AdWispAdViews* views) { installedViews = views; }

// ---- the slot view

AdWispView* AdWispView::requestAdWithDelegate(AdWispDelegate* delegate) {
    return requestAdOfSize(CGSize{320, 48}, delegate);
}

AdWispView* AdWispView::requestAdOfSize(CGSize size, AdWispDelegate* delegate) {
    // Only exactly 320x48 is a bar; any other size, for example 300x250, requests the view format.
    int format = size.width == 320 && size.height == 48 ? AdWispAd::kFormatBar : AdWispAd::kFormatView;
    // The controller keeps this reference and autoreleases it once, when the first ad loads or
    // fails.
    AdWispView* view = ns::make<AdWispView>(CGRect{CGPoint{0, 0}, size});  // the creation reference
    view->setAutoresizingMask(view->autoresizingMask() & ~0x12u);
    view->setBackgroundColor(uikit::UIColor::clearColor());
    auto controller = ns::makeRef<AdWispController>(delegate, view);
    controller->setFormat(format);
    // The controller is set on the view before the first request starts, so the controller's
    // callbacks already find the view.
    view->setController(controller.get());
    controller->startFirstAdRequest();
    return view;
}

AdWispView::~AdWispView() {
    // Only clears the controller's view if it still points here, and cancels pending refreshes so
    // no timer fires for a slot that has gone.
    if (controller_) {
        if (controller_->view() == this) controller_->setView(nullptr);
        controller_->cancelRefreshes();
    }
}

void AdWispView::setController(AdWispController* c) { controller_ = ns::Ref<AdWispController>(c); }

void AdWispView::requestFreshAd() {
    // Passed on only while the displayed ad's nextRefresh is negative, that is, when the server
    // sets no refresh interval.
    if (controller_ && !controller_->hasServerSuppliedRefreshRate()) controller_->requestFreshAd();
}

void AdWispView::setDelegate(AdWispDelegate* delegate) {
    if (controller_) controller_->setDelegate(delegate);
}

AdWispDelegate* AdWispView::delegate() const { return controller_ ? controller_->delegate() : nullptr; }

void AdWispView::layoutSubviews() {
    if (controller_) controller_->centerSubview();
}

void AdWispView::setFrame(CGRect frame) {
    // Checked with the new rectangle before the base setter applies it, so the ad view is hidden
    // or shown for the size about to take effect.
    if (controller_) controller_->checkNewBounds(frame);
    UIView::setFrame(frame);
}

void AdWispView::setBounds(CGRect bounds) {
    if (controller_) controller_->checkNewBounds(bounds);
    UIView::setBounds(bounds);
}

// ---- the controller

bool AdWispController::initWithDelegate(AdWispDelegate* delegate, AdWispView* view) {
    acceptingRequests_ = true;
    view_ = view;
    pubDelegate_ = ns::makeRef<AdWispDelegateWrapper>(delegate, view);
    auto* center = uikit::NSNotificationCenter::defaultCenter();
    // Resigning active stops refreshes and new requests; becoming active again resumes them and
    // reschedules the timer.
    center->addObserver(this, NS_SEL(AdWispController::ignoreRequests),
                        uikit::UIApplicationWillResignActiveNotification);
    center->addObserver(this, NS_SEL(AdWispController::acceptRequests),
                        uikit::UIApplicationDidBecomeActiveNotification);
    return true;
}

AdWispController::~AdWispController() {
    // Observers and pending perform requests go first so nothing calls back into the controller
    // while it is being torn down; then both ads are stopped.
    uikit::NSNotificationCenter::defaultCenter()->removeObserver(this);
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    setView(nullptr);
    setDelegate(nullptr);
    detach(currentlyDisplayedAd_);
    detach(loadingAd_);
}

void AdWispController::detach(ns::Ref<AdWispAd>& ad) {
    // A null ad is left as it is; otherwise the ad is stopped before the reference is dropped.
    if (!ad) return;
    ad->stop();
    ad = nullptr;
}

void AdWispController::setView(AdWispView* view) {
    view_ = view;
    if (pubDelegate_) pubDelegate_->setAdView(view);
}

CGSize AdWispController::adSize() { return view_ ? view_->bounds().size : CGSize{0, 0}; }

void AdWispController::startFirstAdRequest() { currentlyDisplayedAd_ = newAdWithInitiatedAdRequest(); }

ns::Ref<AdWispAd> AdWispController::newAdWithInitiatedAdRequest() {
    auto ad = ns::makeRef<AdWispAd>(format_);
    ad->setSize(adSize());
    ad->setDelegate(pubDelegate_.get());
    ad->setAdDelegate(this);
    ad->request();
    return ad;
}

void AdWispController::requestFreshAd() {
    double now = ns::RunLoop::main().now();
    if (lastRequestForFreshAd_ && now - *lastRequestForFreshAd_ < AdWispView::kMinimumFreshAdInterval) {
        ns::Log("<AdWisp> Ad requests must be %f seconds apart.  Ignoring this request.",
                AdWispView::kMinimumFreshAdInterval);
        return;
    }
    // The time is recorded even if the request goes no further because requests are being ignored
    // or an ad is already loading.
    lastRequestForFreshAd_ = now;
    if (acceptingRequests_ && !loadingAd_) loadingAd_ = newAdWithInitiatedAdRequest();
}

bool AdWispController::hasServerSuppliedRefreshRate() const {
    // With no displayed ad the refresh value reads as 0: no timer, and the
    // publisher's requests are not passed on.
    return (currentlyDisplayedAd_ ? currentlyDisplayedAd_->nextRefresh() : 0.0) >= 0;
}

void AdWispController::cancelRefreshes() {
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(AdWispController::requestFreshAd));
}

void AdWispController::setupRefresh() {
    // Cancels first so at most one timer is pending. With a server interval (nextRefresh ≥ 0) the
    // throttle time is cleared, so the timer's own requestFreshAd is not rejected. Only a positive
    // interval schedules: for example, nextRefresh 30 requests again in 30 s, while 0 schedules
    // nothing.
    cancelRefreshes();
    refreshInterval_ = currentlyDisplayedAd_ ? currentlyDisplayedAd_->nextRefresh() : 0;
    if (hasServerSuppliedRefreshRate()) lastRequestForFreshAd_.reset();
    if (refreshInterval_ > 0)
        ns::RunLoop::main().performSelector(this, NS_SEL(AdWispController::requestFreshAd), refreshInterval_);
}

void AdWispController::acceptRequests(ns::Object*) {
    acceptingRequests_ = true;
    setupRefresh();
}

void AdWispController::ignoreRequests(ns::Object*) {
    cancelRefreshes();
    acceptingRequests_ = false;
}

AdWispSingleAdView* AdWispController::taggedAdView() const {
    // Returns the first subview with the live tag that is a single ad view, or null with no slot.
    if (!view_) return nullptr;
    for (const auto& sub : view_->subviews())
        if (sub->tag() == kAdViewTag)
            if (auto* v = dynamic_cast<AdWispSingleAdView*>(sub.get())) return v;
    return nullptr;
}

void AdWispController::giveUpCreationReference() {
    // Runs at most once: the flag is cleared before the autorelease, and nothing happens without a
    // view.
    if (!creationReferenceHeld_ || !view_) return;
    creationReferenceHeld_ = false;
    view_->autorelease();
}

void AdWispController::adDidLoad(AdWispAd* ad) {
    // Keeps the controller and the ad alive across the publisher's callbacks, which may release
    // either.
    ns::Ref<AdWispController> keep(this);
    ns::Ref<AdWispAd> keepAd(ad);
    if (ad == currentlyDisplayedAd_.get()) {
        pubDelegate_->didReceiveAd();  // the publisher may let the slot go here
        if (view_) {
            ns::Ref<AdWispView> keepView(view_);
            // If no view can be built, the slot stays empty, but the creation reference is still
            // given up.
            if (auto adView = AdWispAdViews::current().newSingleAdView(ad, view_->bounds())) {
                adView->setController(this);
                adView->setTag(kAdViewTag);
                view_->addSubview(adView.get());
                centerSubview();
            }
            giveUpCreationReference();
        }
    } else if (ad == loadingAd_.get()) {
        pubDelegate_->didReceiveRefreshedAd();
        if (view_) {
            ns::Ref<AdWispView> keepView(view_);
            // Taken before the fresh view is added, because the fresh view carries the same tag.
            ns::Ref<AdWispSingleAdView> old(taggedAdView());
            auto fresh = AdWispAdViews::current().newSingleAdView(ad, view_->bounds());
            if (fresh) {
                fresh->setController(this);
                fresh->setTag(kAdViewTag);
                // Both views stop taking touches for the swap; swapFinished turns them back on for
                // whichever view holds the tag.
                fresh->setUserInteractionEnabled(false);
                if (old) {
                    old->setTag(0);
                    old->setUserInteractionEnabled(false);
                }
                view_->addSubview(fresh.get());
                ns::Ref<uikit::UIView> picture;
                if (old) {
                    // The turn-over runs on a cached picture while the old view leaves at once.
                    // Without an old view the picture stays null.
                    picture = pictureOf(old.get());
                    view_->addSubview(picture.get());
                    old->removeFromSuperview();
                }
                centerSubview();
                uikit::turnOverFromRight(picture.get(), fresh.get(), kSwapDuration);
                // The creation reference is released right after the request is queued.
                auto* context = ns::make<SwapContext>(picture.get(), view_);
                ns::RunLoop::main().performSelector(this, NS_SEL(AdWispController::swapFinished), context,
                                                    kSwapDuration);
                context->release();
                if (old) old->setAd(nullptr);
            }
        }
        // The refreshed ad becomes the displayed one even when no view could be built; the old one
        // is stopped first.
        detach(currentlyDisplayedAd_);
        currentlyDisplayedAd_ = std::move(loadingAd_);
        loadingAd_ = nullptr;
    } else {
        return;
    }
    // Stale ads that match neither slot returned above; otherwise the timer is reset from the
    // displayed ad.
    setupRefresh();
}

void AdWispController::swapFinished(ns::Object* context) {
    // The outgoing picture goes; the slot is let go with the context.
    if (auto* swap = dynamic_cast<SwapContext*>(context); swap && swap->old_) swap->old_->removeFromSuperview();
    // The picture is removed, and the live view takes touches again.
    if (AdWispSingleAdView* current = taggedAdView()) current->setUserInteractionEnabled(true);
}

void AdWispController::adDidFailToLoad(AdWispAd* ad) {
    ns::Ref<AdWispController> keep(this);
    ns::Ref<AdWispAd> keepAd(ad);
    if (ad == currentlyDisplayedAd_.get()) {
        // With the first ad gone, the refresh value reads 0, so setupRefresh schedules no timer. A
        // failed refresh keeps the displayed ad, whose interval reschedules the timer.
        detach(currentlyDisplayedAd_);
        pubDelegate_->didFailToReceiveAd();
        giveUpCreationReference();
    } else if (ad == loadingAd_.get()) {
        detach(loadingAd_);
        pubDelegate_->didFailToReceiveRefreshedAd();
    } else {
        return;
    }
    setupRefresh();
}

void AdWispController::click(AdWispSingleAdView* adView, const std::optional<ns::plist::Dictionary>& data) {
    ns::Ref<AdWispController> keep(this);
    AdWispAd* ad = adView ? adView->ad() : nullptr;
    // Needs an ad view that still has an ad; otherwise nothing animates or is sent.
    if (!ad) return;
    ns::Ref<AdWispAd> keepAd(ad);
    if (AdWispOpener* opener = ad->opener()) opener->setOpenAnimation(2, view_);
    adView->animateForClick();
    ad->clickWithData(data);
}

void AdWispController::restoreAdAfterClickAnimationIfPossibleForAd(AdWispAd* ad) {
    if (AdWispSingleAdView* v = taggedAdView(); v && v->ad() == ad) v->restoreAdAfterClickAnimation();
}

void AdWispController::clickDidSucceed(AdWispAd* ad, const std::optional<ns::plist::Dictionary>& response) {
    ns::Ref<AdWispController> keep(this);
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // The animation is restored first. An ad whose opener was already set is left to it.
    if (ad->openerIsSet()) return;
    const ns::plist::Value* redirect = response ? [&]() -> const ns::plist::Value* {
        auto it = response->find("redirect_url");
        return it == response->end() ? nullptr : &it->second;
    }()
        : nullptr;
    // A missing response, or a "redirect_url" that is not a string or does not parse as a URL,
    // counts as a failed click, as does an ad with no opener.
    if (!redirect || !redirect->isString() || !ns::URL::parse(redirect->asString())) {
        clickDidFail(ad);
        return;
    }
    AdWispOpener* opener = ad->opener();
    if (!opener) {
        clickDidFail(ad);
        return;
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = response->find(key);
        if (it != response->end() && it->second.isString()) return it->second.asString();
        return std::nullopt;
    };
    opener->setPublisherDelegate(pubDelegate_.get());
    opener->setURL(redirect->asString());
    // Optional fields: a missing or non-string acquisition URL passes nullopt, and "contact" is
    // set only if it is a dictionary.
    opener->setAcquisitionURL(text("acquisition_url"));
    if (auto it = response->find("contact"); it != response->end() && it->second.isDictionary())
        opener->setContactInfo(it->second.asDictionary());
    opener->setOpenAnimation(2, view_);
    opener->open();
}

void AdWispController::clickDidFail(AdWispAd* ad) {
    ns::Ref<AdWispController> keep(this);
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // An open search page gives the screen back after a failed click.
    if (AdWispSearchViewController* search = searchController()) search->relinquishScreen();
}

AdWispSearchViewController* AdWispController::searchController() const {
    return dynamic_cast<AdWispSearchViewController*>(searchController_.get());
}

void AdWispController::displaySearchWithAd(AdWispAd* ad, const std::optional<std::string>& placeholderText,
                                           const std::optional<std::string>& webpageURL) {
    ns::Ref<AdWispController> keep(this);
    // The previous search page is dropped even when no new one can be shown for lack of an ad or a
    // slot.
    searchController_ = nullptr;
    if (!ad || !view_) return;
    auto page = ns::makeRef<AdWispSearchViewController>();
    // The search bar takes the slot's height.
    page->setSearchBarHeight(view_->bounds().size.height);
    page->setTileImage(ad->userImage());
    page->setSuggestionUrl(ad->suggestionUrl());
    page->setPlaceholderText(placeholderText);
    page->setWebpageURL(webpageURL);
    searchController_ = ns::Ref<ns::Object>(page.get());
    page->presentFromView(view_, ad, pubDelegate_.get());
}

void AdWispController::checkNewBounds(CGRect rect) {
    AdWispSingleAdView* sub = taggedAdView();
    if (!sub || !currentlyDisplayedAd_) return;
    CGSize adSizeNow = currentlyDisplayedAd_->size();
    // Too small in either direction hides the ad: for an ad of 320x48, a 300x48 rectangle hides
    // it, and a later 320x50 shows it again. The log appears only when the view is first hidden.
    bool tooSmall = rect.size.width < adSizeNow.width || rect.size.height < adSizeNow.height;
    if (tooSmall && !sub->isHidden()) {
        sub->setHidden(true);
        CGSize slot = adSize();
        ns::Log("<AdWisp> Ad must be at least %gx%g (it is %gx%g pixels).", slot.width, slot.height, rect.size.width,
                rect.size.height);
    } else if (!tooSmall && sub->isHidden()) {
        sub->setHidden(false);
    }
}

void AdWispController::centerSubview() {
    AdWispSingleAdView* sub = taggedAdView();
    if (!sub || !view_) return;
    CGRect b = view_->bounds();
    CGRect f = sub->frame();
    // Centres the live view in the slot: a 320x48 ad in a 320x50 slot goes to (0, 1); a larger ad
    // gets negative offsets.
    sub->setFrame(
        CGRect{CGPoint{(b.size.width - f.size.width) * 0.5f, (b.size.height - f.size.height) * 0.5f}, f.size});
}
