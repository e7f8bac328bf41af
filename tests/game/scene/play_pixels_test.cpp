// The play screen of a shipped level drawn headless at 1024 x 768 by the
// director: layer, HUD and command panel. Chosen pixels against the level's
// own pictures, the depth order of aircraft, clouds that hide nothing with
// their transparent parts, and the HUD and panel where the layout puts them.
// The frames are saved as "play_day.png", "play_fade.png" and
// "play_night.png" in the build folder.
#include "play_support.h"

#include "model_support.h"

#include "game/level/LevelBundle.h"
#include "game/scene/HUDNode.h"
#include "game/scene/MainScene.h"

using scenetest::aircraftAt;

namespace {

int distance(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

// A picture's pixel at a GL point of the 1024 x 768 scene.
std::array<int, 4> pictureAt(const cg::Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(767 - y));
    return {p[0], p[1], p[2], 255};
}

struct Diff {
    int inside = 0, outside = 0;
};

// Pixels that differ between two frames, inside the box and outside it
// (a margin of 2 around the box counts as neither).
Diff diff(const Frame& a, const Frame& b, CGRect box) {
    Diff d;
    const CGRect outer = CGRectMake(box.origin.x - 2, box.origin.y - 2, box.size.width + 4, box.size.height + 4);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            if (distance(a.atGL(float(x), float(y)), b.atGL(float(x), float(y))) <= 2) continue;
            const CGPoint p = CGPointMake(float(x) + 0.5f, float(y) + 0.5f);
            if (CGRectContainsPoint(box, p))
                ++d.inside;
            else if (!CGRectContainsPoint(outer, p))
                ++d.outside;
        }
    return d;
}

}  // namespace

class ScenePlayPixels : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (!view_) return;
        model_ = modeltest::makeModel(modeltest::makeAirport({modeltest::makeRunway09()}));
        scene_ = MainScene::node();
        layer_ = GameLayer::node();
        layer_->setAnchorPoint(CGPointZero);
        hud_ = HUDNode::node();
        panel_ = ControlNode::node();
        scene_->addChild(layer_.get(), 0);
        scene_->addChild(hud_.get(), 1);
        scene_->addChild(panel_.get(), 2);
        glue_ = ns::adopt(ns::make<PlayGlue>(layer_.get(), panel_.get(), model_));
    }
    void TearDown() override {
        if (view_) CCDirector::sharedDirector()->end();
        glue_ = nullptr;
        layer_ = nullptr;
        hud_ = nullptr;
        panel_ = nullptr;
        scene_ = nullptr;
        SceneTest::TearDown();
    }
    AircraftNode* show(const std::shared_ptr<Aircraft>& a) {
        AircraftNode* node = AircraftNode::node();
        node->setAircraft(a);
        layer_->addAircraftNode(node);
        node->update(0);
        return node;
    }
    Frame frame() {
        CCDirector::sharedDirector()->drawScene();
        return Frame(view_);
    }

    std::shared_ptr<GameModel> model_;
    ns::Ref<MainScene> scene_;
    ns::Ref<GameLayer> layer_;
    ns::Ref<HUDNode> hud_;
    ns::Ref<ControlNode> panel_;
    ns::Ref<PlayGlue> glue_;
};

TEST_F(ScenePlayPixels, ShippedLevelByDayAndNightWithHudAndPanel) {
    CCDirector* d = CCDirector::sharedDirector();
    LevelBundle* bundle = LevelBundle::bundleWithName("Bayview");
    ASSERT_NE(bundle, nullptr);
    auto bg = cg::loadImageFile(bundle->backgroundImagePath());
    auto night = cg::loadImageFile(bundle->nightImagePath());
    auto cloudArt = cg::loadImageFile(scenetest::kResources + "/clouds.png");
    ASSERT_TRUE(bg && night && cloudArt);
    layer_->setBackgroundImagePath(bundle->backgroundImagePath());
    layer_->setNightImagePath(bundle->nightImagePath());
    ns::ScopedRandomSource random(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>(5));
    ns::ScopedRandomSource rand(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>(5));
    layer_->showCloudsCount(2);

    // A at the gate on the ground, B at height 100 with its body over A's;
    // C at cruising height, selected; E on the grass under a cloud's corner.
    auto a = aircraftAt(600, 250, 90, 0, Aircraft::AT_GATE);
    a->time = 10;
    auto b = aircraftAt(600 + 6.25f, 250 - 12.5f, 30, 100, Aircraft::APPROACH);
    auto c = model_->aircraft.emplace_back(aircraftAt(300, 420, 0, 200, Aircraft::APPROACH));
    c->time = 5;
    auto e = aircraftAt(200, 150, 135, 0, Aircraft::AT_GATE);
    AircraftNode* nodeA = show(a);
    AircraftNode* nodeB = show(b);
    glue_->select(show(c));
    show(e);
    glue_->step();
    ASSERT_EQ(panel_->buttons().size(), 2u);

    // The first cloud's lower-left corner (transparent in the art) over E;
    // the other far from everything checked.
    CCSprite* cloud = static_cast<CCSprite*>(layer_->cloudsNode()->children()->objectAtIndex(0));
    CCSprite* other = static_cast<CCSprite*>(layer_->cloudsNode()->children()->objectAtIndex(1));
    const CGRect art = cloud->textureRect();
    ASSERT_EQ(cloudArt->pixel(std::uint32_t(art.origin.x + 7), std::uint32_t(art.origin.y + art.size.height - 7))[3], 0);
    cloud->setPosition(CGPointMake(200 - 7 + art.size.width / 2, 150 - 7 + art.size.height / 2));
    other->setPosition(CGPointMake(850, 560));
    model_->elapsedTime = GameTime(1, 9);
    hud_->refresh(*model_);

    d->setAnimationInterval(0.1);
    d->runWithScene(scene_.get());
    const Frame day = frame();
    saveFrame(day, "play_day.png");

    // The ground shows the day picture.
    const int gx = 150, gy = 500;
    EXPECT_LE(distance(day.atGL(gx, gy), pictureAt(*bg, gx, gy)), 3) << rgb(day.atGL(gx, gy));
    EXPECT_LE(distance(day.atGL(400, 600), pictureAt(*bg, 400, 600)), 3);

    // B (height 100) covers A (height 0) whatever their z-order: B was added
    // after A and lies below it in the child order.
    ASSERT_LT(nodeB->zOrder(), nodeA->zOrder());
    const auto both = day.atGL(600, 250);
    nodeA->setVisible(false);
    const auto onlyB = frame().atGL(600, 250);
    nodeA->setVisible(true);
    nodeB->setVisible(false);
    const auto onlyA = frame().atGL(600, 250);
    nodeB->setVisible(true);
    EXPECT_GT(distance(onlyA, onlyB), 20) << "the pixel tells the two apart";
    EXPECT_LE(distance(both, onlyB), 3) << rgb(both) << " vs " << rgb(onlyB);
    layer_->removeAircraftNode(nodeA);
    layer_->removeAircraftNode(nodeB);
    nodeB = show(b);
    nodeA = show(a);
    ASSERT_LT(nodeA->zOrder(), nodeB->zOrder());
    EXPECT_LE(distance(frame().atGL(600, 250), onlyB), 3);

    // The cloud's transparent corner over E hides nothing.
    const Frame clouded = frame();
    cloud->setVisible(false);
    const Frame clear = frame();
    cloud->setVisible(true);
    for (CGPoint p : {CGPointMake(200, 150), CGPointMake(197, 147), CGPointMake(203, 153)})
        EXPECT_LE(distance(clouded.atGL(p.x, p.y), clear.atGL(p.x, p.y)), 2) << p.x << "," << p.y;
    // ... while its middle does show.
    EXPECT_GT(distance(clouded.atGL(cloud->position().x, cloud->position().y),
                       clear.atGL(cloud->position().x, cloud->position().y)),
              10);

    // The HUD and the panel where the layout puts them: hiding each element
    // changes pixels inside its box and nowhere else.
    const float W = 1024, H = 768, k = hud_->elementScale();
    struct Element {
        const char* what;
        CCNode* node;
        CGRect box;
        int atLeast;
    };
    const CGRect first = panel_->buttons()[0]->boundingBox();
    const Element elements[] = {
        {"bar", hud_->barSprite(), CGRectMake(0, H - 48, W, 48), 20000},
        {"day label", hud_->dayLabel(), hud_->dayLabel()->boundingBox(), 100},
        {"cash label", hud_->salaryLabel(), hud_->salaryLabel()->boundingBox(), 100},
        {"clock", hud_->timeLabel(), CGRectMake(W - 115 * k - 42 * k, 26 * k - 18 * k, 84 * k, 36 * k), 40},
        {"timer", hud_->timerSprite(), CGRectMake(W - 300 * k, 0, 300 * k, 64 * k), 3000},
        {"quit", hud_->quitButton(), CGRectMake(0, 0, 112 * k, 48 * k), 1000},
        {"first command", panel_->buttons()[0].get(),
         CGRectMake(W - 42.666668f - 176, H - 85.333336f - 52, 176, 52), 5000},
        {"second command", panel_->buttons()[1].get(),
         CGRectMake(W - 42.666668f - 176, H - 85.333336f - 52 - 21.333334f - 52, 176, 52), 5000},
    };
    EXPECT_NEAR(CGRectGetMaxY(first), H - 85.333336f, 1e-3);
    EXPECT_TRUE(CGRectContainsPoint(elements[3].box, hud_->timeLabel()->position()));
    const Frame all = frame();
    for (const Element& el : elements) {
        SCOPED_TRACE(el.what);
        el.node->setVisible(false);
        const Diff changed = diff(all, frame(), el.box);
        el.node->setVisible(true);
        EXPECT_GE(changed.inside, el.atLeast);
        EXPECT_EQ(changed.outside, 0);
    }

    // Night: halfway the ground lies between the two pictures, at the end it
    // is the night picture.
    layer_->setNight(1.0f);
    model_->elapsedTime = GameTime(1, 22);
    hud_->refresh(*model_);
    advance(5.05);
    const Frame fade = frame();
    saveFrame(fade, "play_fade.png");
    for (CGPoint p : {CGPointMake(gx, gy), CGPointMake(400, 600), CGPointMake(950, 400)}) {
        const auto mid = fade.atGL(p.x, p.y), dayPx = pictureAt(*bg, int(p.x), int(p.y)),
                   nightPx = pictureAt(*night, int(p.x), int(p.y));
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_GE(mid[ch], std::min(dayPx[ch], nightPx[ch]) - 3) << p.x << "," << p.y << " channel " << ch;
            EXPECT_LE(mid[ch], std::max(dayPx[ch], nightPx[ch]) + 3) << p.x << "," << p.y << " channel " << ch;
            EXPECT_NEAR(mid[ch], (dayPx[ch] + nightPx[ch]) / 2, 20);
        }
    }
    advance(5.5);
    const Frame dark = frame();
    saveFrame(dark, "play_night.png");
    EXPECT_FALSE(layer_->isNightDayTransition());
    EXPECT_LE(distance(dark.atGL(gx, gy), pictureAt(*night, gx, gy)), 3) << rgb(dark.atGL(gx, gy));
    EXPECT_LE(distance(dark.atGL(400, 600), pictureAt(*night, 400, 600)), 3);
    EXPECT_EQ(hud_->timeLabel()->string(), "10:00 pm");
}
