// GameViewController: the game screen. It owns one game (the GameModel and
// the Airport), the scene that shows it (a MainScene with the GameLayer, the
// HUDNode and the ControlNode) and the step timer that advances it 30 times
// a second on the main run loop.
//
// Made by the level preview (init, view(), setLevelBundle, showHelp, then
// pushed without animation) or by the main menu for a saved game (init,
// resume(), pushed when that succeeds). The game runs from the moment the
// screen is shown until it disappears or is paused.
//
// One step (step()):
//   dt from the monotonic clock (1/30 s on the first step after each start,
//   never negative, a stall counted as at most kMaxStepSeconds), times the
//   speed; a late step is played in sub-steps of at most 1/30 s (times the
//   speed), each: the model advances; crashes; day/night; clouds; money
//   pop-ups; finished aircraft and objects removed; the spawn tick every
//   ~0.5 scaled seconds; the HUD and the command panel; bankruptcy; the
//   help steps.
//
// A game ends once: the first end scheduled (the last crash animation
// finished, bankruptcy, a peer's or this device's loss) wins; endGame and
// quit stop every crash animation, and nothing ends the game again.
//
// Crashes in a two-player Tycoon game cost 10000 x the number of crashes so
// far, charged when they happen.
//
// Peer messages arrive as bytes (BlueToothDelegate::didRecieveData) and are
// decoded and checked by PeerCommands; anything else is logged and ignored.
// The pause message toggles, so in a connected game every change between
// running and paused made on this side (the pause button, the quit prompt,
// losing focus) is sent to the peer, and only a change: both always agree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/link/BlueTooth.h"
#include "ads/AdWispDelegate.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIViewController.h"

class Aircraft;
class Airport;
class AircraftNode;
class CCNode;
class CCSprite;
class ControlNode;
class GameLayer;
class GameModel;
class HUDNode;
class LevelBundle;
class PopupView;
class Runway;

namespace ns {
class Invocation;
class Timer;
}  // namespace ns

namespace Zentor {
class MusicTrack;
class SoundBuffer;
}  // namespace Zentor

namespace uikit {
class NSNotification;
}

class GameViewController : public uikit::UIViewController, public BlueToothDelegate, public AdWispDelegate {
public:
    // The step timer's interval and the first step's dt: 1/30 as a float.
    static constexpr double kStepInterval = 0.0333333350718;
    // The most real time one step counts (a stalled process, a suspended
    // machine): longer gaps are played as this much.
    static constexpr double kMaxStepSeconds = 0.5;
    // A step later than this fraction of kStepInterval is played in
    // sub-steps of at most kStepInterval.
    static constexpr double kLateTolerance = 0.05;
    // A crash in a two-player Tycoon game costs this times the crashes so far.
    static constexpr int kTycoonCrashCost = 10000;
    // The banner routine's publisher identifier.
    static constexpr char const* kPublisherId = "a13e96b2f04d7a5";

    GameViewController();
    // initWithNibName:bundle: without a nib.
    bool init();

    // ---- set-up -------------------------------------------------------------------------------
    void viewDidLoad() override;
    // Installs a freshly built level (nothing when it is the bundle already
    // held); the game waits paused until the screen is shown.
    void setLevelBundle(LevelBundle* bundle, int levelNumber, std::shared_ptr<Airport> const& airport);
    // Installs the saved game; false (nothing changed but the bundle) when
    // there is none or it cannot be loaded. The level number is the saved
    // bundle's place in the level list.
    bool resume();
    void setUpGameLayer();
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // ---- running ------------------------------------------------------------------------------
    void start();
    void pause();
    bool isRunning() const { return stepTimer_ != nullptr; }
    void step();
    // How many sub-steps a step of `seconds` (real time) is played in.
    static int subStepCount(double seconds);
    void doSpawns();
    // The runways that take an arrival now (an approach path, and the last
    // arrival queued there more than 12 s ago).
    std::vector<std::shared_ptr<Runway>> arrivalRunways() const;
    void spawnIn();
    void spawnOut();
    void spawnEnvironmentObject();
    void updateHUD();
    void select(ns::Object* aircraftNode);
    void deselect();

    // ---- crashes and the end --------------------------------------------------------------------
    void handleCollisions();
    void finishCrashAnimation(ns::Object* sprite);
    void endGame();
    void dismiss(ns::Object* sender);

    // ---- HUD buttons ----------------------------------------------------------------------------
    void togglePause();
    void toggleSpeed();
    void toggleSound();
    void toggleMusic();
    void toggleControls();
    void promptToQuit();
    void unpause();
    void quitGame();
    void multiplayerQuit();
    void quit();

    // ---- life cycle -------------------------------------------------------------------------------
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void applicationWillResignActive(ns::Object* notification);
    void applicationDidBecomeActive(ns::Object* notification);
    void applicationDidEnterBackground(ns::Object* notification);
    // Closing the window ends the program from the foreground: the game is
    // kept as on going to the background (the director may be gone already).
    void applicationWillTerminate(ns::Object* notification);
    void orientationWillChange(ns::Object* notification);

    // ---- the peer link ------------------------------------------------------------------------------
    void didRecieveData(std::vector<std::uint8_t> const& data) override;  // sic
    void peerHasDisconnected(std::string const& peerID) override;

    // ---- banners ------------------------------------------------------------------------------------------
    std::optional<std::string> publisherIdForAd(AdWispView* ad) override;
    uikit::UIViewController* currentViewControllerForAd(AdWispView* ad) override;
    bool didReceiveAd(AdWispView* ad) override;
    bool didFailToReceiveAd(AdWispView* ad) override;
    void showAd();
    void showNewAd();
    void removeAdWispAd();
    void startAdTimerWithInterval(float seconds);
    void stopAdTimer();

    // ---- help ---------------------------------------------------------------------------------------------------
    void showHelp();
    void nextHelpStep();
    void advanceHelpStep();
    void showPopupAt(CGPoint point, std::string const& text);
    void dismissPopup();

    // ---- what the screen holds (tests, the shell) -------------------------------------------------------------
    GameLayer* gameLayer() const { return gameLayer_.get(); }
    HUDNode* hudNode() const { return hudNode_.get(); }
    ControlNode* controlNode() const { return controlNode_.get(); }
    AircraftNode* selectedAircraftNode() const { return selectedAircraftNode_; }
    PopupView* popupView() const { return popupView_.get(); }
    LevelBundle* levelBundle() const { return bundle_.get(); }
    int levelNumber() const { return levelNumber_; }
    std::shared_ptr<Airport> const& airport() const { return airport_; }
    std::shared_ptr<GameModel> const& gameModel() const { return gameModel_; }
    std::shared_ptr<Zentor::MusicTrack> const& musicTrack() const { return musicTrack_; }
    bool saveGame() const { return saveGame_; }
    bool isMultiPlayer() const { return gameIsMultiPlayer_; }
    bool isBankrupt() const { return bankrupt_; }
    // Whether the end of this game has been decided (scheduled or done).
    bool hasEnded() const { return ended_; }
    int endCount() const { return endCount_; }
    int crashCount() const { return crashCount_; }
    // Crash animations still running.
    std::size_t runningCrashAnimations() const { return crashSprites_.size(); }
    int helpStep() const { return helpStep_; }
    double timeWithoutSpawns() const { return timeWithoutSpawns_; }
    int inWait() const { return inWait_; }
    int outWait() const { return outWait_; }
    int eoWait() const { return eoWait_; }
    float speedMult() const { return speedMult_; }
    // The dt of the latest step (scaled), and the sub-steps it was played in.
    float lastDt() const { return lastDt_; }
    int lastSubSteps() const { return lastSubSteps_; }
    AdWispView* adWispView() const { return adWispView_.get(); }
    ns::Timer* adTimer() const { return adTimer_.get(); }

protected:
    ~GameViewController() override;

private:
    // The single way to end: schedules endGame once (after `delay`).
    void scheduleEnd(double delay);
    // One step of `dt` scaled seconds (the numbered steps after the time);
    // false when it decided the end of the game.
    bool advanceStep(double dt);
    void sendMessage(int type);
    // start / pause, telling a connected peer when the state changed.
    void startAndTell();
    void pauseAndTell();
    void loseConnectedGame();
    void playMusic();
    void pauseMusic();
    void stopCrashAnimations();
    void removeAllAircraft();
    void storeResumeFile();
    void observeApplication(bool on);
    AircraftNode* addNodeFor(std::shared_ptr<Aircraft> const& aircraft);
    bool insideShrunkBounds(Aircraft const& aircraft) const;

    ns::Ref<GameLayer> gameLayer_;
    ns::Ref<HUDNode> hudNode_;
    ns::Ref<ControlNode> controlNode_;
    AircraftNode* selectedAircraftNode_ = nullptr;  // not retained (the layer keeps it)
    ns::Ref<PopupView> popupView_;
    int helpStep_ = 0;
    ns::Ref<LevelBundle> bundle_;
    int levelNumber_ = 0;
    std::shared_ptr<Airport> airport_;
    std::shared_ptr<GameModel> gameModel_;
    ns::Ref<ns::Timer> stepTimer_;
    double lastStepTime_ = 0;  // monotonic seconds of the previous step; 0 = none
    float lastDt_ = 0;
    int lastSubSteps_ = 0;
    int crashCount_ = 0;
    std::vector<ns::Ref<CCSprite>> crashSprites_;  // crash animations still running
    bool saveGame_ = true;
    bool gameIsMultiPlayer_ = false;
    bool bankrupt_ = false;
    bool ended_ = false;
    int endCount_ = 0;
    double timeWithoutSpawns_ = 0;
    int inWait_ = -1;
    int outWait_ = -1;
    int eoWait_ = -1;
    float speedMult_ = 1.0f;
    ns::Ref<AdWispView> adWispView_;
    ns::Ref<ns::Timer> adTimer_;
    ns::Ref<ns::Invocation> deselectInvocation_;
    std::shared_ptr<Zentor::MusicTrack> musicTrack_;
    std::shared_ptr<Zentor::SoundBuffer> beepSound_;
    bool observing_ = false;
};
