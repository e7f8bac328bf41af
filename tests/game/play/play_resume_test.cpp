// The resume file around the game screen: which events store it and which
// delete it, for one player and for a connected game, and a saved game
// brought back with all its nodes.
#include "play_test_support.h"

#include "game/scene/AircraftNode.h"
#include "game/scene/EnvironmentObjectNode.h"
#include "sound/MusicEngine.h"

namespace {

// One frame at 30 frames a second, the step used whenever the game must advance a single frame.
constexpr double kFrame = 1.0 / 30.0;

using PlayResume = PlayTest;

TEST_F(PlayResume, EventsStoreOrDeleteTheFile)
{
    // CLOSE_WINDOW plays the platform's shutdown order: resign active, then enter the background,
    // then terminate.
    enum Event { DISAPPEAR, BACKGROUND, CLOSE_WINDOW, TERMINATE, END, QUIT };
    struct Case {
        const char* name;
        bool connected;
        Event event;
        bool stored;
    };
    // The one-player leaving events store the file, while ending or quitting deletes it; a
    // connected game stores it for no event.
    const Case cases[] = {
        {"one player, screen disappears", false, DISAPPEAR, true},
        {"one player, background", false, BACKGROUND, true},
        {"one player, window closed", false, CLOSE_WINDOW, true},
        {"one player, program ends from the foreground", false, TERMINATE, true},
        {"one player, end", false, END, false},
        {"one player, quit", false, QUIT, false},
        {"connected, screen disappears", true, DISAPPEAR, false},
        {"connected, background", true, BACKGROUND, false},
        {"connected, window closed", true, CLOSE_WINDOW, false},
        {"connected, program ends from the foreground", true, TERMINATE, false},
        {"connected, quit", true, QUIT, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer game, when emplaced, lasts only for this case and is torn down at the end of
        // the iteration.
        std::optional<modeltest::ScopedPeerGame> peer;
        if (c.connected)
            peer.emplace(BlueTooth::TYCOON);
        // A file from before, which an unstored game must not leave behind.
        {
            // An older Bayview file is written first, so a false `stored` shows that the event
            // deleted it rather than that nothing was ever written.
            auto old = ns::adopt(ns::make<Serializer>());
            auto model = std::make_shared<GameModel>();
            ns::Ref<LevelBundle> bundle(LevelBundle::bundleWithName("Bayview"));
            model->setAirport(shippedAirport(bundle.get()));
            old->setGameModel(model);
            ASSERT_TRUE(old->store("Bayview"));
        }
        GameViewController* game = newGame(testAirport(0, 0));
        // One frame lets the game run before the event, and every event must leave it not running.
        stepAfter(kFrame);
        auto* app = uikit::UIApplication::sharedApplication();
        switch (c.event) {
        case DISAPPEAR:
            nav_->popToRootViewControllerAnimated(false);
            break;
        case BACKGROUND:
            app->enterBackground();
            break;
        case CLOSE_WINDOW:
            app->resignActive();
            app->enterBackground();
            app->terminate();
            break;
        case TERMINATE:
            app->terminate();
            break;
        case END:
            game->endGame();
            break;
        case QUIT:
            game->quitGame();
            break;
        }
        EXPECT_EQ(stateFileExists(), c.stored);
        EXPECT_FALSE(game->isRunning());
        // The alert list is copied before the buttons are pressed, since pressing may change the
        // application's list.
        for (auto const& alert : std::vector<ns::Ref<uikit::UIAlertView>>(app->alerts()))
            alert->pressButtonAtIndex(0);
        // Cleanup: release the screen, return to the menu, drain queued run-loop work and remove
        // the file, so the next case starts from nothing.
        advance(1.0);
        game_ = nullptr;
        nav_->popToRootViewControllerAnimated(false);
        advance(1.0);
        ns::RunLoop::main().discardAll();
        std::error_code ec;
        std::filesystem::remove(stateFile(), ec);
    }
}

TEST_F(PlayResume, ASavedGameComesBackWithEveryNodeSilentAndWaiting)
{
    // The Rand stream is scripted with 0 so spawning follows the same course on every run.
    ns::ScopedRandomSource waits(ns::RandomStream::Rand, scenetest::script({0}));
    ns::Ref<LevelBundle> bayview(LevelBundle::bundleWithName("Bayview"));
    GameViewController* game = newGame(shippedAirport(bayview.get()));
    // Runs at most 600 frames (20 s) until at least two aircraft and two environment objects
    // exist.
    for (int i = 0; i < 30 * 20 && (game->gameModel()->aircraft.size() < 2 || game->gameModel()->envCount < 2); ++i)
        stepAfter(kFrame);
    const std::size_t aircraft = game->gameModel()->aircraft.size();
    const int objects = game->gameModel()->envCount;
    ASSERT_GE(aircraft, 2u);
    ASSERT_GE(objects, 2);
    // Leaving a one-player game stores the file, as in the DISAPPEAR case above.
    nav_->popToRootViewControllerAnimated(false);
    ASSERT_TRUE(stateFileExists());
    game_ = nullptr;
    ns::RunLoop::main().discardAll();

    // Music is stopped first, so the check below shows that resuming starts no track.
    Zentor::MusicEngine::getInstance()->stopAll();
    auto resumed = ns::adopt(ns::make<GameViewController>());
    ASSERT_TRUE(resumed->resume());
    EXPECT_EQ(resumed->levelBundle()->name(), "Bayview");
    // Its scores go to its own level (Bayview is third in the level list),
    // not to the first one.
    EXPECT_EQ(resumed->levelNumber(), 2);
    EXPECT_EQ(resumed->gameModel()->aircraft.size(), aircraft);
    EXPECT_EQ(resumed->gameLayer()->aircraftNodes().size(), aircraft);
    EXPECT_EQ(resumed->gameLayer()->environmentObjectNodes().size(), std::size_t(objects));
    // A resumed game waits, paused and silent, until its screen is shown.
    EXPECT_FALSE(resumed->isRunning());
    EXPECT_EQ(resumed->musicTrack(), nullptr);
    auto current = Zentor::MusicEngine::getInstance()->getCurrent();
    EXPECT_TRUE(!current || !current->hasData());

    // The restored scenery leaves at the end of its trail like any other.
    game_ = resumed;
    // Pushing the screen starts it running.
    nav_->pushViewController(resumed.get(), false);
    EXPECT_TRUE(resumed->isRunning());
    // Marking every restored object as exited must remove its node within one frame and bring
    // `envCount` to 0.
    for (auto const& node : resumed->gameLayer()->environmentObjectNodes())
        node->environmentObject()->exited = true;
    stepAfter(kFrame);
    EXPECT_TRUE(resumed->gameLayer()->environmentObjectNodes().empty());
    EXPECT_EQ(resumed->gameModel()->envCount, 0);
}

TEST_F(PlayResume, NoSavedGameResumesNothing)
{
    // Without a stored file, resume fails and leaves no level and no aircraft nodes.
    auto game = ns::adopt(ns::make<GameViewController>());
    EXPECT_FALSE(game->resume());
    EXPECT_EQ(game->levelBundle(), nullptr);
    EXPECT_TRUE(game->gameLayer()->aircraftNodes().empty());
}

} // namespace
