// AdWispOpener: the action of an ad's click. Built from the opener
// dictionary of an ad reply ("a" action, "u"/"ua" URLs, "au" accounting,
// "tu" tracking, page options) or set up by the ad itself; `open` fires the
// accounting and tracking URLs once and performs the action.
//
// What this client does itself: the system open (http and https links to
// the desktop's browser through KOVAURLOpener after every opener download
// has ended; any other scheme - phone, text, mail, maps, store - is logged
// and dropped), store links (an affiliate link is first followed to its
// redirect-free URL), calls (the confirmation alert), fire-and-forget
// downloads. The landing pages (in-app browser, full-screen page, canvas)
// are made, kept in `controllers` and shown by the opener; the "movie"
// action fetches its pictures and plays in the video page
// (AdWispOpenerMovie.cpp).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispURLDownload.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/plist/Value.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

class AdWispDelegateWrapper;
class AdWispOpener;
class AdWispView;
class AdWispInterstitialAd;
class AdWispAnalyticsData;
class AdWispModalViewController;
class AdWispWebViewController;
class AdWispVideoViewController;

// What goes to the page seam: interstitial pages that are neither web pages
// nor films, and the call prompt. Tests replace it with a recorder.
class AdWispPages {
public:
    virtual ~AdWispPages() = default;
    // Prepares an interstitial's page off screen; calls `ready(true)` (or
    // false) on the main thread when it has loaded.
    virtual void prepareInterstitial(AdWispOpener* opener, const std::string& url, std::function<void(bool)> ready);
    virtual void displayInterstitial(AdWispOpener* opener, const std::string& url);
    // Asks the player; `answer(true)` places the call.
    virtual void promptCall(const std::string& title, const std::string& cancel, const std::string& call,
                            std::function<void(bool)> answer);

    static AdWispPages& current();
    // Tests: a recorder; nullptr restores the default.
    static void setCurrent(AdWispPages* pages);
};

class AdWispOpener : public ns::Object, public AdWispURLDownloadDelegate {
public:
    enum Action {
        kActionNone = 0,
        kActionURL = 1,
        kActionScreen = 2,
        kActionCanvas = 3,
        kActionCall = 4,
        kActionContact = 5,
        kActionApp = 6,
        kActionITunes = 7,
        kActionNothing = 8,
        kActionMap = 9,
        kActionVideo = 10,
        kActionMovie = 11,
        kActionAudio = 12
    };

    // Out of line: the pages it holds are only declared here.
    AdWispOpener();
    bool init() { return true; }
    // False (make gives nullptr) when the dictionary is refused.
    bool initWithDictionary(const ns::plist::Dictionary& dictionary, AdWispDelegateWrapper* delegate);
    bool init(const ns::plist::Dictionary& dictionary, AdWispDelegateWrapper* delegate) {
        return initWithDictionary(dictionary, delegate);
    }
    bool populateWithDictionary(const ns::plist::Dictionary& dictionary, AdWispDelegateWrapper* delegate);

    static int actionFromString(const std::optional<std::string>& text);
    static bool isITunesURL(const std::string& url);
    static bool iTunesURLMightHaveRedirects(const std::string& url);
    // A fire-and-forget download (cache policy 4).
    static void fireAccountingURL(const std::optional<std::string>& url,
                                  std::optional<std::vector<std::uint8_t>> postBody = std::nullopt,
                                  std::string contentType = {});
    // Downloads of every opener in flight (the system open waits for none).
    static int activeDownloadCount();

    void open();
    void setOpenAnimation(int animation, AdWispView* fromAd) {
        animation_ = animation;
        animationFromAdView_ = fromAd;
    }
    // Also the delegate of every page the opener made.
    void setPublisherDelegate(AdWispDelegateWrapper* delegate);
    AdWispDelegateWrapper* publisherDelegate() const { return publisherDelegate_; }
    void setURL(const std::string& url) { urlArray_ = {url}; }
    std::optional<std::string> getFirstUrl() const;
    void launchNewApplication(const std::string& url, AdWispDelegateWrapper* delegate);

    int action() const { return action_; }
    void setAction(int action) { action_ = action; }
    const std::vector<std::string>& urlArray() const { return urlArray_; }
    const std::optional<std::string>& accountingURL() const { return accountingURL_; }
    void setAccountingURL(std::optional<std::string> url) { accountingURL_ = std::move(url); }
    void setAccountingURLPostBody(std::optional<std::vector<std::uint8_t>> body) { accountingBody_ = std::move(body); }
    const std::optional<std::string>& thirdPartyTrackingURL() const { return trackingURL_; }
    int allowedOrientations() const { return allowedOrientations_; }
    bool prompt() const { return prompt_; }
    const std::optional<std::string>& acquisitionURL() const { return acquisitionURL_; }
    void setAcquisitionURL(std::optional<std::string> url) { acquisitionURL_ = std::move(url); }
    void setContactInfo(std::optional<ns::plist::Dictionary> info) { contactInfo_ = std::move(info); }
    bool transparentBackground() const { return transparentBackground_; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    int modalPresentationStyle() const { return modalPresentationStyle_; }
    CGSize formSheetModalSize() const { return formSheetModalSize_; }
    CGPoint closeButtonOrigin() const { return closeButtonOrigin_; }
    CGSize contentSize() const { return contentSize_; }
    AdWispAnalyticsData* analytics() const { return analytics_.get(); }
    const ns::plist::Dictionary& openParameters() const { return openParameters_; }

    // ---- landing pages (the in-app browser, the full-screen page, the canvas)
    // Shows `url` in the in-app browser with `delegate`.
    void displayBrowser(const std::string& url, AdWispDelegateWrapper* delegate);
    // The page actions: each page joins `controllers` and takes the screen
    // from the banner clicked (its open animation). The full-screen page is
    // made once ("pf": as the opener is made, loading while hidden).
    void displayBrowser();
    void displayFullScreenBrowser();
    void createFullScreenBrowser();
    void displayCanvas();
    // An interstitial's page: a graphical one ("screen") loads while hidden
    // and tells the interstitial when its first load ends. The interstitial
    // holds its ad, which holds this opener: the opener and its page keep
    // the interstitial unretained until it is shown, and the interstitial
    // says when it goes (forgetInterstitial).
    void setInterstitialAd(AdWispInterstitialAd* interstitial);
    void forgetInterstitial(AdWispInterstitialAd* interstitial);
    void startLoadingGraphicalInterstitial();
    // Every page the opener made; they live as long as the opener.
    const std::vector<ns::Ref<AdWispModalViewController>>& controllers() const { return controllers_; }
    AdWispWebViewController* webViewController() const { return webViewController_.get(); }
    AdWispModalViewController* interstitialViewController() const { return interstitialViewController_.get(); }

    // Interstitials: prepares the page off screen, then tells `ready`.
    void prepareInterstitial(std::function<void(bool)> ready);
    void displayInterstitial(AdWispDelegateWrapper* delegate);

    std::string description() const override;

    void downloadDidSucceed(AdWispURLDownload* download) override;
    void downloadDidFail(AdWispURLDownload* download) override;

    ~AdWispOpener() override;

    // ---- the movie action (AdWispOpenerMovie.cpp) --------------------------------------
    // Fetches the pictures named in "$" (each {"u": URL, "c": cache it, "s":
    // stretch it}), then shows the video page; a picture that fails or
    // cannot be decoded is left out.
    void loadVideoPlayer();
    void addImageDownload(const std::optional<std::string>& url, const std::string& identifier, bool cacheResult,
                          bool makeImageStretchable);
    // Builds the video page from the parameters and the pictures; presents
    // it, or keeps it for the interstitial being prepared.
    void displayVideoPlayer();
    // A film by address (an ad page's link): no controls of the client's, landscape.
    void displayMovie(const std::string& url, AdWispDelegateWrapper* delegate);
    bool loadingAssets() const { return loadingAssets_; }
    const std::map<std::string, ns::Ref<uikit::UIImage>>& assets() const { return assets_; }
    int movieControls() const { return movieControls_; }
    void setMovieControls(int mode) { movieControls_ = mode; }
    int movieScalingMode() const { return movieScalingMode_; }
    void setMovieScalingMode(int mode) { movieScalingMode_ = mode; }
    // The video page made last (tests), or null.
    AdWispVideoViewController* videoController() const;

private:
    // A video interstitial: the page is made off screen and `ready` told
    // once it is; displayMovieInterstitial presents it (false: none made).
    void prepareMovieInterstitial(std::function<void(bool)> ready);
    bool displayMovieInterstitial(AdWispDelegateWrapper* delegate);
    void assetDownloadEnded(AdWispURLDownload* download, bool failed);
    void endMovie();

    bool loadingAssets_ = false;
    std::map<std::string, ns::Ref<uikit::UIImage>> assets_;
    int movieControls_ = 2;
    int movieScalingMode_ = 1;
    std::function<void(bool)> movieInterstitialReady_;
    // The banner clicked, held while the pictures load (the slot may go meanwhile).
    ns::Ref<uikit::UIView> movieAdView_;
    ns::Ref<AdWispVideoViewController> interstitialVideoController_;
    std::vector<ns::Ref<AdWispVideoViewController>> videoControllers_;  // they live as long as the opener
    // ---- end of the movie action ------------------------------------------------------

    void addDownload(const std::string& url, const std::string& identifier,
                     std::optional<std::vector<std::uint8_t>> body, const std::string& contentType,
                     ns::plist::Dictionary userInfo = {}, unsigned cachePolicy = 4);
    void launchStoreOrApplication();
    void launchStore();
    void launchApplication();
    static void openNewApplicationIfSupposedTo();
    void call(bool prompt);

    AdWispDelegateWrapper* publisherDelegate_ = nullptr;  // not retained
    // Held while this opener's downloads run: they may end (and show a page
    // or open the store) after the ad that owned the opener let both go.
    ns::Ref<AdWispDelegateWrapper> downloadDelegate_;
    std::map<AdWispURLDownload*, ns::Ref<AdWispURLDownload>> activeDownloads_;
    ns::plist::Dictionary openParameters_;
    std::optional<std::string> actionText_;
    int action_ = kActionNone;
    std::vector<std::string> urlArray_;
    int animation_ = 2;
    AdWispView* animationFromAdView_ = nullptr;  // not retained
    std::optional<std::string> accountingURL_;
    std::optional<std::vector<std::uint8_t>> accountingBody_;
    std::optional<std::string> trackingURL_;
    ns::Ref<AdWispAnalyticsData> analytics_;
    int allowedOrientations_ = 2;
    bool prompt_ = false;
    std::optional<std::string> acquisitionURL_;
    std::optional<ns::plist::Dictionary> contactInfo_;
    bool transparentBackground_ = false;
    std::optional<std::string> title_;
    int modalPresentationStyle_ = 0;
    CGSize formSheetModalSize_{};
    CGSize contentSize_{};
    CGPoint closeButtonOrigin_{};

    // Landing pages.
    void addController(AdWispModalViewController* page);
    AdWispInterstitialAd* interstitialAd_ = nullptr;  // not retained (see setInterstitialAd)
    ns::Ref<AdWispModalViewController> interstitialViewController_;
    ns::Ref<AdWispWebViewController> webViewController_;
    std::vector<ns::Ref<AdWispModalViewController>> controllers_;
};

// The call confirmation: "Call %@?" with the number, "Cancel" and "Call"
// (localised). A translation of "Call %@?" with anything but exactly one
// "%@" and no other "%" is not used; the key is.
class AdWispClickToCallAlert {
public:
    // nullopt (logged) without a number.
    static std::optional<std::string> phoneNumber(const std::optional<std::string>& url);
    static std::string title(const std::string& number);
    static void show(const std::string& url, bool prompt, std::optional<std::string> acquisitionURL,
                     AdWispDelegateWrapper* delegate);
};
