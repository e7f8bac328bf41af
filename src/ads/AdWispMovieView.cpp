/*
 * Plays a film inside a flex ad without controls, acting as the player's observer and turning its
 * state changes into named events for the flex ad. Load-state callbacks decide whether the
 * required asset has loaded, and a playback error reports a failure instead; the flex ad hears
 * either result at most once. The view stays at alpha 0 until the player is playing with a nonzero
 * load state. play() registers it as a continuous animator so drawContent keeps pulling the
 * current frame. Finishing is reported once per play and may fade the view out.
 */
#include "ads/AdWispMovieView.h"

#include "ads/AdWispFlexAd.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"

using namespace uikit;

// The player starts paused with aspect fill; a content URL given here is only prepared, and
// playback waits for play() or viewDidAppear().
bool AdWispMovieView::init(CGRect frame, const std::optional<std::string>& contentURL) {
    if (!UIView::init(frame)) return false;
    setUserInteractionEnabled(true);
    player_ = std::make_unique<media::MoviePlayer>();
    player_->setObserver(this);
    player_->setShouldAutoplay(false);
    player_->setScalingMode(media::ScalingMode::AspectFill);
    if (contentURL) {
        player_->setContentURL(*contentURL);
        player_->prepareToPlay();
    }
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    // Hidden until checkForStart sees playback begin.
    setAlpha(0);
    return true;
}

AdWispMovieView::~AdWispMovieView() {
    UIApplication::removeContinuousAnimator(this);
    // Detaching the observer before stopping keeps a state change caused by stop() from reaching
    // this view while it is destroyed.
    if (player_) {
        player_->setObserver(nullptr);
        player_->stop();
    }
}

void AdWispMovieView::setReadyState(int state) {
    readyState_ = state;
    if (state == 0) loadedSuccessfully(true);  // nothing required: nothing to report
}

void AdWispMovieView::setRepeat(bool on) { player_->setRepeatMode(on ? media::RepeatMode::One : media::RepeatMode::None); }

void AdWispMovieView::setScalingMode(int mode) {
    // Values 0 to 3 are taken as the player's scaling mode by number; anything else, such as -1 or
    // 7, falls back to aspect fill.
    player_->setScalingMode(mode >= 0 && mode <= 3 ? media::ScalingMode(mode) : media::ScalingMode::AspectFill);
}

void AdWispMovieView::notify(const char* event) {
    if (flexAd_) flexAd_->notifyOfMovieEvent(event);
}

void AdWispMovieView::loadedSuccessfully(bool ok) {
    // Reports at most once, and only while readyState asks for an asset; any later success or
    // failure is dropped.
    if (notifiedReadyState_ || !requiresAsset()) return;
    notifiedReadyState_ = true;
    if (!flexAd_) return;
    // Holds the flex ad while it handles the report, since flexAd_ itself is not retained.
    ns::Ref<AdWispFlexAd> keep(flexAd_);
    if (ok) flexAd_->assetLoaded();
    else flexAd_->assetFailedToLoad();
}

void AdWispMovieView::loaded() { loadedSuccessfully(true); }

void AdWispMovieView::checkForStart() {
    // A start counts once per play: started_ is reset in play() and set here the first time the
    // player is playing with a nonzero load state, which also reveals the view.
    if (started_ || player_->playbackState() != media::PlaybackState::Playing || player_->loadState() == 0) return;
    started_ = true;
    setAlpha(1);
    notify("movie.started");
}

void AdWispMovieView::loadStateChanged() {
    // Keeps this view alive through the notifications below.
    ns::Ref<AdWispMovieView> keep(this);
    checkForStart();
    // Load states are bits ("through" comes with "playable"): ready once all
    // of readyState's bits are there.
    const unsigned want = unsigned(readyState_);
    // For example, with readyState 3 a load state of 1 gives 1 & 3 = 1 and waits, while a load
    // state of 3 gives 3 and reports the load.
    if (want != 0 && (unsigned(player_->loadState()) & want) == want) loadedSuccessfully(true);
}

void AdWispMovieView::playbackStateChanged() {
    ns::Ref<AdWispMovieView> keep(this);
    checkForStart();
    switch (player_->playbackState()) {
        case media::PlaybackState::Stopped:
            notify("movie.stopped");
            // A stop is treated as the end of the film, so the finished event and any fade-out
            // follow through playbackFinished, once per play.
            playbackFinished(media::FinishReason::UserExited, "");
            break;
        case media::PlaybackState::Playing: notify("movie.playing"); break;
        case media::PlaybackState::Paused: notify("movie.paused"); break;
        case media::PlaybackState::Interrupted: notify("movie.interrupted"); break;
        case media::PlaybackState::SeekingForward: notify("movie.seeking_forward"); break;
        case media::PlaybackState::SeekingBackward: notify("movie.seeking_backward"); break;
    }
}

void AdWispMovieView::playbackFinished(media::FinishReason, const std::string& error) {
    // finishCalled_ is cleared only by play(), so a stop followed by the player's own finish
    // reports once.
    if (finishCalled_) return;
    finishCalled_ = true;
    ns::Ref<AdWispMovieView> keep(this);
    // A nonempty error counts as a failed asset load, reported only if no result was reported
    // before.
    if (!error.empty()) loadedSuccessfully(false);
    notify("movie.finished");
    if (removeOnCompletion_) {
        ns::Ref<AdWispMovieView> self(this);
        // The blocks capture a reference so the view lives until the fade completes; afterwards
        // the view only stops taking touches.
        UIView::animateWithDuration(kFadeDuration, [self] { self->setAlpha(0); },
                                    [self](bool) { self->setUserInteractionEnabled(false); });
    }
}

void AdWispMovieView::play() {
    setAlpha(1);
    setUserInteractionEnabled(true);
    // Resets the per-play flags so the next start and finish are reported again.
    finishCalled_ = started_ = stopCalled_ = false;
    player_->play();
    // Being a continuous animator keeps drawContent pulling new frames; the destructor removes the
    // registration.
    UIApplication::addContinuousAnimator(this);
}

void AdWispMovieView::pause() { player_->pause(); }

void AdWispMovieView::stop() {
    stopCalled_ = true;
    player_->stop();
}

void AdWispMovieView::replay() {
    stop();
    player_->setInitialPlaybackTime(-1);
    play();
}

void AdWispMovieView::remove() {
    // When the player then reports Stopped, playbackFinished sees removeOnCompletion_ set and
    // fades the view out.
    removeOnCompletion_ = true;
    stop();
}

void AdWispMovieView::playNewMovieAt(const std::string& url, bool removeOnCompletion) {
    removeOnCompletion_ = removeOnCompletion;
    // Only web addresses are played; anything else is logged and dropped, leaving the current film
    // playing with the removeOnCompletion_ value just set.
    if (!AdWispFlexAd::isWebURL(url)) {
        ns::Log("<AdWisp> A movie is only played from an http or https address.");
        return;
    }
    player_->setContentURL(url);
    play();
}

void AdWispMovieView::viewDidAppear() {
    AdWispFlexAdViewProtocol::viewDidAppear();
    player_->play();
    // Unlike play(), appearing does not reset the per-play flags or the alpha.
    UIApplication::addContinuousAnimator(this);
}

std::optional<ns::plist::Value> AdWispMovieView::userInteractionHistory() const {
    // The click leaves the ad here, so the film stops before the touch record is returned.
    player_->stop();
    return AdWispFlexAdViewProtocol::userInteractionHistory();
}

void AdWispMovieView::drawContent(UIRenderer& renderer) { frame_.draw(renderer, *player_, presentationBounds()); }

void AdWispMovieView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    // Only the first touch of each set is recorded, as a begin or an end in this view.
    if (!touches.empty()) recordTouch(touches.front(), false, this);
    UIView::touchesBegan(touches, event);
}

void AdWispMovieView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), true, this);
    UIView::touchesEnded(touches, event);
}
