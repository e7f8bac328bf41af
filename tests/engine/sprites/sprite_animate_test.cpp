// Actions on sprites: CCAnimate (frame choice, restoring the original frame,
// reverse and copy, empty animations), the flip actions and a fade on a
// sprite in a sheet.
#include "sprite_support.h"

#include "engine/actions/CCAnimate.h"
#include "engine/sprites/CCAnimation.h"
#include "engine/actions/CCInstantAction.h"
#include "engine/sprites/CCSpriteFrame.h"

class SpriteActions : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        texture_ = textureOf(solid(128, 32, {255, 255, 255, 255}));
        // Four 16 x 16 frames, the first trimmed with an offset.
        animation_ = CCAnimation::animationWithName("spin", 0.25f);
        animation_->addFrame(CCSpriteFrame::frameWithTexture(texture_, CGRectMake(0, 0, 12, 10), CGPointMake(1, -1),
                                                             CGSizeMake(16, 16)));
        for (int i = 1; i < 4; ++i) animation_->addFrameWithTexture(texture_, CGRectMake(16.0f * float(i), 0, 16, 16));
        sprite_ = CCSprite::spriteWithTexture(texture_, CGRectMake(96, 16, 20, 8));
    }
    float shownX() const { return sprite_->textureRect().origin.x; }

    CCTexture2D* texture_ = nullptr;
    CCAnimation* animation_ = nullptr;
    CCSprite* sprite_ = nullptr;
};

// Frame floor(n * t), the last one at t = 1; stopping restores the frame the
// sprite had, when asked to.
TEST_F(SpriteActions, AnimateChoosesFramesAndRestores) {
    CCAnimate* animate = CCAnimate::actionWithAnimation(animation_);
    EXPECT_FLOAT_EQ(animate->duration(), 1.0f);
    EXPECT_TRUE(animate->restoreOriginalFrame());
    animate->startWithTarget(sprite_);
    struct Step {
        float t;
        float x;
    } steps[] = {{0, 0}, {0.24f, 0}, {0.25f, 16}, {0.5f, 32}, {0.99f, 48}, {1, 48}};
    for (const Step& s : steps) {
        animate->update(s.t);
        EXPECT_FLOAT_EQ(shownX(), s.x) << "t " << s.t;
    }
    animate->update(0);
    EXPECT_FLOAT_EQ(sprite_->offsetPosition().x, 2 + 1);  // the trimmed first frame
    animate->stop();
    EXPECT_FLOAT_EQ(shownX(), 96);
    EXPECT_FLOAT_EQ(sprite_->contentSize().width, 20);
    EXPECT_FLOAT_EQ(sprite_->offsetPosition().x, 0);

    CCAnimate* keep = CCAnimate::actionWithAnimation(animation_, false);
    keep->startWithTarget(sprite_);
    keep->update(0.6f);
    keep->stop();
    EXPECT_FLOAT_EQ(shownX(), 32);
}

// Run by the action manager: the frames follow the time; at the end the
// manager stops the action, which restores the frame. Removing the action
// from the manager does not stop it, so nothing is restored.
TEST_F(SpriteActions, AnimateRunByTheManager) {
    CCActionManager* manager = CCActionManager::sharedManager();
    manager->addAction(CCAnimate::actionWithAnimation(animation_), sprite_, false);
    manager->update(0);  // the first step counts no time
    EXPECT_FLOAT_EQ(shownX(), 0);
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(shownX(), 32);
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(shownX(), 96);  // done, stopped, restored
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(sprite_), 0u);

    CCAnimate* a = CCAnimate::actionWithAnimation(animation_);
    manager->addAction(a, sprite_, false);
    manager->update(0);
    manager->update(0.3f);
    EXPECT_FLOAT_EQ(shownX(), 16);
    manager->removeAction(a);
    EXPECT_FLOAT_EQ(shownX(), 16);
}

// An animation without frames shows nothing and never reads a frame.
TEST_F(SpriteActions, AnimateWithoutFrames) {
    CCAnimation* empty = CCAnimation::animationWithName("none", 0.1f);
    CCAnimate* a = CCAnimate::actionWithAnimation(empty);
    EXPECT_FLOAT_EQ(a->duration(), kCCIntervalMinDuration);
    CCActionManager::sharedManager()->addAction(a, sprite_, false);
    CCActionManager::sharedManager()->update(0);
    CCActionManager::sharedManager()->update(0.1f);
    EXPECT_FLOAT_EQ(shownX(), 96);
    CCAnimate* timed = CCAnimate::actionWithDuration(2, empty, false);
    timed->startWithTarget(sprite_);
    for (float t : {0.0f, 0.5f, 1.0f}) timed->update(t);
    EXPECT_FLOAT_EQ(shownX(), 96);
    EXPECT_NO_THROW(timed->reverse());
}

TEST_F(SpriteActions, AnimateReverseCopyAndErrors) {
    CCAnimate* a = CCAnimate::actionWithDuration(3, animation_, false);
    CCAnimate* r = a->reverse();
    EXPECT_FLOAT_EQ(r->duration(), 3);
    EXPECT_FALSE(r->restoreOriginalFrame());
    ASSERT_NE(r->animation(), animation_);
    EXPECT_EQ(r->animation()->name(), "spin");
    EXPECT_FLOAT_EQ(r->animation()->delay(), 0.25f);
    ASSERT_EQ(r->animation()->frames()->count(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        CCSpriteFrame* original = animation_->frameAtIndex(3 - i);
        CCSpriteFrame* reversed = r->animation()->frameAtIndex(i);
        EXPECT_NE(reversed, original);  // copies
        EXPECT_TRUE(CGRectEqualToRect(reversed->rect(), original->rect()));
        EXPECT_TRUE(CGPointEqualToPoint(reversed->offset(), original->offset()));
    }
    r->startWithTarget(sprite_);
    r->update(0);
    EXPECT_FLOAT_EQ(shownX(), 48);

    ns::Ref<CCAnimate> c = ns::adopt(a->copy());
    EXPECT_EQ(c->animation(), animation_);
    EXPECT_FLOAT_EQ(c->duration(), 3);
    EXPECT_FALSE(c->restoreOriginalFrame());

    EXPECT_CC_ASSERT(CCAnimate::actionWithAnimation(nullptr), "Animate: argument Animation must be non-nil");
    EXPECT_CC_ASSERT(CCAnimate::actionWithDuration(1, nullptr, true), "Animate: argument Animation must be non-nil");
    EXPECT_CC_ASSERT(CCAnimate::actionWithAnimation(animation_)->startWithTarget(CCNode::node()),
                     "Animate: target must be a CCSprite");
}

// A repeated animation in a sheet: each repetition starts again from the
// first frame and the quads in the atlas follow.
TEST_F(SpriteActions, AnimateInASheetInsideARepeat) {
    CCSpriteSheet* sheet = CCSpriteSheet::spriteSheetWithTexture(texture_);
    CCSprite* s = sheet->createSpriteWithRect(CGRectMake(96, 16, 20, 8));
    sheet->addChild(s);
    CCRepeat* repeat = CCRepeat::actionWithAction(CCAnimate::actionWithAnimation(animation_, false), 2);
    repeat->startWithTarget(s);
    repeat->update(0.4f);  // late in the first repetition
    EXPECT_FLOAT_EQ(s->textureRect().origin.x, 48);
    repeat->update(0.6f);  // into the second repetition
    EXPECT_FLOAT_EQ(s->textureRect().origin.x, 0);
    sheet->draw();
    const auto& q = sheet->textureAtlas()->quads()[s->atlasIndex()];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, 12.0f / 128);
}

// The flip actions mirror the sprite when started; their reverses flip back.
TEST_F(SpriteActions, FlipActions) {
    CCActionManager* manager = CCActionManager::sharedManager();
    // Started at once, also on a sprite that is not running; stepped only
    // where the target runs.
    auto run = [&](CCAction* a) { manager->addAction(a, sprite_, false); };
    run(CCFlipX::actionWithFlipX(true));
    EXPECT_TRUE(sprite_->flipX());
    EXPECT_FLOAT_EQ(sprite_->quad().tl.texCoords.u, (96.0f + 20) / 128);
    run(CCFlipY::actionWithFlipY(true));
    EXPECT_TRUE(sprite_->flipY());
    EXPECT_FLOAT_EQ(sprite_->quad().tl.texCoords.v, 24.0f / 32);
    manager->update(0);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(sprite_), 0u);

    CCFiniteTimeAction* flipBack = CCSequence::actions(
        {CCDelayTime::actionWithDuration(1), CCFlipX::actionWithFlipX(true)->reverse(), nullptr});
    run(flipBack);
    manager->update(0);
    EXPECT_TRUE(sprite_->flipX());
    manager->update(1);
    EXPECT_FALSE(sprite_->flipX());
    EXPECT_FLOAT_EQ(sprite_->quad().tl.texCoords.u, 96.0f / 128);

    run(CCFlipY::actionWithFlipY(true)->reverse());
    EXPECT_FALSE(sprite_->flipY());
    ns::Ref<CCFlipX> copy = ns::adopt(CCFlipX::actionWithFlipX(true)->copy());
    run(copy);
    EXPECT_TRUE(sprite_->flipX());
}

// Colour actions reach a sprite in a sheet through its colour interface and
// land in the atlas at once.
TEST_F(SpriteActions, FadeAndTintOnASpriteInASheet) {
    CCSpriteSheet* sheet = CCSpriteSheet::spriteSheetWithTexture(texture_);
    CCSprite* s = sheet->createSpriteWithRect(CGRectMake(0, 0, 16, 16));
    sheet->addChild(s);
    CCFadeTo* fade = CCFadeTo::actionWithDuration(1, 100);
    fade->startWithTarget(s);
    fade->update(1);
    CCTintTo* tint = CCTintTo::actionWithDuration(1, 255, 0, 0);
    tint->startWithTarget(s);
    tint->update(1);
    const auto& q = sheet->textureAtlas()->quads()[s->atlasIndex()];
    EXPECT_EQ(q.br.colors.a, 100);
    EXPECT_EQ(q.br.colors.r, 255 * 100 / 255);
    EXPECT_EQ(q.br.colors.g, 0);
    EXPECT_EQ(s->color(), ccc3(255, 0, 0));
}
