/*
 * Runs one interstitial request from start to outcome. A process-wide flag lets only one request
 * be in flight: init raises it, and the interstitial that holds it lowers it when it becomes
 * ready, fails or is destroyed. requestAd keeps an extra reference on the interstitial until the
 * outcome. A loaded ad hands the interstitial to its opener, whose page later calls
 * interstitialReady or interstitialDidFailToLoad. Either outcome goes through notify, which tells
 * the delegate on the main thread. show hands the page to the opener only once and fires the ad's
 * pixels.
 */
#include "ads/AdWispInterstitialAd.h"

#include <atomic>

#include "ads/AdWispOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace {
// Raised by init and lowered only by the interstitial whose requesting_ is set.
bool inProgress = false;  // main thread
// Incremented in init and decremented in the destructor; atomic, so a destructor on any thread
// counts.
std::atomic<int> live{0};
}  // namespace

bool AdWispInterstitialAd::requestInProgress() { return inProgress; }
int AdWispInterstitialAd::liveCount() { return live.load(); }

AdWispInterstitialAd* AdWispInterstitialAd::requestInterstitialAt(int event, AdWispDelegate* delegate,
                                                                  AdWispInterstitialDelegate* interstitialDelegate) {
    // Nothing is created while another request holds the flag.
    if (inProgress) return nullptr;
    auto* interstitial = ns::create<AdWispInterstitialAd>(event, delegate, interstitialDelegate);
    // A failed creation returns nullptr without requesting.
    if (interstitial) interstitial->requestAd();
    return interstitial;
}

bool AdWispInterstitialAd::init(int event, AdWispDelegate* delegate, AdWispInterstitialDelegate* interstitialDelegate) {
    ++live;
    inProgress = true;
    requesting_ = true;
    applicationEvent_ = event;
    pubDelegate_ = ns::makeRef<AdWispDelegateWrapper>(delegate, nullptr);
    pubInterstitialDelegate_ = interstitialDelegate;
    return true;
}

AdWispInterstitialAd::~AdWispInterstitialAd() {
    // Only the holder of the request lowers the flag, so destroying an older interstitial leaves a
    // newer request marked in progress.
    if (requesting_) inProgress = false;
    ready_ = false;
    if (ad_ && ad_->opener()) ad_->opener()->forgetInterstitial(this);
    if (ad_) ad_->stop();
    --live;
}

void AdWispInterstitialAd::setDelegate(AdWispDelegate* delegate) {
    pubDelegate_->setDelegate(delegate);
    if (ad_) ad_->setDelegate(pubDelegate_.get());
}

void AdWispInterstitialAd::requestAd() {
    // Balanced by giveUpRequestReference; holdsRequestReference_ makes sure that release happens
    // at most once.
    retain();  // until the outcome
    holdsRequestReference_ = true;
    ad_ = ns::makeRef<AdWispAd>(AdWispAd::kFormatInterstitial);
    ad_->setDelegate(pubDelegate_.get());
    ad_->setAdDelegate(this);
    ad_->setEvent(applicationEvent_);
    ad_->request();
}

void AdWispInterstitialAd::giveUpRequestReference() {
    if (!holdsRequestReference_) return;
    holdsRequestReference_ = false;
    release();  // callers hold the interstitial for the rest of their call
}

void AdWispInterstitialAd::adDidLoad(AdWispAd* ad) {
    // Reports from an ad that is no longer ad_, or reports arriving after the outcome, are
    // ignored.
    if (ad != ad_.get() || !requesting_) return;
    // An ad with empty data or no opener takes the same failure path as a load failure.
    if (ad->adData().empty() || !ad->opener()) {
        adDidFailToLoad(ad);
        return;
    }
    // From here on, the opener's page reports back through interstitialReady or
    // interstitialDidFailToLoad.
    ad->opener()->setInterstitialAd(this);
}

void AdWispInterstitialAd::interstitialReady() {
    if (!requesting_) return;  // failed or timed out before the page was ready
    // giveUpRequestReference may drop the last reference, so keep holds this alive through notify.
    ns::Ref<AdWispInterstitialAd> keep(this);
    if (ad_) ad_->cancelInterstitialTimeout();
    ready_ = true;
    requesting_ = false;
    // The flags are lowered before notify, so a delegate may start a new request from inside its
    // callback.
    inProgress = false;
    giveUpRequestReference();
    notify(true);
}

void AdWispInterstitialAd::interstitialDidFailToLoad() {
    if (!requesting_) return;
    // Passing ad_ lets the call pass adDidFailToLoad's check that the ad is still current.
    adDidFailToLoad(ad_.get());
}

void AdWispInterstitialAd::adDidFailToLoad(AdWispAd* ad) {
    if (ad != ad_.get() || !requesting_) return;
    ns::Ref<AdWispInterstitialAd> keep(this);
    requesting_ = false;
    inProgress = false;
    // Nothing of a failed interstitial is kept: a page that loads later goes
    // nowhere, and the interstitial is let go.
    if (ad_) {
        if (ad_->opener()) ad_->opener()->forgetInterstitial(this);
        ad_->stop();
        ad_ = nullptr;
    }
    giveUpRequestReference();
    notify(false);
    // performAndWait returns only after delivery, so the delegate is cleared only after it has
    // been told.
    pubInterstitialDelegate_ = nullptr;
}

void AdWispInterstitialAd::notify(bool received) {
    // The lambda holds a reference to the interstitial and reads the delegate only when it runs,
    // so a delegate cleared in between is not called.
    auto deliver = [self = ns::Ref<AdWispInterstitialAd>(this), received] {
        AdWispInterstitialDelegate* d = self->pubInterstitialDelegate_;
        if (!d) return;
        if (received)
            d->didReceiveInterstitial(self.get());
        else
            d->didFailToReceiveInterstitial(self.get());
    };
    // Off the main thread, the caller blocks until the main run loop has delivered.
    if (ns::isMainThread())
        deliver();
    else
        ns::RunLoop::main().performAndWait(deliver);
}

void AdWispInterstitialAd::show() {
    // When not ready, showCalled_ tells a repeated show apart from one made too early.
    if (!ready_) {
        if (showCalled_)
            ns::Log(
                "<AdWisp> Cannot call -show again on the interstial.  Can only show once per interstitial.");  // sic
        else
            ns::Log(
                "<AdWisp> Cannot call -show on an interstitial that is not ready.  Wait for the "
                "-didReceiveInterstitial: delegate notification.");
        return;
    }
    showCalled_ = true;
    ready_ = false;
    // Moving ad_ out leaves it null, so a later record does nothing and the destructor does not
    // stop the ad a second time.
    ns::Ref<AdWispAd> ad = std::move(ad_);
    if (AdWispOpener* opener = ad ? ad->opener() : nullptr) {
        opener->displayInterstitial(pubDelegate_.get());
        // The pixels fire only when there was an opener to display the page.
        AdWispOpener::fireAccountingURL(ad->accountingPixelUrl());
        AdWispOpener::fireAccountingURL(ad->trackingPixelUrl());
    }
    if (ad) ad->stop();
}

void AdWispInterstitialAd::record() {
    // Pixels can be fired by hand only while the ad is held, which means before show and without a
    // failure.
    if (!ad_) return;
    AdWispOpener::fireAccountingURL(ad_->accountingPixelUrl());
    AdWispOpener::fireAccountingURL(ad_->trackingPixelUrl());
}
