// AdWispInterstitialAd: a full-screen ad asked for at an application event
// and shown later with show(). One request is in flight per process. The ad
// (format 1) carries an opener whose page (AdWispPages) is prepared off
// screen; the interstitial is ready when that page has loaded, and must be
// within the time-out ("AM_INT_TO", 5 s by default) counted from the
// request, the page included. An interstitial that fails (or times out)
// tells its delegate once, lets its ad and page go and is not reported as
// received later.
#pragma once
#include <optional>

#include "ads/AdWispAd.h"
#include "ads/AdWispDelegate.h"

class AdWispInterstitialAd;

// Every member optional.
class AdWispInterstitialDelegate {
public:
    virtual ~AdWispInterstitialDelegate() = default;
    virtual void didReceiveInterstitial(AdWispInterstitialAd*) {}
    virtual void didFailToReceiveInterstitial(AdWispInterstitialAd*) {}
    // The interstitial's page on screen (AdWispModalViewController).
    virtual void landingPageWillAppear(AdWispInterstitialAd*) {}
    virtual void landingPageDidAppear(AdWispInterstitialAd*) {}
    virtual void landingPageWillDisappear(AdWispInterstitialAd*) {}
    virtual void landingPageDidDisappear(AdWispInterstitialAd*) {}
};

class AdWispInterstitialAd : public ns::Object, public AdWispAdDelegate {
public:
    // Autoreleased (+0); nullptr while another request is in progress.
    static AdWispInterstitialAd* requestInterstitialAt(int event, AdWispDelegate* delegate,
                                                       AdWispInterstitialDelegate* interstitialDelegate);
    static bool requestInProgress();
    // Interstitials alive in the process (tests: nothing is kept for ever).
    static int liveCount();

    bool init(int event, AdWispDelegate* delegate, AdWispInterstitialDelegate* interstitialDelegate);

    void show();
    bool ready() const { return ready_; }
    int applicationEvent() const { return applicationEvent_; }
    AdWispInterstitialDelegate* interstitialDelegate() const { return pubInterstitialDelegate_; }
    void setInterstitialDelegate(AdWispInterstitialDelegate* d) { pubInterstitialDelegate_ = d; }
    AdWispDelegate* delegate() const { return pubDelegate_ ? pubDelegate_->delegate() : nullptr; }
    void setDelegate(AdWispDelegate* delegate);
    AdWispAd* ad() const { return ad_.get(); }

    // From the landing page.
    void interstitialReady();
    void interstitialDidFailToLoad();
    void record();

    // AdWispAdDelegate.
    CGSize adSize() override { return CGSize{0, 0}; }
    void adDidLoad(AdWispAd* ad) override;
    void adDidFailToLoad(AdWispAd* ad) override;
    void clickDidSucceed(AdWispAd*, const std::optional<ns::plist::Dictionary>&) override {}
    void clickDidFail(AdWispAd*) override {}

    ~AdWispInterstitialAd() override;

private:
    void requestAd();
    void giveUpRequestReference();
    void notify(bool received);

    ns::Ref<AdWispAd> ad_;
    bool ready_ = false;
    bool showCalled_ = false;
    bool requesting_ = false;  // this one holds the process's request
    bool holdsRequestReference_ = false;
    ns::Ref<AdWispDelegateWrapper> pubDelegate_;
    AdWispInterstitialDelegate* pubInterstitialDelegate_ = nullptr;  // not retained
    int applicationEvent_ = 0;
};
