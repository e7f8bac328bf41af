// Sprites, labels and colour layers without children draw their corners
// already placed in their parent's space, under the parent's GL matrix.
// Each case draws such a leaf inside a turned, moved parent, and the same
// leaf again with an empty child (which sends it through its own GL
// matrix): the two pictures must match. A subclass with a draw of its own
// keeps it.
#include "sprite_support.h"

#include <cstdlib>
#include <functional>

#include "engine/labels/CCLabel.h"
#include "engine/nodes/CCCamera.h"
#include "engine/nodes/CCLayer.h"

namespace {

// Pixels whose channels differ by more than 2 between the two frames.
int differingPixels(const Frame& a, const Frame& b) {
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        bool off = false;
        for (int c = 0; c < 4; ++c) off |= std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 2;
        differing += off;
    }
    return differing;
}

// Pixels that are not the opaque black the frame is cleared to.
int drawnPixels(const Frame& f) {
    int drawn = 0;
    for (std::size_t i = 0; i < f.pixels.size(); i += 4)
        drawn += f.pixels[i] != 0 || f.pixels[i + 1] != 0 || f.pixels[i + 2] != 0;
    return drawn;
}

// A sprite that draws its quad twice over, by a draw of its own.
class DoubleSprite : public CCSprite {
public:
    void draw() override {
        ++draws;
        CCSprite::draw();
        glPushMatrix();
        glTranslatef(0, contentSize().height + 4, 0);
        CCSprite::draw();
        glPopMatrix();
    }
    int draws = 0;
};

}  // namespace

class LeafDrawing : public SpriteTest {
public:
    // A 40 x 24 texture, a colour per quarter, so that turns and flips show.
    CCTexture2D* quarters() {
        return textureOf(patternImage(40, 24, [](unsigned x, unsigned y) {
            const std::uint8_t r = x < 20 ? 255 : 0, g = y < 12 ? 255 : 60;
            return std::array<std::uint8_t, 4>{r, g, 128, 255};
        }));
    }

protected:
    // The parent the leaf is drawn in: moved and turned, so that its own GL
    // matrix is not the identity.
    CCNode* parentOf(CCNode* leaf) {
        CCNode* parent = CCNode::node();
        parent->setPosition(CGPointMake(180, 260));
        parent->setRotation(12);
        parent->setScale(1.25f);
        parent->addChild(leaf);
        return parent;
    }

    // The parent's frame with the leaf as it is, then with an empty child
    // under the leaf; both must show something and match.
    void expectSamePicture(CCNode* leaf) {
        CCNode* parent = parentOf(leaf);
        const Frame placed = render(parent);
        leaf->addChild(CCNode::node());
        const Frame transformed = render(parent);
        EXPECT_GT(drawnPixels(transformed), 100);
        EXPECT_EQ(differingPixels(placed, transformed), 0);
    }
};

TEST_F(LeafDrawing, LeavesMatchThePictureThroughTheirOwnMatrix) {
    struct Case {
        const char* name;
        std::function<CCNode*(LeafDrawing&)> make;
    };
    const Case cases[] = {
        {"sprite at a position",
         [](LeafDrawing& t) {
             CCSprite* s = CCSprite::spriteWithTexture(t.quarters());
             s->setPosition(CGPointMake(30, 40));
             return s;
         }},
        {"sprite turned and scaled about an anchor",
         [](LeafDrawing& t) {
             CCSprite* s = CCSprite::spriteWithTexture(t.quarters());
             s->setPosition(CGPointMake(-20, 70));
             s->setAnchorPoint(CGPointMake(0.25f, 0.75f));
             s->setRotation(-35);
             s->setScaleX(1.5f);
             s->setScaleY(-0.75f);
             return s;
         }},
        {"sprite mirrored, anchor not relative, half opaque",
         [](LeafDrawing& t) {
             CCSprite* s = CCSprite::spriteWithTexture(t.quarters());
             s->setIsRelativeAnchorPoint(false);
             s->setFlipX(true);
             s->setFlipY(true);
             s->setOpacity(128);
             s->setPosition(CGPointMake(10, -30));
             return s;
         }},
        {"sprite showing part of its texture",
         [](LeafDrawing& t) {
             CCSprite* s = CCSprite::spriteWithTexture(t.quarters(), CGRectMake(10, 6, 20, 12));
             s->setPosition(CGPointMake(50, 10));
             s->setRotation(90);
             return s;
         }},
        {"label",
         [](LeafDrawing&) {
             CCLabel* l = CCLabel::labelWithString("Velmora", "Helvetica", 24);
             l->setPosition(CGPointMake(40, 20));
             l->setRotation(20);
             return l;
         }},
        {"colour layer",
         [](LeafDrawing&) {
             CCColorLayer* c = CCColorLayer::layerWithColor(ccc4(40, 200, 90, 255), 60, 30);
             c->setPosition(CGPointMake(-40, -50));
             c->setRotation(33);
             return c;
         }},
        {"colour layer, half opaque, scaled",
         [](LeafDrawing&) {
             CCColorLayer* c = CCColorLayer::layerWithColor(ccc4(250, 120, 30, 140), 50, 50);
             c->setScale(0.6f);
             c->setPosition(CGPointMake(20, 20));
             return c;
         }},
        {"sprite with a moved camera",
         [](LeafDrawing& t) {
             CCSprite* s = CCSprite::spriteWithTexture(t.quarters());
             s->setPosition(CGPointMake(30, 40));
             s->camera()->setEye(15, -10, 400);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamePicture(c.make(*this));
    }
}

// A subclass that draws by a draw of its own is drawn by it, leaf or not.
TEST_F(LeafDrawing, SubclassesWithTheirOwnDrawKeepIt) {
    auto* own = ns::autoreleased(new DoubleSprite());
    ASSERT_TRUE(own->initWithTexture(quarters()));
    own->setPosition(CGPointMake(0, 0));
    CCNode* parent = parentOf(own);
    const Frame leaf = render(parent);
    EXPECT_EQ(own->draws, 1);
    own->addChild(CCNode::node());
    const Frame withChild = render(parent);
    EXPECT_EQ(own->draws, 2);
    EXPECT_EQ(differingPixels(leaf, withChild), 0);

    // Both copies are on screen: twice what the plain sprite covers.
    CCSprite* plain = CCSprite::spriteWithTexture(quarters());
    const Frame single = render(parentOf(plain));
    EXPECT_GT(drawnPixels(leaf), drawnPixels(single) * 3 / 2);
}
