/*
 * Loads one ad through a locked state machine. request() leads to a view-controller check, then to
 * downloads of any browser icons missing from the cache, then to the ad-server request, and then
 * to parsing its JSON reply. After parsing, either a flex ad is built from markup or the ad and
 * action images are downloaded, and the outcome is kReady or kFailed. Every download is held in
 * activeDownloads_ under its own pointer, and downloadEnded dispatches on state_. Mutable fields
 * sit under the recursive lock_, because locked methods call one another, and owner callbacks
 * reach the main thread through tellOwner. All instances share a request counter guarded by
 * statsMutex and a click-summary property list in the caches folder.
 */
#include "ads/AdWispAd.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ads/AdWispConfig.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispLandingPages.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispValues.h"
#include "ads/AdWispVideo.h"
#include "kova/KJSONDeserializer.h"
#include "kova/KJSONSerializer.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/URL.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"
#include "platform/uikit/UIApplication.h"

namespace fs = std::filesystem;

namespace {

using adwisp::find;
using adwisp::numberOf;

// Shared by every ad in the process. The first request records its time, and each later request
// reports the running count and the seconds since that first one.
std::mutex statsMutex;
int numberOfAdRequests = 0;
double dateOfFirstAdRequest = 0;

// Gives nullopt when the key is missing or holds something other than a string.
std::optional<std::string> stringOf(const ns::plist::Dictionary& d, const char* key) {
    const auto* v = find(d, key);
    if (v && v->isString()) return v->asString();
    return std::nullopt;
}

// Checks only the shape of each sequence: the lead byte's class, and that each following byte has
// the form 10xxxxxx. For example, C3 followed by 28 fails because 0x28 & 0xC0 is 0x00.
bool isValidUTF8(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = bytes[i];
        std::size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c >> 5) == 6)
            extra = 1;
        else if ((c >> 4) == 14)
            extra = 2;
        else if ((c >> 3) == 30)
            extra = 3;
        else
            return false;
        // A lead byte that needs more bytes than remain fails. For example, E2 as the last byte
        // gives extra 2 and i + 2 >= n.
        if (i + extra >= n && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string lastPathComponent(const std::string& url) {
    std::string path = url;
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (auto scheme = url.find("://"); scheme != std::string::npos && slash != std::string::npos && slash <= scheme + 2)
        return {};  // a bare host has no path component
    return last;
}

// Returns an empty Ref when the bytes do not decode, and downloadEnded treats that as a failed
// image.
ns::Ref<uikit::UIImage> decoded(const std::vector<std::uint8_t>& bytes) {
    auto image = cg::decodeImage(bytes);
    if (!image) return {};
    return ns::Ref<uikit::UIImage>(uikit::UIImage::imageWithImage(*image));
}

}  // namespace

bool AdWispAd::initWithAdFormat(int format) {
    format_ = format;
    return true;
}

AdWispAd::~AdWispAd() {
    // A flex ad still held at destruction is killed, as stop() also does.
    if (flexAd_) flexAd_->kill();
}

void AdWispAd::flexAdDidLoad(AdWispFlexAd* flexAd) {
    // Callbacks from a flex ad other than the current flexAd_ are ignored.
    if (flexAd == flexAd_.get()) requestDidSucceed();
}

void AdWispAd::flexAdDidFailLoad(AdWispFlexAd* flexAd) {
    if (flexAd == flexAd_.get()) requestDidFail();
}

void AdWispAd::resetRequestCountForTesting() {
    // After this reset the next request counts as the first again and sends no stats.
    std::lock_guard<std::mutex> g(statsMutex);
    numberOfAdRequests = 0;
    dateOfFirstAdRequest = 0;
}

int AdWispAd::state() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return state_;
}

bool AdWispAd::hasTimedOut() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return hasTimedOut_;
}

CGSize AdWispAd::size() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return size_;
}

void AdWispAd::setSize(CGSize size) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    size_ = size;
}

double AdWispAd::nextRefresh() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return nextRefresh_;
}

// The image stays owned by userImage_, and the lock covers only the read of the pointer.
uikit::UIImage* AdWispAd::userImage() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return userImage_.get();
}

uikit::UIImage* AdWispAd::actionImage() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return actionImage_.get();
}

bool AdWispAd::readyForDisplay() const {
    int s = state();
    // An ad that is being clicked still counts as ready for display.
    return s == kStateReady || s == kStateClicking;
}

bool AdWispAd::needsToFinishLoading() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // This relies on the state constants being ordered. It is true only when the time-out fired
    // while the ad was still before the flex-loading stage.
    return hasTimedOut_ && state_ < kStateLoadingFlex;
}

void AdWispAd::setDelegate(AdWispDelegateWrapper* delegate) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    delegate_ = delegate;
    // The opener is given the same delegate, so a later setDelegate or stop reaches it too.
    if (opener_) opener_->setPublisherDelegate(delegate);
}

std::string AdWispAd::description() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return ns::format("<AdWispAd %p: '%@', '%i', %@, %@, %i downloads>", static_cast<const void*>(this),
                      text_.value_or("(null)"), action_, userImage_.get(), actionImage_.get(),
                      static_cast<int>(activeDownloads_.size()));
}

void AdWispAd::stop() {
    // The local reference keeps the ad alive for the whole call, even if the cancelled performs
    // held the other references.
    ns::Ref<AdWispAd> keep(this);
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    std::lock_guard<std::recursive_mutex> g(lock_);
    stopped_ = true;
    cancelDownloadsLocked();
    delegate_ = nullptr;
    adDelegate_ = nullptr;
    if (opener_) opener_->setPublisherDelegate(nullptr);
    if (flexAd_) flexAd_->kill();
}

void AdWispAd::cancelDownloadsLocked() {
    // The map is moved out before any cancel runs. A callback that reaches downloadEnded then
    // finds nothing and returns, and the map is never changed while it is being iterated.
    auto downloads = std::move(activeDownloads_);
    activeDownloads_.clear();
    for (auto& [p, d] : downloads) d->cancel();
}

// adDelegate_ is read when the call is delivered rather than when it is queued, so a stop() in
// between drops the callback.
void AdWispAd::tellOwner(std::function<void(AdWispAdDelegate*)> call) {
    ns::Ref<AdWispAd> self(this);
    auto deliver = [self, call = std::move(call)] {
        if (AdWispAdDelegate* owner = self->adDelegate_) call(owner);
    };
    if (ns::isMainThread())
        deliver();
    else
        ns::RunLoop::main().perform(deliver);
}

// ---- loading

void AdWispAd::request() {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // Only a new ad starts loading; repeated requests are ignored. The check itself runs on
        // the main run loop about 0.01 s later.
        if (state_ != kStateNew) return;
        state_ = kStateCheckingViewController;
    }
    ns::RunLoop::main().performSelector(this, NS_SEL(AdWispAd::checkViewController), 0.01);
}

void AdWispAd::checkViewController() {
    AdWispDelegateWrapper* wrapper = delegate_;
    uikit::UIViewController* vc = wrapper ? wrapper->currentViewController() : nullptr;
    // atof gives 0 for a version string that is not numeric, which skips the view-controller
    // check.
    double version = std::atof(ns::device::systemVersion().c_str());
    if (version >= 3.0 && !AdWispModalHelper::isValidViewController(vc)) {
        ns::Log(
            "<AdWisp> The AdWisp SDK requires a valid view controller to be returned from currentViewController "
            "(AdWispDelegateProtocol).  Cancelling ad request.");
        requestDidFail();
        return;
    }
    // Only interstitials get a time-out, and it is started before any download.
    if (format_ == kFormatInterstitial) {
        initTimeoutInterval();
        if (timeoutInterval_ > 0) {
            timeoutScheduled_ = true;
            ns::RunLoop::main().performSelector(this, NS_SEL(AdWispAd::timeoutAd), timeoutInterval_);
        }
    }
    AdWispLocalizer::sharedLocalizer()->downloadResourcesIfNecessary();
    loadBrowserIcons();
}

void AdWispAd::loadBrowserIcons() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The state check makes this run once. If every icon is already cached, nothing is downloaded
    // and the server request goes out at once; otherwise the last icon to arrive sends it from
    // downloadEnded.
    if (state_ != kStateCheckingViewController) return;
    state_ = kStateLoadingIcons;
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    std::string base = AdWispConfig::current().staticServer;
    for (const auto& name : AdWispBrowserController::browserIcons())
        if (!cache.imageIsInCache(name)) addDownload(base + "/static/iphone/browser/" + name + ".png", true, name);
    if (!cache.imageIsInCache("close")) addDownload(base + "/static/iphone/img/close.png", true, "close");
    if (activeDownloads_.empty() && state_ == kStateLoadingIcons) {
        state_ = kStateIconsReady;
        requestAdFromServer();
    }
}

void AdWispAd::requestAdFromServer() {
    // The state and delegate are checked only after the hop to the main thread, so a stop in the
    // meantime cancels the request.
    if (!ns::isMainThread()) {  // the parameters ask the publisher, on the main thread
        ns::Ref<AdWispAd> self(this);
        ns::RunLoop::main().perform([self] { self->requestAdFromServer(); });
        return;
    }
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (state_ != kStateIconsReady || !delegate_) return;
    std::string query;
    // If building the parameters throws, the request still goes out with an empty query, as the
    // endpoint followed by "?".
    try {
        query = AdWispURLDownload::queryStringFromDictionary(buildParamsWithLastClickInfo(true));
    } catch (const std::exception&) {
        query.clear();
    }
    std::string url = delegate_->adserverEndpoint() + "?" + query;
    state_ = kStateRequestSent;
    addDownload(url, true, {});
}

// Called with lock_ held by requestAdFromServer. size() locks again, which works because lock_ is
// recursive.
AdWispParams AdWispAd::buildParamsWithLastClickInfo(bool lastClickInfo) {
    AdWispParams p;
    AdWispDelegateWrapper* w = delegate_;
    p["s"] = w ? w->publisherId() : std::string();
    p["f"] = "jsonp";
    p["v"] = "02387460-fXIT-4788rb712jsiwm48";
    p["ex"] = "1";
    p["client_sdk"] = "1";
    p["ad_type"] = format_ == kFormatBar ? "bar" : format_ == kFormatInterstitial ? "full_screen" : "view";
    if (format_ == kFormatInterstitial) p["event"] = ns::format("%i", event_);
    if (format_ == kFormatView) {
        CGSize s = size();
        // Rounds to whole numbers and sends 0 for a non-finite side, so 320.4 by 49.6 gives
        // "320x50".
        auto whole = [](float v) { return std::isfinite(v) ? static_cast<long long>(std::lround(v)) : 0LL; };
        p["dim"] = ns::format("%lldx%lld", whole(s.width), whole(s.height));
    }
    p["audio"] = ns::format("%i", AdWispVideoViewController::audioRoute());
    int orientation = uikit::UIApplication::sharedApplication()->statusBarOrientation();
    p["so"] = orientation == 3 || orientation == 4 ? "l" : "p";
    if (lastClickInfo)
        if (auto sc = lastClickSummary()) p["pub_data[sc]"] = *sc;
    if (std::string isu = AdWispURLDownload::hashedISU(); !isu.empty()) p["isu"] = isu;
    const AdWispAppData& app = AdWispAppData::sharedAppData();
    if (app.bundleDisplayName) p["pub_data[display_name]"] = *app.bundleDisplayName;
    if (app.bundleName) p["pub_data[name]"] = *app.bundleName;
    if (app.bundleIdentifier) p["pub_data[identifier]"] = *app.bundleIdentifier;
    if (w) {
        auto devices = w->testDevices();
        if (std::find(devices.begin(), devices.end(), ns::device::uniqueIdentifier()) != devices.end()) {
            p["m"] = "test";
            if (auto action = w->testAdAction()) p["test_action"] = *action;
        }
        // Demographic entries can replace any key set above. The "l", "search", "k" and stats keys
        // are written afterwards and win over them.
        for (const auto& [k, v] : w->userDemographicInfo()) p[k] = v;
    }
    p["l"] = AdWispLocalizer::preferredLanguage();
    if (w) {
        if (auto s = w->searchString()) p["search"] = *s;
        if (auto k = w->keywords()) p["k"] = *k;
    }
    std::lock_guard<std::mutex> g(statsMutex);
    ++numberOfAdRequests;
    // On the first request only the time is stored. On the third, "stats[reqs]" is "3" and
    // "stats[time]" is the seconds since the first.
    if (numberOfAdRequests == 1) {
        dateOfFirstAdRequest = ns::wallNow();
    } else {
        p["stats[reqs]"] = ns::format("%i", numberOfAdRequests);
        p["stats[time]"] = ns::format("%f", ns::wallNow() - dateOfFirstAdRequest);
    }
    return p;
}

std::string AdWispAd::clickSummaryPath() { return ns::home::cachesPath() + "/adwisp_sc"; }

// Builds "id,age" from keys t and c, and appends ",engaged" when e is present. For example, id "x"
// clicked 100 s ago with e 12.5 gives "x,100.00,12.50". No summary comes back for a missing file,
// a damaged file or an age that is not positive, and with deleteFile the file is removed in each
// of these cases.
std::optional<std::string> AdWispAd::lastClickSummary(bool deleteFile) {
    std::string path;
    try {
        path = clickSummaryPath();
    } catch (const std::exception&) {
        return std::nullopt;  // no cache folder (an unusable home): no click was kept
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    std::optional<std::string> summary;
    try {
        ns::plist::Value v = ns::plist::readFile(path);
        if (v.isDictionary()) {
            const auto& d = v.asDictionary();
            auto clicked = numberOf(find(d, "c"));
            auto id = stringOf(d, "t");
            auto engaged = numberOf(find(d, "e"));
            std::string suffix = engaged ? ns::format(",%.2f", *engaged) : std::string();
            if (clicked && id) {
                double age = ns::absoluteTimeNow() - *clicked;
                if (age > 0) summary = ns::format("%@,%.2f%@", *id, age, suffix);
            }
        }
    } catch (const std::exception&) {
        // a damaged summary is deleted below
    }
    if (deleteFile) fs::remove(path, ec);
    return summary;
}

void AdWispAd::saveClick() {
    // The id is the last path component of the click URL, and nothing is saved when it is empty.
    // The atomic write replaces any earlier click.
    std::string id = lastPathComponent(jsonpUrl_.value_or(""));
    if (id.empty()) return;
    ns::plist::Dictionary d{{"t", id}, {"c", ns::absoluteTimeNow()}};
    try {
        auto bytes = ns::plist::write(d);
        ns::plist::writeFileAtomically(clickSummaryPath(), bytes);
    } catch (const std::exception& e) {
        ns::Log("<AdWisp> Could not keep the click: %@", e.what());
    }
}

// Adds the engagement seconds as key e to an existing summary. If reading or writing fails, the
// whole summary file is deleted.
void AdWispAd::setEngagementInterval(double seconds) {
    std::string path;
    try {
        path = clickSummaryPath();
    } catch (const std::exception&) {
        return;  // no cache folder (an unusable home): no click was kept
    }
    std::error_code ec;
    if (!fs::exists(path, ec) || !std::isfinite(seconds)) return;
    try {
        ns::plist::Value v = ns::plist::readFile(path);
        if (!v.isDictionary()) return;
        v.asDictionary()["e"] = seconds;
        ns::plist::writeFileAtomically(path, ns::plist::write(v));
    } catch (const std::exception&) {
        fs::remove(path, ec);
    }
}

void AdWispAd::addDownload(const std::string& url, bool inBackground, const std::string& identifier,
                           std::optional<std::vector<std::uint8_t>> body, const std::string& contentType) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // After stop() no download starts. The map holds the only reference shown here and is keyed by
    // the same raw pointer that downloadEnded looks up. The download is registered before it
    // loads, so an immediate completion still finds it.
    if (stopped_) return;
    auto download = ns::makeRef<AdWispURLDownload>();
    download->setInBackground(inBackground);
    download->setDelegate(this);
    download->setIdentifier(identifier);
    activeDownloads_[download.get()] = download;
    download->loadContentsOfURLAtString(url, std::move(body), contentType);
}

void AdWispAd::downloadEnded(AdWispURLDownload* download, bool ok) {
    ns::Ref<AdWispAd> keep(this);
    std::unique_lock<std::recursive_mutex> g(lock_);
    auto it = activeDownloads_.find(download);
    // Taking the entry out first means a repeated or cancelled callback is ignored. The local d
    // keeps the download alive until the final cancel.
    if (it == activeDownloads_.end()) return;  // cancelled, or the ad has moved on
    ns::Ref<AdWispURLDownload> d = std::move(it->second);
    activeDownloads_.erase(it);
    std::string identifier = download->identifier();
    switch (state_) {
    case kStateLoadingIcons:
        if (!ok) {
            requestDidFail();
            break;
        }
        // Each icon is cached under its name, and the last one to finish moves the ad on to the
        // server request.
        AdWispImageCache::sharedCache().storeImage(download->data(), identifier);
        if (activeDownloads_.empty()) {
            state_ = kStateIconsReady;
            requestAdFromServer();
        }
        break;
    case kStateRequestSent:
        if (!ok) {
            requestDidFail();
            break;
        }
        if (ns::isMainThread()) {
            // The lock is dropped before loadAdWithData, which takes it again itself. Off the main
            // thread, the data is copied into the queued call.
            g.unlock();
            loadAdWithData(download->data());
        } else {
            ns::Ref<AdWispAd> self(this);
            ns::RunLoop::main().perform([self, data = download->data()] { self->loadAdWithData(data); });
        }
        break;
    case kStateLoadingImages: {
        // A failed or undecodable image fails the whole request. Otherwise the image fills the
        // field named by its identifier, and the last download to finish makes the ad ready.
        ns::Ref<uikit::UIImage> image = ok ? decoded(download->data()) : ns::Ref<uikit::UIImage>();
        if (!image) {
            requestDidFail();
            break;
        }
        if (identifier == "userImage")
            userImage_ = image;
        else if (identifier == "actionIcon")
            actionImage_ = image;
        if (activeDownloads_.empty()) requestDidSucceed();
        break;
    }
    case kStateClicking:
        if (ok) {
            auto data = download->data();
            // The click reply is handled with the lock released, because the handlers lock and
            // notify on their own.
            g.unlock();
            performClickWithData(data);
        } else {
            g.unlock();
            clickDidFail();
        }
        break;
    default: break;
    }
    d->cancel();
}

void AdWispAd::loadAdWithData(const std::vector<std::uint8_t>& data) {
    if (!ns::isMainThread()) {
        ns::Ref<AdWispAd> self(this);
        ns::RunLoop::main().perform([self, data] { self->loadAdWithData(data); });
        return;
    }
    ns::Ref<AdWispAd> keep(this);
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (state_ != kStateRequestSent) return;
    std::optional<ns::plist::Dictionary> reply;
    // An empty reply, a reply that is not valid UTF-8, or a reply that does not parse as a
    // non-empty dictionary all count as an unfilled ad.
    if (!data.empty() && isValidUTF8(data)) reply = KJSONDeserializer().deserializeAsDictionary(data);
    if (!reply || reply->empty()) {
        ns::Log("<AdWisp> Unable to fill ad request.  This is a common situation.");
        requestDidFail();
        return;
    }
    adData_ = std::move(*reply);
    const ns::plist::Dictionary& d = adData_;
    std::string staticBase = AdWispConfig::current().staticServer;

    if (format_ == kFormatInterstitial) {
        // A positive timeout in the reply becomes the stored default for later interstitials. Only
        // screen and movie actions are accepted, and an opener that failed to build gives action 0
        // and a failure.
        if (auto t = numberOf(find(d, "timeout")); t && *t > 0) setTimeoutIntervalDefault(*t);
        opener_ =
            ns::adopt(ns::makeWith<AdWispOpener>([&](AdWispOpener* o) { return o->initWithDictionary(d, delegate_); }));
        openerIsSet_ = true;
        int action = opener_ ? opener_->action() : 0;
        if (action == AdWispOpener::kActionScreen)
            medium_ = kMediumScreen;
        else if (action == AdWispOpener::kActionMovie)
            medium_ = kMediumMovie;
        else {
            requestDidFail();
            return;
        }
        accountingPixelUrl_ = opener_->accountingURL();
        trackingPixelUrl_ = opener_->thirdPartyTrackingURL();
        requestDidSucceed();
        return;
    }

    if (auto cpm = stringOf(d, "cpm_url"); cpm && !cpm->empty()) accountingPixelUrl_ = *cpm;
    if (auto tp = stringOf(d, "tracking_pixel"); tp && !tp->empty())
        trackingPixelUrl_ = ns::URL::parse(*tp) ? *tp : AdWispURLDownload::encodeURL(*tp);
    jsonpUrl_ = stringOf(d, "jsonp_url");
    if (auto r = numberOf(find(d, "refreshInterval"))) nextRefresh_ = *r;
    std::optional<std::string> imageURL;
    // "banner" is taken before "204". The presence of "20" sets the search medium whichever image
    // source was chosen.
    if (auto banner = stringOf(d, "banner")) {
        imageURL = *banner;
        medium_ = kMediumImage;
    } else if (auto path = stringOf(d, "204")) {
        imageURL = staticBase + *path;
        medium_ = kMediumText;
    }
    if (d.contains("20")) medium_ = kMediumSearch;
    const ns::plist::Value* o = find(d, "o");
    // A dictionary under "o" builds the opener. Otherwise an opener is assembled from the loose
    // fields, and the action icon name falls back to the action name.
    if (o && o->isDictionary()) {
        opener_ = ns::adopt(ns::makeWith<AdWispOpener>(
            [&](AdWispOpener* op) { return op->initWithDictionary(o->asDictionary(), delegate_); }));
        openerIsSet_ = opener_ != nullptr;
    } else {
        text_ = stringOf(d, "text");
        auto actionName = stringOf(d, "6");
        action_ = AdWispOpener::actionFromString(actionName);
        actionImageName_ = stringOf(d, "18");
        if (!actionImageName_) actionImageName_ = actionName;
        userString_ = stringOf(d, "8");
        suggestionUrl_ = stringOf(d, "suggestion_url");
        searchPlaceholder_ = stringOf(d, "21");
        searchHelpURL_ = stringOf(d, "22");
        opener_ = ns::makeRef<AdWispOpener>();
        opener_->setAction(action_);
        opener_->setTitle(userString_);
        opener_->setPublisherDelegate(delegate_);
        // The loose-field form needs both an action name and a click URL.
        if (!actionName || !jsonpUrl_) {
            requestDidFail();
            return;
        }
    }
    // A view's size may come from the reply. When markup is present, a flex ad is built at that
    // size; if either side is not positive, the owner's adSize is used, or 320 by 48 when there is
    // no owner.
    if (format_ == kFormatView) size_ = AdWispFlexAd::sizeWithValue(find(d, "d"), size_);
    if (const auto* markup = find(d, "markup"); markup && markup->isDictionary()) {
        state_ = kStateLoadingFlex;
        CGSize size = size_;
        if (size.width <= 0 || size.height <= 0) size = adDelegate_ ? adDelegate_->adSize() : CGSize{320, 48};
        const ns::plist::Dictionary& m = markup->asDictionary();
        AdWispDelegateWrapper* wrapper = delegate_;
        flexAd_ = ns::adopt(ns::makeWith<AdWispFlexAd>([&](AdWispFlexAd* f) {
            return f->initWithDictionary(m, this, wrapper, CGRect{CGPoint{0, 0}, size});
        }));
        // The flex path ends here. flexAdDidLoad or flexAdDidFailLoad then decides the outcome.
        return;
    }
    if (!actionImageName_ || !imageURL || (!text_ && medium_ == kMediumText)) {
        requestDidFail();
        return;
    }
    // The state is set before the downloads start, so their completions take the image branch. A
    // cached action icon is used directly, an icon named "search" is neither fetched nor set, and
    // any other icon is downloaded.
    state_ = kStateLoadingImages;
    addDownload(*imageURL, true, "userImage");
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    if (cache.imageIsInCache(*actionImageName_)) {
        actionImage_ = ns::Ref<uikit::UIImage>(cache.fetchImageNamed(*actionImageName_));
    } else if (*actionImageName_ != "search") {
        addDownload(staticBase + "/static/iphone/img/" + AdWispURLDownload::encodeURL(*actionImageName_) + ".png", true,
                    "actionIcon");
    }
}

// ---- outcomes

void AdWispAd::requestDidSucceed() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Once an ad is ready, failed or clicking, later outcomes are ignored, so a stray or late
    // callback cannot change the state.
    if (state_ == kStateReady || state_ == kStateFailed || state_ == kStateClicking) return;
    state_ = kStateReady;
    tellOwner([self = ns::Ref<AdWispAd>(this)](AdWispAdDelegate* owner) { owner->adDidLoad(self.get()); });
}

void AdWispAd::requestDidFail() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (state_ == kStateReady || state_ == kStateFailed || state_ == kStateClicking) return;
    // A failure stops the pending time-out and all downloads before the owner is told.
    cancelInterstitialTimeout();
    cancelDownloadsLocked();
    state_ = kStateFailed;
    tellOwner([self = ns::Ref<AdWispAd>(this)](AdWispAdDelegate* owner) { owner->adDidFailToLoad(self.get()); });
}

// ---- interstitial time-out

void AdWispAd::initTimeoutInterval() {
    // A stored value that is missing, not positive or not finite is replaced by 5 seconds, which
    // is also stored.
    double stored = ns::UserDefaults::standard().doubleForKey("AM_INT_TO");
    if (!(stored > 0) || !std::isfinite(stored))
        setTimeoutIntervalDefault(5.0);
    else
        timeoutInterval_ = stored;
}

void AdWispAd::setTimeoutIntervalDefault(double seconds) {
    // Invalid values are ignored, and a value equal to the current one is not written again. The
    // stored copy is narrowed to float.
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds == timeoutInterval_) return;
    timeoutInterval_ = seconds;
    ns::UserDefaults::standard().setDouble(static_cast<float>(seconds), "AM_INT_TO");
}

void AdWispAd::cancelInterstitialTimeout() {
    // Does nothing unless a time-out was scheduled. The cancel runs on the main thread, where the
    // time-out was queued.
    if (format_ != kFormatInterstitial || !timeoutScheduled_) return;
    timeoutScheduled_ = false;
    ns::Ref<AdWispAd> self(this);
    auto cancel = [self] {
        ns::RunLoop::main().cancelPreviousPerformRequests(self.get(), NS_SEL(AdWispAd::timeoutAd));
    };
    if (ns::isMainThread())
        cancel();
    else
        ns::RunLoop::main().perform(cancel);
}

void AdWispAd::timeoutAd() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    timeoutScheduled_ = false;
    // An interstitial is not ready before its page is: the time-out covers
    // the page too (readiness cancels it).
    bool waiting = state_ <= kStateLoadingImages || (format_ == kFormatInterstitial && state_ == kStateReady);
    // The owner is told about a failure once. The state is left unchanged, so loading goes on, and
    // needsToFinishLoading then reports the ad.
    if (!waiting || hasTimedOut_) return;
    hasTimedOut_ = true;
    ns::Log("<AdWisp> Ad request has timed out.");
    tellOwner([self = ns::Ref<AdWispAd>(this)](AdWispAdDelegate* owner) { owner->adDidFailToLoad(self.get()); });
}

// ---- clicks and pixels

void AdWispAd::clickWithData(const std::optional<ns::plist::Dictionary>& data) {
    ns::Ref<AdWispAd> keep(this);
    std::unique_lock<std::recursive_mutex> g(lock_);
    // The first click saves the summary and sends the JSON-encoded data as the POST body. Without
    // an opener, the body goes to the click URL and the reply arrives in downloadEnded as
    // kStateClicking. With an opener, the opener takes the URL and body and opens at once.
    if (state_ != kStateReady && state_ != kStateClicking) return;  // nothing to click yet (or any more)
    // A repeated click replays the opener or the stored click reply, but only once the first click
    // has returned to kReady.
    if (clicked_) {
        if (state_ == kStateClicking) return;  // the first click's report is still on its way
        g.unlock();
        if (openerIsSet_) {
            opener_->open();
            clickDidSucceedWithResponse(std::nullopt);
        } else {
            clickDidSucceedWithResponse(clickData_);
        }
        return;
    }
    clicked_ = true;
    state_ = kStateClicking;
    saveClick();
    std::optional<std::vector<std::uint8_t>> body;
    if (data) {
        try {
            std::string json = KJSONSerializer().serializeDictionary(*data);
            body = std::vector<std::uint8_t>(json.begin(), json.end());
        } catch (const std::exception&) {
            // Data that cannot be serialized is sent without a body.
            body.reset();
        }
    }
    if (!openerIsSet_) {
        if (!jsonpUrl_) {
            g.unlock();
            clickDidFail();
            return;
        }
        addDownload(*jsonpUrl_, false, {}, body, "application/json");
        return;
    }
    opener_->setAccountingURL(jsonpUrl_);
    opener_->setAccountingURLPostBody(body);
    g.unlock();
    opener_->open();
    clickDidSucceedWithResponse(std::nullopt);
}

void AdWispAd::performClickWithData(const std::vector<std::uint8_t>& data) {
    // Replies are ignored when an opener is set. A reply that is not a valid dictionary fails the
    // click.
    if (openerIsSet_) return;
    std::optional<ns::plist::Dictionary> reply;
    if (!data.empty() && isValidUTF8(data)) reply = KJSONDeserializer().deserializeAsDictionary(data);
    if (!reply) {
        clickDidFail();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        clickData_ = std::move(*reply);
    }
    clickDidSucceedWithResponse(clickData_);
}

void AdWispAd::clickDidSucceedWithResponse(const std::optional<ns::plist::Dictionary>& response) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // Going back to kReady lets later clicks take the replay branch of clickWithData.
        state_ = kStateReady;
    }
    tellOwner([self = ns::Ref<AdWispAd>(this), response](AdWispAdDelegate* owner) {
        owner->clickDidSucceed(self.get(), response);
    });
}

void AdWispAd::clickDidFail() {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        state_ = kStateReady;
        // Clearing clicked_ makes the next click start over with a new report.
        clicked_ = false;
    }
    tellOwner([self = ns::Ref<AdWispAd>(this)](AdWispAdDelegate* owner) { owner->clickDidFail(self.get()); });
}

void AdWispAd::loadAccountingPixel() {
    std::optional<std::string> accounting, tracking;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // Only the first call fires the pixels. The URLs are copied under the lock and fired
        // outside it.
        if (accountingPixelLoaded_) return;
        accountingPixelLoaded_ = true;
        accounting = accountingPixelUrl_;
        tracking = trackingPixelUrl_;
    }
    AdWispOpener::fireAccountingURL(accounting);
    AdWispOpener::fireAccountingURL(tracking);
}
