// AdWispWebView: the web view of every landing page. It routes each
// navigation, runs the page's "adwisp://" commands and tells the page of its
// life through its script function `adwisp.onEvent`.
//
//   auto view = ns::adopt(ns::make<AdWispWebView>(frame));
//   view->setListener(page);                 // not retained
//   view->setPubDelegate(wrapper);           // not retained; handed to every opener
//   view->setAdwispViewController(page);     // not retained; "closecanvas" closes it
//   view->loadRequest({.url = "http://..."});
//
// Links (routeForLink, a pure function): "file:" never loads; "about:"
// loads; web links load in place, except links to the video-sharing site and
// store links, which go to the system open through the link's opener, as do
// mail (there is no mail composer here), phone and every other scheme. The
// system open hands http and https to the desktop's browser and logs and
// drops the rest.
//
// Commands (never loaded): "launch?url=U" shows U in the in-app browser when
// U is a page that would load in place; "open?vars=EXPR" evaluates EXPR in
// the page and opens the opener dictionary (JSON text) it yields, which
// must pass the checks of an ad reply; both run on the next pass of the run
// loop, after the navigation decision has returned; "closecanvas" closes the page that shows this view; "log" and
// unknown commands are ignored. Openers are kept by their full command or
// link URL and reused.
//
// Each finished load sends "loaded" and records a visit once per page
// address; a load failure with a known code shows the localised alert.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Ref.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "platform/plist/Value.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/webkit/UIWebView.h"

class AdWispAnalyticsData;
class AdWispDelegateWrapper;
class AdWispModalViewController;
class AdWispOpener;
class AdWispWebView;

// The owner's side of the web view's calls. Every member is optional.
class AdWispWebViewListener {
public:
    virtual ~AdWispWebViewListener() = default;
    // nullopt: the view decides.
    virtual std::optional<bool> adWebViewShouldStartLoad(AdWispWebView*, const web::Request&, web::NavigationType) {
        return std::nullopt;
    }
    virtual void adWebViewDidStartLoad(AdWispWebView*) {}
    virtual void adWebViewDidFinishLoad(AdWispWebView*) {}
    // True: the listener dealt with the failure (the view shows no alert).
    virtual bool adWebViewDidFailLoad(AdWispWebView*, const web::Error&) { return false; }
};

class AdWispWebView : public uikit::UIWebView,
                      protected uikit::UIWebViewDelegate,
                      public MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kSDKVersion = "20101108";

    // A parsed "adwisp:" command; nullopt for any other URL.
    struct Command {
        std::string name;  // the host, lower case
        std::map<std::string, std::string> query;
    };
    static std::optional<Command> commandFromURL(const std::string& url);
    // A URL's scheme in lower case; empty where it has none (or one with a
    // character no scheme holds).
    static std::string schemeOf(const std::string& url);

    // Where a link goes.
    enum class LinkRoute {
        Refuse,    // nothing happens ("file:")
        Load,      // loads in place
        Composer,  // the mail composer (only where one exists)
        Movie,     // the video player, through the link's opener
        System,    // the system open, through the link's opener
    };
    static LinkRoute routeForLink(const std::string& url, bool composerExists, bool newMovieAPI);
    // The host names of the video-sharing site.
    static const std::vector<std::string>& videoSiteHosts();

    // A "mailto:" link taken apart.
    struct MailLink {
        std::vector<std::string> to, cc, bcc;
        std::string subject, body;
    };
    static MailLink parseMailLink(const std::string& url);

    // The message key of a load failure; nullopt: nothing is shown.
    static std::optional<std::string> messageForError(const web::Error& error);

    // Whether a mail composer exists here (always: the desktop's composer
    // hands the message to the desktop's mail program).
    static bool mailComposeControllerExists() { return true; }

    AdWispWebView();
    bool init() { return init(CGRectZero); }
    bool init(CGRect frame);

    AdWispWebViewListener* listener() const { return listener_; }
    // Not retained.
    void setListener(AdWispWebViewListener* listener) { listener_ = listener; }
    bool isTransparent() const { return transparent_; }
    void setTransparent(bool transparent);
    AdWispDelegateWrapper* pubDelegate() const { return pubDelegate_; }
    // Not retained; handed to every opener.
    void setPubDelegate(AdWispDelegateWrapper* delegate);
    AdWispAnalyticsData* analytics() const { return analytics_.get(); }
    void setAnalytics(AdWispAnalyticsData* analytics);
    AdWispModalViewController* adwispViewController() const { return adwispViewController_; }
    // Not retained.
    void setAdwispViewController(AdWispModalViewController* controller) { adwispViewController_ = controller; }

    // Runs adwisp.onEvent('<event>', <data>) in the page; "loaded" carries
    // the client's details, every other event null.
    virtual void notifyHtmlOfEvent(const std::string& event);

    // The opener kept under `link`; made (from the JSON text when given,
    // else a plain one) and kept when there is none. Null when the JSON
    // text is no acceptable opener dictionary.
    AdWispOpener* openerForLink(const std::string& link, const std::optional<std::string>& json = std::nullopt);
    // Gives the URL to the system through the link's opener.
    void launchApplicationThroughOpener(const std::string& url);
    // The composer (subject, the body as plain text) presented by the page,
    // when mail can be sent and a page shows this view; else
    // "mailto:?subject=..&body=.." to the system open, which drops it.
    void mailWithSubject(const std::string& subject, const std::string& body);
    // The composer's end: this view takes the keys again and the page
    // dismisses the composer (a composer never presented is left alone).
    void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                        ns::Error* error) override;

    // Whether an opener dictionary from a page passes the checks an ad
    // reply's does: an action and a URL, web addresses (http, https) for the
    // pages it opens, plain file names for the pictures it caches.
    static bool isAcceptableOpenerDictionary(const ns::plist::Dictionary& dictionary);

    // What the view keeps (tests).
    std::size_t openerCount() const { return openers_.size(); }
    AdWispOpener* existingOpener(const std::string& link) const {
        auto it = openers_.find(link);
        return it == openers_.end() ? nullptr : it->second.get();
    }
    const std::string& lastAnalyticsPageURL() const { return lastAnalyticsPageURL_; }
    uikit::UIAlertView* failAlert() const { return failAlert_.get(); }

protected:
    ~AdWispWebView() override;

    // JSON text of a value; "null" when it cannot be written (text that is not UTF-8).
    static std::string jsonText(const ns::plist::Value& value);
    // Shown in logs: at most 200 bytes of a page-supplied text.
    static std::string shortened(const std::string& text);

    // Hooks of subclasses (the flex ad's page): a command the subclass
    // handled itself returns true.
    virtual bool handleOwnCommand(const Command&, const std::string&) { return false; }
    // Whether commands that open something ("launch", "open") may run now.
    virtual bool opensAllowed() const { return true; }
    virtual void openerMade(AdWispOpener*) {}

    // The routing of an ordinary link (YES: load in place); performs the
    // link's action otherwise.
    bool launchWithOpenerOrReturnYESForBrowser(const std::string& url);

    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override;
    void webViewDidStartLoad(uikit::UIWebView* webView) override;
    void webViewDidFinishLoad(uikit::UIWebView* webView) override;
    void webViewDidFailLoadWithError(uikit::UIWebView* webView, const web::Error& error) override;

private:
    void handleCommand(const Command& command, const std::string& url);
    void runLaunchCommand(const std::string& commandURL, const std::string& link);
    void runOpenCommand(const std::string& commandURL, const std::string& expression);
    void showFailure(const std::string& key);
    // Presents a composer with the link's fields from the page; false (and
    // nothing shown) without a page, without mail or while the page shows
    // another screen. One composer at a time: while one is up, a new mail
    // is dropped (logged) and true returned.
    bool presentMailComposer(const MailLink& mail);

    AdWispWebViewListener* listener_ = nullptr;  // not retained
    bool transparent_ = false;
    std::map<std::string, ns::Ref<AdWispOpener>> openers_;
    AdWispDelegateWrapper* pubDelegate_ = nullptr;               // not retained
    AdWispModalViewController* adwispViewController_ = nullptr;  // not retained
    ns::Ref<uikit::UIAlertView> failAlert_;
    ns::Ref<AdWispAnalyticsData> analytics_;
    std::string lastAnalyticsPageURL_;
    // The composer this view is the delegate of, until it finishes (one at
    // a time).
    ns::Ref<MFMailComposeViewController> composer_;
};
