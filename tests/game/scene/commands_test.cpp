// The command-set rules as one table; the panel's rebuild (the 1 s hold, a
// rebuild only on change); presses that come too late doing nothing; the
// press flow through the real input path; the go-around's cost.
#include "play_support.h"

#include "model_support.h"

#include "game/link/BlueTooth.h"
#include "game/scene/Commands.h"
#include "game/scene/MainScene.h"

using modeltest::ScopedPeerGame;
using S = Aircraft::State;

namespace {

// One row of the rule table: the aircraft fields to set, the CommandContext inputs (crossingAhead,
// peer, gameType), and the exact set of command numbers commandsFor must return.
struct RuleCase {
    const char* what;
    S state;
    float height;
    bool slowedDown, lineUp, takeoff, crossing;  // the flag and the three clearances
    bool crossingAhead;
    bool peer;
    int gameType;
    std::set<int> expected;
    // Defaults to AT_GATE, so only the WAITING_AT_* and CROSSING rows name it. Those rows' sets
    // follow this direction: waiting at a crossing out of TAXIING_OUT gives {3, 4, 5}, but out of
    // TAXIING_IN only {5}.
    S suspended = Aircraft::AT_GATE;
};

}  // namespace

// Neighbouring rows differ in one input, so a failure points at one rule. Height 10 gives nothing
// but 10.5 gives {0, 1}, so the bound is strictly above 10. Clearing line-up drops 3, and clearing
// both drops 4 as well. Game type 0 with a peer drops 1, while without a peer the type is ignored.
TEST(SceneCommandRules, TableOfStatesFlagsAndPeerGames) {
    const RuleCase cases[] = {
        {"approach", S::APPROACH, 100, false, false, false, false, false, false, 0, {0, 1}},
        {"approach slowed down", S::APPROACH, 100, true, false, false, false, false, false, 0, {1}},
        {"approach at height 10", S::APPROACH, 10, false, false, false, false, false, false, 0, {}},
        {"approach just above 10", S::APPROACH, 10.5f, false, false, false, false, false, false, 0, {0, 1}},
        {"approach, Survival", S::APPROACH, 100, false, false, false, false, false, true, 0, {0}},
        {"approach, Tycoon", S::APPROACH, 100, false, false, false, false, false, true, 1, {0, 1}},
        {"approach, game type without a peer", S::APPROACH, 100, false, false, false, false, false, false, 0, {0, 1}},
        {"going around", S::GOING_AROUND, 150, false, false, false, false, false, false, 0, {}},
        {"at the gate", S::AT_GATE, 0, false, false, false, false, false, false, 0, {2}},
        {"taxiing out", S::TAXIING_OUT, 0, false, false, false, false, false, false, 0, {3, 4}},
        {"taxiing out, crossing ahead", S::TAXIING_OUT, 0, false, false, false, false, true, false, 0, {3, 4, 5}},
        {"taxiing out, cleared to cross", S::TAXIING_OUT, 0, false, false, false, true, true, false, 0, {3, 4, 6}},
        {"taxiing out, cleared to line up", S::TAXIING_OUT, 0, false, true, false, false, false, false, 0, {4}},
        {"taxiing out, cleared for both", S::TAXIING_OUT, 0, false, true, true, false, false, false, 0, {}},
        {"holding short", S::HOLDING_SHORT, 0, false, false, false, false, false, false, 0, {3, 4}},
        {"holding short, cleared to line up", S::HOLDING_SHORT, 0, false, true, false, false, false, false, 0, {3, 4}},
        {"lining up", S::LINING_UP, 0, false, true, false, false, false, false, 0, {4}},
        {"lining up, cleared for take-off", S::LINING_UP, 0, false, true, true, false, false, false, 0, {}},
        {"lined up", S::LINED_UP, 0, false, true, true, false, false, false, 0, {4}},
        {"taking off", S::TAKING_OFF, 0, false, true, true, false, false, false, 0, {}},
        {"landing", S::LANDING, 0, false, false, false, false, false, false, 0, {}},
        {"taxiing in, crossing ahead", S::TAXIING_IN, 0, false, false, false, false, true, false, 0, {5}},
        {"taxiing in, cleared to cross", S::TAXIING_IN, 0, false, false, false, true, true, false, 0, {6}},
        {"at a crossing, out", S::WAITING_AT_CROSSING, 0, false, false, false, false, false, false, 0, {3, 4, 5},
         S::TAXIING_OUT},
        {"at a crossing, in", S::WAITING_AT_CROSSING, 0, false, false, false, false, false, false, 0, {5},
         S::TAXIING_IN},
        {"crossing, out", S::CROSSING, 0, false, false, false, true, false, false, 0, {3, 4}, S::TAXIING_OUT},
        {"at an intersection, cleared to cross", S::WAITING_AT_INTERSECTION, 0, false, false, false, true, false,
         false, 0, {3, 4, 6}, S::TAXIING_OUT},
        {"parked", S::PARKED, 0, false, false, false, true, false, false, 0, {}},
        {"crashed", S::CRASHED, 0, false, false, false, true, false, false, 0, {}},
    };
    for (const RuleCase& c : cases) {
        // Every row fails on the same source line, so the trace adds the row's name to each
        // failure.
        SCOPED_TRACE(c.what);
        // A fresh default Aircraft per row, so no flag carries over from the row before; only the
        // fields the rules read are set.
        Aircraft a;
        a.state = c.state;
        a.suspendedState = c.suspended;
        a.height = c.height;
        a.slowedDown = c.slowedDown;
        a.clearedForLineUp = c.lineUp;
        a.clearedForTakeoff = c.takeoff;
        a.clearedForCrossing = c.crossing;
        // The comparison is of whole sets, so an extra command fails as surely as a missing one.
        EXPECT_EQ(commandsFor(a, CommandContext{c.crossingAhead, c.peer, c.gameType}), c.expected);
    }
}

// The model's form reads the peer link and the model's crossing test.
TEST(SceneCommandRules, GameContextComesFromTheLinkAndTheModel) {
    auto model = modeltest::makeModel(modeltest::makeAirport({modeltest::makeRunway09()}));
    auto a = std::make_shared<Aircraft>();
    // With no ScopedPeerGame alive, the model's form must match the table's plain approach row.
    a->spawnArriving(model->airport->runways[0]);
    EXPECT_EQ(commandsFor(a, *model), (std::set<int>{0, 1}));
    {
        // The peer game lasts only as long as this object; the braces end it, so the following
        // block and the null check run without the earlier peer.
        ScopedPeerGame survival(0);
        EXPECT_EQ(commandsFor(a, *model), (std::set<int>{0}));
    }
    {
        ScopedPeerGame tycoon(1);
        EXPECT_EQ(commandsFor(a, *model), (std::set<int>{0, 1}));
    }
    // A null aircraft yields the empty set instead of failing.
    EXPECT_EQ(commandsFor(nullptr, *model), (std::set<int>{}));
}

// Fixture with a MainScene holding the GameLayer at z 0 and the ControlNode panel at z 2, joined
// to the model by PlayGlue. Tests drive the panel by calling glue_->step() directly instead of
// waiting on the director's loop.
class ScenePanel : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // SceneTest leaves view_ null when no window exists. SetUp then stops here, and TearDown
        // only ends the director when there is a view.
        if (!view_) return;
        model_ = modeltest::makeModel(modeltest::makeAirport({modeltest::makeRunway09()}));
        scene_ = MainScene::node();
        layer_ = GameLayer::node();
        panel_ = ControlNode::node();
        scene_->addChild(layer_.get(), 0);
        scene_->addChild(panel_.get(), 2);
        glue_ = ns::adopt(ns::make<PlayGlue>(layer_.get(), panel_.get(), model_));
        // runWithScene followed by one drawScene puts the scene on stage, so touch handlers are
        // registered before any click.
        CCDirector::sharedDirector()->runWithScene(scene_.get());
        CCDirector::sharedDirector()->drawScene();
    }
    void TearDown() override {
        if (view_) CCDirector::sharedDirector()->end();
        // The references are released only after the director has ended the scene.
        glue_ = nullptr;
        layer_ = nullptr;
        panel_ = nullptr;
        scene_ = nullptr;
        SceneTest::TearDown();
    }
    // An arrival on approach of the model's runway, `seconds` into its state.
    std::shared_ptr<Aircraft> arrival(float seconds = 5) {
        auto a = std::make_shared<Aircraft>();
        a->spawnArriving(model_->airport->runways[0]);
        model_->addArrivingAircraft(a);
        // Time relative to stateStartTime decides the 1 s hold: the default 5 s is past it, while
        // 0.5 s or 0.2 s is still inside it.
        a->time = a->stateStartTime + seconds;
        return a;
    }
    AircraftNode* show(const std::shared_ptr<Aircraft>& a) {
        AircraftNode* node = AircraftNode::node();
        node->setAircraft(a);
        layer_->addAircraftNode(node);
        // update(0) once places the node from its aircraft before a test selects or clicks it.
        node->update(0);
        return node;
    }
    // Command numbers in the panel's button order. Tests compare these as vectors, so unlike
    // commandsFor's set, order matters here.
    std::vector<int> actions() const {
        std::vector<int> out;
        for (const auto& b : panel_->buttons()) out.push_back(b->action());
        return out;
    }

    std::shared_ptr<GameModel> model_;
    ns::Ref<MainScene> scene_;
    ns::Ref<GameLayer> layer_;
    ns::Ref<ControlNode> panel_;
    ns::Ref<PlayGlue> glue_;
};

// Nothing changes until the aircraft has been 1 s in its state; then the
// buttons follow the rules, rebuilt only when the set changes.
TEST_F(ScenePanel, HoldsForASecondAndRebuildsOnlyOnChange) {
    // At 0.5 s the hold is still on: after a step there are no buttons and currentActionSet is
    // null, meaning nothing has been built for this aircraft yet.
    auto a = arrival(0.5f);
    glue_->select(show(a));
    glue_->step();
    EXPECT_TRUE(actions().empty());
    EXPECT_FALSE(panel_->currentActionSet());
    // Exactly 1.0 s ends the hold, so the bound is inclusive.
    a->time = a->stateStartTime + 1.0f;
    glue_->step();
    EXPECT_EQ(actions(), (std::vector<int>{0, 1}));
    // Keeps the first button's pointer; the identity check after the next step shows an unchanged
    // set reuses the same button objects.
    ActionButton* first = panel_->buttons()[0].get();
    glue_->step();
    EXPECT_EQ(panel_->buttons()[0].get(), first);  // same set: no rebuild

    // slowedDown turns the set into {1}, so this step must rebuild.
    a->slowedDown = true;
    glue_->step();
    EXPECT_EQ(actions(), (std::vector<int>{1}));

    // Touchdown: for a second the go-around button stays.
    a->land();
    // land() restarts the state clock, so the old {1} is held one more second. After time += 1 the
    // empty set is built, and currentActionSet becomes non-null but empty, unlike the null of "not
    // built".
    glue_->step();
    EXPECT_EQ(actions(), (std::vector<int>{1}));
    a->time += 1.0f;
    glue_->step();
    EXPECT_TRUE(actions().empty());
    ASSERT_TRUE(panel_->currentActionSet());
    EXPECT_TRUE(panel_->currentActionSet()->empty());

    // Another aircraft: rebuilt at the next step even to an equal set.
    auto b = arrival();
    glue_->select(show(b));
    // Selecting another aircraft resets currentActionSet to null, forcing a rebuild at the next
    // step even though b's set equals a's earlier {0, 1}.
    EXPECT_FALSE(panel_->currentActionSet());
    glue_->step();
    EXPECT_EQ(actions(), (std::vector<int>{0, 1}));
    // deselect empties the panel at once, and a later step with nothing selected builds nothing.
    glue_->deselect();
    EXPECT_TRUE(actions().empty());
    glue_->step();
    EXPECT_TRUE(actions().empty());
}

// A press that comes after the aircraft's state moved on, or for an
// aircraft no longer selected, only deselects.
TEST_F(ScenePanel, StalePressesOnlyDeselect) {
    // Each case builds the panel, then changes the aircraft inside its new state's 1 s hold. The
    // buttons stay, but no longer fit the aircraft.
    struct Case {
        const char* what;
        int command;
        std::function<void(Aircraft&)> setUp;   // before the panel is built
        std::function<void(Aircraft&)> change;  // within the hold
    };
    const Case cases[] = {
        {"go around after touchdown", COMMAND_GO_AROUND, [](Aircraft&) {}, [](Aircraft& a) { a.land(); }},
        {"slow down after touchdown", COMMAND_SLOW_DOWN, [](Aircraft&) {}, [](Aircraft& a) { a.land(); }},
        {"cross after a crash", COMMAND_CROSS,
         [](Aircraft& a) {
             a.state = Aircraft::WAITING_AT_CROSSING;
             a.suspendedState = Aircraft::TAXIING_IN;
         },
         [](Aircraft& a) { a.setState(Aircraft::CRASHED); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = arrival();
        c.setUp(*a);
        glue_->select(show(a));
        glue_->step();
        ActionButton* button = nullptr;
        // Found by command number rather than position, since the sets differ per case.
        for (const auto& b : panel_->buttons())
            if (b->action() == c.command) button = b.get();
        ASSERT_NE(button, nullptr);
        c.change(*a);
        const S state = a->state;
        // Snapshots taken so the press can be shown to change nothing but the deselect count, and
        // that by exactly one.
        const int score = model_->score, deselects = glue_->deselects;
        glue_->step();  // held: the buttons stay
        ASSERT_FALSE(panel_->buttons().empty());
        button->doAction();
        EXPECT_EQ(a->state, state);
        EXPECT_EQ(model_->score, score);
        EXPECT_FALSE(a->popupPending);
        EXPECT_EQ(glue_->deselects, deselects + 1);
        EXPECT_TRUE(panel_->buttons().empty());
    }

    // The old aircraft's buttons while a newly selected one waits out its second.
    auto a = arrival();
    glue_->select(show(a));
    glue_->step();
    // Held by ns::Ref so the test keeps the button alive across the reselect and can check it is
    // the very same object.
    ns::Ref<ActionButton> goAround = panel_->buttons().back();
    ASSERT_EQ(goAround->action(), COMMAND_GO_AROUND);
    auto b = arrival(0.2f);
    glue_->select(show(b));
    glue_->step();
    ASSERT_EQ(panel_->buttons().back(), goAround);
    // Pressing a's go-around while b is selected changes neither aircraft, and the score stays
    // 30000.
    goAround->doAction();
    EXPECT_EQ(a->state, Aircraft::APPROACH);
    EXPECT_EQ(b->state, Aircraft::APPROACH);
    EXPECT_EQ(model_->score, 30000);
}

// Through the window: a click on the go-around button runs it, charges it,
// and the deselect it calls empties the panel while the button is still in
// its own touch (AddressSanitizer watches the button's memory).
TEST_F(ScenePanel, PressRunsTheCommandThenDeselectEmptiesThePanel) {
    struct Case {
        const char* what;
        // -1 means no ScopedPeerGame is made for the row.
        int gameType;  // -1: no peer
        int cost;
    };
    // Go-around costs 2000 alone and 10000 in a Tycoon peer game. With the score reset to 30000
    // per row, that leaves 28000 and 20000.
    const Case cases[] = {{"alone", -1, 2000}, {"Tycoon", 1, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // unique_ptr lets the peer game exist only when the row asks for one, and end with the
        // row.
        std::unique_ptr<ScopedPeerGame> peer;
        if (c.gameType >= 0) peer = std::make_unique<ScopedPeerGame>(c.gameType);
        model_->score = 30000;
        auto a = arrival();
        glue_->select(show(a));
        glue_->step();
        ASSERT_EQ(actions(), (std::vector<int>{0, 1}));
        // Index 1 is the go-around, since the set is {0, 1}.
        ActionButton* button = panel_->buttons()[1].get();
        // The button's centre in world space, so the Mouse events pass through the view and the
        // dispatcher and land on the button.
        const CGPoint centre = button->convertToWorldSpace(
            CGPointMake(button->contentSize().width / 2, button->contentSize().height / 2));
        Mouse mouse(view_);
        mouse.press(centre.x, centre.y);
        // Between press and release the button shows its highlighted sprite (state 1); the command
        // only runs on release.
        EXPECT_TRUE(button->isHighlighted());
        EXPECT_TRUE(button->spriteForState(1)->visible());
        mouse.release(centre.x, centre.y);
        EXPECT_EQ(a->state, Aircraft::GOING_AROUND);
        EXPECT_EQ(model_->score, 30000 - c.cost);
        EXPECT_TRUE(a->popupPending);
        EXPECT_EQ(a->popupAmount, -c.cost);
        EXPECT_EQ(glue_->selected, nullptr);
        EXPECT_TRUE(panel_->buttons().empty());
        // A frame is drawn after the panel was emptied from inside the button's own touch, so the
        // scene must still draw correctly.
        CCDirector::sharedDirector()->drawScene();
    }

    // In a connected Survival game no go-around is offered; a go-around
    // button made anyway runs nothing and charges nothing.
    ScopedPeerGame survival(0);
    model_->score = 30000;
    auto a = arrival();
    glue_->select(show(a));
    glue_->step();
    EXPECT_EQ(actions(), (std::vector<int>{0}));
    // Made directly, bypassing the rules; doAction must check again and leave state, score and
    // popup untouched.
    ActionButton* stray = ActionButton::buttonWithAction(COMMAND_GO_AROUND, a, model_, glue_->deselectInvocation());
    stray->doAction();
    EXPECT_EQ(a->state, Aircraft::APPROACH);
    EXPECT_EQ(model_->score, 30000);
    EXPECT_FALSE(a->popupPending);
}

// Each command, made as a button and pressed once, must set the one field its done check reads;
// setUp first moves the aircraft into a state where the command applies.
TEST_F(ScenePanel, EveryCommandRunsItsOrder) {
    struct Case {
        int command;
        std::function<void(Aircraft&)> setUp;
        std::function<bool(const Aircraft&)> done;
    };
    const Case cases[] = {
        {COMMAND_SLOW_DOWN, [](Aircraft&) {}, [](const Aircraft& a) { return a.slowedDown; }},
        {COMMAND_TAXI, [](Aircraft& a) { a.setState(Aircraft::AT_GATE); },
         [](const Aircraft& a) { return a.state == Aircraft::TAXIING_OUT; }},
        {COMMAND_LINE_UP, [](Aircraft& a) { a.setState(Aircraft::TAXIING_OUT); },
         [](const Aircraft& a) { return a.clearedForLineUp; }},
        {COMMAND_TAKE_OFF, [](Aircraft& a) { a.setState(Aircraft::TAXIING_OUT); },
         [](const Aircraft& a) { return a.clearedForTakeoff; }},
        {COMMAND_CROSS, [](Aircraft& a) { a.setState(Aircraft::TAXIING_IN); a.setState(Aircraft::WAITING_AT_CROSSING); },
         [](const Aircraft& a) { return a.clearedForCrossing; }},
        {COMMAND_DO_NOT_CROSS,
         [](Aircraft& a) {
             // Crossing already cleared, so do-not-cross has a clearance to take back.
             a.setState(Aircraft::TAXIING_IN);
             a.clearedForCrossing = true;
         },
         [](const Aircraft& a) { return !a.clearedForCrossing; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto a = arrival();
        c.setUp(*a);
        // Two seconds into the state setUp chose, so no hold applies.
        a->time = a->stateStartTime + 2;
        glue_->select(show(a));
        // Built without step, so each command runs regardless of which set the rules would offer.
        ActionButton* b = ActionButton::buttonWithAction(c.command, a, model_, glue_->deselectInvocation());
        panel_->addButton(b);
        b->doAction();
        EXPECT_TRUE(c.done(*a));
    }
    // Image names are looked up by command number; 7 and -1, outside the commands, give an empty
    // string.
    EXPECT_EQ(ActionButton::normalImageForAction(6), "doNotCross-up.png");
    EXPECT_EQ(ActionButton::highlightedImageForAction(0), "slowDown-dn.png");
    EXPECT_EQ(ActionButton::normalImageForAction(7), "");
    EXPECT_EQ(ActionButton::highlightedImageForAction(-1), "");
}
