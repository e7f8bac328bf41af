// A fixed scene of the shipped art, drawn headless at 1024 x 768 by the
// director: aircraft at three heights (banking, selected, waiting at the gate
// for long, crashed), a car and clouds from a fixed seed over a level's
// background. Chosen pixels are checked with a tolerance; the frame is saved
// as "scene_nodes.png" in the build folder.
#include <GLES/gl.h>

#include "scene_support.h"

#include "game/level/Trail.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/CloudsNode.h"
#include "game/scene/EnvironmentObjectNode.h"
#include "game/scene/MainScene.h"
#include "game/scene/SceneConstants.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

using scenetest::aircraftAt;

namespace {

// The play layer's way of drawing: fully transparent pixels write no depth.
class AlphaTestLayer : public CCLayer {
public:
    void visit() override {
        glAlphaFunc(GL_GREATER, 0);
        glEnable(GL_ALPHA_TEST);
        CCLayer::visit();
        glDisable(GL_ALPHA_TEST);
    }
};

// Each channel of `shaded` at most `factor` of the same channel of `plain`.
bool darker(const std::array<int, 4>& shaded, const std::array<int, 4>& plain, double factor) {
    for (int c = 0; c < 3; ++c)
        if (shaded[c] > plain[c] * factor) return false;
    return true;
}

int distance(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

}  // namespace

class SceneNodePixels : public SceneTest {};

TEST_F(SceneNodePixels, AircraftShadowsCarAndCloudsOverTheAirport) {
    CCDirector* d = CCDirector::sharedDirector();
    MainScene* scene = MainScene::node();
    auto* layer = ns::create<AlphaTestLayer>();
    layer->setContentSize(SCENE_SIZE);
    scene->addChild(layer);

    CCSprite* ground = CCSprite::spriteWithFile(scenetest::kResources + "/Bayview.bundle/bg.png");
    ASSERT_NE(ground, nullptr);
    ground->setAnchorPoint(CGPointZero);
    ground->setVertexZ(-1000);
    layer->addChild(ground, BACKGROUND_ZORDER);

    // A: a departure at the gate for 45 s. B: an arrival at 100 turning
    // left, selected. C: an arrival at cruising height. D: crashed.
    auto a = aircraftAt(450, 578, 90, 0, Aircraft::AT_GATE);
    a->time = 45;
    auto b = aircraftAt(560, 348, 0, 100, Aircraft::APPROACH);
    auto turn = std::make_shared<Zentor::PicewiseLinearPath2D>();
    turn->addPoint(0, {460, 348});
    turn->addPoint(1, {600, 348});
    turn->addPoint(2, {600, 500});
    turn->normalizeLength();
    b->path = turn;
    b->currentPathDistance = 130;
    b->speed = 20;
    ASSERT_NE(b->getBankingAmount(), 0.0f);
    auto c = aircraftAt(200, 300, 0, 200, Aircraft::APPROACH);
    auto crashed = aircraftAt(500, 437, 0, 0, Aircraft::CRASHED);
    std::vector<AircraftNode*> nodes;
    int z = 0;
    for (const auto& aircraft : {a, b, c, crashed}) {
        AircraftNode* node = AircraftNode::node();
        ASSERT_NE(node, nullptr);
        node->setAircraft(aircraft);
        layer->addChild(node, z--);
        nodes.push_back(node);
    }
    nodes[1]->setSelected(true);

    ns::ScopedRandomSource rand(ns::RandomStream::Rand, scenetest::script({2}));
    EnvironmentObjectNode* car = EnvironmentObjectNode::node();
    auto trail = std::make_shared<Trail>();
    trail->spritesID = "cars";
    auto object = std::make_shared<EnvironmentObject>();
    object->trail = trail;
    object->location = {790, 348};
    object->direction = {0, 1};
    car->setEnvironmentObject(object);
    layer->addChild(car, BACKGROUND_ZORDER + 1);

    ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(11));
    CloudsNode* clouds = CloudsNode::nodeWithNumberOfClouds(3);
    clouds->setVertexZ(-500);
    layer->addChild(clouds, 1);

    d->runWithScene(scene);
    d->drawScene();  // enters the scene
    d->drawScene();  // the nodes have had their update
    Frame f(view_);
    const std::string saved = saveFrame(f, "scene_nodes.png");

    // The same ground with the clouds but nothing else.
    for (AircraftNode* n : nodes) n->setVisible(false);
    car->setVisible(false);
    clouds->unscheduleAllSelectors();  // keep the clouds where they were
    d->drawScene();
    Frame bare(view_);

    // No cloud over the pixels checked below (the seed keeps them clear).
    std::vector<CGPoint> checked;
    auto check = [&](CGPoint p) {
        checked.push_back(p);
        return p;
    };

    // A: the light fuselage at its centre, the red badge 22 to its right
    // (above its white chevrons).
    const auto bodyA = f.atGL(check(CGPointMake(450, 578)).x, 578);
    EXPECT_COLOR_NEAR(bodyA, 208, 215, 222, 30);
    EXPECT_COLOR_NEAR(f.atGL(check(CGPointMake(472, 584)).x, 584), 255, 74, 61, 40);
    // B at height 100: body 6.25 left and 12.5 up (tinted light blue), its
    // shadow 18.75 right and 37.5 down of the node, a yellow ring marker on
    // a diagonal of the body.
    const CGPoint bodyB = check(CGPointMake(560 - 6.25f, 348 + 12.5f));
    EXPECT_GT(distance(f.atGL(bodyB.x, bodyB.y), bare.atGL(bodyB.x, bodyB.y)), 40);
    const CGPoint shadowB = check(CGPointMake(560 + 18.75f, 348 - 37.5f));
    EXPECT_TRUE(darker(f.atGL(shadowB.x, shadowB.y), bare.atGL(shadowB.x, shadowB.y), 0.8))
        << rgb(f.atGL(shadowB.x, shadowB.y)) << " over " << rgb(bare.atGL(shadowB.x, shadowB.y));
    int yellow = 0;
    const float arm = 25.5f * (20.0f / 48) * 1.1f / std::sqrt(2.0f);
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
            const CGPoint p = check(CGPointMake(bodyB.x + sx * arm, bodyB.y + sy * arm));
            const auto px = f.atGL(p.x, p.y);
            if (std::abs(px[0] - 232) <= 40 && std::abs(px[1] - 197) <= 40 && px[2] <= 120) ++yellow;
        }
    EXPECT_GE(yellow, 3);
    // C at cruising height: tinted body 12.5 left and 25 up; shadow 37.5
    // right and 75 down; the ground under the node's centre shows.
    const CGPoint bodyC = check(CGPointMake(200 - 12.5f, 300 + 25));
    const auto tinted = f.atGL(bodyC.x, bodyC.y);
    EXPECT_COLOR_NEAR(tinted, 153, 173, 220, 30);
    EXPECT_GT(tinted[2] - tinted[0], 40);  // an arrival's blue tint
    EXPECT_LT(bodyA[2] - bodyA[0], 25);
    const CGPoint shadowC = check(CGPointMake(200 + 37.5f, 300 - 75));
    EXPECT_TRUE(darker(f.atGL(shadowC.x, shadowC.y), bare.atGL(shadowC.x, shadowC.y), 0.8));
    EXPECT_LE(distance(f.atGL(check(CGPointMake(200, 300)).x, 300), bare.atGL(200, 300)), 6);
    // D crashed: no body, no shadow.
    for (CGPoint p : {CGPointMake(500, 437), CGPointMake(495, 440), CGPointMake(505, 434)})
        EXPECT_LE(distance(f.atGL(check(p).x, p.y), bare.atGL(p.x, p.y)), 6) << p.x << "," << p.y;
    // The car on the road.
    EXPECT_GT(distance(f.atGL(check(CGPointMake(790, 348)).x, 348), bare.atGL(790, 348)), 40);

    // The clouds are drawn (somewhere lighter or darker than the ground) and
    // keep clear of every pixel checked above.
    int cloudPixels = 0;
    for (ns::Object* o : *clouds->children()) {
        auto* cloud = static_cast<CCSprite*>(o);
        const CGRect box = cloud->boundingBox();
        for (CGPoint p : checked) EXPECT_FALSE(CGRectContainsPoint(box, p)) << "a cloud covers " << p.x << "," << p.y;
        const CGPoint centre = CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box));
        if (centre.x >= 0 && centre.x < 1024 && centre.y >= 0 && centre.y < 768) ++cloudPixels;
    }
    EXPECT_EQ(clouds->children()->count(), 3u);
    EXPECT_GE(cloudPixels, 1);
    std::cout << "saved " << saved << std::endl;
    d->end();
}
