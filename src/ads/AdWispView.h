// The banner slot: AdWispView (what the publisher holds), its concrete view
// AdWispViewInternal and its controller AdWispController.
//
//   ns::Ref<AdWispView> slot(AdWispView::requestAdOfSize({748, 110}, this));  // the caller retains
//   ... didReceiveAd: add it to a view; didFailToReceiveAd: let it go ...
//   slot->setDelegate(nullptr);  // before the publisher goes
//
// A new slot holds one creation reference of its own until its first ad has
// loaded or failed; the caller keeps its own. The slot fetches one ad at
// once, shows it in the ad view the view factory makes (AdWispAdViews),
// refreshes on the server's interval (or when the publisher asks, at most
// every 12 s and never while one loads), swaps refreshed ads with touches
// off for the 0.7 s turn-over, turns taps into clicks and opens the click's
// "redirect_url" through the ad's opener.
#pragma once
#include <optional>
#include <string>

#include "ads/AdWispAd.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispSingleAdView.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIView.h"

class AdWispController;
class AdWispSearchViewController;

// Makes the view of a loaded ad. The default is the flex ad's container,
// the search banner (AdWispSearchAdView) for a search ad, else the classic
// banner (AdWispOldSchoolSingleAdView); anything it cannot show (flex
// markup that built nothing) gives nullptr.
class AdWispAdViews {
public:
    virtual ~AdWispAdViews() = default;
    virtual ns::Ref<AdWispSingleAdView> newSingleAdView(AdWispAd* ad, CGRect frame);
    static AdWispAdViews& current();
    static void setCurrent(AdWispAdViews* views);  // nullptr: the default
};

class AdWispView : public uikit::UIView {
public:
    static constexpr double kMinimumFreshAdInterval = 12.0;
    // A new slot (the creation reference, +1 until its first outcome); 320 x 48.
    static AdWispView* requestAdWithDelegate(AdWispDelegate* delegate);
    static AdWispView* requestAdOfSize(CGSize size, AdWispDelegate* delegate);
    static std::string version() { return "20101108"; }

    void requestFreshAd();
    void setDelegate(AdWispDelegate* delegate);
    AdWispDelegate* delegate() const;
    AdWispController* controller() const { return controller_.get(); }
    void setController(AdWispController* c);

    void layoutSubviews() override;
    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;

protected:
    ~AdWispView() override;

private:
    ns::Ref<AdWispController> controller_;
};

class AdWispController : public ns::Object, public AdWispAdDelegate {
public:
    bool initWithDelegate(AdWispDelegate* delegate, AdWispView* view);
    bool init(AdWispDelegate* delegate, AdWispView* view) { return initWithDelegate(delegate, view); }

    void startFirstAdRequest();
    void requestFreshAd();
    void setupRefresh();
    void cancelRefreshes();
    bool hasServerSuppliedRefreshRate() const;
    void acceptRequests(ns::Object* = nullptr);
    void ignoreRequests(ns::Object* = nullptr);

    void click(AdWispSingleAdView* adView, const std::optional<ns::plist::Dictionary>& data = std::nullopt);
    void checkNewBounds(CGRect rect);
    void centerSubview();

    AdWispView* view() const { return view_; }
    void setView(AdWispView* view);  // nullptr only
    AdWispDelegateWrapper* pubDelegate() const { return pubDelegate_.get(); }
    AdWispAd* currentlyDisplayedAd() const { return currentlyDisplayedAd_.get(); }
    AdWispAd* loadingAd() const { return loadingAd_.get(); }
    int format() const { return format_; }
    void setFormat(int format) { format_ = format; }
    double refreshInterval() const { return refreshInterval_; }
    AdWispDelegate* delegate() const { return pubDelegate_ ? pubDelegate_->delegate() : nullptr; }
    void setDelegate(AdWispDelegate* delegate) {
        if (pubDelegate_) pubDelegate_->setDelegate(delegate);
    }
    bool acceptingRequests() const { return acceptingRequests_; }

    // AdWispAdDelegate.
    CGSize adSize() override;
    void adDidLoad(AdWispAd* ad) override;
    void adDidFailToLoad(AdWispAd* ad) override;
    void clickDidSucceed(AdWispAd* ad, const std::optional<ns::plist::Dictionary>& response) override;
    void clickDidFail(AdWispAd* ad) override;
    // A search banner was touched: a new search page over the publisher.
    void displaySearchWithAd(AdWispAd* ad, const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override;
    AdWispSearchViewController* searchController() const;

    ~AdWispController() override;

private:
    ns::Ref<AdWispAd> newAdWithInitiatedAdRequest();
    void swapFinished(ns::Object* old);
    void restoreAdAfterClickAnimationIfPossibleForAd(AdWispAd* ad);
    void giveUpCreationReference();
    AdWispSingleAdView* taggedAdView() const;
    void detach(ns::Ref<AdWispAd>& ad);

    AdWispView* view_ = nullptr;  // not retained: the view owns the controller
    ns::Ref<AdWispDelegateWrapper> pubDelegate_;
    ns::Ref<AdWispAd> currentlyDisplayedAd_;
    ns::Ref<AdWispAd> loadingAd_;
    bool acceptingRequests_ = true;
    std::optional<double> lastRequestForFreshAd_;  // on the main loop's clock
    double refreshInterval_ = 0;
    int format_ = AdWispAd::kFormatBar;
    bool creationReferenceHeld_ = true;
    ns::Ref<ns::Object> searchController_;  // the last search page (an AdWispSearchViewController)
};
