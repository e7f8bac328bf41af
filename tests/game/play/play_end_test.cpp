// Crashes and the end of a game: the crash animations, the single-player
// end and its hand-off to the result screen, the connected ends, the Tycoon
// charges, the peer messages, quitting and the HUD toggles.
#include "play_test_support.h"

#include "engine/base/CCDirector.h"
#include "game/results/GameOverViewController.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/Button.h"
#include "sound/MusicEngine.h"

namespace {

// One step of the game clock at 30 steps a second; the take-off test below runs 1 + 13 * 30 = 391
// of them, about 13.03 s.
constexpr double kFrame = 1.0 / 30.0;

// Adds helpers for crashing aircraft and finding the result screen to the shared play fixture;
// `game_` and `nav_` are the fixture's current game and navigation stack.
class PlayEnd : public PlayTest {
protected:
    // `pairs` pairs of arrivals spawned at one spot each: they crash on the
    // next step.
    void crashPairs(int pairs)
    {
        // Every aircraft is spawned arriving on runway 0, so both members of a pair share one path
        // distance and collide on the next step. With `pairs` = 2 the distances are 0, 0, 120,
        // 120: two collisions, not one pile of four.
        GameModel& model = *game_->gameModel();
        for (int p = 0; p < pairs; ++p)
            for (int k = 0; k < 2; ++k) {
                auto a = std::make_shared<Aircraft>();
                a->spawnArriving(model.airport->runways[0]);
                // Pairs apart from each other.
                a->currentPathDistance = float(p) * 120.0f;
                model.addArrivingAircraft(a);
                // Each aircraft also gets a node in the game layer, which is where the crash
                // animations counted below run.
                AircraftNode* node = AircraftNode::node();
                node->setAircraft(a);
                game_->gameLayer()->addAircraftNode(node);
            }
    }
    // Plays on for `seconds`, step by step, with the engine's actions.
    void play(double seconds) { advance(seconds); }
    // Null whenever the top screen is not a result screen; the tests use this to check that no
    // result screen appeared.
    GameOverViewController* resultScreen() const
    {
        return dynamic_cast<GameOverViewController*>(nav_->topViewController());
    }
};

// One step holds two collisions; the game must end once, only after the crash animations, and hand
// the model's figures to the result screen.
TEST_F(PlayEnd, TwoCrashesInOneStepEndAfterTheSecondAnimationWithTheRightHandOff)
{
    GameViewController* game = newGame(testAirport(0, 0));
    GameModel& model = *game->gameModel();
    model.landings = 3;
    model.takeoffs = 4;
    model.score = 12345;
    model.adventure = true;
    // Pausing and then entering the background writes a resume file. The end must delete it, which
    // is checked further down; `start` then lets play go on.
    game->pause(); // store a resume file while the game runs
    game->applicationDidEnterBackground(nullptr);
    ASSERT_TRUE(stateFileExists());
    game->start();

    crashPairs(2);
    stepAfter(kFrame);
    EXPECT_EQ(game->crashCount(), 2);
    EXPECT_EQ(game->runningCrashAnimations(), 2u);
    EXPECT_EQ(model.collisions, 2);
    // The end falls between 2.3 s and 2.7 s after the crashes, so both sides of that window are
    // checked.
    play(2.3);
    EXPECT_FALSE(game->hasEnded());
    play(0.4);
    EXPECT_EQ(game->endCount(), 1);
    EXPECT_FALSE(stateFileExists());
    // After the end, saving is refused and the aircraft list has been emptied.
    EXPECT_FALSE(game->saveGame());
    EXPECT_TRUE(model.aircraft.empty());

    GameOverViewController* over = resultScreen();
    ASSERT_NE(over, nullptr);
    // The result score is landings plus take-offs, 3 + 4 = 7, while the model's score of 12345 is
    // handed over as cash.
    EXPECT_EQ(over->score(), 7);
    EXPECT_EQ(over->cash(), 12345);
    EXPECT_EQ(over->levelNumber(), 2);
    EXPECT_TRUE(over->adventure());
    EXPECT_EQ(over->dismissTarget(), game);
    // Compared as a raw integer value of the transition style.
    EXPECT_EQ(int(over->modalTransitionStyle()), 2);

    // Leaving the result screen goes back to the root.
    advance(1.0);
    over->dismiss();
    advance(1.0);
    EXPECT_EQ(nav_->topViewController(), root_.get());
}

// The score goes negative while a crash animation is still running. The bankruptcy must end the
// game once and stop that animation, so it cannot end the game a second time.
TEST_F(PlayEnd, BankruptcyDuringACrashEndsOnceAndARefocusAddsNoEnd)
{
    GameViewController* game = newGame(testAirport(0, 0));
    crashPairs(1);
    stepAfter(kFrame);
    ASSERT_EQ(game->runningCrashAnimations(), 1u);
    game->gameModel()->score = -5;
    stepAfter(kFrame);
    // Runs the calls the step queued; the end and the result screen are pushed through them.
    runPending();
    EXPECT_EQ(game->endCount(), 1);
    // The end stopped the animation: nothing is left to end the game again.
    EXPECT_EQ(game->runningCrashAnimations(), 0u);
    ASSERT_NE(resultScreen(), nullptr);

    // Refocus: the director runs again; no second end, the result screen can be left.
    CCDirector::sharedDirector()->resume();
    // Four seconds is longer than the 2.3 to 2.7 s a crash takes to end the game, so a surviving
    // animation would have added a second end by now.
    play(4.0);
    EXPECT_EQ(game->endCount(), 1);
    resultScreen()->dismiss();
    advance(1.0);
    EXPECT_EQ(nav_->topViewController(), root_.get());
    EXPECT_EQ(game->endCount(), 1);
}

TEST_F(PlayEnd, TycoonChargesEachCrashWhenItHappensOverlappingOrNot)
{
    // Each mode gets its own peer session and a new game, so score and popups start fresh.
    for (bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "two crashes in one step" : "crashes apart");
        modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
        GameViewController* game = newGame(testAirport(0, 0));
        GameModel& model = *game->gameModel();
        const int start = model.score;
        std::vector<int> popups;
        // Records the popup amount of every aircraft with a popup pending, in the order of the
        // model's aircraft list.
        auto collect = [&] {
            for (auto const& a : model.aircraft)
                if (a->popupPending)
                    popups.push_back(a->popupAmount);
        };
        if (overlapping) {
            crashPairs(2);
            // Collisions are handled directly after a zero-length advance, so the charge is
            // checked at the moment of the crash, with no animation time passing.
            game->gameModel()->advanceAll(0);
            game->handleCollisions();
            collect();
            // The two charges rise, 10000 and then 20000, so the total is 30000 whether the
            // crashes come together or apart.
            EXPECT_EQ(model.score, start - 10000 - 20000);
        } else {
            crashPairs(1);
            game->gameModel()->advanceAll(0);
            game->handleCollisions();
            collect();
            EXPECT_EQ(model.score, start - 10000);
            // Once the first crash's animation has ended, the second crash still costs 20000 and
            // not 10000 again, as the check a few lines below shows.
            play(3.0); // the animation ends: nothing more is charged
            EXPECT_EQ(model.score, start - 10000);
            crashPairs(1);
            game->gameModel()->advanceAll(0);
            game->handleCollisions();
            collect();
            EXPECT_EQ(model.score, start - 30000);
        }
        EXPECT_EQ(popups, (std::vector<int>{-10000, -20000}));
        play(3.0);
        EXPECT_EQ(model.score, start - 30000);
        EXPECT_FALSE(game->hasEnded());
        // Crashes in Tycoon send nothing to the peer.
        EXPECT_TRUE(sentTypes(*peer.session).empty());
        // Drops the game, returns to the root and discards queued run-loop work, so nothing from
        // this round reaches the next one.
        advance(1.0);
        game_ = nullptr;
        nav_->popToRootViewControllerAnimated(false);
        advance(1.0);
        ns::RunLoop::main().discardAll();
    }
}

// Two crashes in Survival must send one loss, show one "You Lose" alert and count one end.
TEST_F(PlayEnd, SurvivalSendsOneLossForTwoCrashes)
{
    modeltest::ScopedPeerGame peer(BlueTooth::SURVIVAL);
    GameViewController* game = newGame(testAirport(0, 0));
    crashPairs(2);
    stepAfter(kFrame);
    play(3.0);
    EXPECT_EQ(sentTypes(*peer.session), (std::vector<std::int64_t>{BlueTooth::LOST}));
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"You Lose"}));
    EXPECT_EQ(game->endCount(), 1);
    // A connected end goes back to the root, without a result screen.
    advance(1.0);
    EXPECT_EQ(nav_->topViewController(), root_.get());
}

// The negative score is seen on two steps, yet the loss goes out once and the game ends once.
TEST_F(PlayEnd, ConnectedBankruptcySendsTheLossOnce)
{
    modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
    GameViewController* game = newGame(testAirport(0, 0));
    game->gameModel()->score = -1;
    stepAfter(kFrame);
    stepAfter(kFrame);
    runPending();
    EXPECT_EQ(sentTypes(*peer.session), (std::vector<std::int64_t>{BlueTooth::LOST}));
    EXPECT_EQ(game->endCount(), 1);
}

// Every message goes through the network's delegate, and each case checks its effect on arrivals,
// running, alerts and the end.
TEST_F(PlayEnd, PeerMessagesAreHandledByType)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t arrivals;
        bool running;
        const char* alert;
        bool endsSoon;
        bool quits;
    };
    // Eight bytes that carry no message type; they must be ignored and logged.
    std::vector<std::uint8_t> noType = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const std::vector<Case> cases = {
        {"3 spawns an arrival", encodePeerMessage(3), 1, true, "", false, false},
        {"4 wins", encodePeerMessage(4), 0, true, "You Win", true, false},
        {"5 quits", encodePeerMessage(5), 0, true, "Game Aborted", false, true},
        {"8 pauses", encodePeerMessage(8), 0, false, "", false, false},
        {"another type", encodePeerMessage(6), 0, true, "", false, false},
        {"a proposal answer", encodePeerMessage(7), 0, true, "", false, false},
        {"garbage", noType, 0, true, "", false, false},
        {"empty", {}, 0, true, "", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
        GameViewController* game = newGame(testAirport(0, 0));
        ns::LogCapture log;
        // Checks that the new game has registered as the network's delegate, so the message below
        // reaches it.
        ASSERT_EQ(BlueTooth::network()->getDelegate(), game);
        BlueTooth::network()->getDelegate()->didRecieveData(c.bytes);
        EXPECT_EQ(game->gameModel()->aircraft.size(), c.arrivals);
        // A quit message stops the game, even in a case whose running flag is true.
        EXPECT_EQ(game->isRunning(), c.running && !c.quits);
        EXPECT_EQ(alertTitles(), c.alert[0] ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        EXPECT_EQ(game->hasEnded(), c.endsSoon || c.quits);
        // A win ends the game about 3 s later: no end at 2.9 s, one by 3.1 s.
        if (c.endsSoon) {
            advance(2.9);
            EXPECT_EQ(game->endCount(), 0);
            advance(0.2);
            EXPECT_EQ(game->endCount(), 1);
        }
        if (c.quits) {
            EXPECT_EQ(game->gameModel()->aircraft.size(), 0u);
        }
        // The pause message toggles, so a second one sets the game running again.
        if (std::string(c.name) == "8 pauses") {
            game->didRecieveData(encodePeerMessage(8));
            EXPECT_TRUE(game->isRunning());
        }
        if (std::string(c.name) == "garbage") {
            EXPECT_TRUE(log.contains("Ignoring a peer message"));
        }
        // The peer sends nothing back.
        EXPECT_TRUE(peer.session->sent.empty());
        // Walks a copy of the alert list, so that pressing a button, which may dismiss the alert,
        // does not change the list being walked.
        for (auto const& alert :
             std::vector<ns::Ref<uikit::UIAlertView>>(uikit::UIApplication::sharedApplication()->alerts()))
            alert->pressButtonAtIndex(0);
        advance(1.0);
        game_ = nullptr;
        nav_->popToRootViewControllerAnimated(false);
        advance(1.0);
        ns::RunLoop::main().discardAll();
    }
}

// Opening the quit prompt pauses both sides. Cancel resumes them, Quit sends a pause and then the
// quit message (5) and leaves the game.
TEST_F(PlayEnd, TheQuitPromptPausesThePeerCancelResumesQuitLeaves)
{
    modeltest::ScopedPeerGame peer(BlueTooth::SURVIVAL);
    GameViewController* game = newGame(testAirport(0, 0));
    game->hudNode()->quitInvocation()->invoke();
    EXPECT_FALSE(game->isRunning());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Quit?"}));
    pressAlertButton("Cancel");
    EXPECT_TRUE(game->isRunning());
    // One toggle when the prompt paused the game and one when Cancel resumed it.
    EXPECT_EQ(sentTypes(*peer.session), (std::vector<std::int64_t>{8, 8}));

    game->promptToQuit();
    pressAlertButton("Quit");
    // The second prompt pauses with another 8; Quit then sends 5.
    EXPECT_EQ(sentTypes(*peer.session), (std::vector<std::int64_t>{8, 8, 8, 5}));
    EXPECT_FALSE(game->saveGame());
    advance(1.0);
    EXPECT_EQ(nav_->topViewController(), root_.get());
}

// The peer's pause message toggles, so every change between running and
// paused this side makes is told, and only a change: losing focus or being
// minimised pauses the peer too, the player's play resumes both, and a
// quit prompt over a paused game pauses nothing.
TEST_F(PlayEnd, PausesThisSideMakesAreToldSoBothSidesAgree)
{
    modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
    GameViewController* game = newGame(testAirport(0, 0));
    uikit::UIApplication* app = uikit::UIApplication::sharedApplication();
    HUDNode* hud = game->hudNode();
    struct Step {
        char const* what;
        std::function<void()> act;
        bool running;
    };
    std::vector<Step> steps = {
        {"focus lost", [&] { app->resignActive(); }, false},
        {"minimised while paused", [&] { app->enterBackground(); }, false},
        {"restored",
         [&] {
             app->enterForeground();
             app->becomeActive();
         },
         false},
        {"play", [&] { hud->pauseInvocation()->invoke(); }, true},
        {"minimised while running",
         [&] {
             app->resignActive();
             app->enterBackground();
         },
         false},
        {"play", [&] { hud->pauseInvocation()->invoke(); }, true},
        {"pause", [&] { hud->pauseInvocation()->invoke(); }, false},
        {"quit prompt while paused", [&] { hud->quitInvocation()->invoke(); }, false},
        {"Cancel", [&] { pressAlertButton("Cancel"); }, true},
        {"quit prompt while running", [&] { hud->quitInvocation()->invoke(); }, false},
        {"Cancel", [&] { pressAlertButton("Cancel"); }, true},
        {"the peer pauses", [&] { game->didRecieveData(encodePeerMessage(8)); }, false},
        {"focus lost while the peer paused", [&] { app->resignActive(); }, false},
        {"focus back", [&] { app->becomeActive(); }, false},
        {"the peer resumes", [&] { game->didRecieveData(encodePeerMessage(8)); }, true},
    };
    // Messages that toggled the peer, which ran at the start: an even count
    // means it runs.
    std::size_t told = 0;
    // Each step checks the game's running state and that the parity of toggles sent or received
    // matches it.
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        // A step counts as a peer message only by its name's "the peer" prefix.
        bool const peerMessage = std::string(step.what).starts_with("the peer");
        std::size_t const before = peer.session->sent.size();
        if (peerMessage)
            told += 1; // the peer toggled itself
        step.act();
        EXPECT_EQ(game->isRunning(), step.running);
        if (peerMessage) {
            EXPECT_EQ(peer.session->sent.size(), before); // not told back
        }
        told += peer.session->sent.size() - before;
        // Example: "focus lost" sends one message, `told` is 1 and odd, and the game is paused, so
        // the two sides agree. "minimised while paused" then sends nothing and `told` stays 1.
        EXPECT_EQ(told % 2 == 0, game->isRunning()); // the peer agrees
    }
    for (auto type : sentTypes(*peer.session))
        EXPECT_EQ(type, BlueTooth::PAUSE_TOGGLE);
}

// A flood of the peer's take-offs brings arrivals as runways take them;
// those it cannot place are logged once and counted, not logged each.
TEST_F(PlayEnd, TakeOffsThatBringNoArrivalAreCountedNotLoggedEach)
{
    // 3000 take-offs arrive at once while one runway's queue holds one arrival.
    modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
    GameViewController* game = newGame(testAirport(0, 0));
    ns::LogCapture log;
    for (int i = 0; i < 3000; ++i)
        game->didRecieveData(encodePeerMessage(BlueTooth::TAKE_OFF));
    EXPECT_EQ(game->gameModel()->aircraft.size(), 1u); // one runway, its queue just filled
    // The 2999 refused take-offs produce at most three log lines; the count is kept by the network
    // instead.
    EXPECT_LE(log.lines().size(), 3u);
    EXPECT_TRUE(log.contains("Ignoring the peer's take-off: no runway takes an arrival now"));
    EXPECT_EQ(BlueTooth::network()->ignoredPeerData("take-off"), 2999);
    // Once the last arrival is 12 s along, the next take-off brings one.
    stepAfter(kFrame);
    for (int i = 0; i < 13 * 30; ++i)
        stepAfter(kFrame);
    game->didRecieveData(encodePeerMessage(BlueTooth::TAKE_OFF));
    EXPECT_EQ(game->gameModel()->aircraft.size(), 2u);
}

// The peer loses while the quit prompt is open. Once the game has ended, either answer leaves it
// stopped and sends nothing beyond the prompt's pause toggle.
TEST_F(PlayEnd, AnswersToTheQuitPromptAfterTheGameEndedChangeNothing)
{
    for (const char* answer : {"Cancel", "Quit"}) {
        SCOPED_TRACE(answer);
        modeltest::ScopedPeerGame peer(BlueTooth::TYCOON);
        GameViewController* game = newGame(testAirport(0, 0));
        game->promptToQuit();
        game->didRecieveData(encodePeerMessage(BlueTooth::LOST)); // the peer lost meanwhile
        // 3.5 s passes the roughly 3 s delay between a win and the end.
        advance(3.5);
        ASSERT_EQ(game->endCount(), 1);
        ASSERT_EQ(alertTitles(), (std::vector<std::string>{"Quit?", "You Win"}));
        pressAlertButton("OK");
        pressAlertButton(answer);
        EXPECT_FALSE(game->isRunning());
        EXPECT_EQ(sentTypes(*peer.session), (std::vector<std::int64_t>{BlueTooth::PAUSE_TOGGLE}));
        advance(1.0);
        game_ = nullptr;
        ns::RunLoop::main().discardAll();
    }
}

// Quitting during a crash stops its animation and deletes the resume file. The quit itself is
// counted as the end, and no result screen follows.
TEST_F(PlayEnd, QuitAloneStopsCrashesAndNothingEndsTheGameAfterwards)
{
    GameViewController* game = newGame(testAirport(0, 0));
    crashPairs(1);
    stepAfter(kFrame);
    game->quitGame();
    EXPECT_EQ(game->runningCrashAnimations(), 0u);
    EXPECT_FALSE(stateFileExists());
    // Four seconds would have let a surviving crash animation end the game again.
    play(4.0);
    advance(1.0);
    EXPECT_EQ(nav_->topViewController(), root_.get());
    EXPECT_EQ(game->endCount(), 1); // quit counts as the end; no result screen
    EXPECT_EQ(resultScreen(), nullptr);
}

TEST_F(PlayEnd, TogglesFlushPreferencesAndMusicStaysOffWhenSwitchedOff)
{
    // A shipped level is used because the test needs a level with a music track.
    ns::Ref<LevelBundle> bayview(LevelBundle::bundleWithName("Bayview"));
    GameViewController* game = newGame(shippedAirport(bayview.get()));
    ASSERT_TRUE(game->musicTrack());
    HUDNode* hud = game->hudNode();
    // The preferences file the toggles must write to, inside the test's scratch home.
    const std::filesystem::path prefs = scratch_.path() / "home" / "Documents" / "preferences.plist";

    hud->soundInvocation()->invoke();
    EXPECT_TRUE(hud->soundButton()->isSelected());
    hud->musicInvocation()->invoke();
    EXPECT_TRUE(hud->musicButton()->isSelected());
    hud->controlsInvocation()->invoke();
    EXPECT_TRUE(game->controlNode()->left());
    // Flushed: a fresh store reads them back.
    ASSERT_TRUE(std::filesystem::exists(prefs));
    // A fresh store reads the values from the file, which proves the toggles were flushed rather
    // than kept only in memory.
    KOVAPreferences::resetSharedInstanceForTesting();
    EXPECT_FALSE(KOVAPreferences::instance()->getBoolPreference("SoundOn", true));
    EXPECT_FALSE(KOVAPreferences::instance()->getBoolPreference("MusicOn", true));
    EXPECT_TRUE(KOVAPreferences::instance()->getBoolPreference("ControlsLeft", false));

    // With "MusicOn" off, unpausing plays nothing.
    Zentor::MusicEngine::getInstance()->stopAll();
    ASSERT_FALSE(game->musicTrack()->hasData());
    hud->pauseInvocation()->invoke();
    EXPECT_FALSE(game->isRunning());
    EXPECT_TRUE(hud->pauseButton()->isSelected());
    hud->pauseInvocation()->invoke();
    EXPECT_TRUE(game->isRunning());
    EXPECT_FALSE(hud->pauseButton()->isSelected());
    EXPECT_FALSE(game->musicTrack()->hasData());
    // Music switched on again plays the level's track.
    hud->musicInvocation()->invoke();
    EXPECT_TRUE(game->musicTrack()->hasData());

    // The controls button takes the panel back to the right.
    hud->controlsInvocation()->invoke();
    EXPECT_FALSE(game->controlNode()->left());

    // The speed button doubles and halves.
    hud->speedInvocation()->invoke();
    // Two presses of the speed button double the speed and then bring it back to 1.
    EXPECT_EQ(game->speedMult(), 2.0f);
    hud->speedInvocation()->invoke();
    EXPECT_EQ(game->speedMult(), 1.0f);
}

} // namespace
