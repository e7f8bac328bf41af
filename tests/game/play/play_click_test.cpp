// The game played through the window as a player would: a click on an
// aircraft (an SDL mouse event through the application, the GL view and the
// engine's dispatcher) shows the ring and the command panel; a click on
// "taxi" sends the aircraft on its way. A new selection empties the panel.
#include "play_test_support.h"

#include "game/scene/ActionButton.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/Commands.h"

namespace {

class PlayClick : public PlayTest {
protected:
    void TearDown() override
    {
        pump_.reset();
        PlayTest::TearDown();
    }
    // A click at a GL point of the 1024 x 768 landscape window.
    void click(CGPoint gl)
    {
        if (!pump_) {
            pump_ = std::make_unique<uikit::EventPump>(eagl::DeviceScreen{}, 1024, 768);
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
        }
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.x = int(gl.x);
            e.button.y = int(768 - gl.y);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            pump_->handleEvent(e);
        }
    }
    void play(double seconds) { advance(seconds); }
    ActionButton* buttonFor(int command) const
    {
        for (auto const& b : game_->controlNode()->buttons())
            if (b->action() == command)
                return b.get();
        return nullptr;
    }
    std::unique_ptr<uikit::EventPump> pump_;
};

TEST_F(PlayClick, AClickShowsRingAndPanelAndTaxiMovesTheAircraft)
{
    GameViewController* game = newGame(testAirport(0, 1));
    game->spawnOut();
    ASSERT_EQ(game->gameModel()->aircraft.size(), 1u);
    std::shared_ptr<Aircraft> a = game->gameModel()->aircraft[0];
    ASSERT_EQ(a->state, Aircraft::AT_GATE);
    AircraftNode* node = game->gameLayer()->aircraftNodes()[0].get();
    play(0.1);

    click(game->gameLayer()->convertToWorldSpace(CGPointMake(a->location.x, a->location.y)));
    ASSERT_EQ(game->selectedAircraftNode(), node);
    EXPECT_TRUE(node->selected());
    EXPECT_TRUE(node->selectedSprite()->visible());
    play(1.2);
    ActionButton* taxi = buttonFor(2);
    ASSERT_NE(taxi, nullptr);

    const Zentor::Point2D before = a->location;
    click(taxi->convertToWorldSpace(CGPointMake(taxi->contentSize().width / 2, taxi->contentSize().height / 2)));
    EXPECT_NE(a->state, Aircraft::AT_GATE);
    EXPECT_EQ(game->selectedAircraftNode(), nullptr);
    play(2.0);
    EXPECT_GT(std::hypot(a->location.x - before.x, a->location.y - before.y), 5.0f);
}

TEST_F(PlayClick, ANewSelectionEmptiesThePanelAtOnce)
{
    GameViewController* game = newGame(testAirport(0, 0));
    GameModel& model = *game->gameModel();
    auto first = std::make_shared<Aircraft>();
    first->spawnDeparting(model.airport->runways[0]);
    model.addDepartingAircraft(first);
    auto second = scenetest::aircraftAt(700, 600, 0, 200, Aircraft::APPROACH);
    second->runway = model.airport->runways[0];
    for (auto const& a : {first, second}) {
        AircraftNode* n = AircraftNode::node();
        n->setAircraft(a);
        game->gameLayer()->addAircraftNode(n);
    }
    game->select(game->gameLayer()->aircraftNodes()[0].get());
    play(1.2);
    ASSERT_FALSE(game->controlNode()->buttons().empty());
    game->select(game->gameLayer()->aircraftNodes()[1].get());
    EXPECT_TRUE(game->controlNode()->buttons().empty());
    EXPECT_EQ(game->controlNode()->selectedAircraft(), second);
}

} // namespace
