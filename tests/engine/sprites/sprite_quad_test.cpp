// Sprites on their own: quads (vertices, colours, texture coordinates) with
// mirroring, trim offsets, colour and opacity, frames, images in place.
#include "sprite_support.h"

#include "engine/sprites/CCSpriteFrame.h"
#include "platform/foundation/Log.h"

namespace {

void expectCorner(const _ccV3F_C4B_T2F& c, float x, float y, float u, float v, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_FLOAT_EQ(c.vertices.x, x);
    EXPECT_FLOAT_EQ(c.vertices.y, y);
    EXPECT_FLOAT_EQ(c.texCoords.u, u);
    EXPECT_FLOAT_EQ(c.texCoords.v, v);
}

std::array<int, 4> colorOf(const _ccV3F_C4B_T2F& c) { return {c.colors.r, c.colors.g, c.colors.b, c.colors.a}; }

}  // namespace

class SpriteQuad : public SpriteTest {};

// A 100 x 60 image sits in a 128 x 64 texture: the sprite shows exactly the
// picture, its vertices span its content box, and mirroring swaps the
// texture coordinates (once: setting the same flag again changes nothing).
TEST_F(SpriteQuad, WholeImageAndMirroring) {
    CCTexture2D* tex = textureOf(solid(100, 60, {255, 255, 255, 255}));
    ASSERT_EQ(tex->pixelsWide(), 128u);
    ASSERT_EQ(tex->pixelsHigh(), 64u);
    CCSprite* s = CCSprite::spriteWithTexture(tex);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->contentSize().width, 100);
    EXPECT_FLOAT_EQ(s->contentSize().height, 60);
    EXPECT_FLOAT_EQ(s->anchorPointInPixels().x, 50);
    EXPECT_FLOAT_EQ(s->anchorPointInPixels().y, 30);

    const float r = 0.78125f, b = 0.9375f;
    const auto& q = s->quad();
    expectCorner(q.tl, 0, 60, 0, 0, "tl");
    expectCorner(q.bl, 0, 0, 0, b, "bl");
    expectCorner(q.tr, 100, 60, r, 0, "tr");
    expectCorner(q.br, 100, 0, r, b, "br");

    s->setFlipX(true);
    expectCorner(s->quad().tl, 0, 60, r, 0, "tl flipX");
    expectCorner(s->quad().br, 100, 0, 0, b, "br flipX");
    s->setFlipX(true);
    expectCorner(s->quad().tl, 0, 60, r, 0, "tl flipX twice");

    s->setFlipY(true);
    expectCorner(s->quad().tl, 0, 60, r, b, "tl flipXY");
    expectCorner(s->quad().br, 100, 0, 0, 0, "br flipXY");
    s->setFlipX(false);
    s->setFlipY(false);
    expectCorner(s->quad().tl, 0, 60, 0, 0, "tl unflipped");
    EXPECT_FLOAT_EQ(s->contentSize().width, 100);
}

// A trimmed frame (40 x 30 of an untrimmed 50 x 50, offset (3, -2)) keeps
// the untrimmed content box; mirroring mirrors the trim offset about the
// centre of that box without shrinking it.
TEST_F(SpriteQuad, TrimmedFrameOffsetsAndMirroring) {
    CCTexture2D* tex = textureOf(solid(128, 128, {255, 255, 255, 255}));
    CCSpriteFrame* frame =
        CCSpriteFrame::frameWithTexture(tex, CGRectMake(10, 20, 40, 30), CGPointMake(3, -2), CGSizeMake(50, 50));
    CCSprite* s = CCSprite::spriteWithSpriteFrame(frame);
    ASSERT_NE(s, nullptr);

    struct Case {
        bool flipX, flipY;
        float ox, oy;
    } cases[] = {{false, false, 8, 8}, {true, false, 2, 8}, {false, true, 8, 12}, {true, true, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        EXPECT_FLOAT_EQ(s->contentSize().width, 50);
        EXPECT_FLOAT_EQ(s->contentSize().height, 50);
        EXPECT_FLOAT_EQ(s->offsetPosition().x, c.ox);
        EXPECT_FLOAT_EQ(s->offsetPosition().y, c.oy);
        EXPECT_FLOAT_EQ(s->quad().bl.vertices.x, c.ox);
        EXPECT_FLOAT_EQ(s->quad().bl.vertices.y, c.oy);
        EXPECT_FLOAT_EQ(s->quad().tr.vertices.x, c.ox + 40);
        EXPECT_FLOAT_EQ(s->quad().tr.vertices.y, c.oy + 30);
        // The frame is still recognised as the one shown.
        EXPECT_TRUE(s->isFrameDisplayed(frame));
    }
}

// Colour and opacity: on a premultiplied texture the opacity premultiplies
// the corner colours (integer arithmetic); on other textures it does not,
// and the sprite blends with the source alpha instead. color() always gives
// back the colour as set.
TEST_F(SpriteQuad, ColourAndOpacityWithAndWithoutPremultiplication) {
    struct Case {
        const char* name;
        cg::AlphaInfo alpha;
        bool premultiplied;
        std::array<int, 4> expected;
        GLenum src;
    } cases[] = {
        {"premultiplied", cg::AlphaInfo::Last, true, {128, 0, 0, 128}, GL_ONE},
        {"opaque", cg::AlphaInfo::None, false, {255, 0, 0, 128}, GL_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTexture2D* tex = textureOf(solid(16, 16, {200, 100, 50, 255}, c.alpha));
        ASSERT_EQ(tex->hasPremultipliedAlpha(), c.premultiplied);
        CCSprite* s = CCSprite::spriteWithTexture(tex);
        EXPECT_EQ(s->doesOpacityModifyRGB(), c.premultiplied);
        EXPECT_EQ(s->blendFunc().src, c.src);
        EXPECT_EQ(s->blendFunc().dst, GLenum(GL_ONE_MINUS_SRC_ALPHA));

        // Both orders of setting colour and opacity give the same corners.
        s->setOpacity(128);
        s->setColor(ccc3(255, 0, 0));
        for (const auto* corner : corners(s->quad())) EXPECT_EQ(colorOf(*corner), c.expected);
        CCSprite* t = CCSprite::spriteWithTexture(tex);
        t->setColor(ccc3(255, 0, 0));
        t->setOpacity(128);
        for (const auto* corner : corners(t->quad())) EXPECT_EQ(colorOf(*corner), c.expected);
        EXPECT_EQ(t->color(), ccc3(255, 0, 0));
        EXPECT_EQ(t->opacity(), 128);
    }
}

// Turning premultiplication off keeps the colour as set and stops modifying it.
TEST_F(SpriteQuad, OpacityModifyRGBSwitchKeepsTheColour) {
    CCSprite* s = CCSprite::spriteWithTexture(textureOf(solid(8, 8, {255, 255, 255, 255})));
    s->setColor(ccc3(200, 100, 50));
    s->setOpacity(51);
    EXPECT_EQ(colorOf(s->quad().tl), (std::array<int, 4>{40, 20, 10, 51}));
    s->setOpacityModifyRGB(false);
    EXPECT_EQ(s->color(), ccc3(200, 100, 50));
    EXPECT_EQ(colorOf(s->quad().tl), (std::array<int, 4>{200, 100, 50, 51}));
}

// A frame shown is recognised by its rectangle, texture and trim offset; the
// displayed frame carries the offset and untrimmed size, so showing it again
// puts the picture back where it was.
TEST_F(SpriteQuad, FramesAreRecognisedAndRoundTrip) {
    CCTexture2D* tex = textureOf(solid(64, 64, {255, 255, 255, 255}));
    CCTexture2D* other = textureOf(solid(64, 64, {255, 0, 0, 255}));
    CCSpriteFrame* a =
        CCSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 20, 10), CGPointMake(3, -2), CGSizeMake(30, 30));
    CCSpriteFrame* b = CCSpriteFrame::frameWithTexture(tex, CGRectMake(20, 0, 20, 10), CGPointZero);
    CCSprite* s = CCSprite::spriteWithSpriteFrame(a);

    EXPECT_TRUE(s->isFrameDisplayed(a));
    EXPECT_FALSE(s->isFrameDisplayed(b));
    ns::Ref<CCSpriteFrame> shown = s->displayedFrame();
    EXPECT_TRUE(CGPointEqualToPoint(shown->offset(), CGPointMake(3, -2)));
    EXPECT_TRUE(CGSizeEqualToSize(shown->originalSize(), CGSizeMake(30, 30)));
    EXPECT_TRUE(s->isFrameDisplayed(shown));
    // Same rectangle and offset on another texture: not the same frame.
    EXPECT_FALSE(s->isFrameDisplayed(CCSpriteFrame::frameWithTexture(other, a->rect(), a->offset())));

    s->setDisplayFrame(b);
    EXPECT_EQ(s->texture(), tex);
    EXPECT_FLOAT_EQ(s->offsetPosition().x, 0);
    s->setDisplayFrame(shown);
    EXPECT_FLOAT_EQ(s->offsetPosition().x, 5 + 3);
    EXPECT_FLOAT_EQ(s->offsetPosition().y, 10 - 2);
    EXPECT_FLOAT_EQ(s->contentSize().width, 30);

    // A frame of another texture switches the texture.
    s->setDisplayFrame(CCSpriteFrame::frameWithTexture(other, CGRectMake(0, 0, 8, 8), CGPointZero));
    EXPECT_EQ(s->texture(), other);
}

TEST_F(SpriteQuad, AnimationsByNameAndIndex) {
    CCTexture2D* tex = textureOf(solid(64, 64, {255, 255, 255, 255}));
    CCAnimation* walk = CCAnimation::animationWithName("walk", 0.1f);
    walk->addFrameWithTexture(tex, CGRectMake(0, 0, 16, 16));
    walk->addFrameWithTexture(tex, CGRectMake(16, 0, 16, 16));
    CCSprite* s = CCSprite::spriteWithTexture(tex);
    s->addAnimation(walk);
    EXPECT_EQ(s->animationByName("walk"), walk);
    EXPECT_EQ(s->animationByName("run"), nullptr);
    s->setDisplayFrame("walk", 1);
    EXPECT_FLOAT_EQ(s->textureRect().origin.x, 16);
    EXPECT_CC_ASSERT(s->setDisplayFrame("walk", 2), "CCSprite#setDisplayFrame. Invalid frame");
    EXPECT_CC_ASSERT(s->setDisplayFrame("run", 0), "CCSprite#setDisplayFrame. Invalid frame");
    EXPECT_CC_ASSERT(s->animationByName(""), "animationName parameter must be non nil");
    EXPECT_EQ(walk->description().find("name=walk, frames=2"), walk->description().size() - 20);
}

// Images from files: a missing file gives no sprite; setFile changes the
// image in place and reuses what the texture cache already has.
TEST_F(SpriteQuad, FilesAndChangingTheImageInPlace) {
    const std::string red = writePNG("red.png", solid(30, 20, {255, 0, 0, 255}));
    const std::string blue = writePNG("blue.png", solid(40, 10, {0, 0, 255, 255}));
    EXPECT_EQ(CCSprite::spriteWithFile((dir_ / "missing.png").string()), nullptr);
    EXPECT_EQ(CCSprite::spriteWithFile((dir_ / "missing.png").string(), CGRectMake(0, 0, 1, 1)), nullptr);

    CCSprite* s = CCSprite::spriteWithFile(red);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->contentSize().width, 30);
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* blueTexture = cache->addImage(blue);
    const std::size_t count = cache->textureCount();

    s->setFile(blue, CGRectMake(4, 2, 10, 5));
    EXPECT_EQ(s->texture(), blueTexture);
    EXPECT_EQ(cache->textureCount(), count);
    EXPECT_FLOAT_EQ(s->contentSize().width, 10);
    EXPECT_FLOAT_EQ(s->quad().tl.texCoords.u, 4.0f / 64);
    s->setFile(red);
    EXPECT_FLOAT_EQ(s->contentSize().width, 30);
    EXPECT_CC_ASSERT(s->setFile((dir_ / "missing.png").string()), "Texture not found for sprite");
    EXPECT_CC_ASSERT(s->setFile(""), "Invalid filename for sprite");
    EXPECT_CC_ASSERT(CCSprite::spriteWithTexture(nullptr), "Invalid texture for sprite");
    EXPECT_CC_ASSERT(CCSprite::spriteWithSpriteFrame(nullptr), "Invalid spriteFrame for sprite");
}

// An image's address is no key: a second image at the same address (here the
// same object with other pixels) gets its own texture, never the first one's.
TEST_F(SpriteQuad, ImagesAtTheSameAddressNeverShareATexture) {
    cg::Image image = solid(8, 8, {255, 0, 0, 255});
    CCSprite* first = CCSprite::spriteWithCGImage(&image);
    ASSERT_NE(first, nullptr);
    image = solid(16, 4, {0, 0, 255, 255});
    CCSprite* second = CCSprite::spriteWithCGImage(&image);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->texture(), second->texture());
    EXPECT_FLOAT_EQ(second->contentSize().width, 16);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureCount(), 0u);

    // With a key of the caller's choosing the cache is used.
    CCSprite* keyed = CCSprite::spriteWithCGImage(&image, "blue");
    EXPECT_EQ(CCSprite::spriteWithCGImage(&image, "blue")->texture(), keyed->texture());
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureCount(), 1u);
}

// Drawn on its own, a sprite shows its texture at its place with its colour.
TEST_F(SpriteQuad, SelfRenderDraws) {
    CCTexture2D* tex = textureOf(patternImage(64, 32, [](unsigned x, unsigned) {
        return x < 32 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255};
    }));
    CCSprite* s = CCSprite::spriteWithTexture(tex);
    s->setPosition(CGPointMake(100, 100));
    s->setFlipX(true);
    Frame f = render(s);
    // Mirrored: green on the left, red on the right.
    EXPECT_EQ(rgb(f.atGL(72, 100)), "0,255,0");
    EXPECT_EQ(rgb(f.atGL(127, 100)), "255,0,0");
    EXPECT_EQ(rgb(f.atGL(60, 100)), "0,0,0");

    s->setOpacity(128);  // premultiplied: half of each channel
    f = render(s);
    EXPECT_NEAR(f.atGL(127, 100)[0], 128, 2);
    EXPECT_NEAR(f.atGL(127, 100)[1], 0, 2);
}

TEST_F(SpriteQuad, Descriptions) {
    CCSprite* s = CCSprite::spriteWithTexture(textureOf(solid(8, 8, {1, 2, 3, 255})), CGRectMake(1, 2, 3, 4));
    s->setTag(7);
    const std::string d = s->description();
    EXPECT_EQ(d.rfind("<CCSprite = ", 0), 0u) << d;
    EXPECT_NE(d.find("| Rect = (1.00,2.00,3.00,4.00) | tag = 7 | atlasIndex = -1>"), std::string::npos) << d;
    CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture(s->texture(), CGRectMake(1, 2, 3, 4), CGPointZero);
    EXPECT_NE(frame->description().find(", Rect = (1.00,2.00,3.00,4.00)>"), std::string::npos);
    ns::Ref<CCSpriteFrame> copy = ns::adopt(frame->copy());
    EXPECT_NE(copy.get(), frame);
    EXPECT_TRUE(CGRectEqualToRect(copy->rect(), frame->rect()));
    EXPECT_EQ(copy->texture(), frame->texture());
}
