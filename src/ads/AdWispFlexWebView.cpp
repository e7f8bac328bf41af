#include "ads/AdWispFlexWebView.h"

#include <algorithm>
#include <cctype>

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispMovieView.h"
#include "ads/AdWispURLDownload.h"
#include "kova/KJSONSerializer.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"

using namespace uikit;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    }
    return lower(url.substr(0, colon));
}

// JSON text of a value; "null" when it cannot be written (text that is not UTF-8).
std::string jsonText(const ns::plist::Value& value) {
    try {
        return KJSONSerializer().serializeObject(value);
    } catch (...) {
        return "null";
    }
}

// Shown in logs: at most 200 bytes of a page-supplied URL.
std::string shortened(const std::string& text) { return text.size() > 200 ? text.substr(0, 200) + "..." : text; }

}  // namespace

std::optional<AdWispFlexWebView::Command> AdWispFlexWebView::commandFromURL(const std::string& url) {
    if (schemeOf(url) != "adwisp") return std::nullopt;
    std::string rest = url.substr(std::string("adwisp:").size());
    if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    Command command;
    const auto queryStart = rest.find('?');
    const std::string authority = rest.substr(0, std::min(rest.find('/'), queryStart));
    command.name = lower(authority);
    if (queryStart == std::string::npos) return command;
    // "key=value" pairs, and bare keys ("remove") with an empty value.
    std::string_view query = std::string_view(rest).substr(queryStart + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto key = AdWispURLDownload::decodeURL(pair.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                  : AdWispURLDownload::decodeURL(pair.substr(eq + 1));
        if (key && value && !key->empty() && command.query.size() < 64) command.query.emplace(*key, *value);
    }
    return command;
}

bool AdWispFlexWebView::init(CGRect frame) {
    if (!UIWebView::init(frame)) return false;
    setDelegate(this);
    setScalesPageToFit(true);
    setUserInteractionEnabled(true);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    return true;
}

AdWispFlexWebView::~AdWispFlexWebView() {
    setDelegate(nullptr);
    cancelWait();
}

void AdWispFlexWebView::loadContent(const std::optional<std::string>& url, const std::optional<std::string>& html,
                                    const std::optional<std::string>& base) {
    if (url) {
        if (AdWispFlexAd::isWebURL(*url)) {
            loadRequest({.url = *url});
            return;
        }
        ns::Log("<AdWisp> Flex web view: \"%s\" is not a web address.", shortened(*url).c_str());
    } else if (html) {
        loadHTMLString(*html, base && AdWispFlexAd::isWebURL(*base) ? *base : std::string());
        return;
    }
    // Nothing to load would leave the ad loading for ever.
    assetFailedToLoad();
}

void AdWispFlexWebView::notifyHtmlOfEvent(const std::string& event) {
    std::string data = "null";
    if (event == "loaded") {
        const int orientation = UIApplication::sharedApplication()->statusBarOrientation();
        const CGSize size = bounds().size;
        data = jsonText(ns::plist::Value(ns::plist::Dictionary{
            {"sdkVersion", std::string(kSDKVersion)},
            {"ua", AdWispURLDownload::userAgent()},
            {"portrait", std::string(orientation == 1 || orientation == 2 ? "true" : "false")},
            {"width", double(size.width)},
            {"height", double(size.height)},
            {"isu", AdWispURLDownload::hashedISU()},
        }));
    }
    std::string name;  // a script string literal
    for (char c : event) {
        if (c == '\'' || c == '\\') name.push_back('\\');
        if (static_cast<unsigned char>(c) >= 0x20) name.push_back(c);
    }
    stringByEvaluatingJavaScriptFromString("adwisp.onEvent('" + name + "', " + data + ")");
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

bool AdWispFlexWebView::webViewShouldStartLoadWithRequest(UIWebView*, const web::Request& request,
                                                          web::NavigationType type) {
    if (auto command = commandFromURL(request.url)) {
        handleCommand(*command, request.url);
        return false;  // commands are never loaded
    }
    const std::string scheme = schemeOf(request.url);
    if (scheme == "about") return true;
    if ((scheme == "http" || scheme == "https") && type != web::NavigationType::LinkClicked) return true;
    refuse(request.url);
    return false;
}

void AdWispFlexWebView::handleCommand(const Command& command, const std::string& url) {
    if (command.name == "ready" && dataForWebView_) {
        cancelWait();
        dataProcessed_ = true;
        auto success = command.query.find("success");
        if (success != command.query.end() && success->second == "true") readyToShow();
        else assetFailedToLoad();
    } else if (command.name == "movie") {
        movieCommand(command.query);
    } else if (command.name == "log") {
        // accepted and ignored
    } else if (command.name == "launch" || command.name == "open" || command.name == "closecanvas") {
        refuse(url);
    }
}

void AdWispFlexWebView::movieCommand(const std::map<std::string, std::string>& query) {
    AdWispMovieView* movie = flexAd_ ? flexAd_->movieView() : nullptr;
    auto action = query.find("action");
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
        movie->playNewMovieAt(url->second, query.count("remove") != 0);
    }
}

void AdWispFlexWebView::webViewDidFinishLoad(UIWebView*) {
    notifyHtmlOfEvent("loaded");
    if (webViewHasLoaded_) return;
    webViewHasLoaded_ = true;
    if (dataForWebView_) feedDataThroughJavaScript();
    else readyToShow();
}

void AdWispFlexWebView::webViewDidFailLoadWithError(UIWebView*, const web::Error& error) {
    if (error.code == -999 || (error.domain == "WebKitErrorDomain" && error.code == 102)) return;
    ns::Log("<AdWisp> Flex web view: the page failed to load (%s %d).", error.domain.c_str(), error.code);
    assetFailedToLoad();
}

void AdWispFlexWebView::feedDataThroughJavaScript() {
    if (passedDataToWebView_ || !webViewHasLoaded_ || dataProcessed_) return;
    passedDataToWebView_ = true;
    const std::string page = dataForWebView_ ? jsonText(ns::plist::Value(*dataForWebView_)) : "null";
    const std::string sdk = sdkDataForWebView_ ? jsonText(ns::plist::Value(*sdkDataForWebView_)) : "null";
    stringByEvaluatingJavaScriptFromString("adwisp.init(" + page + ", " + sdk + ")");
    if (dataProcessed_ || reported_) return;  // the page answered while the script ran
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
    ns::Log("<AdWisp> Flex web view: \"%s\" refused; a flex ad opens nothing yet.", shortened(what).c_str());
    if (refused_.size() < 100) refused_.push_back(shortened(what));
}
