// Video ads: the "movie" click action and video interstitials play a film
// full screen in an AdWispVideoViewController, a modal page, on the
// movie-player stand-in.
//
//   splash (with spinner, and the skip button when asked) for `splashDuration`
//   -> the film, with the overlay (title bar, "Ads by AdWisp", a bar of
//      overlay buttons and the done/skip button) shown for 5 s in landscape
//   -> at the end: closed, or (with a replay button or overlay buttons) the
//      splash again with the overlay always shown and the replay button.
//
// Control mode 0 (a film link) shows the player's own controls (Done,
// play/pause, a position bar) over the film instead of the overlay.
//
// A film that cannot be played shows "This movie could not be played." and
// the page skips 0.8 s later. Visits ("video", each button's page name,
// "done" or "skip") go to the page's analytics. The desktop's player has the
// newer player interface only, so no window of the player is searched for.
// Everything here runs on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/AdWispModal.h"
#include "ads/AdWispMovieFrame.h"
#include "ads/AdWispSingleAdView.h"
#include "platform/foundation/Ref.h"
#include "platform/mediaplayer/MovieControlsView.h"
#include "platform/mediaplayer/MoviePlayer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIRenderer.h"

class AdWispOpener;
class AdWispInterstitialAd;
class AdWispVideoViewController;

// The film's pictures, drawn from the player the page owns, under the
// player's own controls when its control style asks for them.
class AdWispVideoPlayerView : public uikit::UIView {
public:
    bool init(CGRect frame, media::MoviePlayer* player);
    // The page lets its player go: nothing more is drawn from it.
    void detach();
    // The player's controls (null without them).
    media::MovieControlsView* controls() const { return controls_.get(); }
    void didMoveToWindow() override;
    void drawContent(uikit::UIRenderer& renderer) override;

protected:
    ~AdWispVideoPlayerView() override;

private:
    media::MoviePlayer* player_ = nullptr;  // not owned: the page's
    AdWispMovieFrame frame_;
    ns::Ref<media::MovieControlsView> controls_;
};

// One button of the overlay's bottom bar: an icon, a label, a highlight
// while touched and the click action it opens.
class AdWispVideoPlayerButton : public AdWispShineView {
public:
    static constexpr float kWidth = 64;
    static constexpr float kHeight = 50;

    bool init(uikit::UIImage* image, const std::string& text, uikit::UIImage* highlight, AdWispOpener* opener);
    // Records the press with the page, then opens the action.
    void buttonPressed();
    void setHighlight(bool on);
    bool isHighlighted() const { return highlighted_; }

    AdWispVideoViewController* player() const { return player_; }
    void setPlayer(AdWispVideoViewController* player) { player_ = player; }
    const std::optional<std::string>& analyticsPageName() const { return analyticsPageName_; }
    void setAnalyticsPageName(std::optional<std::string> name) { analyticsPageName_ = std::move(name); }
    AdWispOpener* opener() const { return opener_.get(); }
    uikit::UILabel* buttonLabel() const { return buttonLabel_.get(); }

    void layoutSubviews() override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesMoved(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesCancelled(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    ~AdWispVideoPlayerButton() override;

private:
    bool touchInside(const uikit::TouchSet& touches) const;

    AdWispVideoViewController* player_ = nullptr;  // not retained: the page outlives its buttons' presses
    ns::Ref<uikit::UIImageView> iconView_;
    ns::Ref<uikit::UIImageView> highlightView_;
    ns::Ref<uikit::UILabel> buttonLabel_;
    ns::Ref<AdWispOpener> opener_;
    std::optional<std::string> analyticsPageName_;
    bool highlighted_ = false;
};

// What a video page plays and shows, built by the click action.
class AdWispVideoInfo : public ns::Object {
public:
    bool init() { return true; }

    std::optional<std::string> videoURL;
    int scalingMode = 1;  // aspect fit
    int controlMode = 2;  // 2: the client's own controls and overlay; 0: none of them
    bool doneButtonOnSplash = false;
    ns::Ref<uikit::UIImage> splash;
    std::optional<std::string> title;
    std::vector<ns::Ref<AdWispVideoPlayerButton>> overlayButtons;
    double splashDuration = 1.5;
    bool doneButtonSaysSkip = false;
    ns::Ref<uikit::UIImage> doneButtonDownState, doneButtonUpState;
    ns::Ref<uikit::UIImage> replayButtonDownState, replayButtonUpState;

    bool hasReplayButton() const { return controlMode == 2 && replayButtonDownState && replayButtonUpState; }
    bool hasInteractionButtons() const { return controlMode == 2 && !overlayButtons.empty(); }
    // Hands the delegate to every button's action.
    void setPubDelegate(AdWispDelegateWrapper* delegate);
};

// The layer over the playing film: the title bar and, for control mode 2,
// the bottom bar. Its subviews start invisible; show() brings them in,
// hide() fades them out in 0.5 s, showFor() shows them until a time on the
// run loop's clock.
class AdWispVideoPlayerOverlayView : public uikit::UIView {
public:
    enum AlwaysShow { kTimed = 0, kWhilePortrait = 1, kAlways = 2 };
    static constexpr double kFadeDuration = 0.5;
    static constexpr double kTouchShowTime = 3.0;
    static constexpr double kRecheck = 0.4;
    static constexpr float kControlBarHeight = 50;

    bool init(CGRect frame, AdWispVideoInfo* info, AdWispVideoViewController* controller);

    void show();
    void hide();
    void showFor(double seconds);
    // The pending check: hides once the time is (nearly) up.
    void hider();
    bool isShowing() const { return showing_; }
    int alwaysShow() const { return alwaysShow_; }
    void setAlwaysShow(int mode) { alwaysShow_ = mode; }
    std::optional<double> showUntil() const { return showUntil_; }

    // "Skip" or "Done" (localised), with the done images when the info has both.
    static uikit::UIButton* createSkipButton(AdWispVideoInfo* info);
    static void changeSkipButton(uikit::UIButton* button, const std::string& text);

    AdWispShineView* titleBar() const { return titleBar_.get(); }
    uikit::UILabel* titleLabel() const { return titleLabel_.get(); }
    uikit::UILabel* brandLabel() const { return brandLabel_.get(); }
    uikit::UIButton* doneButton() const { return doneButton_.get(); }

    void didAddSubview(uikit::UIView* subview) override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    ~AdWispVideoPlayerOverlayView() override;

private:
    void addTitleBar(AdWispVideoInfo* info);
    void addControls(AdWispVideoInfo* info, AdWispVideoViewController* controller);

    std::optional<double> showUntil_;
    bool showing_ = false;
    int alwaysShow_ = kTimed;
    bool selectorRunning_ = false;
    ns::Ref<AdWispShineView> titleBar_;
    ns::Ref<uikit::UILabel> titleLabel_, brandLabel_;
    ns::Ref<uikit::UIButton> doneButton_;
};

class AdWispVideoViewController : public AdWispModalViewController, public media::MoviePlayerObserver {
public:
    static constexpr double kErrorSkipDelay = 0.8;
    static constexpr double kCloseAfterEnd = 7.5;
    static constexpr double kOverlayTime = 5.0;
    static constexpr double kFadeOutTime = 0.32;
    static constexpr double kFadeInTime = 1.28;
    static constexpr double kDoneButtonFade = 0.5;

    bool init(AdWispVideoInfo* info);
    bool initWithInfo(AdWispVideoInfo* info) { return init(info); }

    // The last video page made and still alive, or null.
    static AdWispVideoViewController* lastPlayerOrNil();
    // The desktop's player has the newer interface.
    static bool hasNewMovieAPI() { return true; }
    // 1 headphones or headset, 0 speaker (or unreadable), 2 no name, 4 another route.
    static int audioRoute();
    static int audioRouteForName(const std::optional<std::string>& name);

    // Stops and closes.
    void stop();
    // Stops without closing (another film is about to play).
    void stopForAnotherMovie();
    void stop(bool close);
    // The skip button: stops and closes.
    void skip();
    // The replay button: plays the film again.
    void restart();
    void startVideo();
    void play();
    // A video interstitial: "Skip" on the done button, closing after the end.
    void setInterstitialAd(AdWispInterstitialAd* ad);

    void recordButtonPress(const std::optional<std::string>& pageName);
    void recordStart();
    void recordStop(bool completed);

    void showOverlay();
    void moveOverlayToLandingPage();
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden);

    AdWispVideoInfo* info() const { return info_.get(); }
    media::MoviePlayer* moviePlayer() const { return player_.get(); }
    AdWispVideoPlayerView* playerView() const { return playerView_.get(); }
    AdWispVideoPlayerOverlayView* overlay() const { return overlay_.get(); }
    uikit::UIButton* skipButton() const { return skipButton_.get(); }
    uikit::UIButton* replayButton() const { return replayButton_.get(); }
    uikit::UIImageView* logoView() const { return logoView_.get(); }
    bool movieRanUntilEnd() const { return movieRanUntilEnd_; }
    bool shouldKeepOverlayShowingAtEnd() const { return shouldKeepOverlayShowingAtEnd_; }
    const std::set<std::string>& analyticsEventsPosted() const { return analyticsEventsPosted_; }

    // The modal page's hooks.
    void loadViewWithBounds(CGRect bounds) override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    void willTakeAwayControl() override;
    void willGiveBackControl() override;

    // The player.
    void playbackFinished(media::FinishReason reason, const std::string& error) override;

protected:
    ~AdWispVideoViewController() override;

private:
    void setupMoviePlayer();
    void setupBrandingView();
    void addLogoAndSpinner();
    void cleanupMoviePlayer();
    void moviePlayerStarted();
    void customizeMoviePlayer();
    void moviePlayBackDidFinish(media::FinishReason reason, const std::string& error);
    void close();
    void cancelPendingClose();

    ns::Ref<AdWispVideoInfo> info_;
    std::unique_ptr<media::MoviePlayer> player_;
    ns::Ref<AdWispVideoPlayerView> playerView_;
    ns::Ref<AdWispVideoPlayerOverlayView> overlay_;
    std::set<std::string> analyticsEventsPosted_;
    bool buttonsPressed_ = false;
    bool stopCalled_ = false;
    bool closeOnStop_ = false;
    bool movieRanUntilEnd_ = false;
    ns::Ref<uikit::UIView> brandingView_;
    ns::Ref<uikit::UIImageView> logoView_;
    ns::Ref<uikit::UIActivityIndicatorView> spinner_;
    ns::Ref<uikit::UIButton> skipButton_;
    ns::Ref<uikit::UIButton> replayButton_;
    int originalOrientation_ = 0;
    bool shouldKeepOverlayShowingAtEnd_ = true;
    bool alreadyRelinquished_ = false;
    bool moviePlayBackDidFinishCalled_ = false;
    bool startPending_ = false;
    bool failed_ = false;
    bool hidden_ = false;
};
