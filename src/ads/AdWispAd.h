// AdWispAd: one ad from request to click.
//
//   request() → (0.01 s) view-controller check → browser icons cached →
//   GET of the ad server's endpoint with the request parameters → the JSON
//   reply → the ad's images → ready (adDidLoad) or failed (adDidFailToLoad).
//   clickWithData() posts the touches to the ad's click URL once; its reply
//   tells the owner where to send the player (clickDidSucceed).
//
// An ad reports one outcome: it leaves its loading states once (ready or
// failed) and every later download, reply or failure is ignored. Owner
// calls happen on the main thread; downloads end on their own threads and
// are serialised by the ad's lock. An owner that lets an ad go calls stop():
// it cancels the downloads and the timers and forgets both delegates.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispURLDownload.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"
#include "platform/uikit/UIImage.h"

class AdWispAd;
class AdWispDelegateWrapper;
class AdWispOpener;

class AdWispAdDelegate {
public:
    virtual ~AdWispAdDelegate() = default;
    virtual CGSize adSize() = 0;
    virtual void adDidLoad(AdWispAd* ad) = 0;
    virtual void adDidFailToLoad(AdWispAd* ad) = 0;
    // `response` nullopt when the ad came with its own opener.
    virtual void clickDidSucceed(AdWispAd* ad, const std::optional<ns::plist::Dictionary>& response) = 0;
    virtual void clickDidFail(AdWispAd* ad) = 0;
    // Optional: a search banner was touched; opens the search page.
    virtual void displaySearchWithAd(AdWispAd* ad, const std::optional<std::string>& placeholderText,
                                     const std::optional<std::string>& webpageURL) {}
};

class AdWispAd : public ns::Object, public AdWispURLDownloadDelegate, public AdWispFlexAdDelegate {
public:
    enum Format { kFormatBar = 0, kFormatInterstitial = 1, kFormatView = 2 };
    enum Medium { kMediumText = 0, kMediumImage = 1, kMediumSearch = 2, kMediumScreen = 3, kMediumMovie = 4 };
    enum State {
        kStateNew = 0,
        kStateCheckingViewController = 1,
        kStateLoadingIcons = 2,
        kStateIconsReady = 3,
        kStateRequestSent = 4,
        kStateLoadingImages = 5,
        kStateLoadingFlex = 6,
        kStateReady = 7,
        kStateFailed = 8,
        kStateClicking = 9
    };

    bool initWithAdFormat(int format);
    bool init(int format) { return initWithAdFormat(format); }

    void request();
    void setDelegate(AdWispDelegateWrapper* delegate);  // not retained
    AdWispDelegateWrapper* delegate() const { return delegate_; }
    void setAdDelegate(AdWispAdDelegate* delegate) { adDelegate_ = delegate; }  // not retained; main thread
    AdWispAdDelegate* adDelegate() const { return adDelegate_; }
    void stop();

    void click() { clickWithData(std::nullopt); }
    void clickWithData(const std::optional<ns::plist::Dictionary>& data);
    void loadAccountingPixel();
    void setEngagementInterval(double seconds);
    bool readyForDisplay() const;
    bool needsToFinishLoading() const;

    // Interstitials.
    void initTimeoutInterval();
    void setTimeoutIntervalDefault(double seconds);
    void timeoutAd();
    void cancelInterstitialTimeout();
    double timeoutInterval() const { return timeoutInterval_; }
    bool hasTimedOut() const;

    // The reply, parsed on the main thread (public for the fuzz target).
    void loadAdWithData(const std::vector<std::uint8_t>& data);
    // The request parameters (public for tests).
    AdWispParams buildParamsWithLastClickInfo(bool lastClickInfo);
    static std::optional<std::string> lastClickSummary(bool deleteFile = true);
    // Throws HomeUnavailable when the caches folder cannot be made; the
    // click's readers and writers then keep no click.
    static std::string clickSummaryPath();
    static void resetRequestCountForTesting();

    int state() const;
    int format() const { return format_; }
    int medium() const { return medium_; }
    const std::optional<std::string>& text() const { return text_; }
    int action() const { return action_; }
    const std::optional<std::string>& userString() const { return userString_; }
    uikit::UIImage* userImage() const;
    uikit::UIImage* actionImage() const;
    AdWispOpener* opener() const { return opener_.get(); }
    bool openerIsSet() const { return openerIsSet_; }
    const ns::plist::Dictionary& adData() const { return adData_; }
    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    const std::optional<std::string>& searchPlaceholder() const { return searchPlaceholder_; }
    const std::optional<std::string>& searchHelpURL() const { return searchHelpURL_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    int event() const { return event_; }
    void setEvent(int event) { event_ = event; }
    CGSize size() const;
    void setSize(CGSize size);
    double nextRefresh() const;

    std::string description() const override;

    // A flex ad's view tree (markup replies), null for others.
    AdWispFlexAd* flexAd() const { return flexAd_.get(); }
    void flexAdDidLoad(AdWispFlexAd* flexAd) override;
    void flexAdDidFailLoad(AdWispFlexAd* flexAd) override;

    void downloadDidSucceed(AdWispURLDownload* download) override { downloadEnded(download, true); }
    void downloadDidFail(AdWispURLDownload* download) override { downloadEnded(download, false); }

    ~AdWispAd() override;

private:
    void checkViewController();
    void loadBrowserIcons();
    void requestAdFromServer();
    void addDownload(const std::string& url, bool inBackground, const std::string& identifier,
                     std::optional<std::vector<std::uint8_t>> body = std::nullopt, const std::string& contentType = {});
    void downloadEnded(AdWispURLDownload* download, bool ok);
    void performClickWithData(const std::vector<std::uint8_t>& data);
    void saveClick();
    // Outcomes: only from a loading state; the owner hears it on the main thread.
    void requestDidSucceed();
    void requestDidFail();
    void clickDidSucceedWithResponse(const std::optional<ns::plist::Dictionary>& response);
    void clickDidFail();
    void cancelDownloadsLocked();
    void tellOwner(std::function<void(AdWispAdDelegate*)> call);

    mutable std::recursive_mutex lock_;
    AdWispDelegateWrapper* delegate_ = nullptr;  // not retained
    AdWispAdDelegate* adDelegate_ = nullptr;     // not retained
    int state_ = kStateNew;
    std::map<AdWispURLDownload*, ns::Ref<AdWispURLDownload>> activeDownloads_;
    bool clicked_ = false;
    std::optional<ns::plist::Dictionary> clickData_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_, trackingPixelUrl_;
    int format_ = kFormatBar;
    int medium_ = kMediumText;
    CGSize size_{};
    ns::Ref<AdWispFlexAd> flexAd_;
    int event_ = 4;
    double timeoutInterval_ = 0;
    bool hasTimedOut_ = false;
    std::atomic<bool> timeoutScheduled_{false};
    double nextRefresh_ = -1.0;
    ns::plist::Dictionary adData_;
    std::optional<std::string> text_, actionImageName_, jsonpUrl_, userString_;
    int action_ = 0;
    ns::Ref<uikit::UIImage> userImage_, actionImage_;
    std::optional<std::string> suggestionUrl_, searchPlaceholder_, searchHelpURL_;
    ns::Ref<AdWispOpener> opener_;
    bool openerIsSet_ = false;
    bool stopped_ = false;
};
