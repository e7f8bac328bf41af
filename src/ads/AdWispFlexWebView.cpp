/*
 * Shows web content in a flex ad and reports to the flex ad once, whether the content is ready or
 * has failed. It loads either a web address or an HTML string; anything else fails at once. After
 * the page's first load, either the content is ready, or, when there is data for the page, the
 * page is sent that data through adwisp.init and a timer waits for the page to answer with a
 * "ready" command. Navigation is limited to about: and to http(s) loads that no link click
 * started, and the page can control the ad's movie through "movie" commands.
 */
#include "ads/AdWispFlexWebView.h"

#include <algorithm>

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispMovieView.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispURLDownload.h"
#include "ads/AdWispView.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"

using namespace uikit;

bool AdWispFlexWebView::init(CGRect frame) {
    if (!AdWispWebView::init(frame)) return false;
    setAutoresizingMask(0);
    setUserInteractionEnabled(true);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    return true;
}

// The wait timer's block captures this view, so it is invalidated here.
AdWispFlexWebView::~AdWispFlexWebView() { cancelWait(); }

void AdWispFlexWebView::loadContent(const std::optional<std::string>& url, const std::optional<std::string>& html,
                                    const std::optional<std::string>& base) {
    if (url) {
        // A non-web address is logged and falls through to the failure below.
        if (AdWispFlexAd::isWebURL(*url)) {
            loadRequest({.url = *url});
            return;
        }
        ns::Log("<AdWisp> Flex web view: \"%s\" is not a web address.", shortened(*url).c_str());
    } else if (html) {
        // The base URL is used only when it is a web address; otherwise an empty one is passed.
        loadHTMLString(*html, base && AdWispFlexAd::isWebURL(*base) ? *base : std::string());
        return;
    }
    // Nothing to load would leave the ad loading for ever.
    assetFailedToLoad();
}

void AdWispFlexWebView::viewDidAppear() {
    AdWispFlexAdViewProtocol::viewDidAppear();
    notifyHtmlOfEvent("onScreen");
}

void AdWispFlexWebView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), false, this);
    UIWebView::touchesBegan(touches, event);
}

void AdWispFlexWebView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), true, this);
    UIWebView::touchesEnded(touches, event);
}

bool AdWispFlexWebView::webViewShouldStartLoadWithRequest(UIWebView* webView, const web::Request& request,
                                                          web::NavigationType type) {
    // Command URLs go to the base class.
    if (commandFromURL(request.url)) return AdWispWebView::webViewShouldStartLoadWithRequest(webView, request, type);
    const std::string scheme = schemeOf(request.url);
    if (scheme == "about") return true;
    // Links the user clicks are refused even when they are http(s); any scheme other than about
    // and http(s) is also refused.
    if ((scheme == "http" || scheme == "https") && type != web::NavigationType::LinkClicked) return true;
    refuse(request.url);
    return false;
}

bool AdWispFlexWebView::handleOwnCommand(const Command& command, const std::string& url) {
    // "ready" counts only when data was sent. Only success=true makes the content ready; any other
    // value, or none, is a failure.
    if (command.name == "ready" && dataForWebView_) {
        cancelWait();
        dataProcessed_ = true;
        auto success = command.query.find("success");
        if (success != command.query.end() && success->second == "true") readyToShow();
        else assetFailedToLoad();
        return true;
    }
    if (command.name == "movie") {
        movieCommand(command.query);
        return true;
    }
    // Without preventClicks_, launch and open return false below.
    if ((command.name == "launch" || command.name == "open") && preventClicks_) {
        refuse(url);
        return true;
    }
    return false;
}

bool AdWispFlexWebView::opensAllowed() const { return !preventClicks_; }

void AdWispFlexWebView::openerMade(AdWispOpener* opener) {
    AdWispController* controller = containerView_ ? containerView_->controller() : nullptr;
    // The opener animates from the controller's view, or from no view when there is no container
    // or controller.
    opener->setOpenAnimation(2, controller ? controller->view() : nullptr);
}

void AdWispFlexWebView::movieCommand(const std::map<std::string, std::string>& query) {
    AdWispMovieView* movie = flexAd_ ? flexAd_->movieView() : nullptr;
    auto action = query.find("action");
    // Without a movie or an action, nothing happens; unknown actions are ignored as well.
    if (!movie || action == query.end()) return;
    const std::string& a = action->second;
    if (a == "play") movie->play();
    else if (a == "pause") movie->pause();
    else if (a == "stop") movie->stop();
    else if (a == "remove") movie->remove();
    else if (a == "replay") movie->replay();
    else if (a == "new") {
        auto url = query.find("url");
        if (url == query.end() || !AdWispFlexAd::isWebURL(url->second)) {
            ns::Log("<AdWisp> Flex web view: a new film needs a web address.");
            return;
        }
        // Only the presence of the "remove" key matters, not its value.
        movie->playNewMovieAt(url->second, query.count("remove") != 0);
    }
}

void AdWispFlexWebView::webViewDidFinishLoad(UIWebView* webView) {
    ns::Ref<AdWispFlexWebView> keep(this);
    AdWispWebView::webViewDidFinishLoad(webView);
    // Only the first finished load counts; later ones are ignored.
    if (webViewHasLoaded_) return;
    webViewHasLoaded_ = true;
    if (dataForWebView_) feedDataThroughJavaScript();
    else readyToShow();
}

void AdWispFlexWebView::webViewDidFailLoadWithError(UIWebView*, const web::Error& error) {
    // These two errors are ignored; any other error fails the asset.
    if (error.code == -999 || (error.domain == "WebKitErrorDomain" && error.code == 102)) return;
    ns::Log("<AdWisp> Flex web view: the page failed to load (%s %d).", error.domain.c_str(), error.code);
    assetFailedToLoad();
}

void AdWispFlexWebView::feedDataThroughJavaScript() {
    // The data is sent once, only after the load, and not after the page has already answered.
    if (passedDataToWebView_ || !webViewHasLoaded_ || dataProcessed_) return;
    passedDataToWebView_ = true;
    // A missing dictionary is sent as JavaScript null.
    const std::string page = dataForWebView_ ? jsonText(ns::plist::Value(*dataForWebView_)) : "null";
    const std::string sdk = sdkDataForWebView_ ? jsonText(ns::plist::Value(*sdkDataForWebView_)) : "null";
    stringByEvaluatingJavaScriptFromString("adwisp.init(" + page + ", " + sdk + ")");
    if (dataProcessed_ || reported_) return;  // the page answered while the script ran
    // If the page does not answer in time, the timer fails the asset.
    readyWait_ = ns::Ref<ns::Timer>(ns::Timer::scheduledTimer(
        kReadyTimeout, [this](ns::Timer*) { webViewDidNotRespond(); }, false));
}

void AdWispFlexWebView::webViewDidNotRespond() {
    readyWait_ = ns::Ref<ns::Timer>();
    if (dataProcessed_) return;
    ns::Log("<AdWisp> Flex web view: the page did not answer within %.0f s.", kReadyTimeout);
    assetFailedToLoad();
}

void AdWispFlexWebView::cancelWait() {
    if (readyWait_) readyWait_->invalidate();
    readyWait_ = ns::Ref<ns::Timer>();
}

void AdWispFlexWebView::readyToShow() {
    // reported_ is shared with assetFailedToLoad, so only the first outcome is delivered.
    if (reported_) return;
    reported_ = true;
    if (flexAd_) flexAd_->assetLoaded();
}

void AdWispFlexWebView::assetFailedToLoad() {
    cancelWait();
    if (reported_) return;
    reported_ = true;
    if (flexAd_) flexAd_->assetFailedToLoad();
}

void AdWispFlexWebView::refuse(const std::string& what) {
    ns::Log("<AdWisp> Flex web view: \"%s\" refused.", shortened(what).c_str());
    // At most 100 refused addresses are kept; later ones are only logged.
    if (refused_.size() < 100) refused_.push_back(shortened(what));
}
