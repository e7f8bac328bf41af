// Clouds with a scripted random(): the wind, the placement rule, changing
// counts with fades, wrapping at the edges, frame 3 for many clouds and
// definitions without enough frames. Also the main scene's scale, the path
// overlay and the opaque background sprite.
#include "scene_support.h"

#include "engine/nodes/CCLayer.h"
#include "game/level/Runway.h"
#include "game/scene/BackgroundSprite.h"
#include "game/scene/CloudsNode.h"
#include "game/scene/MainScene.h"
#include "game/scene/PathsNode.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

using scenetest::rectDef;
using scenetest::script;
namespace plist = ns::plist;

class SceneClouds : public SceneTest {
protected:
    CloudsNode* onStage(CloudsNode* node) {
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
    static std::vector<CCNode*> clouds(CloudsNode* node) {
        std::vector<CCNode*> out;
        if (node->children())
            for (ns::Object* o : *node->children()) out.push_back(static_cast<CCNode*>(o));
        return out;
    }
    std::vector<ns::Ref<CloudsNode>> entered_;
};

// random() % 24 - 12 across, random() % 16 - 8 up; never slower than 5 across.
TEST_F(SceneClouds, WindIsClampedAwayFromStill) {
    struct Case {
        std::uint32_t x, y;
        float velX, velY;
    };
    const Case cases[] = {
        {0, 0, -12, -8},  {7, 15, -5, 7}, {8, 3, 5, -5},    {12, 8, 5, 0},
        {16, 9, 5, 1},    {17, 1, 5, -7}, {23, 16, 11, -8}, {24 + 20, 16 + 12, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ns::ScopedRandomSource random(ns::RandomStream::Random, script({c.x, c.y}));
        CloudsNode* node = CloudsNode::nodeWithNumberOfClouds(0);
        EXPECT_EQ(node->cloudVelX(), c.velX);
        EXPECT_EQ(node->cloudVelY(), c.velY);
        EXPECT_EQ(node->contentSize().width, 1024);
        EXPECT_EQ(node->contentSize().height, 768);
        node->cleanup();
    }
}

// A cloud goes to the first random place far enough from the others; the
// distance asked shrinks with each attempt, and the 100th place stays.
TEST_F(SceneClouds, PlacementKeepsCloudsApartForAHundredAttempts) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> places;  // x, y pairs
        CGPoint expected;
        std::size_t draws;
    };
    const Case cases[] = {
        {"first place free", {900, 100}, {900, 100}, 2},
        {"300 away is far enough", {800, 400}, {800, 400}, 2},
        {"second place 250 away", {600, 400, 750, 400}, {750, 400}, 4},
        {"243 is short of 243.7 the second time", {600, 400, 500, 643, 720, 400}, {720, 400}, 6},
        {"all places taken", {510, 400}, {510, 400}, 200},
        {"x and y wrap", {1024 + 900, 768 + 100}, {900, 100}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ns::ScopedRandomSource wind(ns::RandomStream::Random, script({12, 8}));
        CloudsNode* node = CloudsNode::nodeWithNumberOfClouds(0);
        // The script starts over when it runs out: one place is every place.
        auto source = script(c.places);
        ns::ScopedRandomSource places(ns::RandomStream::Random, source);
        CCSprite* other = CCSprite::sprite();
        other->setPosition(CGPointMake(500, 400));
        node->addChild(other);
        CCSprite* cloud = CCSprite::sprite();
        node->placeCloud(cloud);
        EXPECT_EQ(source->drawn(), c.draws);
        EXPECT_EQ(cloud->position().x, c.expected.x);
        EXPECT_EQ(cloud->position().y, c.expected.y);
        node->cleanup();
    }
}

TEST_F(SceneClouds, TooCloseComparesSquaredDistancesStrictly) {
    CCArray* array = CCArray::array();
    CCNode* a = CCNode::node();
    a->setPosition(CGPointMake(0, 0));
    array->addObject(a);
    EXPECT_TRUE(isTooCoseToCloud(CGPointMake(3, 4), 5.01f, array));
    EXPECT_FALSE(isTooCoseToCloud(CGPointMake(3, 4), 5.0f, array));
    EXPECT_FALSE(isTooCoseToCloud(CGPointMake(3, 4), 100, CCArray::array()));
}

// New clouds fade in; removed ones, the oldest first, fade out and go after
// 2 s. A second drop within those 2 s takes further clouds, not the same ones.
TEST_F(SceneClouds, CountChangesFadeCloudsInAndOut) {
    ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(7));
    CloudsNode* node = onStage(CloudsNode::nodeWithNumberOfClouds(5));
    ASSERT_EQ(clouds(node).size(), 5u);
    for (CCNode* c : clouds(node)) EXPECT_EQ(static_cast<CCSprite*>(c)->opacity(), 255);

    // 5 -> 8: three more, fading in.
    node->setNumberOfClouds(8);
    EXPECT_EQ(node->numberOfClouds(), 8);
    auto all = clouds(node);
    ASSERT_EQ(all.size(), 8u);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(static_cast<CCSprite*>(all[i])->opacity(), 0);
    tick(0);
    tick(0.5f, 5);
    for (CCNode* c : clouds(node)) EXPECT_EQ(static_cast<CCSprite*>(c)->opacity(), 255);

    // 8 -> 5: the three oldest fade out over 2 s, then go.
    node->setNumberOfClouds(5);
    EXPECT_EQ(node->numberOfClouds(), 5);
    tick(0);
    tick(0.5f, 2);
    EXPECT_EQ(clouds(node).size(), 8u);
    EXPECT_NEAR(static_cast<CCSprite*>(all[0])->opacity(), 127, 2);
    tick(0.5f, 3);
    EXPECT_EQ(clouds(node), std::vector<CCNode*>(all.begin() + 3, all.end()));
    node->setNumberOfClouds(5);  // the same count: nothing
    EXPECT_EQ(clouds(node).size(), 5u);

    // 8 -> 6 -> 4 within 2 s: four go, the oldest four.
    CloudsNode* other = onStage(CloudsNode::nodeWithNumberOfClouds(8));
    auto eight = clouds(other);
    other->setNumberOfClouds(6);
    tick(0);
    tick(0.5f, 2);
    other->setNumberOfClouds(4);
    EXPECT_EQ(other->numberOfClouds(), 4);
    tick(0);
    tick(0.5f, 6);
    EXPECT_EQ(clouds(other), std::vector<CCNode*>(eight.begin() + 4, eight.end()));

    // Going up again while clouds fade out adds new ones; the count holds.
    other->setNumberOfClouds(2);
    other->setNumberOfClouds(3);
    tick(0);
    tick(0.5f, 6);
    EXPECT_EQ(other->numberOfClouds(), 3);
    EXPECT_EQ(clouds(other).size(), 3u);
}

// A cloud that has wholly left one edge comes back just outside the other.
TEST_F(SceneClouds, CloudsWrapAtEachEdge) {
    struct Case {
        const char* what;
        std::uint32_t windX, windY;  // random values
        CGPoint start, end;
    };
    // Cloud frame 0 of the shipped art is 224 x 144.
    const Case cases[] = {
        {"right", 23, 8, {1024 + 112 - 5, 300}, {-112, 300}},           // 11 across
        {"left", 0, 8, {-112 + 5, 300}, {1024 + 112, 300}},             // -12 across
        {"top", 20, 15, {500, 768 + 72 - 3}, {508, -72}},               // 7 up
        {"bottom", 20, 0, {500, -72 + 3}, {508, 768 + 72}},             // -8 up
        {"inside", 20, 15, {500, 300}, {508, 307}},
        {"edge not passed", 23, 8, {1024 + 112 - 11, 300}, {1024 + 112, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wind, then frame 0 and a place for the one cloud.
        ns::ScopedRandomSource random(ns::RandomStream::Random, script({c.windX, c.windY, 0, 10, 10}));
        CloudsNode* node = onStage(CloudsNode::nodeWithNumberOfClouds(1));
        CCNode* cloud = clouds(node).at(0);
        ASSERT_EQ(cloud->contentSize().width, 224);
        ASSERT_EQ(cloud->contentSize().height, 144);
        cloud->setPosition(c.start);
        node->update(1.0f);
        EXPECT_FLOAT_EQ(cloud->position().x, c.end.x);
        EXPECT_FLOAT_EQ(cloud->position().y, c.end.y);
    }
}

// More than 50 clouds all take frame 3; up to 50 draw a frame each.
TEST_F(SceneClouds, ManyCloudsAreAllFrameThree) {
    SpriteManager* m = SpriteManager::instance();
    const CGRect frame3 = m->textureRectForSpriteWithName("clouds", 3);
    {
        ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(3));
        CloudsNode* node = onStage(CloudsNode::nodeWithNumberOfClouds(51));
        ASSERT_EQ(clouds(node).size(), 51u);
        for (CCNode* c : clouds(node)) EXPECT_TRUE(CGRectEqualToRect(static_cast<CCSprite*>(c)->textureRect(), frame3));
    }
    // Wind, frame 6 % 5 = 1, one place.
    ns::ScopedRandomSource random(ns::RandomStream::Random, script({0, 0, 6, 10, 10}));
    CloudsNode* one = onStage(CloudsNode::nodeWithNumberOfClouds(1));
    EXPECT_TRUE(CGRectEqualToRect(static_cast<CCSprite*>(clouds(one).at(0))->textureRect(),
                                  m->textureRectForSpriteWithName("clouds", 1)));
}

// "clouds" with too few frames (or none) never crashes and keeps the count.
TEST_F(SceneClouds, TooFewCloudFramesFallBackToFrameZero) {
    const std::string image = writePNG("clouds.png", solid(128, 64, {255, 255, 255, 128}));
    SpriteManager::setSharedInstanceForTesting(plist::Value(plist::Dictionary{
        {"clouds", plist::Dictionary{{"image", image}, {"frames", plist::Array{rectDef(0, 0, 64, 32), rectDef(64, 0, 64, 32)}}}},
    }));
    ns::LogCapture log;
    ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(3));
    CloudsNode* many = onStage(CloudsNode::nodeWithNumberOfClouds(51));
    ASSERT_EQ(clouds(many).size(), 51u);
    for (CCNode* c : clouds(many))
        EXPECT_TRUE(CGRectEqualToRect(static_cast<CCSprite*>(c)->textureRect(), CGRectMake(0, 0, 64, 32)));
    EXPECT_TRUE(log.contains("\"clouds\" has no frame 3"));

    SpriteManager::setSharedInstanceForTesting(plist::Value(plist::Dictionary{
        {"clouds", plist::Dictionary{{"image", image}, {"frames", plist::Array{}}}},
    }));
    CloudsNode* none = onStage(CloudsNode::nodeWithNumberOfClouds(4));
    none->setNumberOfClouds(6);
    EXPECT_EQ(clouds(none).size(), 6u);
    tick(0.5f);
}

TEST_F(SceneClouds, MainSceneScaleFollowsTheWindowWidth) {
    struct Case {
        float portraitWidth, portraitHeight, scale;
    };
    const Case cases[] = {{320, 480, 0.8f}, {640, 960, 1.6f}, {768, 1024, 1.0f}, {320, 568, 1.0f}, {1536, 2048, 1.0f}};
    CCDirector* d = CCDirector::sharedDirector();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portraitHeight);
        d->setScreenSize(CGSizeMake(c.portraitWidth, c.portraitHeight));
        EXPECT_EQ(MainScene::scale(), c.scale);
        MainScene* scene = MainScene::node();
        EXPECT_EQ(scene->contentSize().width, c.portraitHeight);
        EXPECT_EQ(scene->contentSize().height, c.portraitWidth);
    }
    d->setScreenSize(CGSizeMake(768, 1024));
}

namespace {

std::shared_ptr<Zentor::Path2D> line(Zentor::Point2D a, Zentor::Point2D b) {
    auto p = std::make_shared<Zentor::PicewiseLinearPath2D>();
    p->addPoint(0, a);
    p->addPoint(1, b);
    p->normalizeLength();
    return p;
}

}  // namespace

TEST_F(SceneClouds, PathOverlayDrawsEachKindInItsColour) {
    auto runway = std::make_shared<Runway>();
    runway->addTaxiPath(line({100, 100}, {300, 100}), false);
    runway->addTaxiPath(line({100, 150}, {300, 150}), true);  // disabled: not drawn
    runway->taxiBackPaths.push_back(line({100, 200}, {300, 200}));
    runway->approachPath = line({100, 300}, {300, 300});
    runway->lineUpPath = line({100, 400}, {300, 400});
    auto airport = std::make_shared<Airport>();
    airport->runways.push_back(runway);
    airport->runways.push_back(nullptr);

    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(255, 255, 255, 255)));
    PathsNode* paths = PathsNode::node();
    paths->setAirport(airport);
    scene->addChild(paths, 1);
    CCDirector::sharedDirector()->runWithScene(scene);
    CCDirector::sharedDirector()->drawScene();
    Frame f(view_);
    EXPECT_EQ(rgb(f.atGL(200, 100)), "0,255,255");
    EXPECT_EQ(rgb(f.atGL(200, 150)), "255,255,255");
    EXPECT_EQ(rgb(f.atGL(200, 200)), "0,255,255");
    EXPECT_EQ(rgb(f.atGL(200, 300)), "0,0,0");
    EXPECT_EQ(rgb(f.atGL(200, 400)), "0,0,255");
    EXPECT_EQ(rgb(f.atGL(200, 120)), "255,255,255");
    // The landing roll: from the approach's end to the first taxi-back path's start.
    EXPECT_EQ(rgb(f.atGL(200, 250)), "0,255,0");
    CCDirector::sharedDirector()->end();
}

// Translucent texture pixels: the background sprite writes them as they are,
// a plain sprite blends them over what lies below.
TEST_F(SceneClouds, BackgroundSpriteDrawsOpaque) {
    CCTexture2D* texture = textureOf(solid(32, 32, {255, 0, 0, 128}));
    auto* background = ns::autoreleased(new BackgroundSprite);
    ASSERT_TRUE(background->initWithTexture(texture));
    background->setPosition(CGPointMake(100, 100));
    CCSprite* plain = CCSprite::spriteWithTexture(texture);
    plain->setPosition(CGPointMake(200, 100));

    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(255, 255, 255, 255)));
    scene->addChild(background, 1);
    scene->addChild(plain, 1);
    CCDirector::sharedDirector()->runWithScene(scene);
    CCDirector::sharedDirector()->drawScene();
    Frame f(view_);
    EXPECT_COLOR_NEAR(f.atGL(100, 100), 128, 0, 0, 1);
    EXPECT_COLOR_NEAR(f.atGL(200, 100), 255, 127, 127, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    CCDirector::sharedDirector()->end();
}
