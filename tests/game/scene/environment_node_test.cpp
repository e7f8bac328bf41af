// Environment-object nodes: frames drawn with rand(), following the object,
// animated trails, sprites the data lacks, and the cross-fade.
#include "scene_support.h"

#include "game/level/Trail.h"
#include "game/scene/EnvironmentObjectNode.h"

using scenetest::rectDef;
namespace plist = ns::plist;

namespace {

// Only the trail is filled in: its sprite name and whether it animates. The object's other fields
// keep their defaults.
std::shared_ptr<EnvironmentObject> objectOn(const std::string& sprites, bool animated = false) {
    auto trail = std::make_shared<Trail>();
    trail->spritesID = sprites;
    trail->animated = animated;
    auto o = std::make_shared<EnvironmentObject>();
    o->trail = trail;
    return o;
}

}  // namespace

// Nodes here are not in a running scene, so the fixture calls onEnter itself and records each node
// for TearDown.
class SceneEnvironmentNode : public SceneTest {
protected:
    EnvironmentObjectNode* onStage(EnvironmentObjectNode* node) {
        node->onEnter();
        entered_.push_back(node);
        return node;
    }
    void TearDown() override {
        // Each entered node gets onExit and then cleanup before the base TearDown, so no scheduled
        // update outlives the test.
        for (auto& n : entered_) {
            n->onExit();
            n->cleanup();
        }
        entered_.clear();
        SceneTest::TearDown();
    }
    CGRect frameRect(const char* name, int k) {
        SpriteManager* m = SpriteManager::instance();
        // The result is dereferenced, so the named sprite must have frame k.
        return *m->frameRectInTexture(name, k, m->textureForSpriteWithName(name, k));
    }
    std::vector<ns::Ref<EnvironmentObjectNode>> entered_;
};

// The "cars" look and then the trail's look take the frame rand() gives,
// by day and by night; the node follows its object on the ground.
TEST_F(SceneEnvironmentNode, FramesComeFromRandAndTheNodeFollowsItsObject) {
    // The script's first number goes to the new node's default cars look, the second to the
    // trail's look. Day and night use the same draw.
    ns::ScopedRandomSource rand(ns::RandomStream::Rand, scenetest::script({7, 9}));
    EnvironmentObjectNode* node = onStage(EnvironmentObjectNode::node());
    ASSERT_NE(node, nullptr);
    // 7 % 6 cars.
    EXPECT_TRUE(CGRectEqualToRect(node->daySprite()->textureRect(), frameRect("cars", 1)));
    EXPECT_TRUE(CGRectEqualToRect(node->nightSprite()->textureRect(), frameRect("cars night", 1)));
    // By day the night sprite holds its frame but is hidden.
    EXPECT_FALSE(node->nightSprite()->visible());

    auto o = objectOn("trucks");
    node->setEnvironmentObject(o);
    // 9 % 4 trucks.
    EXPECT_TRUE(CGRectEqualToRect(node->daySprite()->textureRect(), frameRect("trucks", 1)));
    EXPECT_TRUE(CGRectEqualToRect(node->nightSprite()->textureRect(), frameRect("trucks night", 1)));
    // Content size comes from the day frame, and the day sprite sits at its centre.
    const CGSize size = node->contentSize();
    EXPECT_EQ(size.width, frameRect("trucks", 1).size.width);
    EXPECT_EQ(node->daySprite()->position().x, size.width / 2);
    EXPECT_EQ(node->daySprite()->position().y, size.height / 2);

    o->location = {320, 240};
    o->direction = {0, -1};
    // One tick copies location to the position. Direction (0, -1) gives rotation 90, and the node
    // takes vertexZ -999.
    tick(1.0f / 60);
    EXPECT_EQ(node->position().x, 320);
    EXPECT_EQ(node->position().y, 240);
    EXPECT_EQ(node->vertexZ(), -999);
    EXPECT_FLOAT_EQ(node->rotation(), 90);
    EXPECT_TRUE(node->isRelativeAnchorPoint());
}

// An animated trail's sprite shows its frames in turn, one every 1/12 s.
TEST_F(SceneEnvironmentNode, AnimatedTrailStepsEveryTwelfthOfASecond) {
    // Four 40 x 18 frames side by side, day at y 0 and night at y 20, so origin.x / 40 is the
    // frame index.
    const std::string image = writePNG("boat.png", solid(256, 64, {90, 90, 200, 255}));
    plist::Array day, night;
    for (int i = 0; i < 4; ++i) {
        day.push_back(rectDef(40.0f * i, 0, 40, 18));
        night.push_back(rectDef(40.0f * i, 20, 40, 18));
    }
    // Cars are kept in the data because every new node starts with the cars look before its trail
    // is set.
    SpriteManager::setSharedInstanceForTesting(plist::Value(plist::Dictionary{
        {"cars", plist::Dictionary{{"image", image}, {"frames", plist::Array{rectDef(0, 40, 28, 12)}}}},
        {"cars night", plist::Dictionary{{"image", image}, {"frames", plist::Array{rectDef(0, 40, 28, 12)}}}},
        {"boats", plist::Dictionary{{"image", image}, {"frames", day}}},
        {"boats night", plist::Dictionary{{"image", image}, {"frames", night}}},
    }));
    // rand gives 0 to cars and 2 to boats, so the boats start on frame 2 at x 80.
    ns::ScopedRandomSource rand(ns::RandomStream::Rand, scenetest::script({0, 2}));
    EnvironmentObjectNode* node = onStage(EnvironmentObjectNode::node());
    node->setEnvironmentObject(objectOn("boats", true));
    EXPECT_EQ(node->daySprite()->textureRect().origin.x, 80);

    // The first tick starts the animation at frame 0, whatever frame rand chose.
    tick(0);  // the animation's first frame
    std::vector<int> dayFrames, nightFrames;
    for (int i = 0; i < 6; ++i) {
        dayFrames.push_back(int(node->daySprite()->textureRect().origin.x / 40));
        EXPECT_EQ(node->nightSprite()->textureRect().origin.y, 20);
        nightFrames.push_back(int(node->nightSprite()->textureRect().origin.x / 40));
        // The extra 1e-4 keeps summed twelfths from falling just short of a frame change.
        tick(1.0f / 12 + 1e-4f);
    }
    // Six steps cycle through 0 to 3 and wrap to 0, 1; night keeps pace with day and stays on row
    // y 20.
    EXPECT_EQ(dayFrames, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(nightFrames, (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

// Level files may name sprites the data lacks: the node logs the name and
// shows what exists.
TEST_F(SceneEnvironmentNode, MissingSpritesShowWhatExists) {
    // Frames are 20 x 10, laid out in rows at y 0, 10, 20 and 30.
    const std::string image = writePNG("v.png", solid(128, 64, {10, 200, 10, 255}));
    auto frames = [](int n, float y) {
        plist::Array a;
        for (int i = 0; i < n; ++i) a.push_back(rectDef(20.0f * i, y, 20, 10));
        return a;
    };
    SpriteManager::setSharedInstanceForTesting(plist::Value(plist::Dictionary{
        {"cars", plist::Dictionary{{"image", image}, {"frames", frames(2, 0)}}},
        {"cars night", plist::Dictionary{{"image", image}, {"frames", frames(1, 10)}}},
        {"vans", plist::Dictionary{{"image", image}, {"frames", frames(3, 20)}}},
        {"vans night", plist::Dictionary{{"image", image}, {"frames", frames(1, 30)}}},
        {"empty", plist::Dictionary{{"image", image}, {"frames", plist::Array{}}}},
    }));
    // rand(): 1 for the cars, 2 for the vans.
    ns::ScopedRandomSource rand(ns::RandomStream::Rand, scenetest::script({1, 2}));
    ns::LogCapture log;

    // "cars night" lacks frame 1: the day look at night.
    EnvironmentObjectNode* cars = onStage(EnvironmentObjectNode::node());
    // rand 1 picks cars frame 1 at x 20. "cars night" has only frame 0, so the night sprite shows
    // day frame 1.
    EXPECT_TRUE(CGRectEqualToRect(cars->daySprite()->textureRect(), CGRectMake(20, 0, 20, 10)));
    EXPECT_TRUE(CGRectEqualToRect(cars->nightSprite()->textureRect(), CGRectMake(20, 0, 20, 10)));
    EXPECT_TRUE(log.contains("\"cars night\""));

    // "vans night" lacks frame 2.
    cars->setEnvironmentObject(objectOn("vans"));
    // rand 2 picks vans frame 2 at (40, 20); the night falls back to it in the same way.
    EXPECT_TRUE(CGRectEqualToRect(cars->daySprite()->textureRect(), CGRectMake(40, 20, 20, 10)));
    EXPECT_TRUE(CGRectEqualToRect(cars->nightSprite()->textureRect(), CGRectMake(40, 20, 20, 10)));
    EXPECT_TRUE(log.contains("\"vans night\""));

    // No such sprite, or one without frames: the "cars" look stays (and no
    // number is drawn modulo 0).
    for (const char* name : {"hovercraft", "empty"}) {
        SCOPED_TRACE(name);
        log.clear();
        // A fresh script per name, so the default cars look again draws 1, frame 1 at x 20.
        ns::ScopedRandomSource one(ns::RandomStream::Rand, scenetest::script({1}));
        EnvironmentObjectNode* node = onStage(EnvironmentObjectNode::node());
        node->setEnvironmentObject(objectOn(name));
        EXPECT_TRUE(CGRectEqualToRect(node->daySprite()->textureRect(), CGRectMake(20, 0, 20, 10)));
        EXPECT_TRUE(log.contains(std::string("\"") + name + "\""));
        // The width 20 comes from the kept cars frame.
        EXPECT_EQ(node->contentSize().width, 20);
    }

    // Without any "cars" frames the node is empty but works.
    SpriteManager::setSharedInstanceForTesting(plist::Value(plist::Dictionary{}));
    EnvironmentObjectNode* bare = onStage(EnvironmentObjectNode::node());
    ASSERT_NE(bare, nullptr);
    bare->setEnvironmentObject(objectOn("cars"));
    tick(1.0f / 60);
    // After a tick the node still has width 0 and keeps working.
    EXPECT_EQ(bare->contentSize().width, 0);
}

TEST_F(SceneEnvironmentNode, CrossFadeStopsTheRunningOneAndKeepsTheAnimation) {
    EnvironmentObjectNode* node = onStage(EnvironmentObjectNode::node());
    node->setEnvironmentObject(objectOn("boats", true));
    // The boats' frame animation is the day sprite's one running action; the fades below must
    // leave it running.
    const unsigned animations = node->daySprite()->numberOfRunningActions();
    EXPECT_EQ(animations, 1u);

    // A 10 s night fade starts, and after 1 s (two half-second ticks) an 8 s day fade replaces it.
    // The 25 further ticks outlast both.
    node->setNightAnimated(10);
    tick(0);
    tick(0.5f, 2);
    node->setDayAnimated(8);  // ends before the night fade would have
    tick(0.5f, 25);
    EXPECT_FALSE(node->night());
    EXPECT_TRUE(node->daySprite()->visible());
    EXPECT_EQ(node->daySprite()->opacity(), 255);
    EXPECT_FALSE(node->nightSprite()->visible());
    // Back to the animation alone, so the stopped night fade and the finished day fade left no
    // actions behind.
    EXPECT_EQ(node->daySprite()->numberOfRunningActions(), animations);

    node->setNightAnimated(0);  // at once
    // With 0 there is no fade: visibility and opacity switch before any tick.
    EXPECT_TRUE(node->night());
    EXPECT_FALSE(node->daySprite()->visible());
    EXPECT_TRUE(node->nightSprite()->visible());
    EXPECT_EQ(node->nightSprite()->opacity(), 255);
}
