// The play layer: its children and depths, selection through the real input
// path (SDL mouse events, the event pump, the view, the dispatcher), the tie
// rule, and the day/night cross-fade on the fake clock.
#include "play_support.h"

#include "model_support.h"

#include "game/level/LevelBundle.h"
#include "game/level/Trail.h"
#include "game/scene/Commands.h"
#include "game/scene/MainScene.h"
#include "game/scene/SceneConstants.h"

using scenetest::aircraftAt;

class ScenePlayLayer : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (!view_) return;
        model_ = modeltest::makeModel(modeltest::makeAirport({modeltest::makeRunway09()}));
        scene_ = MainScene::node();
        layer_ = GameLayer::node();
        layer_->setAnchorPoint(CGPointZero);
        panel_ = ControlNode::node();
        scene_->addChild(layer_.get(), 0);
        scene_->addChild(panel_.get(), 2);
        glue_ = ns::adopt(ns::make<PlayGlue>(layer_.get(), panel_.get(), model_));
    }
    void TearDown() override {
        if (view_) CCDirector::sharedDirector()->end();
        glue_ = nullptr;
        layer_ = nullptr;
        panel_ = nullptr;
        scene_ = nullptr;
        SceneTest::TearDown();
    }
    // Ten frames a second are enough to follow fades of seconds.
    void start() {
        CCDirector::sharedDirector()->setAnimationInterval(0.1);
        CCDirector::sharedDirector()->runWithScene(scene_.get());
        CCDirector::sharedDirector()->drawScene();
    }
    void useLevel(const char* name = "Bayview") {
        LevelBundle* bundle = LevelBundle::bundleWithName(name);
        ASSERT_NE(bundle, nullptr);
        layer_->setBackgroundImagePath(bundle->backgroundImagePath());
        layer_->setNightImagePath(bundle->nightImagePath());
    }
    AircraftNode* show(const std::shared_ptr<Aircraft>& a) {
        AircraftNode* node = AircraftNode::node();
        node->setAircraft(a);
        layer_->addAircraftNode(node);
        node->update(0);
        return node;
    }
    CCSprite* background(CCSpriteSheet* sheet) {
        return sheet ? static_cast<CCSprite*>(sheet->children()->objectAtIndex(0)) : nullptr;
    }

    std::shared_ptr<GameModel> model_;
    ns::Ref<MainScene> scene_;
    ns::Ref<GameLayer> layer_;
    ns::Ref<ControlNode> panel_;
    ns::Ref<PlayGlue> glue_;
};

TEST_F(ScenePlayLayer, ChildrenTakeTheirOrderAndDepth) {
    useLevel();
    layer_->showCloudsCount(3);
    layer_->showPathsForAirport(model_->airport);
    EXPECT_EQ(layer_->contentSize().width, 1024);
    EXPECT_EQ(layer_->contentSize().height, 768);
    EXPECT_EQ(layer_->scaleX(), 1.0f);
    EXPECT_TRUE(layer_->isTouchEnabled());
    EXPECT_FALSE(layer_->isNight());

    CCSprite* day = background(layer_->backgroundDaySheet());
    CCSprite* night = background(layer_->backgroundNightSheet());
    ASSERT_NE(day, nullptr);
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(layer_->backgroundDaySheet()->zOrder(), -1000);
    EXPECT_EQ(day->vertexZ(), -1000);
    EXPECT_TRUE(CGRectEqualToRect(day->textureRect(), CGRectMake(0, 0, 1024, 768)));
    EXPECT_TRUE(day->visible());
    EXPECT_FALSE(night->visible());
    EXPECT_EQ(layer_->cloudsNode()->zOrder(), 1);
    EXPECT_EQ(layer_->cloudsNode()->vertexZ(), -500);
    EXPECT_EQ(layer_->cloudsNode()->numberOfClouds(), 3);
    EXPECT_EQ(layer_->pathsNode()->zOrder(), -999);

    // Each aircraft below the ones before; objects on the ground's z-order.
    AircraftNode* a = show(aircraftAt(100, 100, 0, 0));
    AircraftNode* b = show(aircraftAt(200, 100, 0, 0));
    auto object = std::make_shared<EnvironmentObject>();
    auto* car = EnvironmentObjectNode::node();
    car->setEnvironmentObject(object);
    layer_->addEnvironmentObjectNode(car);
    EXPECT_EQ(a->zOrder(), 0);
    EXPECT_EQ(b->zOrder(), -1);
    EXPECT_EQ(car->zOrder(), -999);
    layer_->addAircraftNode(a);  // once only
    EXPECT_EQ(layer_->aircraftNodes().size(), 2u);
    layer_->removeAircraftNode(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(layer_->aircraftNodes().size(), 1u);
    layer_->removeAllAircraftNodes();
    EXPECT_TRUE(layer_->aircraftNodes().empty());
    EXPECT_EQ(show(aircraftAt(0, 0, 0, 0))->zOrder(), 0);  // counting starts over
    layer_->removeEnvironmentObjectNode(car);
    EXPECT_TRUE(layer_->environmentObjectNodes().empty());

    // Replacing the clouds or a background drops the old one.
    CloudsNode* old = layer_->cloudsNode();
    layer_->showCloudsCount(5);
    EXPECT_NE(layer_->cloudsNode(), old);
    EXPECT_EQ(layer_->cloudsNode()->numberOfClouds(), 5);
    useLevel("Larkhill");
    // Two sheets, the night one drawn over the new day one.
    std::vector<CCNode*> sheets;
    for (ns::Object* o : *layer_->children())
        if (static_cast<CCNode*>(o)->zOrder() == BACKGROUND_ZORDER) sheets.push_back(static_cast<CCNode*>(o));
    EXPECT_EQ(sheets, (std::vector<CCNode*>{layer_->backgroundDaySheet(), layer_->backgroundNightSheet()}));

    start();
    const auto& handlers = CCTouchDispatcher::sharedDispatcher()->targetedHandlers();
    ASSERT_FALSE(handlers.empty());
    bool found = false;
    for (const auto& h : handlers)
        if (h->delegate() == static_cast<ns::Object*>(layer_.get())) {
            found = true;
            EXPECT_EQ(h->priority(), -2147483647);
            EXPECT_TRUE(h->swallowsTouches());
        }
    EXPECT_TRUE(found);
}

// Clicks in the window go through the pump, the view and the dispatcher.
TEST_F(ScenePlayLayer, ClicksSelectAircraftThroughTheWindow) {
    std::vector<std::string> log;
    // A handler of lower rank than the layer and the buttons.
    auto* below = ns::create<TouchLogger>("below", &log, true);
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(below, 0, true);
    start();
    auto a = model_->aircraft.emplace_back(aircraftAt(400, 300, 0, 100));
    a->time = 10;
    AircraftNode* node = show(a);
    Mouse mouse(view_);

    // On the aircraft: selected, and nobody below hears of it.
    mouse.click(405, 295);
    EXPECT_EQ(glue_->selected, node);
    EXPECT_TRUE(node->selected());
    EXPECT_TRUE(log.empty());

    // On grass: deselected, and the touch goes on to the handler below.
    mouse.click(700, 600);
    EXPECT_EQ(glue_->selected, nullptr);
    EXPECT_EQ(glue_->deselects, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"below.began", "below.ended"}));
    log.clear();

    // A command button over another aircraft: the button is pressed (the
    // selected aircraft slows down), the other aircraft is not selected.
    mouse.click(405, 295);
    glue_->step();
    ASSERT_EQ(panel_->buttons().size(), 2u);
    ActionButton* slow = panel_->buttons()[0].get();
    ASSERT_EQ(slow->action(), COMMAND_SLOW_DOWN);
    const CGRect box = slow->boundingBox();
    const CGPoint centre = CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box));
    auto other = aircraftAt(centre.x, centre.y, 0, 200);
    other->time = 99;
    AircraftNode* under = show(other);
    ASSERT_EQ(layer_->aircraftNodeAt(centre), under);
    const int selects = glue_->selects;
    mouse.click(centre.x, centre.y);
    EXPECT_TRUE(a->slowedDown);
    EXPECT_EQ(glue_->selects, selects);
    EXPECT_FALSE(under->selected());
    EXPECT_EQ(glue_->selected, nullptr);  // the command deselects
    EXPECT_TRUE(panel_->buttons().empty());
    EXPECT_TRUE(log.empty());

    // Moving or lifting the finger after selecting changes nothing more.
    mouse.press(405, 295);
    EXPECT_EQ(glue_->selected, node);
    mouse.drag(700, 600);
    mouse.release(700, 600);
    EXPECT_EQ(glue_->selected, node);
    EXPECT_EQ(glue_->deselects, 2);
}

// Hits P (height 100, 5 s), Q (50, 10 s) and R (80, 3 s): met in the order
// P, Q, R the choice is R (Q is older than P, R higher than Q); met in the
// order R, P, Q it is Q. The nodes are met in the order they were added.
TEST_F(ScenePlayLayer, TieRuleDependsOnTheOrderTheNodesAreMet) {
    start();
    struct Hit {
        const char* name;
        float height, time;
    };
    const Hit P{"P", 100, 5}, Q{"Q", 50, 10}, R{"R", 80, 3};
    struct Case {
        std::vector<Hit> order;
        const char* chosen;
    };
    const Case cases[] = {{{P, Q, R}, "R"}, {{R, P, Q}, "Q"}, {{Q, P}, "P"}, {{R}, "R"}};
    Mouse mouse(view_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        layer_->removeAllAircraftNodes();
        glue_->selected = nullptr;
        std::map<AircraftNode*, std::string> names;
        for (const Hit& h : c.order) {
            // Bodies offset by height: put each body's centre on (500, 400).
            auto a = aircraftAt(500 + 0.0625f * h.height, 400 - 0.125f * h.height, 0, h.height);
            a->time = h.time;
            names[show(a)] = h.name;
        }
        mouse.click(500, 400);
        ASSERT_NE(glue_->selected, nullptr);
        EXPECT_EQ(names[glue_->selected], c.chosen);
    }
}

// Cross-fades driven by the director's frames on the fake clock.
TEST_F(ScenePlayLayer, NightAtDoubleSpeedTakesFiveSeconds) {
    useLevel();
    start();
    AircraftNode* node = show(aircraftAt(300, 300, 0, 0));
    CCSprite* day = background(layer_->backgroundDaySheet());
    CCSprite* night = background(layer_->backgroundNightSheet());

    layer_->setNight(2.0f);
    EXPECT_TRUE(layer_->isNight());
    EXPECT_TRUE(layer_->isNightDayTransition());
    EXPECT_TRUE(night->visible());
    EXPECT_EQ(night->opacity(), 0);
    advance(2.5);
    EXPECT_NEAR(night->opacity(), 127, 16);
    EXPECT_EQ(day->opacity(), 255);  // whole under the night until hidden
    EXPECT_TRUE(node->dayNightTransition());
    advance(2.2);
    EXPECT_TRUE(layer_->isNightDayTransition());  // until the day background has faded out
    EXPECT_TRUE(day->visible());
    advance(0.6);
    EXPECT_FALSE(layer_->isNightDayTransition());
    EXPECT_FALSE(day->visible());
    EXPECT_EQ(night->opacity(), 255);
    EXPECT_TRUE(node->night());
    EXPECT_FALSE(node->dayNightTransition());

    // Day at normal speed: 8 s, the flag held until the night has faded out.
    layer_->setDay(1.0f);
    EXPECT_FALSE(layer_->isNight());
    advance(7.7);
    EXPECT_TRUE(layer_->isNightDayTransition());
    advance(0.6);
    EXPECT_FALSE(layer_->isNightDayTransition());
    EXPECT_FALSE(night->visible());
    EXPECT_TRUE(day->visible());
    EXPECT_EQ(day->opacity(), 255);
    EXPECT_FALSE(node->night());
}

// At night a new aircraft or object shows its night look at once.
TEST_F(ScenePlayLayer, NodesAddedAtNightShowNightAtOnce) {
    useLevel();
    start();
    layer_->setNight(1.0f);
    advance(10.5);
    AircraftNode* node = AircraftNode::node();
    node->setAircraft(aircraftAt(300, 300, 0, 0));
    layer_->addAircraftNode(node);
    EXPECT_TRUE(node->night());
    EXPECT_FALSE(node->daySprite()->visible());
    EXPECT_FALSE(node->shadowSprite()->visible());
    EXPECT_TRUE(node->nightSprite()->visible());
    EXPECT_EQ(node->nightSprite()->opacity(), 255);
    auto* car = EnvironmentObjectNode::node();
    layer_->addEnvironmentObjectNode(car);
    EXPECT_TRUE(car->night());
    EXPECT_FALSE(car->daySprite()->visible());
    EXPECT_EQ(car->nightSprite()->opacity(), 255);
    advance(0.1);
    EXPECT_TRUE(node->nightSprite()->visible());
    EXPECT_FALSE(node->daySprite()->visible());
}

// A game resumed just before 07:00 turns to night and to day within
// seconds: the second fade stops the first, and the airport ends by day.
TEST_F(ScenePlayLayer, OverlappingFadesEndClean) {
    struct Case {
        const char* what;
        bool firstNight;
        float firstSpeed, after, secondSpeed;
    };
    const Case cases[] = {
        {"day 1 s into a night fade", true, 1, 1, 1},
        {"day at double speed 3 s into a night fade", true, 1, 3, 2},
        {"night 2 s into a day fade", false, 1, 2, 1},
    };
    useLevel();
    start();
    AircraftNode* node = show(aircraftAt(300, 300, 0, 0));
    CCSprite* day = background(layer_->backgroundDaySheet());
    CCSprite* night = background(layer_->backgroundNightSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.firstNight) {
            layer_->setNight(1);
            advance(11);
        }
        c.firstNight ? layer_->setNight(c.firstSpeed) : layer_->setDay(c.firstSpeed);
        advance(c.after);
        c.firstNight ? layer_->setDay(c.secondSpeed) : layer_->setNight(c.secondSpeed);
        advance(12);
        const bool endsAtNight = !c.firstNight;
        CCSprite* shown = endsAtNight ? night : day;
        CCSprite* gone = endsAtNight ? day : night;
        EXPECT_EQ(layer_->isNight(), endsAtNight);
        EXPECT_FALSE(layer_->isNightDayTransition());
        EXPECT_TRUE(shown->visible());
        EXPECT_EQ(shown->opacity(), 255);
        EXPECT_FALSE(gone->visible());
        EXPECT_EQ(node->night(), endsAtNight);
        EXPECT_EQ(node->daySprite()->visible(), !endsAtNight);
        EXPECT_EQ(node->nightSprite()->visible(), endsAtNight);
        if (!endsAtNight) {
            EXPECT_EQ(node->daySprite()->opacity(), 255);
        }
        // Back to day for the next row.
        if (endsAtNight) {
            layer_->setDay(1);
            advance(9);
        }
    }
}

// Without backgrounds (none could be loaded) a cross-fade has nothing to
// wait for: the transition does not stay on, so spawning never stops.
TEST_F(ScenePlayLayer, CrossFadeWithoutBackgroundsEndsAtOnce) {
    ns::LogCapture quiet;
    layer_->setBackgroundImagePath("");
    layer_->setNightImagePath("no-such-night.png");
    EXPECT_EQ(layer_->backgroundDaySheet(), nullptr);
    EXPECT_EQ(layer_->backgroundNightSheet(), nullptr);
    start();
    layer_->setNight(1);
    EXPECT_TRUE(layer_->isNight());
    EXPECT_FALSE(layer_->isNightDayTransition());
}
