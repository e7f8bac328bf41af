// MoreGamesViewController: a web page as a screen of its own, pushed on the
// navigation stack; its back button pops it.
//
//   auto screen = ns::adopt(ns::make<MoreGamesViewController>());
//   screen->setUrl("https://example.com/games");
//   navigation->pushViewController(screen.get(), true);
//
// Layout "MoreGames" ("MoreGames-iPad" on a pad): the view, the web view
// (outlet "webView") and a button sending "back". The page is loaded when the
// view loads. Only http and https pages load (anything else is logged and
// dropped). When the screen goes (or its view is unloaded) the web view's
// delegate is cleared and its page released, so no late call reaches it and
// the page's process ends.
#pragma once

#include <string>

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIViewController.h"
#include "platform/webkit/UIWebView.h"

class MoreGamesViewController : public uikit::UIViewController, public uikit::UIWebViewDelegate {
public:
    // The layout of the device's idiom.
    bool init();

    const std::string& url() const { return url_; }
    void setUrl(const std::string& url) { url_ = url; }
    uikit::UIWebView* webView() const { return webView_.get(); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    // Pops the screen, animated.
    void back();

    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override;

    void nibBindings(uikit::NibBindings& bindings) override;

    // Registers the screen (and the web view) for layout files.
    static void registerClasses();

protected:
    ~MoreGamesViewController() override;

private:
    void releaseWebView();

    std::string url_;
    ns::Ref<uikit::UIWebView> webView_;
};
