/*
 * Runs an ad's web page: for each navigation the engine asks about, it decides whether the link
 * loads in place, goes to the system, plays as a film, opens a mail composer, or is an "adwisp:"
 * command from the page. The static helpers (scheme, command and mailto parsing, link routing,
 * error messages, opener-dictionary checks) keep no state and feed the engine callbacks at the
 * end. webViewShouldStartLoadWithRequest is the entry point: a listener may answer first, then
 * commands go to handleOwnCommand or handleCommand and any other link goes to
 * launchWithOpenerOrReturnYESForBrowser. Openers are cached per link in openers_ and share
 * pubDelegate_. The launch and open commands are deferred to the main run loop.
 */
#include "ads/AdWispWebView.h"

#include <algorithm>
#include <cctype>

#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispVideo.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispModal.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispURLDownload.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KJSONSerializer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/URL.h"
#include "platform/uikit/UIApplication.h"

using namespace uikit;

namespace {

// Lowercases a copy byte by byte; the cast to unsigned char keeps std::tolower defined for bytes
// above 0x7F.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isWebURL(const std::string& url) {
    const std::string scheme = AdWispWebView::schemeOf(url);
    return (scheme == "http" || scheme == "https") && ns::URL::parse(url).has_value();
}

// Splits on commas, trims only spaces and drops empty items: " a, ,b " gives ["a", "b"]. An empty
// text gives an empty list. The <= test lets the last item, after the final comma, be examined.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto first = item.find_first_not_of(' ');
        const auto last = item.find_last_not_of(' ');
        // last is found whenever first is, so the length last - first + 1 is at least 1.
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A failed decode keeps the raw text, so a malformed escape survives literally instead of emptying
// the field.
std::string decoded(std::string_view text) {
    auto d = AdWispURLDownload::decodeURL(text);
    return d ? *d : std::string(text);
}

}  // namespace

// ---- pure parts -------------------------------------------------------------------------

std::string AdWispWebView::schemeOf(const std::string& url) {
    // The scheme is everything before the first colon, but only when it is non-empty and made of
    // letters, digits, '+', '-' and '.'; otherwise "". So "MailTo:x" gives "mailto", ":x" gives ""
    // and "a b:c" gives "".
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    }
    return lower(url.substr(0, colon));
}

// Any serializer exception becomes the literal "null", so notifyHtmlOfEvent still passes a valid
// script argument.
std::string AdWispWebView::jsonText(const ns::plist::Value& value) {
    try {
        return KJSONSerializer().serializeObject(value);
    } catch (...) {
        return "null";
    }
}

// Only texts over 200 characters are cut, to the first 200 plus "...", so 201 characters become
// 203; used for log lines.
std::string AdWispWebView::shortened(const std::string& text) {
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

std::optional<AdWispWebView::Command> AdWispWebView::commandFromURL(const std::string& url) {
    if (schemeOf(url) != "adwisp") return std::nullopt;
    std::string rest = url.substr(std::string("adwisp:").size());
    if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    Command command;
    const auto queryStart = rest.find('?');
    // If neither '/' nor '?' appears, both finds give npos and the whole rest is the name.
    const std::string authority = rest.substr(0, std::min(rest.find('/'), queryStart));
    command.name = lower(authority);
    if (queryStart == std::string::npos) return command;
    // "key=value" pairs, and bare keys ("remove") with an empty value.
    std::string_view query = std::string_view(rest).substr(queryStart + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pairs from "&&" or a trailing "&" are skipped.
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto key = AdWispURLDownload::decodeURL(pair.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                  : AdWispURLDownload::decodeURL(pair.substr(eq + 1));
        // A pair is dropped when its key or value fails to decode or its key is empty, and no pair
        // is added once 64 entries are stored.
        if (key && value && !key->empty() && command.query.size() < 64) command.query.emplace(*key, *value);
    }
    return command;
}

const std::vector<std::string>& AdWispWebView::videoSiteHosts() {
    static const std::vector<std::string> hosts{"tube.video.test", "tu.video.test"};
    return hosts;
}

AdWispWebView::LinkRoute AdWispWebView::routeForLink(const std::string& url, bool composerExists, bool newMovieAPI) {
    const std::string scheme = schemeOf(url);
    if (scheme == "file") return LinkRoute::Refuse;
    if (scheme == "about") return LinkRoute::Load;
    if (scheme == "mailto") return composerExists ? LinkRoute::Composer : LinkRoute::System;
    if (scheme != "http" && scheme != "https") return LinkRoute::System;
    auto parsed = ns::URL::parse(url);
    if (!parsed) return LinkRoute::System;
    std::string host = lower(parsed->host);
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    const auto& video = videoSiteHosts();
    const bool videoSite = std::find(video.begin(), video.end(), host) != video.end() &&
                           (parsed->path.rfind("/watch", 0) == 0 || parsed->path.rfind("/v/", 0) == 0);
    if (videoSite || AdWispOpener::isITunesURL(url)) return LinkRoute::System;
    if (newMovieAPI) return LinkRoute::Load;
    const std::string& path = parsed->path;
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, not to the file name, so there is no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return LinkRoute::Load;
    static const std::vector<std::string> movies{"mp4", "mov", "qt", "mqv", "m4v", "3gp", "3gpp", "3g2", "3gp2"};
    const std::string extension = lower(path.substr(dot + 1));
    return std::find(movies.begin(), movies.end(), extension) != movies.end() ? LinkRoute::Movie : LinkRoute::Load;
}

AdWispWebView::MailLink AdWispWebView::parseMailLink(const std::string& url) {
    MailLink mail;
    // std::min keeps substr from throwing on a string shorter than "mailto:".
    std::string rest = url.substr(std::min(url.size(), std::string("mailto:").size()));
    const auto question = rest.find('?');
    const std::string address = decoded(rest.substr(0, question));
    if (!address.empty()) mail.to.push_back(address);
    if (question == std::string::npos) return mail;
    std::string_view query = std::string_view(rest).substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = lower(decoded(pair.substr(0, eq)));
        const std::string value = decoded(pair.substr(eq + 1));
        if (key == "cc")
            mail.cc = splitList(value);
        else if (key == "bcc")
            mail.bcc = splitList(value);
        else if (key == "subject")
            mail.subject = value;
        else if (key == "body")
            mail.body = value;
    }
    return mail;
}

// Maps the engine's error codes, in groups, to keys that showFailure later localizes; nullopt
// means the failure shows no alert.
std::optional<std::string> AdWispWebView::messageForError(const web::Error& error) {
    const int c = error.code;
    if ((c >= -3005 && c <= -3000) || c == -1101 || c == -1100) return "That file can't be displayed.";
    if (c == -2000 || c == -1009 || c == -1008 || c == -1005 || c == -1004 || c == -1001)
        return "Couldn't connect to that page.";
    if (c >= -1204 && c <= -1200) return "That page is not secure.";
    if (c == -1103) return "That page is too large to load.";
    if (c == -1002 || c == -1000) return "That page is not supported.";
    return std::nullopt;
}

// Accepts an opener only with a known action "a" and at least one URL. URLs come from "u" first,
// then the string items of "ua"; non-string items are skipped.
bool AdWispWebView::isAcceptableOpenerDictionary(const ns::plist::Dictionary& d) {
    auto a = d.find("a");
    const int action = AdWispOpener::actionFromString(
        a != d.end() && a->second.isString() ? std::optional<std::string>(a->second.asString()) : std::nullopt);
    if (action == AdWispOpener::kActionNone) return false;
    std::vector<std::string> urls;
    if (auto u = d.find("u"); u != d.end() && u->second.isString()) urls.push_back(u->second.asString());
    if (auto ua = d.find("ua"); ua != d.end() && ua->second.isArray())
        for (const auto& v : ua->second.asArray())
            if (v.isString()) urls.push_back(v.asString());
    if (urls.empty()) return false;
    // Pages and films this client opens itself load web addresses only.
    const bool page = action == AdWispOpener::kActionURL || action == AdWispOpener::kActionScreen ||
                      action == AdWispOpener::kActionCanvas || action == AdWispOpener::kActionMovie;
    // For page-type actions only the first URL is checked: "u" if present, else the first string
    // in "ua".
    if (page && !isWebURL(urls.front())) return false;
    // Pictures of a film are kept under their names: plain file names only.
    if (auto assets = d.find("$"); assets != d.end()) {
        if (!assets->second.isDictionary()) return false;
        for (const auto& [name, entry] : assets->second.asDictionary()) {
            // Each asset must have a storable name and a dictionary entry; its "u" may be absent,
            // but if present it must be a web URL.
            if (!AdWispImageCache::isStorableName(name) || !entry.isDictionary()) return false;
            auto u = entry.asDictionary().find("u");
            if (u != entry.asDictionary().end() && (!u->second.isString() || !isWebURL(u->second.asString())))
                return false;
        }
    }
    return true;
}

// ---- the view ---------------------------------------------------------------------------

AdWispWebView::AdWispWebView() = default;

// The view makes itself the engine's delegate before anything can load. The background stays black
// until setTransparent(true).
bool AdWispWebView::init(CGRect frame) {
    if (!UIWebView::init(frame)) return false;
    UIWebView::setDelegate(this);
    setScalesPageToFit(true);
    setAutoresizingMask(58);
    setOpaque(false);
    setBackgroundColor(UIColor::blackColor());
    return true;
}

// Unhooks everything that could call back into a freed view: the composer, the engine, run-loop
// performs aimed at this view, a visible alert (dismissed without animation) and each cached
// opener.
AdWispWebView::~AdWispWebView() {
    if (composer_) composer_->setMailComposeDelegate(nullptr);
    UIWebView::setDelegate(nullptr);
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    if (failAlert_ && failAlert_->isVisible()) failAlert_->dismissWithClickedButtonIndex(0, false);
    for (auto& [link, opener] : openers_) opener->setPublisherDelegate(nullptr);
}

// Turning transparency off restores opacity but keeps the clear background.
void AdWispWebView::setTransparent(bool transparent) {
    transparent_ = transparent;
    setOpaque(!transparent);
    if (transparent) setBackgroundColor(UIColor::clearColor());
}

// Pushed to every cached opener so that openers made earlier report to the new delegate;
// openerForLink hands it to new ones.
void AdWispWebView::setPubDelegate(AdWispDelegateWrapper* delegate) {
    pubDelegate_ = delegate;
    for (auto& [link, opener] : openers_) opener->setPublisherDelegate(delegate);
}

void AdWispWebView::setAnalytics(AdWispAnalyticsData* analytics) {
    analytics_ = ns::Ref<AdWispAnalyticsData>(analytics);
}

// Calls adwisp.onEvent(name, data) in the page. Only "loaded" carries data: a JSON object with the
// SDK version, user agent, "portrait" as the string "true" or "false" (orientation 1 or 2), bounds
// size and hashed ISU. Other events pass null.
void AdWispWebView::notifyHtmlOfEvent(const std::string& event) {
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
    // Builds a single-quoted script literal: quotes and backslashes are escaped and control bytes
    // below 0x20 are dropped, so "it's" becomes 'it\'s'.
    for (char c : event) {
        if (c == '\'' || c == '\\') name.push_back('\\');
        if (static_cast<unsigned char>(c) >= 0x20) name.push_back(c);
    }
    stringByEvaluatingJavaScriptFromString("adwisp.onEvent('" + name + "', " + data + ")");
}

// One opener per link key: a cached one is returned even if different JSON is passed. JSON must
// parse as a dictionary and pass isAcceptableOpenerDictionary, or the result is logged and
// nullptr. Without JSON a plain opener is made. The returned pointer is owned by openers_.
AdWispOpener* AdWispWebView::openerForLink(const std::string& link, const std::optional<std::string>& json) {
    if (auto it = openers_.find(link); it != openers_.end()) return it->second.get();
    ns::Ref<AdWispOpener> opener;
    if (json) {
        std::optional<ns::plist::Dictionary> d;
        try {
            d = KJSONDeserializer().deserializeAsDictionary(std::vector<std::uint8_t>(json->begin(), json->end()));
        } catch (...) {}
        if (!d || !isAcceptableOpenerDictionary(*d)) {
            ns::Log("<AdWisp> The page's opener was refused: %@", shortened(*json));
            return nullptr;
        }
        opener = ns::adopt(
            ns::makeWith<AdWispOpener>([&](AdWispOpener* o) { return o->initWithDictionary(*d, pubDelegate_); }));
        if (!opener) return nullptr;
    } else {
        opener = ns::makeRef<AdWispOpener>();
        opener->setPublisherDelegate(pubDelegate_);
    }
    openerMade(opener.get());
    AdWispOpener* raw = opener.get();
    openers_.emplace(link, std::move(opener));
    return raw;
}

// The URL itself is the cache key, so repeated launches of one link reuse one opener.
void AdWispWebView::launchApplicationThroughOpener(const std::string& url) {
    if (AdWispOpener* opener = openerForLink(url)) opener->launchNewApplication(url, pubDelegate_);
}

// Falls back to a system mailto link with encoded subject and body only when presentMailComposer
// returns false; a composer dropped because another is up counts as handled.
void AdWispWebView::mailWithSubject(const std::string& subject, const std::string& body) {
    MailLink mail;
    mail.subject = subject;
    mail.body = body;
    if (mailComposeControllerExists() && MFMailComposeViewController::canSendMail() && presentMailComposer(mail))
        return;
    // The system's mail application (launchMailAppOnDevice).
    launchApplicationThroughOpener("mailto:?subject=" + AdWispURLDownload::encodeURL(subject) +
                                   "&body=" + AdWispURLDownload::encodeURL(body));
}

// Returns true when the mail was handled (shown or deliberately dropped) and false when the caller
// should use the system's mail application.
bool AdWispWebView::presentMailComposer(const MailLink& mail) {
    if (!adwispViewController_) return false;
    // One composer at a time: the page can present one screen, and the
    // composer up has no button of its own, only its hand-over's end takes
    // it away. A link while one is up (or on its way up) is dropped.
    if (composer_ && !composer_->isFinished()) {
        if (composer_->parentViewController() || uikit::UIViewController::isTransitionRunning()) {
            ns::Log("<AdWisp> A mail is being handed over; the mail to %@ is dropped",
                    shortened(mail.to.empty() ? std::string() : mail.to.front()));
            return true;
        }
        // Never shown (the page showed another screen): no hand-over will end it.
        composer_->setMailComposeDelegate(nullptr);
        composer_ = nullptr;
    }
    // (A screen change under way, such as a composer going, is waited for.)
    if (adwispViewController_->modalViewController() && !uikit::UIViewController::isTransitionRunning()) {
        ns::Log("<AdWisp> The page shows another screen; no mail composer over it");
        return false;
    }
    auto composer = ns::adopt(ns::make<MFMailComposeViewController>());
    if (!composer) return false;  // no mail here
    // Holds this view for the rest of the call, through the presentation.
    ns::Ref<AdWispWebView> keep(this);
    composer->setToRecipients(mail.to);
    composer->setCcRecipients(mail.cc);
    composer->setBccRecipients(mail.bcc);
    composer->setSubject(mail.subject);
    composer->setMessageBody(mail.body, false);
    composer->setMailComposeDelegate(this);
    // Stored before presenting, so a second mail link during the transition finds it and is
    // dropped.
    composer_ = composer;
    adwispViewController_->presentModalViewController(composer.get(), true);
    return true;
}

void AdWispWebView::mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                                   ns::Error* error) {
    // The view and the controller are held because dismissing may drop the last references to
    // them.
    ns::Ref<AdWispWebView> keep(this);
    ns::Ref<MFMailComposeViewController> finished(controller);
    if (result == MFMailComposeResultFailed)
        ns::Log("<AdWisp> The mail was not handed over: %@",
                error ? error->localizedDescription() : std::string("unknown error"));
    controller->setMailComposeDelegate(nullptr);
    // composer_ is cleared only if it is this controller; a newer composer stays tracked.
    if (composer_.get() == controller) composer_ = nullptr;
    becomeFirstResponder();
    // Whoever presented it (the page) takes it away; the page itself stays.
    if (uikit::UIViewController* presenter = controller->parentViewController();
        presenter && presenter->modalViewController() == controller)
        presenter->dismissModalViewControllerAnimated(true);
}

// Returns whether the engine should load the URL itself, which happens only for the Load route.
// Every other route is handled here and answers false.
bool AdWispWebView::launchWithOpenerOrReturnYESForBrowser(const std::string& url) {
    switch (routeForLink(url, mailComposeControllerExists(), AdWispVideoViewController::hasNewMovieAPI())) {
    case LinkRoute::Refuse: return false;
    case LinkRoute::Load: return true;
    case LinkRoute::Composer:
        if (presentMailComposer(parseMailLink(url))) return false;
        [[fallthrough]];  // no page, or no mail here: the system's mail application
    case LinkRoute::System:
        if (schemeOf(url) == "mailto") {
            const MailLink mail = parseMailLink(url);
            ns::Log("<AdWisp> Mail to %@ (%d copies, subject \"%@\") goes to the system's mail application",
                    shortened(mail.to.empty() ? std::string() : mail.to.front()), int(mail.cc.size() + mail.bcc.size()),
                    shortened(mail.subject));
        }
        launchApplicationThroughOpener(url);
        return false;
    case LinkRoute::Movie:
        if (AdWispOpener* opener = openerForLink(url)) opener->displayMovie(url, pubDelegate_);
        return false;
    }
    return false;
}

// ---- the engine's calls -----------------------------------------------------------------

bool AdWispWebView::webViewShouldStartLoadWithRequest(UIWebView*, const web::Request& request,
                                                      web::NavigationType type) {
    // A listener's answer, when present, is final. After that, commands are offered to
    // handleOwnCommand first, and handleCommand gets them only if it declines.
    ns::Ref<AdWispWebView> keep(this);
    if (listener_)
        if (auto answer = listener_->adWebViewShouldStartLoad(this, request, type)) return *answer;
    auto command = commandFromURL(request.url);
    if (!command) return launchWithOpenerOrReturnYESForBrowser(request.url);
    if (!handleOwnCommand(*command, request.url)) handleCommand(*command, request.url);
    return false;  // commands are never loaded
}

// launch and open are refused while opensAllowed() is false. launch needs a "url" entry. open
// needs a non-empty "vars", a script expression evaluated later. closecanvas gives up the screen.
void AdWispWebView::handleCommand(const Command& command, const std::string& url) {
    if (command.name == "launch" || command.name == "open") {
        if (!opensAllowed()) {
            ns::Log("<AdWisp> \"%@\" refused while a landing page is up.", shortened(url));
            return;
        }
    }
    if (command.name == "launch") {
        auto target = command.query.find("url");
        if (target == command.query.end()) return;
        // Pages come up once the engine has its answer, never inside its
        // navigation decision (the page's own input would be left half done).
        ns::Ref<AdWispWebView> self(this);
        std::string link = target->second;
        // The captured Ref keeps the view alive until the deferred call runs.
        ns::RunLoop::main().perform([self, url, link] { self->runLaunchCommand(url, link); });
    } else if (command.name == "open") {
        auto vars = command.query.find("vars");
        if (vars == command.query.end() || vars->second.empty()) return;
        // The page is asked for the opener once the engine has its answer:
        // a script evaluated inside the navigation decision would wait on it.
        ns::Ref<AdWispWebView> self(this);
        std::string expression = vars->second;
        ns::RunLoop::main().perform([self, url, expression] { self->runOpenCommand(url, expression); });
    } else if (command.name == "closecanvas") {
        if (adwispViewController_) adwispViewController_->relinquishScreen();
    }
    // "log" and anything else: accepted and ignored.
}

// Both checks are repeated because the view may be going or a landing page may have come up since
// scheduling. Only links routed to Load reach the browser, about: links excepted, and the opener
// is keyed by the command URL.
void AdWispWebView::runLaunchCommand(const std::string& commandURL, const std::string& link) {
    if (!UIWebView::delegate() || !opensAllowed()) return;
    if (!launchWithOpenerOrReturnYESForBrowser(link)) return;
    if (schemeOf(link) == "about") return;  // nothing to show
    if (AdWispOpener* opener = openerForLink(commandURL)) opener->displayBrowser(link, pubDelegate_);
}

void AdWispWebView::runOpenCommand(const std::string& commandURL, const std::string& expression) {
    if (!UIWebView::delegate() || !opensAllowed()) return;  // the view is going, or a page came up meanwhile
    // The expression's value must be the JSON text of an opener dictionary; an empty result stops
    // here.
    const std::string json = stringByEvaluatingJavaScriptFromString(expression);
    if (json.empty()) return;
    // This extra reference keeps the opener alive through open(), beside the one openers_ holds.
    ns::Ref<AdWispOpener> opener(openerForLink(commandURL, json));
    if (opener) opener->open();
}

void AdWispWebView::webViewDidStartLoad(UIWebView*) {
    ns::Ref<AdWispWebView> keep(this);
    if (listener_) listener_->adWebViewDidStartLoad(this);
}

void AdWispWebView::webViewDidFinishLoad(UIWebView*) {
    ns::Ref<AdWispWebView> keep(this);
    // The page hears "loaded" before analytics and the listener run.
    notifyHtmlOfEvent("loaded");
    std::string page = url();
    if (page.empty()) page = request().url;
    // A visit is recorded once per change of page URL, so reloading one page records nothing while
    // A, B, A records three visits.
    if (analytics_ && page != lastAnalyticsPageURL_) {
        lastAnalyticsPageURL_ = page;
        AdWispParams extras;
        const std::string pageTitle = stringByEvaluatingJavaScriptFromString("document.title");
        if (!pageTitle.empty()) extras["title"] = pageTitle;
        analytics_->recordVisit(page, extras);
    }
    if (listener_) listener_->adWebViewDidFinishLoad(this);
}

void AdWispWebView::webViewDidFailLoadWithError(UIWebView*, const web::Error& error) {
    ns::Ref<AdWispWebView> keep(this);
    if (listener_ && listener_->adWebViewDidFailLoad(this, error)) return;
    // These two codes end quietly with no alert, as does a failure the listener claims.
    if (error.code == -999 || (error.domain == web::kWebKitErrorDomain && error.code == 102)) return;
    auto key = messageForError(error);
    if (!key) return;
    showFailure(*key);
}

// One alert is reused: while it is visible only its message changes, otherwise it is made or
// updated and then shown.
void AdWispWebView::showFailure(const std::string& key) {
    AdWispLocalizer* l = AdWispLocalizer::sharedLocalizer();
    const std::string message = l->localizedStringForKey(key);
    ns::Log("<AdWisp> Warning: %@", message);
    if (failAlert_) {
        failAlert_->setMessage(message);
    } else {
        failAlert_ = ns::makeRef<UIAlertView>(l->localizedStringForKey("Problem Loading Page"), message, nullptr,
                                              l->localizedStringForKey("OK"));
    }
    if (!failAlert_->isVisible()) failAlert_->show();
}
