// Ribbons (segments, fading, recycling) and motion streaks, on a headless
// view; the ribbon's clock only moves through update(), so time is exact.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_support.h"
#include "engine/misc/CCMotionStreak.h"
#include "engine/misc/CCRibbon.h"
#include "engine/support/CGPointExtension.h"

namespace {

class Ribbons : public EffectsTest {
protected:
    CCRibbon* ribbon(float fade, float length = 20) {
        const std::string image = writePNG("band.png", solid(32, 32, {255, 255, 255, 255}));
        CCRibbon* r = CCRibbon::ribbonWithWidth(4, image, length, ccc4(255, 128, 0, 255), fade);
        EXPECT_NE(r, nullptr);
        return r;
    }
    // Left and right vertex of point i of a segment.
    static std::array<float, 4> points(const CCRibbonSegment* s, unsigned i) {
        return {s->verts[i * 6], s->verts[i * 6 + 1], s->verts[i * 6 + 3], s->verts[i * 6 + 4]};
    }
    static GLubyte alphaOf(const CCRibbonSegment* s, unsigned i) { return s->colors[i * 8 + 3]; }
};

TEST_F(Ribbons, TheSecondPointMakesABandOfTwoPoints) {
    CCRibbon* r = ribbon(2);
    r->addPointAt(ccp(0, 0), 4);
    ASSERT_EQ(r->segments().size(), 1u);
    EXPECT_EQ(r->segments()[0]->end, 0u);  // the first point only starts the band
    r->update(0.5f);
    r->addPointAt(ccp(10, 0), 4);
    const CCRibbonSegment* s = r->segments()[0].get();
    ASSERT_EQ(s->end, 2u);
    // Moving right, the left side of the band is above the path.
    auto p0 = points(s, 0), p1 = points(s, 1);
    EXPECT_NEAR(p0[0], 0, 1e-5); EXPECT_NEAR(p0[1], 2, 1e-5); EXPECT_NEAR(p0[2], 0, 1e-5); EXPECT_NEAR(p0[3], -2, 1e-5);
    EXPECT_NEAR(p1[0], 10, 1e-5); EXPECT_NEAR(p1[1], 2, 1e-5); EXPECT_NEAR(p1[2], 10, 1e-5); EXPECT_NEAR(p1[3], -2, 1e-5);
    // v runs by distance / texture length; u is 0 on the left, 1 on the right.
    EXPECT_EQ(s->coords[0], 0); EXPECT_EQ(s->coords[1], 0); EXPECT_EQ(s->coords[2], 1); EXPECT_EQ(s->coords[3], 0);
    EXPECT_EQ(s->coords[4], 0); EXPECT_EQ(s->coords[5], 0.5f); EXPECT_EQ(s->coords[7], 0.5f);
    EXPECT_EQ(s->creationTime[0], 0);  // the clock minus the last interval
    EXPECT_EQ(s->creationTime[1], 0.5f);
}

TEST_F(Ribbons, TheFiftyFirstPointStartsASegmentRepeatingTheFiftieth) {
    CCRibbon* r = ribbon(100);
    for (int i = 0; i < 50; ++i) r->addPointAt(ccp(float(i) * 3, float(i % 2)), 4);
    ASSERT_EQ(r->segments().size(), 1u);
    EXPECT_EQ(r->segments()[0]->end, 50u);
    r->addPointAt(ccp(160, 0), 4);
    ASSERT_EQ(r->segments().size(), 2u);
    const CCRibbonSegment* full = r->segments()[0].get();
    const CCRibbonSegment* next = r->segments()[1].get();
    EXPECT_EQ(next->end, 2u);
    EXPECT_EQ(points(next, 0), points(full, 49));
    EXPECT_EQ(next->coords[1], full->coords[49 * 4 + 1]);
    EXPECT_EQ(next->creationTime[0], full->creationTime[49]);
}

TEST_F(Ribbons, PointsFadeWithTheirAge) {
    CCRibbon* r = ribbon(2);
    r->addPointAt(ccp(0, 0), 4);
    r->addPointAt(ccp(10, 0), 4);  // both points made at time 0
    r->update(1);
    r->addPointAt(ccp(20, 0), 4);  // made at time 1
    const CCRibbonSegment* s = r->segments()[0].get();
    render(r);
    EXPECT_EQ(alphaOf(s, 0), 127);  // 255 - 0.5 * 255, truncated
    EXPECT_EQ(alphaOf(s, 2), 255);
    EXPECT_EQ(s->colors[0], 255); EXPECT_EQ(s->colors[1], 128); EXPECT_EQ(s->colors[2], 0);
    EXPECT_EQ(s->begin, 0u);
    r->update(1.5f);  // time 2.5: the first two are gone, the third at 0.75
    render(r);
    EXPECT_EQ(alphaOf(s, 0), 0);
    EXPECT_EQ(alphaOf(s, 1), 0);
    EXPECT_EQ(alphaOf(s, 2), 63);
    EXPECT_EQ(s->begin, 2u);
}

TEST_F(Ribbons, NoFadeTimeAndNoTextureLengthStayFinite) {
    CCRibbon* r = ribbon(0, 0);
    r->addPointAt(ccp(0, 0), 4);
    r->addPointAt(ccp(10, 0), 4);
    r->addPointAt(ccp(30, 5), 4);
    EXPECT_EQ(r->texVPos(), 0);
    const CCRibbonSegment* s = r->segments()[0].get();
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isfinite(s->coords[i]));
    r->update(0.25f);
    render(r);
    // With no fade time every point has faded at once.
    EXPECT_EQ(s->begin, 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(alphaOf(s, i), 0);
    // A point added at the current time (age 0) fades at once too.
    r->addPointAt(ccp(40, 5), 4);
    render(r);
    EXPECT_EQ(s->begin, 4u);
}

TEST_F(Ribbons, FadedSegmentsAreRecycled) {
    CCRibbon* r = ribbon(1);
    for (int i = 0; i <= 51; ++i) r->addPointAt(ccp(float(i) * 3, 0), 4);
    ASSERT_EQ(r->segments().size(), 2u);
    const CCRibbonSegment* first = r->segments()[0].get();
    r->update(5);
    render(r);  // every point fades: the first segment's begin reaches 50
    EXPECT_FALSE(first->finished);
    render(r);  // and on the next draw it is finished
    EXPECT_TRUE(first->finished);
    r->addPointAt(ccp(200, 0), 4);
    ASSERT_EQ(r->segments().size(), 1u);
    ASSERT_EQ(r->deletedSegments().size(), 1u);
    EXPECT_EQ(r->deletedSegments()[0].get(), first);
    // Filling the second segment takes the recycled one back, reset.
    while (r->segments()[0]->end < 50) r->addPointAt(ccp(r->segments()[0]->end * 3.0f + 200, 0), 4);
    r->addPointAt(ccp(400, 0), 4);
    ASSERT_EQ(r->segments().size(), 2u);
    EXPECT_EQ(r->segments()[1].get(), first);
    EXPECT_EQ(first->end, 2u);
    EXPECT_EQ(first->begin, 0u);
    EXPECT_FALSE(first->finished);
    EXPECT_TRUE(r->deletedSegments().empty());
}

TEST_F(Ribbons, AStreakAddsPointsOnlyWhenItMovesFarEnough) {
    CCNode* parent = CCNode::node();
    parent->setPosition(ccp(100, 100));
    const std::string image = writePNG("band.png", solid(32, 32, {255, 255, 255, 255}));
    CCMotionStreak* streak = CCMotionStreak::streakWithFade(1, 5, image, 8, 16, ccc4(255, 255, 255, 255));
    ASSERT_NE(streak, nullptr);
    parent->addChild(streak);
    CCRibbon* r = streak->ribbon();
    streak->update(0.1f);  // far from (0, 0): the first point, at (100, 100)
    EXPECT_EQ(r->segments()[0]->end, 0u);
    streak->setPosition(ccp(3, 0));
    streak->update(0.1f);  // 3 points: less than the minimum segment
    EXPECT_EQ(r->segments()[0]->end, 0u);
    EXPECT_FLOAT_EQ(r->position().x, -103);
    EXPECT_FLOAT_EQ(r->position().y, -100);
    streak->setPosition(ccp(10, 0));
    streak->update(0.1f);
    ASSERT_EQ(r->segments()[0]->end, 2u);
    // The points are in world coordinates.
    EXPECT_NEAR(points(r->segments()[0].get(), 1)[0], 110, 1e-4);
    EXPECT_NEAR(r->currentTime(), 0.3f, 1e-6);
}

TEST_F(Ribbons, PictureOfAMotionStreak) {
    REQUIRE_RESOURCES();
    CCNode* root = CCNode::node();
    CCMotionStreak* streak = CCMotionStreak::streakWithFade(1.5f, 4, "streak.png", 24, 64, ccc4(90, 200, 255, 255));
    ASSERT_NE(streak, nullptr);
    root->addChild(streak);
    CGPoint at;
    for (int i = 0; i <= 60; ++i) {
        at = ccp(100 + float(i) * 9, 500 + 150 * std::sin(float(i) * 0.12f));
        streak->setPosition(at);
        streak->update(1 / 30.0f);
    }
    Frame f = render(root);
    savePicture(f, "motion_streak.png");
    // Bright at the head, along the middle of the band; fading towards the
    // tail; nothing far from the path.
    auto head = f.atGL(at.x - 9, 500 + 150 * std::sin(59 * 0.12f));
    EXPECT_GT(head[2], 150);
    auto tail = f.atGL(100 + 9 * 5, 500 + 150 * std::sin(5 * 0.12f));
    EXPECT_LT(tail[2], head[2]);
    EXPECT_EQ(rgb(f.atGL(380, 900)), "0,0,0");
}

}  // namespace
