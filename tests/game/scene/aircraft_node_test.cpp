// Aircraft nodes: size, depth, heading, body and shadow offsets by height;
// banking frames; taxi badges; the crashed look; tint and selection; the
// rising money text; the day/night cross-fade, also when a fade starts while
// another runs.
#include "scene_support.h"

#include "game/scene/AircraftNode.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

using scenetest::aircraftAt;
using scenetest::rectDef;
namespace plist = ns::plist;

namespace {

// The frames' rectangles of the fixture definitions: each set in a row of
// its own, so that a rectangle tells which set and frame it is.
CGRect fixtureFrame(const std::string& set, int i) {
    if (set == "plane left") return CGRectMake(48.0f * i, 208, 48, 48);
    if (set == "plane left night") return CGRectMake(72.0f * i, 256, 72, 48);
    if (set == "shadow left") return CGRectMake(48.0f * i, 304, 48, 48);
    if (set == "plane right") return CGRectMake(48.0f * i, 352, 48, 48);
    if (set == "plane right night") return CGRectMake(72.0f * i, 400, 72, 48);
    if (set == "shadow right") return CGRectMake(48.0f * i, 448, 48, 48);
    return CGRectZero;
}

bool sameRect(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

}  // namespace

class SceneAircraftNode : public SceneTest {
protected:
    // Definitions of the node's sprites on one 512 x 512 test image.
    void installFixtureSprites() {
        const std::string image = writePNG("objects.png", solid(512, 512, {200, 200, 200, 255}));
        plist::Dictionary defs{
            {"plane sprite sheet", plist::Dictionary{{"image", image}, {"capacity", 4}}},
            {"plane level", rectDef(0, 0, 48, 48)},
            {"plane level night", rectDef(0, 48, 72, 48)},
            {"shadow level", rectDef(0, 96, 48, 48)},
            {"plane selection", rectDef(0, 144, 64, 64)},
        };
        for (const char* set : {"plane left", "plane left night", "shadow left", "plane right", "plane right night",
                                "shadow right"}) {
            plist::Array frames;
            for (int i = 0; i < 5; ++i) {
                const CGRect r = fixtureFrame(set, i);
                frames.push_back(rectDef(r.origin.x, r.origin.y, r.size.width, r.size.height));
            }
            defs[set] = plist::Dictionary{{"image", image}, {"frames", frames}};
        }
        plist::Dictionary taxi = rectDef(256, 0, 24, 24), red = rectDef(280, 0, 24, 24);
        taxi["image"] = image;
        red["image"] = image;
        defs["requesting taxi"] = taxi;
        defs["requesting taxi red"] = red;
        SpriteManager::setSharedInstanceForTesting(plist::Value(defs));
    }

    // A node on stage (its timers and actions run) for the aircraft.
    AircraftNode* nodeFor(const std::shared_ptr<Aircraft>& a) {
        AircraftNode* node = AircraftNode::node();
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        node->setAircraft(a);
        node->onEnter();
        entered_.push_back(node);
        return node;
    }
    void TearDown() override {
        for (auto& n : entered_) {
            n->onExit();
            n->cleanup();
        }
        entered_.clear();
        SceneTest::TearDown();
    }

    std::vector<ns::Ref<AircraftNode>> entered_;
};

// From the ground (scale 0.9, body on the shadow) to cruising height (1.3,
// body 12.5 left and 25 up, shadow 37.5 right and 75 down of the node's
// centre), whatever the heading; depths keep the shadow on the ground.
TEST_F(SceneAircraftNode, HeightSetsScaleDepthAndOffsetsAtAnyHeading) {
    struct Case {
        float height, scale;
        CGPoint body, shadow;
    };
    const Case cases[] = {
        {0, 0.9f, {0, 0}, {0, 0}},
        {100, 1.1f, {-6.25f, 12.5f}, {18.75f, -37.5f}},
        {200, 1.3f, {-12.5f, 25}, {37.5f, -75}},
    };
    for (const Case& c : cases) {
        for (float heading : {0.0f, 90.0f, 217.0f}) {
            SCOPED_TRACE(testing::Message() << "height " << c.height << ", heading " << heading);
            auto a = aircraftAt(300, 200, heading, c.height);
            AircraftNode* node = nodeFor(a);
            ASSERT_NE(node, nullptr);
            tick(1.0f / 60);

            EXPECT_EQ(node->position().x, 300);
            EXPECT_EQ(node->position().y, 200);
            EXPECT_FLOAT_EQ(node->vertexZ(), -999 + c.height);
            EXPECT_FLOAT_EQ(node->shadowSprite()->vertexZ(), -c.height);
            CCSpriteSheet* sheet = node->spriteSheet();
            EXPECT_NEAR(sheet->scaleX(), c.scale, 1e-5);
            // Rotation is clockwise in degrees: the heading turned back.
            const float turn = std::fmod(sheet->rotation() + heading + 720.0f, 360.0f);
            EXPECT_TRUE(turn < 1e-3f || turn > 360 - 1e-3f) << sheet->rotation();
            // The body is 2R wide on the ground, times the scale.
            EXPECT_NEAR(node->daySprite()->contentSize().width * node->daySprite()->scaleX() * sheet->scaleX(),
                        20 * c.scale, 1e-4);

            const CGPoint centre = CGPointMake(20, 20);
            EXPECT_NEAR(sheet->position().x - centre.x, c.body.x, 1e-4);
            EXPECT_NEAR(sheet->position().y - centre.y, c.body.y, 1e-4);
            // The shadow where the sheet's own transform puts it in the node.
            const CGPoint shadow =
                CGPointApplyAffineTransform(node->shadowSprite()->position(), sheet->nodeToParentTransform());
            EXPECT_NEAR(shadow.x - centre.x, c.shadow.x, 1e-3);
            EXPECT_NEAR(shadow.y - centre.y, c.shadow.y, 1e-3);
        }
    }
}

TEST_F(SceneAircraftNode, BankingPicksFramesAndMirrorsTheDayBodyOnly) {
    installFixtureSprites();
    struct Case {
        float amount;
        const char* side;  // "left" or "right"
        int frame;
    };
    const Case cases[] = {
        {0.25f, "right", 4},   // 12 clamps to 4
        {0.03f, "right", 1},
        {-0.05f, "left", 2},
        {0.0f, "left", 0},
        {-0.5f, "left", 4},    // -25 clamps to -4
        {0.02f, "left", 0},    // 5 x 0.02f / 0.1 is just below 1: towards zero
    };
    AircraftNode* node = nodeFor(aircraftAt(100, 100, 0, 100));
    ASSERT_NE(node, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        node->updateBanking(c.amount);
        const std::string side = c.side;
        EXPECT_TRUE(sameRect(node->daySprite()->textureRect(), fixtureFrame("plane " + side, c.frame)));
        EXPECT_TRUE(sameRect(node->nightSprite()->textureRect(), fixtureFrame("plane " + side + " night", c.frame)));
        EXPECT_TRUE(sameRect(node->shadowSprite()->textureRect(), fixtureFrame("shadow " + side, c.frame)));
        const bool mirrored = side == "right";
        EXPECT_EQ(node->daySprite()->flipY(), mirrored);
        EXPECT_EQ(node->shadowSprite()->flipY(), mirrored);
        EXPECT_FALSE(node->nightSprite()->flipY());
    }
}

// The frame update follows the aircraft's own banking amount.
TEST_F(SceneAircraftNode, UpdateShowsTheAircraftsBanking) {
    installFixtureSprites();
    auto a = aircraftAt(95, 0, 0, 150);
    auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
    path->addPoint(0, {0, 0});
    path->addPoint(1, {100, 0});
    path->addPoint(2, {100, 100});
    path->normalizeLength();
    a->path = path;
    a->currentPathDistance = 95;
    a->speed = 10;
    const float amount = a->getBankingAmount();
    ASSERT_GT(std::fabs(amount), 1.0f);

    AircraftNode* node = nodeFor(a);
    ASSERT_NE(node, nullptr);
    tick(1.0f / 60);
    const char* set = amount > 0 ? "plane right" : "plane left";
    EXPECT_TRUE(sameRect(node->daySprite()->textureRect(), fixtureFrame(set, 4)));
    EXPECT_EQ(node->daySprite()->flipY(), amount > 0);

    // Level flight again: frame 0 of the left set.
    a->state = Aircraft::LANDING;
    tick(1.0f / 60);
    EXPECT_TRUE(sameRect(node->daySprite()->textureRect(), fixtureFrame("plane left", 0)));
    EXPECT_FALSE(node->daySprite()->flipY());
}

TEST_F(SceneAircraftNode, TaxiBadgesShowAtTheGateAndCrashesHideTheBody) {
    struct Case {
        Aircraft::State state;
        float time;
        bool badge, red, body;
    };
    const Case cases[] = {
        {Aircraft::AT_GATE, 0, true, false, true},
        {Aircraft::AT_GATE, 30.0f, true, false, true},
        {Aircraft::AT_GATE, 30.5f, false, true, true},
        {Aircraft::TAXIING_OUT, 40, false, false, true},
        {Aircraft::WAITING_AT_INTERSECTION, 40, false, false, true},
        {Aircraft::APPROACH, 40, false, false, true},
        {Aircraft::CRASHED, 40, false, false, false},
    };
    auto a = aircraftAt(100, 100, 45, 0, Aircraft::AT_GATE);
    AircraftNode* node = nodeFor(a);
    ASSERT_NE(node, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << ", time " << c.time);
        a->state = c.state;
        a->time = c.time;
        tick(1.0f / 60);
        EXPECT_EQ(node->requestingTaxiSprite()->visible(), c.badge);
        EXPECT_EQ(node->requestingTaxiRedSprite()->visible(), c.red);
        EXPECT_EQ(node->spriteSheet()->visible(), c.body);
    }
    // Back from the crash look (the controller never does this, the node allows it).
    a->state = Aircraft::APPROACH;
    tick(1.0f / 60);
    EXPECT_TRUE(node->spriteSheet()->visible());
}

TEST_F(SceneAircraftNode, TintAndSelection) {
    AircraftNode* departure = nodeFor(aircraftAt(0, 0, 0, 0, Aircraft::AT_GATE));
    AircraftNode* arrival = nodeFor(aircraftAt(0, 0, 0, 200, Aircraft::APPROACH));
    ASSERT_NE(departure, nullptr);
    ASSERT_NE(arrival, nullptr);
    EXPECT_EQ(departure->daySprite()->color(), ccc3(255, 255, 255));
    EXPECT_EQ(departure->nightSprite()->color(), ccc3(255, 255, 255));
    EXPECT_EQ(arrival->daySprite()->color(), ccc3(220, 220, 255));
    EXPECT_EQ(arrival->nightSprite()->color(), ccc3(220, 220, 255));

    EXPECT_FALSE(arrival->selectedSprite()->visible());
    arrival->setSelected(true);
    EXPECT_TRUE(arrival->selected());
    EXPECT_TRUE(arrival->selectedSprite()->visible());
    arrival->setSelected(false);
    EXPECT_FALSE(arrival->selectedSprite()->visible());
}

// The text starts R above the body's centre (lower for a higher aircraft),
// rises 20 over 2 s and fades out in the second; a new text starts over.
TEST_F(SceneAircraftNode, MoneyTextRisesFadesAndRestarts) {
    AircraftNode* node = nodeFor(aircraftAt(0, 0, 0, 80));
    ASSERT_NE(node, nullptr);
    CCBitmapFontAtlas* text = node->scrollingText();
    EXPECT_FALSE(text->visible());
    EXPECT_EQ(text->vertexZ(), 1.0f);

    node->showScrollingText("$500", ccc3(0, 255, 0));
    const float y0 = 20 + 10 - 0.125f * 80;
    EXPECT_TRUE(text->visible());
    EXPECT_EQ(text->string(), "$500");
    EXPECT_EQ(text->color(), ccc3(0, 255, 0));
    EXPECT_EQ(text->position().y, y0);
    tick(0);  // the actions' first frame
    tick(0.25f, 4);
    EXPECT_NEAR(text->position().y, y0 + 10, 1e-3);
    EXPECT_EQ(text->opacity(), 255);
    tick(0.25f, 2);  // 1.5 s: halfway through the fade
    EXPECT_NEAR(text->opacity(), 127, 2);

    node->showScrollingText("-$2000", ccc3(255, 0, 0));
    EXPECT_EQ(text->position().y, y0);
    EXPECT_EQ(text->opacity(), 255);
    tick(0);
    tick(0.25f, 8);
    EXPECT_NEAR(text->position().y, y0 + 20, 1e-3);
    EXPECT_EQ(text->opacity(), 0);
    EXPECT_EQ(text->position().x, 20);
}

// Each row: a first fade, then possibly a second one started `after`
// seconds later; the end state after both have had their time.
TEST_F(SceneAircraftNode, CrossFadesEndInTheLastLookAsked) {
    struct Case {
        const char* what;
        bool firstNight;
        float first;
        float after;   // < 0: no second fade
        float second;  // the second goes the other way
        bool night;
    };
    const Case cases[] = {
        {"night", true, 10, -1, 0, true},
        {"night at double speed", true, 5, -1, 0, true},
        {"day after a night", true, 10, 11, 8, false},
        {"day started during a night fade", true, 10, 1, 8, false},
        {"day at once during a night fade", true, 10, 3, 0, false},
        {"night started during a day fade", false, 8, 2, 5, true},
        {"night at once", true, 0, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AircraftNode* node = nodeFor(aircraftAt(0, 0, 0, 0));
        ASSERT_NE(node, nullptr);
        if (!c.firstNight) node->setNightAnimated(0);
        auto start = [&](bool night, float d) {
            if (night)
                node->setNightAnimated(d);
            else
                node->setDayAnimated(d);
            EXPECT_EQ(node->night(), night);
        };
        start(c.firstNight, c.first);
        float elapsed = 0;
        if (c.after >= 0) {
            for (; elapsed < c.after; elapsed += 0.1f) tick(0.1f);
            start(!c.firstNight, c.second);
        }
        tick(0.1f, 130);
        EXPECT_EQ(node->night(), c.night);
        EXPECT_FALSE(node->dayNightTransition());
        EXPECT_EQ(node->daySprite()->visible(), !c.night);
        EXPECT_EQ(node->shadowSprite()->visible(), !c.night);
        EXPECT_EQ(node->nightSprite()->visible(), c.night);
        CCSprite* shown = c.night ? node->nightSprite() : node->daySprite();
        EXPECT_EQ(shown->opacity(), 255);
        if (!c.night) {
            EXPECT_EQ(node->shadowSprite()->opacity(), 255);
        }
        EXPECT_EQ(node->daySprite()->numberOfRunningActions(), 0u);
    }
}

// Halfway through a night fade both bodies show, the day one fading out.
TEST_F(SceneAircraftNode, CrossFadeRunsOverItsDuration) {
    AircraftNode* node = nodeFor(aircraftAt(0, 0, 0, 0));
    ASSERT_NE(node, nullptr);
    node->setNightAnimated(10);
    EXPECT_TRUE(node->dayNightTransition());
    tick(0);  // the fades' first frame
    tick(0.5f, 10);
    EXPECT_TRUE(node->dayNightTransition());
    EXPECT_TRUE(node->daySprite()->visible());
    EXPECT_TRUE(node->nightSprite()->visible());
    EXPECT_NEAR(node->daySprite()->opacity(), 127, 2);
    EXPECT_NEAR(node->nightSprite()->opacity(), 127, 2);
    EXPECT_NEAR(node->shadowSprite()->opacity(), 127, 2);
    tick(0.5f, 11);
    EXPECT_FALSE(node->dayNightTransition());
    EXPECT_FALSE(node->daySprite()->visible());
}
