/*
 * Turns a click-response dictionary into an action and an ordered URL list, then open() fires the
 * accounting and tracking pings and dispatches by action to a browser, full-screen or canvas page,
 * a film, a call prompt, the store or another app. Leaving for another app goes through one shared
 * pending open that runs on the main thread only after every download counted in downloadsInFlight
 * has ended, so pings are sent first. Store links off the listed store hosts are downloaded first
 * to learn their redirect-free address. Interstitials either reuse a prebuilt full-screen page or
 * go through the replaceable AdWispPages seam.
 */
#include "ads/AdWispOpener.h"

#include <algorithm>
#include <cmath>

#include "ads/AdWispAnalyticsData.h"
#include "ads/AdWispConfig.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispLandingPages.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispView.h"
#include "ads/AdWispVideo.h"
#include "kova/KOVAURLOpener.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/URL.h"
#include "platform/uikit/UIAlertView.h"

namespace {

// nullptr selects the built-in defaults in current().
AdWispPages* installedPages = nullptr;
// Counts downloads started by any opener and not yet ended; a pending app open waits until it is
// zero.
int downloadsInFlight = 0;                            // main thread
// Only the newest launch's URLs are kept; a second launch before the open runs replaces them.
std::optional<std::vector<std::string>> pendingOpen;  // main thread
ns::Ref<AdWispDelegateWrapper>& pendingDelegate() {   // main thread; the wrapper of the pending open
    static ns::Ref<AdWispDelegateWrapper> wrapper;
    return wrapper;
}

// Null unless the key exists and holds a string; the pointer refers into d and is valid only as
// long as d is.
const std::string* stringOf(const ns::plist::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? &it->second.asString() : nullptr;
}

std::optional<std::string> optionalString(const ns::plist::Dictionary& d, const char* key) {
    if (const auto* s = stringOf(d, key)) return *s;
    return std::nullopt;
}

// A finite number of an array entry, else nullopt.
std::optional<double> numberAt(const ns::plist::Array& a, std::size_t i) {
    // Integers and reals count; NaN and infinities are rejected, so a pair like [1, NaN] gives
    // nullopt in pairOf.
    if (i >= a.size()) return std::nullopt;
    const auto& v = a[i];
    if (!v.isInteger() && !v.isReal()) return std::nullopt;
    double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// [x, y] of an array whose first two entries are numbers; nullopt otherwise.
std::optional<std::pair<double, double>> pairOf(const ns::plist::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.isArray()) return std::nullopt;
    auto x = numberAt(it->second.asArray(), 0), y = numberAt(it->second.asArray(), 1);
    if (!x || !y) return std::nullopt;
    return std::make_pair(*x, *y);
}

std::string hostOf(const std::string& url) {
    // Empty when the URL does not parse, so such a URL never matches a store host.
    auto parsed = ns::URL::parse(url);
    return parsed ? parsed->host : std::string();
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

// ---- the page seam (default: interstitial pages logged and opened in the browser)

void AdWispPages::prepareInterstitial(AdWispOpener*, const std::string& url, std::function<void(bool)> ready) {
    ns::Log("<AdWisp> Interstitial page for %@ prepared", url);
    // Readiness is reported on a later main run-loop turn, never inside this call, as the opener
    // does for a missing URL.
    ns::RunLoop::main().perform([ready] { ready(true); });
}

void AdWispPages::displayInterstitial(AdWispOpener*, const std::string& url) {
    ns::Log("<AdWisp> Interstitial page for %@: opened in the browser", url);
    KOVAURLOpener::openURL(url);
}

namespace {
// Turns an alert's buttons into a yes or no answer, keeping itself alive until a button is
// pressed.
class CallPrompt : public ns::Object, public uikit::UIAlertViewDelegate {
public:
    bool init(std::function<void(bool)> answer) {
        answer_ = std::move(answer);
        return true;
    }
    void alertViewClickedButtonAtIndex(uikit::UIAlertView* alert, int index) override {
        auto answer = std::move(answer_);
        // Any button other than cancel answers yes.
        if (answer) answer(index != alert->cancelButtonIndex());
        // Detaches from the alert before releasing itself so the alert keeps no pointer to a
        // released object.
        alert->setDelegate(nullptr);
        release();  // held while the alert was up
    }

private:
    std::function<void(bool)> answer_;
};
}  // namespace

void AdWispPages::promptCall(const std::string& title, const std::string& cancel, const std::string& call,
                             std::function<void(bool)> answer) {
    auto* prompt = ns::make<CallPrompt>(std::move(answer));  // released by its answer
    auto alert = ns::makeRef<uikit::UIAlertView>(title, std::string(), prompt, cancel, std::vector<std::string>{call});
    alert->show();
}

AdWispPages& AdWispPages::current() {
    static AdWispPages defaults;
    // An installed pages object takes precedence; it is not owned here and must outlive its use.
    return installedPages ? *installedPages : defaults;
}

void AdWispPages::setCurrent(AdWispPages* pages) { installedPages = pages; }

// ---- opener

bool AdWispOpener::initWithDictionary(const ns::plist::Dictionary& dictionary, AdWispDelegateWrapper* delegate) {
    return populateWithDictionary(dictionary, delegate);
}

AdWispOpener::AdWispOpener() = default;

AdWispOpener::~AdWispOpener() {
    // Ends any film, cancels downloads still in flight and detaches every page from the publisher
    // delegate.
    endMovie();
    for (auto& [p, d] : activeDownloads_) d->cancel();
    for (auto& page : controllers_) page->setPubDelegate(nullptr);
}

int AdWispOpener::actionFromString(const std::optional<std::string>& text) {
    // No "a" key means nothing to do; an unknown word gives kActionNone, which makes
    // populateWithDictionary fail.
    if (!text) return kActionNothing;
    static const std::map<std::string, int> actions{
        {"url", kActionURL},         {"screen", kActionScreen}, {"canvas", kActionCanvas}, {"call", kActionCall},
        {"contact", kActionContact}, {"app", kActionApp},       {"itunes", kActionITunes}, {"map", kActionMap},
        {"video", kActionVideo},     {"movie", kActionMovie},   {"audio", kActionAudio}};
    auto it = actions.find(*text);
    return it == actions.end() ? kActionNone : it->second;
}

bool AdWispOpener::populateWithDictionary(const ns::plist::Dictionary& d, AdWispDelegateWrapper* delegate) {
    openParameters_ = d;
    publisherDelegate_ = delegate;
    actionText_ = optionalString(d, "a");
    action_ = actionFromString(actionText_);
    // Fails for an unknown action or when neither "u" nor "ua" is present; the fields set above
    // stay as set.
    if (action_ == kActionNone || (!d.contains("u") && !d.contains("ua"))) return false;
    // "u" goes first, then each "ua" string that parses as a URL, so getFirstUrl prefers "u"; a
    // non-string "u" is skipped, so the list may be empty even though parsing succeeds.
    urlArray_.clear();
    if (const auto* u = stringOf(d, "u")) urlArray_.push_back(*u);
    if (auto it = d.find("ua"); it != d.end() && it->second.isArray())
        for (const auto& v : it->second.asArray())
            if (v.isString() && ns::URL::parse(v.asString())) urlArray_.push_back(v.asString());
    accountingURL_ = optionalString(d, "au");
    trackingURL_ = optionalString(d, "tu");
    if (auto it = d.find("stats"); it != d.end() && it->second.isDictionary()) {
        const auto& stats = it->second.asDictionary();
        // Analytics exist only with a "stats" dictionary; the publisher id is empty without a
        // delegate.
        analytics_ = ns::makeRef<AdWispAnalyticsData>(optionalString(stats, "id"),
                                                      delegate ? delegate->publisherId() : std::string(),
                                                      optionalString(stats, "url"));
    }
    // "l" selects 1 and any other string 0; a missing or non-string key keeps the previous value.
    if (const auto* o = stringOf(d, "or")) allowedOrientations_ = *o == "l" ? 1 : 0;
    // Only the string "1" turns the prompt on; the call action consults this only when "p" is
    // present.
    if (const auto* p = stringOf(d, "p")) prompt_ = *p == "1";
    acquisitionURL_ = optionalString(d, "acquisition_url");
    if (auto it = d.find("contact"); it != d.end() && it->second.isDictionary())
        contactInfo_ = it->second.asDictionary();
    // The presence of "t" alone makes the background transparent, whatever its value.
    transparentBackground_ = d.contains("t");
    title_ = optionalString(d, "title");
    if (const auto* m = stringOf(d, "mps")) {
        static const std::map<std::string, int> styles{{"s", 0}, {"p", 1}, {"f", 2}, {"c", 3}};
        auto it = styles.find(*m);
        // An unknown style letter falls back to 0, the same as "s".
        modalPresentationStyle_ = it == styles.end() ? 0 : it->second;
    }
    // Negative sizes are clamped to 0, so [-5, 300] gives 0 by 300; the close-button origin "co"
    // is not clamped.
    if (auto fss = pairOf(d, "fss"))
        formSheetModalSize_ =
            CGSize{static_cast<float>(std::max(0.0, fss->first)), static_cast<float>(std::max(0.0, fss->second))};
    if (auto co = pairOf(d, "co"))
        closeButtonOrigin_ = CGPoint{static_cast<float>(co->first), static_cast<float>(co->second)};
    if (auto cs = pairOf(d, "cs"))
        contentSize_ =
            CGSize{static_cast<float>(std::max(0.0, cs->first)), static_cast<float>(std::max(0.0, cs->second))};
    // The full-screen page is built and starts loading while parsing when "pf" is present, before
    // any click opens it.
    if (action_ == kActionScreen && d.contains("pf")) createFullScreenBrowser();
    return true;
}

std::optional<std::string> AdWispOpener::getFirstUrl() const {
    if (urlArray_.empty()) return std::nullopt;
    return urlArray_.front();
}

std::string AdWispOpener::description() const {
    std::string urls;
    for (const auto& u : urlArray_) urls += (urls.empty() ? "" : ", ") + u;
    return ns::format("<AdWispOpener: action=%i (%@) url=(%@) openParameters=%@>", action_,
                      actionText_.value_or("(null)"), urls, ns::plist::Value(openParameters_).debugString());
}

bool AdWispOpener::isITunesURL(const std::string& url) {
    // A store link has the affiliate host or a listed store host, or the itms scheme in any case,
    // so "ITMS:..." also counts.
    AdWispConfig c = AdWispConfig::current();
    std::string host = hostOf(url);
    if (!host.empty() &&
        (host == c.affiliateHost || std::find(c.storeHosts.begin(), c.storeHosts.end(), host) != c.storeHosts.end()))
        return true;
    return schemeOf(url) == "itms";
}

bool AdWispOpener::iTunesURLMightHaveRedirects(const std::string& url) {
    AdWispConfig c = AdWispConfig::current();
    std::string host = hostOf(url);
    // Any host outside the store host list may redirect, including the affiliate host and the
    // empty host of an unparsable URL.
    return std::find(c.storeHosts.begin(), c.storeHosts.end(), host) == c.storeHosts.end();
}

int AdWispOpener::activeDownloadCount() { return downloadsInFlight; }

void AdWispOpener::fireAccountingURL(const std::optional<std::string>& url,
                                     std::optional<std::vector<std::uint8_t>> postBody, std::string contentType) {
    if (!url) return;
    // The single-use opener is kept alive by its download until the ping ends, and the ping counts
    // in downloadsInFlight, holding back any pending app open.
    auto opener = ns::makeRef<AdWispOpener>();
    opener->addDownload(*url, {}, std::move(postBody), contentType);
}

void AdWispOpener::addDownload(const std::string& url, const std::string& identifier,
                               std::optional<std::vector<std::uint8_t>> body, const std::string& contentType,
                               ns::plist::Dictionary userInfo, unsigned cachePolicy) {
    auto download = ns::makeRef<AdWispURLDownload>();
    download->setDelegate(this);  // the download holds the opener until it ends
    download->setIdentifier(identifier);
    download->setCachePolicy(cachePolicy);
    download->setUserInfo(std::move(userInfo));
    // Keyed by raw pointer so the callbacks can find and drop it; the map's reference keeps the
    // download alive meanwhile.
    activeDownloads_[download.get()] = download;
    // Holds the publisher delegate while this opener's downloads run; it is cleared when the last
    // of them ends.
    if (publisherDelegate_) downloadDelegate_ = ns::Ref<AdWispDelegateWrapper>(publisherDelegate_);
    ++downloadsInFlight;
    download->loadContentsOfURLAtString(url, std::move(body), contentType);
}

void AdWispOpener::downloadDidFail(AdWispURLDownload* download) {
    // During asset loading a tracked failure is reported as a failed asset; otherwise a failure is
    // handled like a success, so the affiliate path and a pending open still continue.
    if (loadingAssets_ && activeDownloads_.count(download)) {
        ns::Ref<AdWispOpener> keep(this);
        ns::Ref<AdWispURLDownload> d(download);
        // Copies the delegate so it stays alive after the member is cleared below, while the asset
        // callback runs.
        ns::Ref<AdWispDelegateWrapper> delegate = downloadDelegate_;
        activeDownloads_.erase(download);
        if (activeDownloads_.empty()) downloadDelegate_ = nullptr;
        --downloadsInFlight;
        assetDownloadEnded(download, true);
        download->cancel();
        return;
    }
    downloadDidSucceed(download);
}

void AdWispOpener::downloadDidSucceed(AdWispURLDownload* download) {
    ns::Ref<AdWispOpener> keep(this);
    ns::Ref<AdWispURLDownload> d(download);
    // An unknown or already ended download is ignored, so a second callback for it does nothing.
    if (activeDownloads_.erase(download) == 0) return;
    ns::Ref<AdWispDelegateWrapper> delegate = downloadDelegate_;
    if (activeDownloads_.empty()) downloadDelegate_ = nullptr;
    --downloadsInFlight;
    if (loadingAssets_) {
        assetDownloadEnded(download, false);
    } else if (download->identifier() == "affiliateLink") {
        std::string redirectFree = download->redirectFreeURL();
        // Without a redirect-free address the first listed URL is opened.
        if (redirectFree.empty()) redirectFree = getFirstUrl().value_or("");
        setURL(redirectFree);
        launchApplication();
    } else {
        // Any other finished download may be the last one a pending open waits for.
        openNewApplicationIfSupposedTo();
    }
    download->cancel();
}

void AdWispOpener::open() {
    auto first = getFirstUrl();
    if (!first) return;
    ns::Ref<AdWispOpener> keep(this);
    // std::exchange clears each ping before sending it, so opening twice pings once.
    fireAccountingURL(std::exchange(accountingURL_, std::nullopt), std::exchange(accountingBody_, std::nullopt),
                      "application/json");
    fireAccountingURL(std::exchange(trackingURL_, std::nullopt));
    switch (action_) {
    case kActionURL: displayBrowser(); break;
    case kActionScreen: displayFullScreenBrowser(); break;
    case kActionCanvas: displayCanvas(); break;
    case kActionMovie: loadVideoPlayer(); break;
    // Without a "p" key the call always prompts; with it, prompt_ decides.
    case kActionCall: call(openParameters_.contains("p") ? prompt_ : true); break;
    case kActionApp:
    case kActionITunes: launchStoreOrApplication(); break;
    case kActionMap:
    case kActionVideo:
    case kActionAudio: launchApplication(); break;
    default: break;  // contact and nothing: only the URLs above
    }
}

void AdWispOpener::launchNewApplication(const std::string& url, AdWispDelegateWrapper* delegate) {
    publisherDelegate_ = delegate;
    setURL(url);
    launchStoreOrApplication();
}

void AdWispOpener::launchStoreOrApplication() {
    auto first = getFirstUrl();
    if (first && isITunesURL(*first))
        launchStore();
    else
        launchApplication();
}

void AdWispOpener::launchStore() {
    auto first = getFirstUrl();
    if (first && iTunesURLMightHaveRedirects(*first)) {
        addDownload(*first, "affiliateLink", std::nullopt, {});
        return;
    }
    launchApplication();
}

void AdWispOpener::launchApplication() {
    // Replaces any earlier pending open with this opener's URLs and delegate.
    pendingOpen = urlArray_;
    pendingDelegate() = ns::Ref<AdWispDelegateWrapper>(publisherDelegate_);
    openNewApplicationIfSupposedTo();
}

void AdWispOpener::openNewApplicationIfSupposedTo() {
    if (!ns::isMainThread()) {
        // Re-runs on the main thread, where the shared pending state lives.
        ns::RunLoop::main().perform([] { openNewApplicationIfSupposedTo(); });
        return;
    }
    // Waits while any download is in flight; a later finished download calls this again.
    if (!pendingOpen || downloadsInFlight > 0) return;
    std::vector<std::string> urls = std::move(*pendingOpen);
    pendingOpen.reset();
    // Moving the delegate out leaves the slot empty for the next launch.
    ns::Ref<AdWispDelegateWrapper> delegate = std::move(pendingDelegate());
    // The delegate hears this before any URL is tried, even if none then opens.
    if (delegate) delegate->applicationWillTerminate();
    // URLs are tried in order and the first that opens ends the loop: with [u, ua1], ua1 is tried
    // only if u is not openable or fails to open.
    for (const auto& url : urls) {
        if (KOVAURLOpener::isOpenable(url)) {
            if (KOVAURLOpener::openURL(url)) return;
        } else {
            ns::Log("<AdWisp> The system cannot open %@ here; dropped", url);
        }
    }
}

void AdWispOpener::call(bool prompt) {
    // With no URL an empty string reaches the alert, which then logs and shows nothing.
    AdWispClickToCallAlert::show(getFirstUrl().value_or(""), prompt, acquisitionURL_, publisherDelegate_);
}

void AdWispOpener::prepareInterstitial(std::function<void(bool)> ready) {
    // Films prepare their own page.
    if (action_ == kActionMovie) return prepareMovieInterstitial(std::move(ready));
    auto first = getFirstUrl();
    if (!first) {
        // Fails on a later run-loop turn rather than inside this call.
        ns::RunLoop::main().perform([ready] { ready(false); });
        return;
    }
    AdWispPages::current().prepareInterstitial(this, *first, std::move(ready));
}

void AdWispOpener::displayInterstitial(AdWispDelegateWrapper* delegate) {
    publisherDelegate_ = delegate;
    if (interstitialViewController_) {
        // Moving the prepared page out means it is shown once; a second call goes to the film or
        // the page seam.
        ns::Ref<AdWispModalViewController> page = std::move(interstitialViewController_);
        // On screen the page holds its interstitial.
        if (auto* web = dynamic_cast<AdWispWebViewController*>(page.get())) web->setPreparingInterstitial(nullptr);
        page->setInterstitialAd(interstitialAd_);
        page->commandeerScreenFromAdView(nullptr, 2, delegate);
        return;
    }
    // Only when the film code does not show one does the seam get the page, and only with a URL.
    if (displayMovieInterstitial(delegate)) return;
    if (auto first = getFirstUrl()) AdWispPages::current().displayInterstitial(this, *first);
}

// ---- landing pages

void AdWispOpener::displayBrowser(const std::string& url, AdWispDelegateWrapper* delegate) {
    setURL(url);
    publisherDelegate_ = delegate;
    displayBrowser();
}

void AdWispOpener::setPublisherDelegate(AdWispDelegateWrapper* delegate) {
    publisherDelegate_ = delegate;
    for (auto& page : controllers_) {
        if (auto* web = dynamic_cast<AdWispWebViewController*>(page.get()))
            web->setPubDelegate(delegate);
        else
            page->setPubDelegate(delegate);
    }
}

void AdWispOpener::addController(AdWispModalViewController* page) {
    // Each page is held once, however often it is shown.
    for (const auto& c : controllers_)
        if (c.get() == page) return;
    controllers_.push_back(ns::Ref<AdWispModalViewController>(page));
}

// The banner clicked, as the page's open animation starts from it.
static uikit::UIView* bannerOf(AdWispView* view) { return view; }

void AdWispOpener::displayBrowser() {
    if (!ns::isMainThread()) {
        // Hops to the main thread, holding the opener until the block runs.
        ns::Ref<AdWispOpener> self(this);
        ns::RunLoop::main().perform([self] { self->displayBrowser(); });
        return;
    }
    auto first = getFirstUrl();
    if (!first) return;
    // A new browser page is made for each open, unlike the full-screen page, which is reused.
    auto page = ns::makeRef<AdWispBrowserController>(false);
    page->setAllowedOrientations(allowedOrientations_);
    page->setAnalytics(analytics_.get());
    page->setPubDelegate(publisherDelegate_);
    page->load(*first);
    addController(page.get());
    page->commandeerScreenFromAdView(bannerOf(animationFromAdView_), animation_, publisherDelegate_);
}

void AdWispOpener::createFullScreenBrowser() {
    if (!ns::isMainThread()) {
        ns::Ref<AdWispOpener> self(this);
        // Waits on the main thread so webViewController_ exists when this returns, even when
        // called from another thread.
        ns::RunLoop::main().performAndWait([self] { self->createFullScreenBrowser(); });
        return;
    }
    auto first = getFirstUrl();
    webViewController_ = ns::makeRef<AdWispWebViewController>(transparentBackground_);
    AdWispWebViewController* page = webViewController_.get();
    page->setAllowedOrientations(allowedOrientations_);
    page->setAnalytics(analytics_.get());
    page->setPubDelegate(publisherDelegate_);
    page->setPreparingInterstitial(interstitialAd_);
    // Presentation style and sizes apply only on the pad idiom; elsewhere the page keeps its own
    // defaults.
    if (ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad) {
        page->setModalPresentationStyle(modalPresentationStyle_);
        page->setResizeFormSheetSize(formSheetModalSize_);
        page->setContentSize(contentSize_);
    }
    if (auto sc = openParameters_.find("sc"); sc != openParameters_.end())
        page->setShowCloseButton((sc->second.isInteger() || sc->second.isReal()) && sc->second.toDouble() != 0);
    page->setCloseButtonOrigin(closeButtonOrigin_);
    // Loading starts now, although the page is shown later.
    if (first) page->load(*first);
}

void AdWispOpener::displayFullScreenBrowser() {
    if (!ns::isMainThread()) {
        ns::Ref<AdWispOpener> self(this);
        ns::RunLoop::main().perform([self] { self->displayFullScreenBrowser(); });
        return;
    }
    if (!webViewController_) createFullScreenBrowser();
    ns::Ref<AdWispWebViewController> page = webViewController_;
    // A second open while the page is up or coming up is ignored; a page that is closing may be
    // opened again.
    if (page->isOpen() || (page->transitioningOnScreen() && !page->isClosing())) {
        ns::Log("<AdWisp> The full-screen page is already up.");
        return;
    }
    addController(page.get());
    page->commandeerScreenFromAdView(bannerOf(animationFromAdView_), animation_, publisherDelegate_);
}

void AdWispOpener::displayCanvas() {
    if (!ns::isMainThread()) {
        ns::Ref<AdWispOpener> self(this);
        ns::RunLoop::main().perform([self] { self->displayCanvas(); });
        return;
    }
    auto first = getFirstUrl();
    if (!first) return;
    auto page = ns::makeRef<AdWispCanvasController>(transparentBackground_);
    page->setAllowedOrientations(allowedOrientations_);
    page->setAnalytics(analytics_.get());
    page->setPubDelegate(publisherDelegate_);
    addController(page.get());
    page->presentCanvasFromView(bannerOf(animationFromAdView_), *first, title_, publisherDelegate_);
}

void AdWispOpener::forgetInterstitial(AdWispInterstitialAd* interstitial) {
    // Only the interstitial this opener holds is forgotten; any other is ignored.
    if (interstitialAd_ != interstitial) return;
    interstitialAd_ = nullptr;
    // Clears the interstitial from both the reusable page and the prepared interstitial page so
    // neither refers to it afterwards.
    for (auto* page :
         {webViewController_.get(), dynamic_cast<AdWispWebViewController*>(interstitialViewController_.get())})
        if (page) page->setPreparingInterstitial(nullptr);
}

void AdWispOpener::setInterstitialAd(AdWispInterstitialAd* interstitial) {
    // A null interstitial only clears the link, preparing nothing.
    interstitialAd_ = interstitial;
    if (!interstitial) return;
    ns::Ref<AdWispOpener> self(this);
    if (action_ == kActionScreen) {
        // Screen interstitials are built on a later main run-loop turn, holding the opener until
        // then.
        ns::RunLoop::main().perform([self] { self->startLoadingGraphicalInterstitial(); });
        return;
    }
    // Films make their page; other pages go through the page seam.
    ns::Ref<AdWispInterstitialAd> ad(interstitial);
    // The callback keeps a reference to the ad until the answer arrives.
    prepareInterstitial([ad](bool ok) {
        if (ok)
            ad->interstitialReady();
        else
            ad->interstitialDidFailToLoad();
    });
}

void AdWispOpener::startLoadingGraphicalInterstitial() {
    createFullScreenBrowser();
    // The built page moves from the reusable slot to the interstitial slot, so a later full-screen
    // open builds a new one.
    interstitialViewController_ = ns::Ref<AdWispModalViewController>(webViewController_.get());
    webViewController_ = nullptr;
    // With no URL there is nothing to load, so the ad hears of the failure at once.
    if (!getFirstUrl() && interstitialAd_) interstitialAd_->interstitialDidFailToLoad();
}

// ---- the call alert

std::optional<std::string> AdWispClickToCallAlert::phoneNumber(const std::optional<std::string>& url) {
    if (!url || url->empty()) {
        ns::Log("<AdWisp> No phone number in click response.");
        return std::nullopt;
    }
    std::string number = *url;
    for (const char* part : {"tel:", "//"})
        for (auto at = number.find(part); at != std::string::npos; at = number.find(part))
            number.erase(at, std::char_traits<char>::length(part));
    // "tel:" alone leaves nothing and is rejected.
    if (number.empty()) {
        ns::Log("<AdWisp> Empty phone number in click response.");
        return std::nullopt;
    }
    return number;
}

std::string AdWispClickToCallAlert::title(const std::string& number) {
    const std::string key = "Call %@?";
    std::string format = AdWispLocalizer::sharedLocalizer()->localizedStringForKey(key);
    // A translation is used only if it has exactly one %@ and no other %, so a format with "%d" or
    // two %@ falls back to the key.
    auto usable = [](const std::string& f) {
        auto at = f.find("%@");
        if (at == std::string::npos || f.find("%@", at + 2) != std::string::npos) return false;
        std::string rest = f.substr(0, at) + f.substr(at + 2);
        return rest.find('%') == std::string::npos;
    };
    if (!usable(format)) format = key;
    // The number replaces the single %@ as plain text without going through a formatter, so any %
    // in it is copied as is.
    return format.replace(format.find("%@"), 2, number);
}

void AdWispClickToCallAlert::show(const std::string& url, bool prompt, std::optional<std::string> acquisitionURL,
                                  AdWispDelegateWrapper* delegate) {
    // An empty URL is treated as missing.
    auto number = phoneNumber(url.empty() ? std::nullopt : std::optional<std::string>(url));
    if (!number) return;
    ns::Ref<AdWispDelegateWrapper> wrapper(delegate);
    // Captures copies so the launch can run after show returns; it sends the acquisition ping,
    // then a fresh opener launches the full tel URL rather than the stripped number.
    auto start = [url, acquisitionURL, wrapper] {
        AdWispOpener::fireAccountingURL(acquisitionURL);
        auto opener = ns::makeRef<AdWispOpener>();
        opener->launchNewApplication(url, wrapper.get());
    };
    // Without a prompt the call starts at once.
    if (!prompt) {
        start();
        return;
    }
    AdWispLocalizer* l = AdWispLocalizer::sharedLocalizer();
    // Cancel declines; only the call button starts the call.
    AdWispPages::current().promptCall(title(*number), l->localizedStringForKey("Cancel"),
                                      l->localizedStringForKey("Call"), [start](bool call) {
                                          if (call) start();
                                      });
}
