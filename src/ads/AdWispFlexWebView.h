// AdWispFlexWebView: a flex ad's web view ("wv"): an HTML page inside the
// banner, talking to the client through "adwisp://<command>?<query>" URLs
// and hearing of events through its script function `adwisp.onEvent`.
//
//   page loads -> "loaded" event -> with page data ("d"):
//       adwisp.init(<page data>, <client data>), then the page must ask for
//       "adwisp://ready?success=true" within 10 s (else the ad fails;
//       any other "success" fails at once);
//   without page data the page is ready once it has loaded.
//
// "adwisp://movie?action=play|pause|stop|remove|replay|new[&url=..][&remove]"
// drives the flex ad's movie view (http/https films only). "launch",
// "open" and "closecanvas" are the ad web view's (AdWispWebView.h), except
// that "launch" and "open" are refused while a landing page is up
// (preventClicks); their openers open from the slot's banner. Links the page
// follows, "file:" and other schemes are refused and logged: the banner
// never becomes a browser. The page's own http/https/about loads go ahead.
// Each web view reports to its flex ad once.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispWebView.h"
#include "platform/foundation/Timer.h"
#include "platform/plist/Value.h"

class AdWispFlexWebView : public AdWispWebView, public AdWispFlexAdViewProtocol {
public:
    static constexpr double kReadyTimeout = 10.0;

    bool init(CGRect frame);

    void setFlexAd(AdWispFlexAd* ad) override { flexAd_ = ad; }
    AdWispFlexAd* flexAd() const { return flexAd_; }
    bool requiresAsset() const override { return true; }

    // What the page gets in adwisp.init (page data, client data).
    void passInData(const ns::plist::Dictionary& data) { dataForWebView_ = data; }
    void passInSDKData(const ns::plist::Dictionary& data) { sdkDataForWebView_ = data; }
    // Starts the page: an http/https URL, or HTML with an http/https base
    // (another base is left out). Without either the view fails its ad.
    void loadContent(const std::optional<std::string>& url, const std::optional<std::string>& html,
                     const std::optional<std::string>& base);

    void viewDidAppear() override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

    bool webViewHasLoaded() const { return webViewHasLoaded_; }
    bool dataProcessed() const { return dataProcessed_; }
    bool preventClicks() const { return preventClicks_; }
    // While a landing page is up (or the application ends), "launch" and
    // "open" are refused.
    void setPreventClicks(bool prevent) { preventClicks_ = prevent; }
    // The commands and links refused so far (tests, logs).
    const std::vector<std::string>& refused() const { return refused_; }

protected:
    ~AdWispFlexWebView() override;
    uikit::UIView* selfView() override { return this; }

    bool handleOwnCommand(const Command& command, const std::string& url) override;
    bool opensAllowed() const override;
    void openerMade(AdWispOpener* opener) override;

private:
    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override;
    void webViewDidFinishLoad(uikit::UIWebView* webView) override;
    void webViewDidFailLoadWithError(uikit::UIWebView* webView, const web::Error& error) override;

    void movieCommand(const std::map<std::string, std::string>& query);
    void feedDataThroughJavaScript();
    void webViewDidNotRespond();
    void readyToShow();
    void assetFailedToLoad();
    void refuse(const std::string& what);
    void cancelWait();

    AdWispFlexAd* flexAd_ = nullptr;  // not retained: the ad holds the container holding this view
    std::optional<ns::plist::Dictionary> dataForWebView_;
    std::optional<ns::plist::Dictionary> sdkDataForWebView_;
    ns::Ref<ns::Timer> readyWait_;
    std::vector<std::string> refused_;
    bool webViewHasLoaded_ = false, passedDataToWebView_ = false, dataProcessed_ = false;
    bool reported_ = false, preventClicks_ = false;
};
