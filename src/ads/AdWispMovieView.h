// AdWispMovieView: a film playing inside a flex ad ("m"), without
// controls, on the movie-player stand-in. It tells its flex ad the film's
// progress as events ("movie.started" once a play, "movie.playing",
// "movie.paused", "movie.stopped", "movie.finished", ...), counts as a
// loading view while `readyState` is not 0 (loaded once the player's load
// state has all of readyState's bits; failed once when the film fails),
// fades away at the end when asked (0.4 s) and records its touches. It is
// invisible (alpha 0) until the film starts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispMovieFrame.h"
#include "platform/mediaplayer/MoviePlayer.h"
#include "platform/uikit/UIRenderer.h"

class AdWispMovieView : public uikit::UIView, public AdWispFlexAdViewProtocol, public media::MoviePlayerObserver {
public:
    static constexpr double kFadeDuration = 0.4;

    bool init(CGRect frame, const std::optional<std::string>& contentURL);
    void setFlexAd(AdWispFlexAd* ad) override { flexAd_ = ad; }
    AdWispFlexAd* flexAd() const { return flexAd_; }
    bool requiresAsset() const override { return readyState_ != 0; }
    int readyState() const { return readyState_; }
    void setReadyState(int state);
    bool removeOnCompletion() const { return removeOnCompletion_; }
    void setRemoveOnCompletion(bool on) { removeOnCompletion_ = on; }
    void setRepeat(bool on);
    void setScalingMode(int mode);
    media::MoviePlayer* moviePlayer() const { return player_.get(); }

    void play();
    void pause();
    void stop();
    void replay();
    void remove();
    void playNewMovieAt(const std::string& url, bool removeOnCompletion);
    void loaded();

    void viewDidAppear() override;
    // Stops the film (the click leaves the ad) and gives the touches.
    std::optional<ns::plist::Value> userInteractionHistory() const override;

    void loadStateChanged() override;
    void playbackStateChanged() override;
    void playbackFinished(media::FinishReason reason, const std::string& error) override;

    void drawContent(uikit::UIRenderer& renderer) override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    ~AdWispMovieView() override;
    uikit::UIView* selfView() override { return this; }

private:
    void notify(const char* event);
    void checkForStart();
    void loadedSuccessfully(bool ok);

    AdWispFlexAd* flexAd_ = nullptr;  // not retained
    std::unique_ptr<media::MoviePlayer> player_;
    int readyState_ = 1;
    bool notifiedReadyState_ = false, started_ = false, stopCalled_ = false, finishCalled_ = false;
    bool removeOnCompletion_ = false;
    AdWispMovieFrame frame_;
};
