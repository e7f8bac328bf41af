// CCProgressTimer: the radial and bar vertices worked out by hand, clamping,
// colours that follow the sprite, and the progress actions.
#include <cmath>

#include "engine/actions/CCProgressTimerActions.h"
#include "engine/nodes/CCProgressTimer.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "grid/grid_support.h"

namespace {

// Fixture whose timer() builds a fresh CCProgressTimer over a texture whose picture fills only
// part of its pixels, so the largest texture coordinates are below 1.
class ProgressTimer : public GridTest {
protected:
    // A 100 x 50 picture in a 128 x 64 texture: maxS 100/128, maxT 50/64.
    CCProgressTimer* timer() {
        // Every byte is 255, so each RGBA pixel is opaque white.
        std::vector<std::uint8_t> white(128 * 64 * 4, 255);
        auto* texture = ns::autoreleased(new CCTexture2D());
        // The content size 100 x 50 is smaller than the 128 x 64 pixels, which is what makes the
        // picture's right and bottom edges fall at kS and kT rather than at 1.
        EXPECT_TRUE(texture->initWithData(white.data(), kCCTexture2DPixelFormat_RGBA8888, 128, 64, CGSizeMake(100, 50)));
        return CCProgressTimer::progressWithTexture(texture);
    }
    // Both ratios are 0.78125: 100 / 128 and 50 / 64.
    static constexpr float kS = 100.0f / 128, kT = 50.0f / 64;
};

// One expected vertex: position in the timer's content space and the texture coordinate it should
// carry.
struct V {
    float x, y, u, v;
};

// Checks the count first with ASSERT, so a short vertex list stops the helper before it indexes
// past the end; positions are compared to 1e-3, texture coordinates to 1e-5, and each failure is
// labelled with its vertex index.
void expectVertices(const CCProgressTimer* t, const std::vector<V>& want) {
    ASSERT_EQ(t->vertexData().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const ccV2F_C4F_T2F& got = t->vertexData()[i];
        EXPECT_NEAR(got.vertices.x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(got.vertices.y, want[i].y, 1e-3) << i;
        EXPECT_NEAR(got.texCoords.u, want[i].u, 1e-5) << i;
        EXPECT_NEAR(got.texCoords.v, want[i].v, 1e-5) << i;
    }
}

TEST_F(ProgressTimer, RadialSweeps) {
    CCProgressTimer* t = timer();
    EXPECT_EQ(t->contentSize().width, 100);
    EXPECT_EQ(t->type(), kCCProgressTimerTypeRadialCCW);
    // Nothing until the percentage changes (a new timer is at 0).
    t->setPercentage(0);
    // Setting 0 on a timer already at 0 is not a change, so no vertices are built yet.
    EXPECT_EQ(t->vertexDataCount(), 0);

    // Clockwise at 25 %: centre, top middle, top-right corner, middle of the right edge.
    t->setType(kCCProgressTimerTypeRadialCW);
    t->setPercentage(25);
    // A quarter sweep from twelve o'clock ends at three o'clock, where the ray from the centre
    // (50, 25) meets the right edge at half height; v is 0 at the top because t grows downwards.
    expectVertices(t, {{50, 25, kS / 2, kT / 2}, {50, 50, kS / 2, 0}, {100, 50, kS, 0}, {100, 25, kS, kT / 2}});
    // The sprite is untouched, so every vertex takes opaque white.
    for (const ccV2F_C4F_T2F& v : t->vertexData()) EXPECT_EQ(v.colors, (ccColor4F{1, 1, 1, 1}));

    // Counter-clockwise at 25 %: the top-left corner, then the left edge.
    t->setType(kCCProgressTimerTypeRadialCCW);
    // Changing the type drops the vertices until the percentage changes again.
    EXPECT_EQ(t->vertexDataCount(), 0);
    // Passing through 25.5 makes the following 25 a real change, so the vertices are rebuilt.
    t->setPercentage(25.5f);
    t->setPercentage(25);
    expectVertices(t, {{50, 25, kS / 2, kT / 2}, {50, 50, kS / 2, 0}, {0, 50, 0, 0}, {0, 25, 0, kT / 2}});

    // Empty and full: the hit is the top middle, with 3 and 7 vertices.
    t->setPercentage(100);
    // A full sweep gives the centre, the starting top middle, the four corners and the top middle
    // again as the end point, seven in all.
    EXPECT_EQ(t->vertexDataCount(), 7);
    EXPECT_NEAR(t->vertexData()[6].vertices.x, 50, 1e-3);
    EXPECT_NEAR(t->vertexData()[6].vertices.y, 50, 1e-3);
    t->setPercentage(0);
    // At 0 only the centre, the start and the end remain, and the end is back at the top middle (y
    // 50).
    EXPECT_EQ(t->vertexDataCount(), 3);
    EXPECT_NEAR(t->vertexData()[2].vertices.y, 50, 1e-3);

    // Out of range is clamped.
    t->setPercentage(150);
    // 150 is stored as 100 and, below, -5 as 0.
    EXPECT_EQ(t->percentage(), 100);
    t->setPercentage(-5);
    EXPECT_EQ(t->percentage(), 0);

    // Mirrored sprite: texture coordinates flip, positions stay.
    t->sprite()->setFlipX(true);
    t->setType(kCCProgressTimerTypeRadialCW);
    t->setPercentage(25);
    // Flipping mirrors each u to kS - u: the top-right corner's kS becomes 0 and the centre's kS /
    // 2 stays, while x and y are unchanged.
    expectVertices(t, {{50, 25, kS / 2, kT / 2}, {50, 50, kS / 2, 0}, {100, 50, 0, 0}, {100, 25, 0, kT / 2}});

    // An anchor outside the picture: a defined sweep, finite vertices.
    for (float ax : {2.0f, -1.0f}) {
        CCProgressTimer* odd = timer();
        odd->setAnchorPoint(CGPointMake(ax, 0.5f));
        for (float p : {10.0f, 30.0f, 60.0f, 90.0f}) {
            odd->setPercentage(p);
            // ASSERT stops at the first bad percentage instead of reporting every vertex after it.
            ASSERT_GE(odd->vertexDataCount(), 3);
            ASSERT_LE(odd->vertexDataCount(), 7);
            for (const ccV2F_C4F_T2F& v : odd->vertexData()) {
                ASSERT_TRUE(std::isfinite(v.vertices.x) && std::isfinite(v.vertices.y));
                ASSERT_TRUE(std::isfinite(v.texCoords.u) && std::isfinite(v.texCoords.v));
            }
        }
    }
}

// At 50 % each bar covers half the picture: LR the left half (x 0 to 50, u 0 to kS/2), RL the
// right half, BT the bottom half (y 0 to 25, v kT/2 to kT) and TB the top half; the vertex order
// is checked exactly.
TEST_F(ProgressTimer, Bars) {
    struct Case {
        int type;
        std::vector<V> at50;
    };
    const Case cases[] = {
        {kCCProgressTimerTypeHorizontalBarLR, {{0, 50, 0, 0}, {0, 0, 0, kT}, {50, 50, kS / 2, 0}, {50, 0, kS / 2, kT}}},
        {kCCProgressTimerTypeHorizontalBarRL,
         {{50, 0, kS / 2, kT}, {50, 50, kS / 2, 0}, {100, 0, kS, kT}, {100, 50, kS, 0}}},
        {kCCProgressTimerTypeVerticalBarBT, {{0, 25, 0, kT / 2}, {0, 0, 0, kT}, {100, 25, kS, kT / 2}, {100, 0, kS, kT}}},
        {kCCProgressTimerTypeVerticalBarTB,
         {{0, 50, 0, 0}, {0, 25, 0, kT / 2}, {100, 50, kS, 0}, {100, 25, kS, kT / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh timer per case, so no vertices carry over from the previous type.
        CCProgressTimer* t = timer();
        t->setType(c.type);
        t->setPercentage(50);
        expectVertices(t, c.at50);
    }
}

// The sprite's colour and opacity reach the vertices the timer draws.
TEST_F(ProgressTimer, ColourChangesReachTheDrawnVertices) {
    CCProgressTimer* t = timer();
    t->setType(kCCProgressTimerTypeHorizontalBarLR);
    // A full left-to-right bar covers the whole picture.
    t->setPercentage(100);
    t->setPosition(CGPointMake(200, 200));
    run(t);
    Frame f = frame();
    // A point inside the drawn bar shows the white texture.
    EXPECT_EQ(rgb(f.atGL(230, 210)), "255,255,255");

    // Only the sprite's colour changes, with no new percentage, yet the next frame's vertices and
    // pixels are red.
    t->sprite()->setColor(ccc3(255, 0, 0));
    f = frame();
    EXPECT_EQ(t->vertexData()[0].colors, (ccColor4F{1, 0, 0, 1}));
    EXPECT_EQ(rgb(f.atGL(230, 210)), "255,0,0");
    t->sprite()->setOpacity(0);
    f = frame();
    // Opacity 0 reaches the vertex alpha, and the sampled pixel reads 0,0,0.
    EXPECT_EQ(t->vertexData()[3].colors.a, 0);
    EXPECT_EQ(rgb(f.atGL(230, 210)), "0,0,0");
}

TEST_F(ProgressTimer, Actions) {
    CCProgressTimer* t = timer();
    t->setPercentage(100);
    CCProgressTo* to = CCProgressTo::actionWithDuration(1, 40);
    to->startWithTarget(t);
    // From 0 to 40, halfway gives 20.
    to->update(0.5f);
    EXPECT_FLOAT_EQ(t->percentage(), 20);  // a full timer starts again from 0

    CCProgressFromTo* fromTo = CCProgressFromTo::actionWithDuration(2, 80, 20);
    fromTo->startWithTarget(t);
    // update takes the elapsed fraction, not seconds: 80 + (20 - 80) x 0.25 = 65.
    fromTo->update(0.25f);
    EXPECT_FLOAT_EQ(t->percentage(), 65);
    // reverse() swaps the ends to 20 to 80, so a quarter of the way gives 20 + 60 x 0.25 = 35, and
    // the duration stays 2.
    auto* back = static_cast<CCProgressFromTo*>(fromTo->reverse());
    back->startWithTarget(t);
    back->update(0.25f);
    EXPECT_FLOAT_EQ(t->percentage(), 35);
    EXPECT_EQ(back->duration(), 2);
    // The copy keeps the target of 40: started from 35, its end step lands on 40.
    ns::Ref<CCProgressTo> copy = ns::adopt(to->copy());
    copy->startWithTarget(t);
    copy->update(1);
    EXPECT_FLOAT_EQ(t->percentage(), 40);

    // Starting on a plain node is refused with this message.
    EXPECT_CC_ASSERT(CCProgressTo::actionWithDuration(1, 50)->startWithTarget(CCNode::node()),
                     "Progress: target must be a CCProgressTimer");
}

}  // namespace
