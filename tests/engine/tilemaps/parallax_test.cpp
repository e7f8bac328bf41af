// The parallax node's placement rule, and a picture of an isometric map
// scrolled under a parallax node.
#include <gtest/gtest.h>

#include "engine/nodes/CCParallaxNode.h"
#include "engine/support/CGPointExtension.h"
#include "tmx_support.h"

namespace {

class Parallax : public TileMapTest {
protected:
    // Counts the placements the node makes.
    class Counting : public CCNode {
    public:
        void setPosition(CGPoint p) override {
            ++moves;
            CCNode::setPosition(p);
        }
        int moves = 0;
    };
};

TEST_F(Parallax, ChildrenFollowTheirRatioOfTheAbsolutePosition) {
    CCNode* world = CCNode::node();
    world->setPosition(ccp(60, 30));
    CCParallaxNode* parallax = CCParallaxNode::node();
    world->addChild(parallax);
    parallax->setPosition(ccp(40, 10));  // absolute (100, 40)
    auto* half = ns::create<Counting>();
    auto* still = ns::create<Counting>();
    auto* fast = ns::create<Counting>();
    parallax->addChild(half, 0, ccp(0.5f, 0), ccp(10, 0));
    parallax->addChild(still, 1, ccp(0, 0), ccp(5, 5));
    parallax->addChild(fast, 2, ccp(2, 1), CGPointZero);
    // Added at offset + ratio x the node's own position.
    EXPECT_EQ(half->position().x, 10 + 0.5f * 40);
    EXPECT_EQ(fast->position().y, 10);

    const struct {
        CGPoint own;
        CGPoint half, still, fast;
    } table[] = {
        {{40, 10}, {-40, -40}, {-95, -35}, {100, 0}},  // absolute (100, 40)
        {{0, 0}, {-20, -30}, {-55, -25}, {60, 0}},     // absolute (60, 30)
        {{-60, -30}, {10, 0}, {5, 5}, {0, 0}},         // absolute (0, 0): everything at its offset
    };
    for (const auto& row : table) {
        parallax->setPosition(row.own);
        parallax->visit();
        EXPECT_EQ(half->position().x, row.half.x);
        EXPECT_EQ(half->position().y, row.half.y);
        EXPECT_EQ(still->position().x, row.still.x);
        EXPECT_EQ(still->position().y, row.still.y);
        EXPECT_EQ(fast->position().x, row.fast.x);
        EXPECT_EQ(fast->position().y, row.fast.y);
    }
    EXPECT_EQ(parallax->absolutePosition().x, 0);

    // No movement, no placement.
    const int moves = half->moves;
    parallax->visit();
    EXPECT_EQ(half->moves, moves);
}

TEST_F(Parallax, FirstVisitAtTheStartMarkAndRemovals) {
    CCParallaxNode* parallax = CCParallaxNode::node();
    parallax->setPosition(ccp(-100, -100));
    auto* child = ns::create<Counting>();
    parallax->addChild(child, 0, ccp(0.5f, 0.5f), ccp(1, 2));
    const CGPoint placed = child->position();
    parallax->visit();  // the absolute position equals the start mark: nothing moves
    EXPECT_EQ(child->position().x, placed.x);
    EXPECT_EQ(child->position().y, placed.y);

    // A child added the plain way is refused; one that is not registered
    // (added as a child of another kind) still leaves on removal.
    EXPECT_CC_ASSERT(parallax->addChild(CCNode::node(), 0, 0), "ParallaxNode: use addChild:z:parallaxRatio:positionOffset instead");
    EXPECT_CC_ASSERT(parallax->addChild(nullptr, 0, ccp(1, 1), CGPointZero), "Argument must be non-nil");
    parallax->removeChild(child, true);
    EXPECT_TRUE(parallax->parallaxArray().empty());
    EXPECT_EQ(parallax->children()->count(), 0u);

    // Remove-all drops the registrations too: the next visit reaches no
    // removed child.
    bool gone = false;
    struct Watched : Counting {
        bool* flag = nullptr;
        ~Watched() override {
            if (flag) *flag = true;
        }
    };
    auto* w = new Watched();
    w->init();
    w->flag = &gone;
    parallax->addChild(w, 0, ccp(1, 1), CGPointZero);
    w->release();
    parallax->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(parallax->parallaxArray().empty());
    parallax->setPosition(ccp(5, 5));
    parallax->visit();
}

TEST_F(Parallax, PictureOfAnIsometricMapUnderAParallaxNode) {
    // Tiles of 64 x 32: diamonds of four colours, clear around them.
    const int tw = 64, th = 32;
    const std::array<std::array<std::uint8_t, 4>, 4> colours = {
        {{123, 160, 91, 255}, {63, 127, 181, 255}, {168, 169, 164, 255}, {232, 197, 71, 255}}};
    writePNG("iso.png", patternImage(256, 32, [&](unsigned x, unsigned y) {
                 const int i = int(x) / tw;
                 const float dx = std::abs(float(int(x) % tw) + 0.5f - tw / 2.0f) / (tw / 2.0f);
                 const float dy = std::abs(float(y) + 0.5f - th / 2.0f) / (th / 2.0f);
                 if (dx + dy > 1) return std::array<std::uint8_t, 4>{0, 0, 0, 0};
                 auto c = colours[std::size_t(i)];
                 if (dx + dy > 0.9f) c = {40, 40, 40, 255};  // a dark rim
                 return c;
             }));
    const int w = 12, h = 12;
    std::vector<std::uint32_t> ground(w * h), marks(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool water = (x - 6) * (x - 6) + (y - 5) * (y - 5) < 8;
            ground[std::size_t(x + y * w)] = water ? 2 : ((x + y) % 5 == 0 ? 3 : 1);
            if (x == y || x + y == w - 1) marks[std::size_t(x + y * w)] = 4;
        }
    const std::string body = " <tileset name=\"iso\" firstgid=\"1\" tilewidth=\"64\" tileheight=\"32\">\n"
                             "  <image source=\"iso.png\"/>\n </tileset>\n" +
                             tmx::layer("ground", w, h, ground, tmx::Encoding::Gzip) +
                             tmx::layer("marks", w, h, marks, tmx::Encoding::Zlib);
    CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile(writeText("iso.tmx", tmx::map("isometric", w, h, tw, th, body)));
    ASSERT_NE(map, nullptr);

    // A backdrop that moves at a fifth of the speed, and the map at full speed.
    CCColorLayer* sky = CCColorLayer::layerWithColor(ccc4(20, 30, 60, 255));
    sky->setContentSize(CGSizeMake(2000, 2000));
    CCNode* root = CCNode::node();
    CCParallaxNode* parallax = CCParallaxNode::node();
    root->addChild(parallax);
    parallax->addChild(sky, -1, ccp(0.2f, 0.2f), ccp(-400, -400));
    parallax->addChild(map, 0, ccp(1, 1), ccp(0, 250));
    parallax->setPosition(ccp(-20, 20));
    Frame f = render(root);
    savePicture(f, "tilemap_isometric_parallax.png");

    // The map's top corner cell (0, 0) sits at (352, 352) in the map, its
    // diamond centred 32 right and 16 up of that; the map is at (−20, 270).
    auto atCell = [&](int x, int y) {
        const CGPoint p = map->layerNamed("ground")->positionAt(CGPointMake(float(x), float(y)));
        return f.atGL(p.x + 32 - 20, p.y + 16 + 270);
    };
    EXPECT_EQ(rgb(atCell(1, 0)), "123,160,91");  // grass
    EXPECT_EQ(rgb(atCell(7, 5)), "63,127,181");  // water
    EXPECT_EQ(rgb(atCell(3, 3)), "232,197,71");  // a mark above the ground
    // The sky shows far from the map.
    EXPECT_EQ(rgb(f.atGL(20, 1000)), "20,30,60");
}

}  // namespace
