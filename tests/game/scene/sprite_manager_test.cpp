// Sprite definitions: the "{x, y}" strings, the rectangle rule on every path,
// frames, images, sheets and animations on definitions of the tests' own,
// and the shipped "Sprites.plist" against every name the scene and the six
// levels use.
#include "scene_support.h"

#include <set>

#include "game/level/AirportParser.h"
#include "game/level/LevelList.h"
#include "platform/plist/PropertyList.h"

using scenetest::rectDef;
namespace plist = ns::plist;

namespace {

// One string given to both the point and the size parser: ok says whether both must accept it, and
// a and b are the numbers each must then give, as x and y and as width and height.
struct PairCase {
    const char* text;
    bool ok;
    float a, b;
};

}  // namespace

TEST(ScenePointStrings, ParseTwoNumbersInBracesOrNothing) {
    // The one table runs through both parsers, so they must agree on every string. Leading and
    // trailing whitespace and a tab before a number are accepted, and "2e1" reads as 20 and "0x10"
    // as 16. A missing brace, a missing comma, a third number, trailing text, nan, inf and a value
    // past the float range ("1e39") are all rejected.
    const PairCase cases[] = {
        {"{1, 2}", true, 1, 2},
        {"{0,0}", true, 0, 0},
        {"  { -1.5 ,\t2e1 }  ", true, -1.5f, 20},
        {"{72, 192}", true, 72, 192},
        {"", false, 0, 0},
        {"{}", false, 0, 0},
        {"{1}", false, 0, 0},
        {"{1, 2", false, 0, 0},
        {"1, 2}", false, 0, 0},
        {"{1 2}", false, 0, 0},
        {"{a, 2}", false, 0, 0},
        {"{1, 2} x", false, 0, 0},
        {"{1, 2, 3}", false, 0, 0},
        {"{nan, 1}", false, 0, 0},
        {"{inf, 1}", false, 0, 0},
        {"{1e39, 0}", false, 0, 0},
        {"{0x10, 1}", true, 16, 1},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parsePointString(c.text);
        auto s = parseSizeString(c.text);
        // ASSERT leaves the test at the first string whose acceptance differs, so the checks below
        // never read an empty optional.
        ASSERT_EQ(p.has_value(), c.ok);
        ASSERT_EQ(s.has_value(), c.ok);
        // The zero pair in a rejected row is never compared.
        if (!c.ok) continue;
        EXPECT_EQ(p->x, c.a);
        EXPECT_EQ(p->y, c.b);
        EXPECT_EQ(s->width, c.a);
        EXPECT_EQ(s->height, c.b);
    }
}

// Each test here calls install to get only its own definitions under its own names; SceneTest
// resets the shared manager around every test, so no definitions carry over.
class SceneSprites : public SceneTest {
protected:
    // Two images: A (64 x 32, red) and B (16 x 16, blue).
    void SetUp() override {
        SceneTest::SetUp();
        // SceneTest::SetUp skips the test when the art is missing, or fails when no view is
        // attached, and in both cases leaves view_ null and no scratch folder made, so nothing is
        // written.
        if (!view_) return;
        // The two images differ in size and colour, so a rectangle or texture tells which one a
        // sprite uses; 64 x 32 is the whole-image rectangle of A expected below.
        imageA_ = writePNG("a.png", solid(64, 32, {255, 0, 0, 255}));
        imageB_ = writePNG("b.png", solid(16, 16, {0, 0, 255, 255}));
    }
    // The returned manager is the one SpriteManager::instance gives afterwards, so lookups by name
    // see exactly these definitions.
    SpriteManager* install(plist::Dictionary defs) {
        SpriteManager::setSharedInstanceForTesting(plist::Value(std::move(defs)));
        return SpriteManager::instance();
    }
    // Textures come from the shared cache, so a sprite's texture compares equal by pointer to the
    // one returned here for the same path.
    CCTexture2D* texture(const std::string& path) { return CCTextureCache::sharedTextureCache()->addImage(path); }

    std::string imageA_, imageB_;
};

// A definition with neither origin nor size shows the whole image on every
// path; with one of them the other reads as zero.
TEST_F(SceneSprites, RectangleRuleHoldsOnEveryPath) {
    struct Case {
        const char* what;
        plist::Dictionary rect;
        CGRect expected;
    };
    // With only an origin the size reads as zero, giving {8, 4, 0, 0}; with only a size the origin
    // is zero; with neither, the whole 64 x 32 of image A.
    const Case cases[] = {
        {"origin only", {{"origin", "{8, 4}"}}, CGRectMake(8, 4, 0, 0)},
        {"size only", {{"size", "{16, 8}"}}, CGRectMake(0, 0, 16, 8)},
        {"both", rectDef(8, 4, 16, 8), CGRectMake(8, 4, 16, 8)},
        {"neither", {}, CGRectMake(0, 0, 64, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same rectangle goes into three definitions: at the top level of "plain", as the one
        // frame of "framed", and "sheet" holds only the image, to batch sprites into.
        plist::Dictionary plain = c.rect;
        plain["image"] = imageA_;
        plist::Dictionary framed{{"image", imageA_}, {"frames", plist::Array{c.rect}}};
        plist::Dictionary sheet{{"image", imageA_}};
        // Installing again for each case gives fresh definitions under the same three names.
        SpriteManager* m = install({{"plain", plain}, {"framed", framed}, {"sheet", sheet}});
        CCSpriteSheet* s = m->spriteSheetWithName("sheet");
        ASSERT_NE(s, nullptr);

        // The four ways a sprite is made, by name or by name and frame index, each alone or
        // batched into the sheet, must all give the same texture rectangle.
        const std::vector<std::pair<const char*, CCSprite*>> sprites = {
            {"sprite", m->spriteWithName("plain")},
            {"frame sprite", m->spriteWithName("framed", 0)},
            {"sheet sprite", m->spriteWithName("plain", s)},
            {"sheet frame sprite", m->spriteWithName("framed", 0, s)},
        };
        for (const auto& [path, sprite] : sprites) {
            SCOPED_TRACE(path);
            ASSERT_NE(sprite, nullptr);
            EXPECT_TRUE(CGRectEqualToRect(sprite->textureRect(), c.expected));
        }
        // The animation's frame and frameRectInTexture read the same frame, so the rule is held on
        // them too.
        CCAnimation* animation = m->animationWithName("framed");
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->frames()->count(), 1u);
        EXPECT_TRUE(CGRectEqualToRect(animation->frameAtIndex(0)->rect(), c.expected)) << "animation frame";
        auto inTexture = m->frameRectInTexture("framed", 0, texture(imageA_));
        ASSERT_TRUE(inTexture);
        EXPECT_TRUE(CGRectEqualToRect(*inTexture, c.expected));
        // The plain query keeps the zero rectangle for "the whole image".
        const CGRect plainRect = m->textureRectForSpriteWithName("plain");
        // c.rect is empty only in the "neither" row, the one row where this query differs from the
        // sprites' 64 x 32.
        EXPECT_TRUE(CGRectEqualToRect(plainRect, c.rect.empty() ? CGRectZero : c.expected));
    }
}

TEST_F(SceneSprites, FramesOutOfRangeAndMissingNamesGiveNothing) {
    // "two" has two 8 x 8 frames at x 0 and 8; "still" has an image but no frames, and serves as
    // the sheet.
    SpriteManager* m = install({
        {"two", plist::Dictionary{{"image", imageA_}, {"frames", plist::Array{rectDef(0, 0, 8, 8), rectDef(8, 0, 8, 8)}}}},
        {"still", plist::Dictionary{{"image", imageA_}}},
    });
    CCSpriteSheet* sheet = m->spriteSheetWithName("still");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(m->numberOfFramesForSpriteWithName("two"), 2u);
    EXPECT_NE(m->spriteWithName("two", 1), nullptr);
    // Index 2 is one past the last frame and -1 is below the first; every frame query then gives
    // null, the zero rectangle or an empty optional.
    for (int i : {2, -1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m->spriteWithName("two", i), nullptr);
        EXPECT_EQ(m->spriteWithName("two", i, sheet), nullptr);
        EXPECT_EQ(m->textureForSpriteWithName("two", i), nullptr);
        EXPECT_TRUE(CGRectEqualToRect(m->textureRectForSpriteWithName("two", i), CGRectZero));
        EXPECT_FALSE(m->frameRectInTexture("two", i, sheet->texture()));
    }
    // A definition without frames.
    EXPECT_EQ(m->numberOfFramesForSpriteWithName("still"), 0u);
    // Frame 0 of a definition without frames gives null although the definition has an image.
    EXPECT_EQ(m->spriteWithName("still", 0), nullptr);
    EXPECT_EQ(m->animationWithName("still"), nullptr);
    // A name that is not defined.
    EXPECT_EQ(m->spriteWithName("nothing"), nullptr);
    // Even with a sheet at hand an undefined name gives no sprite.
    EXPECT_EQ(m->spriteWithName("nothing", sheet), nullptr);
    EXPECT_EQ(m->spriteSheetWithName("nothing"), nullptr);
    EXPECT_EQ(m->textureForSpriteWithName("nothing"), nullptr);
    EXPECT_EQ(m->animationWithName("nothing"), nullptr);
    EXPECT_EQ(m->numberOfFramesForSpriteWithName("nothing"), 0u);
    EXPECT_TRUE(CGRectEqualToRect(m->textureRectForSpriteWithName("nothing"), CGRectZero));
}

// The definition's image beats the frames' own images on every path that
// takes frames; without one, each frame uses its own.
TEST_F(SceneSprites, DefinitionImageBeatsFrameImages) {
    // Both frames of "both" name image B, so a texture A seen for them can only come from the
    // definition's own image.
    plist::Dictionary frameB = rectDef(0, 0, 8, 8);
    frameB["image"] = imageB_;
    SpriteManager* m = install({
        {"both", plist::Dictionary{{"image", imageA_}, {"frames", plist::Array{frameB, frameB}}}},
        {"own", plist::Dictionary{{"frames", plist::Array{frameB}}}},
    });
    CCTexture2D* a = texture(imageA_);
    CCTexture2D* b = texture(imageB_);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // Index 1 shows the definition's image also wins past the first frame.
    EXPECT_EQ(m->spriteWithName("both", 1)->texture(), a);
    EXPECT_EQ(m->textureForSpriteWithName("both", 1), a);
    CCAnimation* animation = m->animationWithName("both");
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->frames()->count(), 2u);
    EXPECT_EQ(animation->frameAtIndex(0)->texture(), a);
    EXPECT_EQ(animation->frameAtIndex(1)->texture(), a);
    // The definition has no delay of its own, so the animation's delay reads as zero; the
    // animation keeps the definition's name.
    EXPECT_EQ(animation->delay(), 0.0f);
    EXPECT_EQ(animation->name(), "both");

    EXPECT_EQ(m->spriteWithName("own", 0)->texture(), b);
    EXPECT_EQ(m->textureForSpriteWithName("own", 0), b);
    // Without an index "own" has no image to draw, so the whole-sprite queries give null while
    // frame 0 uses B.
    EXPECT_EQ(m->textureForSpriteWithName("own"), nullptr);
    EXPECT_EQ(m->spriteWithName("own"), nullptr);  // no image of its own
}

TEST_F(SceneSprites, SheetCapacityDefaultsTo29) {
    struct Case {
        const char* what;
        plist::Value capacity;
        unsigned expected;
    };
    // A real 6.0 reads as 6; a string, zero, a negative and 100000 all fall back to 29.
    const Case cases[] = {
        {"none", plist::Value(), 29},
        {"4", plist::Value(4), 4},
        {"real 6.0", plist::Value(6.0), 6},
        {"string", plist::Value("8"), 29},
        {"0", plist::Value(0), 29},
        {"negative", plist::Value(-3), 29},
        {"too many", plist::Value(100000), 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Dictionary def{{"image", imageA_}};
        // The "none" row leaves the key out rather than storing a null value.
        if (!c.capacity.isNull()) def["capacity"] = c.capacity;
        SpriteManager* m = install({{"sheet", def}});
        // The capture starts before the sheet is built, so anything the fallback rows log goes
        // into it.
        ns::LogCapture quiet;
        CCSpriteSheet* sheet = m->spriteSheetWithName("sheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->textureAtlas()->capacity(), c.expected);
    }
}

// Values of the wrong kind read as absent; flags may be booleans or numbers.
TEST_F(SceneSprites, WrongTypesReadAsAbsent) {
    // Numeric origin and size, a string flip, a numeric image, frames given as a dictionary, a
    // frame that is a string, and an entry that is no dictionary at all.
    SpriteManager* m = install({
        {"numeric origin", plist::Dictionary{{"image", imageA_}, {"origin", 5}, {"size", 7}}},
        {"flips", plist::Dictionary{{"image", imageA_}, {"flipX", true}, {"flipY", 1}}},
        {"string flips", plist::Dictionary{{"image", imageA_}, {"flipX", "YES"}, {"flipY", false}}},
        {"numeric image", plist::Dictionary{{"image", 3}}},
        {"frames dictionary", plist::Dictionary{{"image", imageA_}, {"frames", plist::Dictionary{}}}},
        {"odd frame", plist::Dictionary{{"image", imageA_}, {"frames", plist::Array{plist::Value("x")}}}},
        {"not a dictionary", plist::Value("cars")},
    });
    ns::LogCapture quiet;
    CCSprite* whole = m->spriteWithName("numeric origin");
    ASSERT_NE(whole, nullptr);
    // Both numbers are dropped, as if neither origin nor size were given, so the whole image
    // shows.
    EXPECT_TRUE(CGRectEqualToRect(whole->textureRect(), CGRectMake(0, 0, 64, 32)));

    CCSprite* flipped = m->spriteWithName("flips");
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->flipX());
    EXPECT_TRUE(flipped->flipY());
    CCSprite* plain = m->spriteWithName("string flips");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->flipX());
    EXPECT_FALSE(plain->flipY());

    EXPECT_EQ(m->spriteWithName("numeric image"), nullptr);
    EXPECT_EQ(m->spriteSheetWithName("numeric image"), nullptr);
    EXPECT_EQ(m->numberOfFramesForSpriteWithName("frames dictionary"), 0u);
    // A frame that is no dictionary is an empty one: the whole image.
    ASSERT_EQ(m->numberOfFramesForSpriteWithName("odd frame"), 1u);
    CCSprite* odd = m->spriteWithName("odd frame", 0);
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(odd->textureRect(), CGRectMake(0, 0, 64, 32)));
    // The non-dictionary entry has no definition, so lookups by its name give null.
    EXPECT_EQ(m->definition("not a dictionary"), nullptr);
    EXPECT_EQ(m->spriteWithName("not a dictionary"), nullptr);
}

// One manager for the process; a hand-made one hands it back with a warning.
TEST_F(SceneSprites, TheSharedManagerReadsTheBundleOnce) {
    // Repeated calls give one pointer, and the shipped bundle defines more than ten sprites.
    SpriteManager* shared = SpriteManager::instance();
    EXPECT_EQ(SpriteManager::instance(), shared);
    EXPECT_GT(shared->spriteDefs().size(), 10u);
    ns::LogCapture log;
    // init on a fresh object hands back the shared manager, retained; the release below balances
    // that retain.
    SpriteManager* made = (new SpriteManager)->init();
    EXPECT_EQ(made, shared);
    EXPECT_TRUE(log.contains("Warning: Attempt to traditionally instantiate an object of class SpriteManager. "
                             "Returning retained instance of singleton."));
    made->release();

    // A bundle without the resource defines nothing.
    SpriteManager::setSharedInstanceForTesting(plist::Value());
    EXPECT_TRUE(SpriteManager::instance()->spriteDefs().empty());
}

// The shipped definitions, through the real code: every name the nodes look
// up, with the frames they need, and every trail sprite of every level with
// a night twin of as many frames.
TEST_F(SceneSprites, ShippedSpritesHaveEveryNameTheSceneAndTheLevelsUse) {
    // Nothing is installed, so the manager reads the shipped Sprites.plist from the main bundle
    // that SceneTest sets.
    SpriteManager* m = SpriteManager::instance();
    // Every lookup below runs under the capture, and the last check requires it to stay empty, so
    // any warning or fallback fails the test.
    ns::LogCapture log;

    CCSpriteSheet* sheet = m->spriteSheetWithName("plane sprite sheet");
    ASSERT_NE(sheet, nullptr);
    for (const char* name : {"plane level", "plane level night", "shadow level", "plane selection"}) {
        SCOPED_TRACE(name);
        CCSprite* s = m->spriteWithName(name, sheet);
        ASSERT_NE(s, nullptr);
        EXPECT_GT(s->contentSize().width, 0);
    }
    for (const char* name : {"requesting taxi", "requesting taxi red", "crash"}) {
        SCOPED_TRACE(name);
        CCSprite* s = m->spriteWithName(name);
        ASSERT_NE(s, nullptr);
        EXPECT_GT(s->contentSize().width, 0);
    }
    // The frame count of "plane left", at least two, is the count every banking sprite, its night
    // twin and its shadow must have.
    const unsigned banking = m->numberOfFramesForSpriteWithName("plane left");
    EXPECT_GE(banking, 2u);
    for (const char* name : {"plane left", "plane left night", "shadow left", "plane right", "plane right night",
                             "shadow right"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m->numberOfFramesForSpriteWithName(name), banking);
        for (unsigned i = 0; i < banking; ++i) EXPECT_NE(m->spriteWithName(name, int(i), sheet), nullptr) << i;
    }
    EXPECT_GE(m->numberOfFramesForSpriteWithName("clouds"), 4u);
    ASSERT_NE(m->animationWithName("crash"), nullptr);
    EXPECT_GE(m->animationWithName("crash")->frames()->count(), 2u);

    // The environment objects' looks: "cars" and every trail's sprite.
    std::set<std::string> looks{"cars"};
    // The six level names come from airports.plist, and each level's airport.xml lists its trails;
    // the set keeps a sprite name shared by several trails once.
    const auto names = LevelList::bundleNames(plist::readFile(scenetest::kResources + "/airports.plist"));
    ASSERT_EQ(names.size(), 6u);
    for (const std::string& level : names) {
        AirportParser parser;
        parser.parseFile(scenetest::kResources + "/" + level + ".bundle/airport.xml");
        ASSERT_TRUE(parser.airport) << level;
        for (const auto& trail : parser.airport->trails) looks.insert(trail->spritesID);
    }
    for (const std::string& look : looks) {
        SCOPED_TRACE(look);
        const unsigned n = m->numberOfFramesForSpriteWithName(look);
        EXPECT_GE(n, 1u);
        // Each look needs a " night" twin with as many frames, and every frame of both must be
        // buildable.
        EXPECT_EQ(m->numberOfFramesForSpriteWithName(look + " night"), n);
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_NE(m->spriteWithName(look, int(i)), nullptr) << i;
            EXPECT_NE(m->spriteWithName(look + " night", int(i)), nullptr) << i;
        }
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}
