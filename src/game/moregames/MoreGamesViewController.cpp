/*
 * Shows one web page as a screen of its own on the navigation stack. init picks the layout by
 * device idiom, and nibBindings wires the web view outlet and the back action. viewDidLoad makes
 * this controller the web view's delegate and loads url_. The delegate check lets only http, https
 * and about:blank through. The destructor and viewDidUnload both tear the web view down through
 * releaseWebView.
 */
#include "game/moregames/MoreGamesViewController.h"

#include "platform/bundle/Device.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"

bool MoreGamesViewController::init() {
    const bool pad = ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad;
    return UIViewController::init(pad ? "MoreGames-iPad" : "MoreGames");
}

MoreGamesViewController::~MoreGamesViewController() { releaseWebView(); }

void MoreGamesViewController::releaseWebView() {
    // Once this has run, webView_ is null, so the destructor after a viewDidUnload has nothing
    // left to do.
    if (!webView_) return;
    // The delegate is cleared first, so nothing the web view reports from here on reaches this
    // controller.
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
    // The page and its process go with the screen, whoever still holds the view.
    webView_->releasePage();
    webView_ = nullptr;
}

void MoreGamesViewController::nibBindings(uikit::NibBindings& b) {
    UIViewController::nibBindings(b);
    b.outlet("webView", webView_);
    b.action("back", &MoreGamesViewController::back);
}

void MoreGamesViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Without a bound "webView" outlet nothing loads. An empty url_ is still sent as a request.
    if (!webView_) return;
    webView_->setDelegate(this);
    web::Request request;
    request.url = url_;
    webView_->loadRequest(request);
}

void MoreGamesViewController::viewDidUnload() {
    releaseWebView();
    UIViewController::viewDidUnload();
}

void MoreGamesViewController::back() {
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool MoreGamesViewController::webViewShouldStartLoadWithRequest(uikit::UIWebView*, const web::Request& request,
                                                                web::NavigationType) {
    const std::string scheme = web::schemeOf(request.url);
    if (scheme == "http" || scheme == "https" || request.url == "about:blank") return true;
    // At most 200 characters are logged, with control characters turned into '?'. For example,
    // "tel:1\n2" is logged as "tel:1?2", so an odd or long URL stays on one short log line.
    std::string shown = request.url.substr(0, 200);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    ns::Log("The more-games page does not load '%@': only http and https pages are shown", shown);
    return false;
}

void MoreGamesViewController::registerClasses() {
    uikit::ClassRegistry::registerClass<MoreGamesViewController>("MoreGamesViewController");
    uikit::ClassRegistry::registerClass<uikit::UIWebView>("UIWebView");
}
