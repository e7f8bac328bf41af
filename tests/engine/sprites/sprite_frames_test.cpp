// The sprite-frame cache: frame lists of both formats, refused formats and
// damaged lists, lookups, removal of unused frames.
#include "sprite_support.h"

#include "engine/sprites/CCSpriteFrame.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace plist = ns::plist;

// Fixture for the frame-cache tests: writeList saves a property list under the fixture's dir_
// directory and returns its path. cache() fetches the shared cache on every call, so a call made
// after a purge reaches the current instance.
class SpriteFrames : public SpriteTest {
protected:
    std::string writeList(const std::string& name, const plist::Value& value) {
        std::string path = (dir_ / name).string();
        plist::writeFile(path, value);
        return path;
    }
    CCSpriteFrameCache* cache() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
};

TEST_F(SpriteFrames, BothFormats) {
    writePNG("atlas.png", solid(64, 64, {255, 255, 255, 255}));
    // No metadata key, so this is the format-0 layout with separate x, y, width, height and offset
    // keys. The check below expects the negative originalWidth of -34 to come back as a width of
    // 34.
    plist::Dictionary format0{
        {"frames", plist::Dictionary{
                       {"plane", plist::Dictionary{{"x", 1}, {"y", 2}, {"width", 30}, {"height", 20},
                                                   {"offsetX", 1.5}, {"offsetY", -2.0},
                                                   {"originalWidth", -34}, {"originalHeight", 24}}},
                   }},
    };
    const std::string list0 = writeList("atlas.plist", format0);
    // No texture is passed here, so the check below expects the texture cached for atlas.png, the
    // picture written beside atlas.plist.
    cache()->addSpriteFramesWithFile(list0);
    CCSpriteFrame* plane = cache()->spriteFrameByName("plane");
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(plane->rect(), CGRectMake(1, 2, 30, 20)));
    EXPECT_TRUE(CGPointEqualToPoint(plane->offset(), CGPointMake(1.5f, -2)));
    EXPECT_TRUE(CGSizeEqualToSize(plane->originalSize(), CGSizeMake(34, 24)));
    EXPECT_EQ(plane->texture(), CCTextureCache::sharedTextureCache()->addImage((dir_ / "atlas.png").string()));

    // Format 1 gives rects, points and sizes as strings. "broken" has a one-number size, so it
    // must be skipped and logged. "plane" repeats a name from the first list.
    plist::Dictionary format1{
        {"metadata", plist::Dictionary{{"format", 1}}},
        {"frames", plist::Dictionary{
                       {"cloud", plist::Dictionary{{"frame", "{{4,8},{16,12}}"}, {"offset", "{-1,2.5}"},
                                                   {"sourceSize", "{18,14}"}}},
                       {"broken", plist::Dictionary{{"frame", "{{4,8},{16}}"}, {"offset", "{0,0}"},
                                                    {"sourceSize", "{1,1}"}}},
                       {"plane", plist::Dictionary{{"frame", "{{0,0},{8,8}}"}, {"offset", "{0,0}"},
                                                   {"sourceSize", "{8,8}"}}},
                   }},
    };
    CCTexture2D* other = textureOf(solid(32, 32, {1, 2, 3, 255}));
    ns::LogCapture log;
    // The texture passed here is used for every frame of this list, as the cloud check shows.
    cache()->addSpriteFramesWithFile(writeList("clouds.plist", format1), other);
    CCSpriteFrame* cloud = cache()->spriteFrameByName("cloud");
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(cloud->rect(), CGRectMake(4, 8, 16, 12)));
    EXPECT_TRUE(CGPointEqualToPoint(cloud->offset(), CGPointMake(-1, 2.5f)));
    EXPECT_TRUE(CGSizeEqualToSize(cloud->originalSize(), CGSizeMake(18, 14)));
    EXPECT_EQ(cloud->texture(), other);
    // A malformed entry drops only that frame; the rest of the list still loads, and the log line
    // names the skipped frame.
    EXPECT_EQ(cache()->spriteFrameByName("broken"), nullptr);  // skipped, logged
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("broken"), std::string::npos);
    // A frame of the same name is replaced.
    EXPECT_FLOAT_EQ(cache()->spriteFrameByName("plane")->rect().size.width, 8);
    // Two frames remain: the replaced "plane" and "cloud". "broken" was never added.
    EXPECT_EQ(cache()->count(), 2u);

    // Sprites by frame name.
    CCSprite* s = CCSprite::spriteWithSpriteFrameName("cloud");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFrameDisplayed(cloud));
    // The content size follows sourceSize (18), not the trimmed rect width of 16.
    EXPECT_FLOAT_EQ(s->contentSize().width, 18);
    EXPECT_NE(cache()->createSpriteWithFrameName("plane"), nullptr);
    EXPECT_CC_ASSERT(CCSprite::spriteWithSpriteFrameName("nothing"), "Invalid spriteFrame for sprite");
}

// Lists of an unknown format, damaged lists and missing files add nothing
// and say why.
TEST_F(SpriteFrames, RefusedLists) {
    // One texture is shared by all cases, so the only difference between them is the list itself.
    CCTexture2D* tex = textureOf(solid(8, 8, {255, 255, 255, 255}));
    const plist::Dictionary frames{{"a", plist::Dictionary{{"x", 0}, {"y", 0}, {"width", 4}, {"height", 4}}}};
    struct Case {
        std::string path;
        const char* logPart;
    } cases[] = {
        {writeList("f2.plist", plist::Dictionary{{"metadata", plist::Dictionary{{"format", 2}}}, {"frames", frames}}),
         "format 2 is not supported"},
        {writeText("junk.plist", "this is no property list"), "could not read"},
        {(dir_ / "none.plist").string(), "could not read"},
        {writeList("bad.plist",
                   plist::Dictionary{{"metadata", plist::Dictionary{{"format", "x"}}}, {"frames", frames}}),
         "unreadable metadata"},
    };
    // Each case gets its own log capture, so the first captured line belongs to that case's load.
    // A missing file and a file that is not a property list both log "could not read".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ns::LogCapture log;
        cache()->addSpriteFramesWithFile(c.path, tex);
        EXPECT_EQ(cache()->count(), 0u);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines()[0].find(c.logPart), std::string::npos) << log.lines()[0];
    }
    ns::LogCapture log;
    // A path to a file that does not exist, with no texture given: nothing is added and something
    // is logged.
    cache()->addSpriteFramesWithFile((dir_ / "nopicture.plist").string());
    EXPECT_EQ(cache()->count(), 0u);
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(SpriteFrames, RemovalAndSingleton) {
    CCTexture2D* tex = textureOf(solid(8, 8, {255, 255, 255, 255}));
    // After the pool drains, "free" is referenced only by the cache and counts as unused. "held"
    // keeps an extra reference through the ns::Ref, so removeUnusedSpriteFrames must leave it in
    // place.
    cache()->addSpriteFrame(CCSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 1, 1), CGPointZero), "free");
    ns::Ref<CCSpriteFrame> held = CCSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 2, 2), CGPointZero);
    cache()->addSpriteFrame(held, "held");
    pool_->drain();
    cache()->removeUnusedSpriteFrames();
    EXPECT_EQ(cache()->spriteFrameByName("free"), nullptr);
    EXPECT_EQ(cache()->spriteFrameByName("held"), held.get());
    cache()->removeSpriteFrameByName("held");
    EXPECT_EQ(cache()->count(), 0u);
    // The match includes the two spaces before the count, so the description's exact format is
    // checked.
    EXPECT_NE(cache()->description().find("| num of sprite frames =  0>"), std::string::npos);
    // Making a second instance while the shared one exists must assert with the singleton message.
    EXPECT_CC_ASSERT((void)ns::make<CCSpriteFrameCache>(), "Attempted to allocate a second instance of a singleton.");
    CCSpriteFrameCache* first = cache();
    // Purging twice in a row must not fail, and cache() must then hand back a usable instance.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    EXPECT_NE(cache(), nullptr);
    (void)first;
}
