// The "movie" action of AdWispOpener: the pictures of the video page are
// fetched (or taken from the image cache), then the page is built from the
// opener's parameters and shown, or kept for a video interstitial.
//
// Parameters read here: "$" (pictures by name: {"u": URL, "c": keep it in
// the image cache, "s": make it stretchable}), "mc" (control mode), "msm"
// (scaling mode), "buttons" ([{"$": picture, "h": highlight picture, "x":
// text, "o": opener dictionary, "analytics_page_name": name}]), "splash",
// "splash_duration" (seconds), "skip_down"/"skip_up", "replay_down"/
// "replay_up" (picture names) and "no_splash_skip".
#include <cmath>

#include "ads/AdWispDelegate.h"
#include "ads/AdWispInterstitialAd.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispValues.h"
#include "ads/AdWispVideo.h"
#include "ads/AdWispView.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace {

using adwisp::find;

// Gives the text only when the value is a string; a number or boolean under the key gives nullopt.
std::optional<std::string> stringAt(const ns::plist::Dictionary& d, const char* key) {
    const ns::plist::Value* v = find(d, key);
    if (v && v->isString()) return v->asString();
    return std::nullopt;
}

// Accepts integers and reals alike, both read as double; NaN and infinities give nullopt, as do
// missing keys and other types.
std::optional<double> numberAt(const ns::plist::Dictionary& d, const char* key) {
    const ns::plist::Value* v = find(d, key);
    if (!v || !(v->isInteger() || v->isReal())) return std::nullopt;
    const double n = v->toDouble();
    return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

// A true boolean, a number other than 0, or a text such as "1", "true", "yes".
bool isSet(const ns::plist::Value* v) {
    if (!v) return false;
    if (v->isBool()) return v->asBool();
    if (v->isInteger() || v->isReal()) return v->toDouble() != 0;
    if (v->isString()) {
        const std::string& s = v->asString();
        // Only the first character is looked at: "yes", "True", "1" and "20" count as set, while
        // "", "no", "false" and "0" do not.
        return !s.empty() && (s[0] == 'y' || s[0] == 'Y' || s[0] == 't' || s[0] == 'T' || (s[0] >= '1' && s[0] <= '9'));
    }
    return false;
}

// Whole numbers only, within what an int holds.
std::optional<int> intAt(const ns::plist::Dictionary& d, const char* key) {
    auto n = numberAt(d, key);
    // The ±1e6 bound keeps the int conversion in range; a fraction is truncated toward zero, so
    // 2.7 gives 2 and -2.7 gives -2.
    if (!n || *n < -1e6 || *n > 1e6) return std::nullopt;
    return int(*n);
}

uikit::UIImage* stretched(uikit::UIImage* image) {
    const CGSize s = image->size();
    // The caps sit at half the size less one, so a 40×30 picture gets a left cap of 19 and a top
    // cap of 14.
    return image->stretchableImageWithLeftCapWidth(int(s.width * 0.5f - 1), int(s.height * 0.5f - 1));
}

}  // namespace

void AdWispOpener::loadVideoPlayer() {
    // animationFromAdView_ is not retained, so the banner is held here until displayVideoPlayer
    // presents from it.
    movieAdView_ = ns::Ref<uikit::UIView>(animationFromAdView_);
    if (const ns::plist::Value* pictures = find(openParameters_, "$"); pictures && pictures->isDictionary()) {
        for (const auto& [name, entry] : pictures->asDictionary()) {
            if (!entry.isDictionary()) continue;
            const auto& e = entry.asDictionary();
            // "c" and "s" count by their presence alone: {"c": false} still caches the picture.
            addImageDownload(stringAt(e, "u"), name, e.contains("c"), e.contains("s"));
        }
    }
    // Nothing to download (no pictures, or all from the cache): the page is shown on a later turn
    // of the main run loop, with the opener held by the block; otherwise assetDownloadEnded shows
    // it once the last download ends.
    if (!loadingAssets_) {
        ns::Ref<AdWispOpener> self(this);
        ns::RunLoop::main().perform([self] { self->displayVideoPlayer(); });
    }
}

void AdWispOpener::addImageDownload(const std::optional<std::string>& url, const std::string& identifier,
                                    bool cacheResult, bool makeImageStretchable) {
    // A picture without a URL is skipped, even when a copy of it is in the cache.
    if (!url) return;
    AdWispImageCache& cache = AdWispImageCache::sharedCache();
    // The cache is consulted only for pictures marked "c"; if the cache lists the name but cannot
    // return it, the picture is downloaded again.
    if (cacheResult && cache.imageIsInCache(identifier)) {
        if (uikit::UIImage* image = cache.fetchImageNamed(identifier)) {
            assets_[identifier] = ns::Ref<uikit::UIImage>(makeImageStretchable ? stretched(image) : image);
            return;
        }
    }
    // Set before the download starts, so loadVideoPlayer waits for assetDownloadEnded instead of
    // showing the page at once.
    loadingAssets_ = true;
    ns::plist::Dictionary info;
    // The flags ride in the download's userInfo for assetDownloadEnded, and the download uses
    // cache policy 0 rather than the default 4.
    if (cacheResult) info["c"] = ns::plist::Value(std::string("1"));
    if (makeImageStretchable) info["s"] = ns::plist::Value(std::string("1"));
    addDownload(*url, identifier, std::nullopt, {}, std::move(info), 0);
}

void AdWispOpener::assetDownloadEnded(AdWispURLDownload* download, bool failed) {
    // The download's identifier is the picture's name in "$", the key the page's buttons and
    // images look it up by.
    const std::string name = download->identifier();
    if (!failed) {
        const ns::plist::Dictionary info = download->userInfo();
        if (auto decoded = cg::decodeImage(download->data())) {
            uikit::UIImage* image = uikit::UIImage::imageWithImage(*decoded);
            // The raw downloaded bytes go to the cache, not the stretched image, so a cached
            // picture is stretched again when it is read back.
            if (info.contains("c")) AdWispImageCache::sharedCache().storeImage(download->data(), name);
            if (info.contains("s")) image = stretched(image);
            assets_[name] = ns::Ref<uikit::UIImage>(image);
        } else {
            ns::Log("<AdWisp> The picture %@ of a video could not be read; left out.", name);
        }
    }
    // The page waits until no download of this opener is left; a failed or unreadable picture
    // still ends its wait.
    if (!activeDownloads_.empty()) return;
    loadingAssets_ = false;
    displayVideoPlayer();
}

void AdWispOpener::displayVideoPlayer() {
    // Downloads may end off the main thread; the page is always built and shown on the main
    // thread.
    if (!ns::isMainThread()) {
        ns::Ref<AdWispOpener> self(this);
        ns::RunLoop::main().perform([self] { self->displayVideoPlayer(); });
        return;
    }
    ns::Ref<AdWispOpener> keep(this);
    // Only one film plays at a time: a player already up is stopped, and held so it survives its
    // own stop.
    if (AdWispVideoViewController* last = AdWispVideoViewController::lastPlayerOrNil()) {
        ns::Ref<AdWispVideoViewController> hold(last);
        last->stopForAnotherMovie();
    }
    // A name that is absent, failed or never downloaded gives null, so the button or page image is
    // simply left out.
    auto picture = [this](const std::optional<std::string>& name) -> uikit::UIImage* {
        if (!name) return nullptr;
        auto it = assets_.find(*name);
        return it == assets_.end() ? nullptr : it->second.get();
    };
    const ns::plist::Dictionary& p = openParameters_;
    auto info = ns::makeRef<AdWispVideoInfo>();
    info->videoURL = getFirstUrl();
    info->title = title_;
    // "mc" overrides the opener's control mode (2 by default, 0 after displayMovie); "msm" does
    // the same for the scaling mode.
    info->controlMode = intAt(p, "mc").value_or(movieControls_);
    info->scalingMode = movieScalingMode_;
    if (auto msm = intAt(p, "msm")) info->scalingMode = *msm;
    if (const ns::plist::Value* buttons = find(p, "buttons"); buttons && buttons->isArray()) {
        for (const auto& entry : buttons->asArray()) {
            if (!entry.isDictionary()) continue;
            const auto& b = entry.asDictionary();
            ns::Ref<AdWispOpener> action;
            if (const ns::plist::Value* o = find(b, "o"); o && o->isDictionary()) {
                // A button's own action is a nested opener using the same publisher delegate; a
                // refused "o" dictionary leaves the button with no action.
                action = ns::adopt(ns::makeWith<AdWispOpener>([&](AdWispOpener* opener) {
                    return opener->initWithDictionary(o->asDictionary(), publisherDelegate_);
                }));
                // There is no banner behind the video page to animate from, so a button's page
                // opens with animation 2 and no source view.
                if (action) action->setOpenAnimation(2, nullptr);
            }
            auto button = ns::adopt(ns::make<AdWispVideoPlayerButton>(
                picture(stringAt(b, "$")), stringAt(b, "x").value_or(""), picture(stringAt(b, "h")), action.get()));
            button->setAnalyticsPageName(stringAt(b, "analytics_page_name"));
            info->overlayButtons.push_back(button);
        }
    }
    info->splash = ns::Ref<uikit::UIImage>(picture(std::string("splash")));
    // A negative duration is clamped to 0 (-3 gives 0); a missing or non-finite value leaves the
    // info's own default.
    if (auto seconds = numberAt(p, "splash_duration")) info->splashDuration = std::max(*seconds, 0.0);
    info->doneButtonDownState = ns::Ref<uikit::UIImage>(picture(std::string("skip_down")));
    info->doneButtonUpState = ns::Ref<uikit::UIImage>(picture(std::string("skip_up")));
    info->replayButtonDownState = ns::Ref<uikit::UIImage>(picture(std::string("replay_down")));
    info->replayButtonUpState = ns::Ref<uikit::UIImage>(picture(std::string("replay_up")));
    // Example: "mc" 2 with "no_splash_skip" absent shows the done button on the splash; "mc" 2
    // with "no_splash_skip" "yes", or "mc" 0, does not.
    info->doneButtonOnSplash = info->controlMode == 2 && !isSet(find(p, "no_splash_skip"));

    auto controller = ns::adopt(ns::make<AdWispVideoViewController>(info.get()));
    controller->setAnalytics(analytics_.get());
    controller->setAllowedOrientations(allowedOrientations_);
    // Every page made is kept until endMovie, so the latest is also what videoController returns.
    videoControllers_.push_back(controller);
    if (movieInterstitialReady_) {
        controller->setInterstitialAd(nullptr);
        interstitialVideoController_ = controller;
        // The callback is taken out with exchange so it runs at most once, on a later turn, and
        // later displays take the normal path; the page waits in interstitialVideoController_ for
        // displayMovieInterstitial.
        ns::RunLoop::main().perform([ready = std::exchange(movieInterstitialReady_, nullptr)] { ready(true); });
        return;
    }
    // Moved out, so the banner is let go once the page has taken the screen from it.
    ns::Ref<uikit::UIView> adView = std::move(movieAdView_);
    controller->commandeerScreenFromAdView(adView.get(), animation_, publisherDelegate_);
}

void AdWispOpener::displayMovie(const std::string& url, AdWispDelegateWrapper* delegate) {
    // No pictures are fetched: the page goes up straight away with no splash or button images,
    // though an "mc" or "msm" in openParameters_ still overrides the settings below.
    setURL(url);
    publisherDelegate_ = delegate;
    movieControls_ = 0;
    allowedOrientations_ = 1;
    displayVideoPlayer();
}

AdWispVideoViewController* AdWispOpener::videoController() const {
    return videoControllers_.empty() ? nullptr : videoControllers_.back().get();
}

void AdWispOpener::prepareMovieInterstitial(std::function<void(bool)> ready) {
    // Must be set before loadVideoPlayer, so that displayVideoPlayer keeps the page instead of
    // presenting it.
    movieInterstitialReady_ = std::move(ready);
    loadVideoPlayer();
}

bool AdWispOpener::displayMovieInterstitial(AdWispDelegateWrapper* delegate) {
    // Moved out, so a second call finds no page and returns false.
    ns::Ref<AdWispVideoViewController> page = std::move(interstitialVideoController_);
    if (!page) return false;
    page->commandeerScreenFromAdView(nullptr, 2, delegate);
    return true;
}

void AdWispOpener::endMovie() {
    // A pending interstitial callback is dropped without being called.
    movieInterstitialReady_ = nullptr;
    movieAdView_ = nullptr;
    // The pages may stay up longer than this opener (a video interstitial's
    // opener goes as soon as it is shown): a page holds its delegate, which
    // its buttons' actions use, and keeps reporting to it.
    videoControllers_.clear();
    interstitialVideoController_ = nullptr;
}
