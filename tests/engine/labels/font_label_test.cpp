// Bitmap fonts: reading ".fnt" descriptors (a hand-written fixture, line
// cases, bad files, the game's own fonts), the configuration cache, and the
// layout of bitmap-font labels; text labels.
#include <regex>

#include "sprite_support.h"

#include "engine/labels/CCLabel.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"

namespace {

// Both paths are joined from compile-time definitions. The fixture comes from the test data tree.
// The game's fonts come from the build tree's Resources folder, and GameFonts skips itself when
// that folder lacks them.
const std::string kFixture = std::string(VELMORA_TEST_DATA) + "/labels/font_fixture.fnt";
const std::string kResources = std::string(VELMORA_BUILD_DIR) + "/Resources";

// Reads the whole file as raw bytes. A path that cannot be opened leaves the stream failed, so the
// result is an empty string rather than an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when any captured line contains part as a substring. Two calls may match different lines,
// so the message and the path need not share one line.
bool logged(const ns::LogCapture& log, const std::string& part) {
    for (const std::string& line : log.lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// The scratch folder dir_ and the helpers writeText, writePNG, solid and render all come from
// SpriteTest.
class Fonts : public SpriteTest {
protected:
    // The fixture and its page image in <scratch>/fonts, the scratch folder
    // as the loading bundle; the path of the ".fnt" relative to that bundle.
    std::string installFixture() {
        // The ".fnt" text is copied unchanged; its page line must name font_fixture.png, which
        // ReadsTheFixture checks through atlasName.
        writeText("fonts/font_fixture.fnt", readAll(kFixture));
        // An opaque white 256 x 64 page, so every glyph drawn from it takes exactly the label's
        // colour.
        writePNG("fonts/font_fixture.png", solid(256, 64, {255, 255, 255, 255}));
        // The scratch folder becomes the loading bundle only after both files exist; the relative
        // path returned below resolves against it.
        useBundle(dir_.string());
        return "fonts/font_fixture.fnt";
    }
    void useBundle(const std::string& path) {
        // Kept in bundleRef_ so the bundle stays referenced after this call while the shared
        // configuration uses it.
        bundleRef_ = ns::Bundle::bundleWithPath(path);
        // ASSERT_NE may only be used in a function returning void, and on failure it returns from
        // useBundle, not from the test.
        ASSERT_NE(bundleRef_, nullptr);
        CCConfiguration::sharedConfiguration()->setLoadingBundle(bundleRef_);
    }
    // The label tags each character sprite with its index in the string. A missing tag gives null,
    // and the static_cast keeps it null.
    CCSprite* charSprite(CCBitmapFontAtlas* label, int i) { return static_cast<CCSprite*>(label->getChildByTag(i)); }

    ns::Ref<ns::Bundle> bundleRef_;
};

// ---- descriptors ----------------------------------------------------------------------------

// A ".fnt" named with a directory finds its page image in that directory.
TEST_F(Fonts, ReadsTheFixture) {
    const std::string fnt = installFixture();
    // The returned pointer belongs to the cache; the test does not own it.
    CCBitmapFontConfiguration* config = FNTConfigLoadFile(fnt);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->commonHeight(), 32u);
    // A relative ".fnt" path is resolved to an absolute page path in the descriptor's own
    // directory.
    EXPECT_EQ(config->atlasName(), (dir_ / "fonts/font_fixture.png").string());
    const ccBitmapFontDef& a = config->definition('A');
    EXPECT_EQ(a.charID, 65u);
    // Height 24 with yOffset 4 fills 28 of the 32-point line; LayoutWithKerning relies on these
    // numbers.
    EXPECT_TRUE(CGRectEqualToRect(a.rect, CGRectMake(0, 0, 20, 24)));
    EXPECT_EQ(a.xOffset, 0);
    EXPECT_EQ(a.yOffset, 4);
    EXPECT_EQ(a.xAdvance, 21);
    EXPECT_EQ(config->definition('V').xOffset, 1);
    // A character absent from the file yields an all-zero definition rather than an error.
    EXPECT_EQ(config->definition('B').xAdvance, 0);  // not in the font
    EXPECT_EQ(config->kerningAmount('A', 'V'), -2);
    EXPECT_EQ(config->kerningAmount('V', 'A'), 0);
    // The pair 7,7 appears twice in the file but is stored once, so only two kerning entries
    // exist, as checked next.
    EXPECT_EQ(config->kerningAmount('7', '7'), -4);  // a repeated pair keeps the last amount
    EXPECT_EQ(config->kerningCount(), 2u);
    const std::string d = config->description();
    // rfind with position 0 is a prefix test: it returns 0 only when the description starts with
    // that text.
    EXPECT_EQ(d.rfind("<CCBitmapFontConfiguration = ", 0), 0u) << d;
    EXPECT_NE(d.find("| Kernings:2 | Image = font_fixture.png>"), std::string::npos) << d;

    // Cached per path as given until purged.
    EXPECT_EQ(FNTConfigLoadFile(fnt), config);
    // The extra reference keeps the purged configuration alive; the next load builds a fresh
    // object, so the pointers differ.
    ns::Ref<CCBitmapFontConfiguration> held = config;
    CCBitmapFontAtlas::purgeCachedData();
    EXPECT_NE(FNTConfigLoadFile(fnt), config);
    EXPECT_EQ(held->commonHeight(), 32u);  // a holder keeps it alive
}

// The limits of the reader, line by line.
TEST_F(Fonts, LineCases) {
    // scaleW or scaleH of max + 1 is the smallest page size the reader must reject.
    const int max = CCConfiguration::sharedConfiguration()->maxTextureSize();
    // The file name must be quoted; the unquoted and missing forms below fail as "could not be
    // found".
    const std::string page = "page id=0 file=\"p.png\"\n";
    struct Case {
        std::string text;
        const char* failure;  // nullptr: accepted
    } cases[] = {
        {"common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\n" + page, nullptr},
        {"common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=2\n", "CCBitfontAtlas: only supports 1 page"},
        {"common lineHeight=32 base=26 scaleW=" + std::to_string(max + 1) + " scaleH=256 pages=1\n",
         "CCBitmapFontAtlas: page can't be larger than supported"},
        {"common lineHeight=32 base=26 scaleW=256 scaleH=" + std::to_string(max + 1) + " pages=1\n",
         "CCBitmapFontAtlas: page can't be larger than supported"},
        {"page id=1 file=\"p.png\"\n", "XXX: BitmapFontAtlas only supports 1 page"},
        {"page id=0 file=p.png\n", "BitmapFontAtlas file could not be found"},
        {"page id=0\n", "BitmapFontAtlas file could not be found"},
        {page + "char id=2048 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=5\n",
         "BitmpaFontAtlas: CharID bigger than supported"},
        {page + "char id=-1 x=1\n", "BitmpaFontAtlas: CharID bigger than supported"},
        {page + "char id=2047 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7\n", nullptr},
        // Short lines read the missing numbers as 0; CR line ends and odd
        // blanks are tolerated.
        {page + "char id=66 x=9\r\nkerning first=1\r\n", nullptr},
        {page + "kerning first=  -3 second=+4 amount=99999999999999\n", nullptr},
    };
    // Each case parses into a fresh configuration, so no case sees another's characters or
    // kernings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ns::Ref<CCBitmapFontConfiguration> config = ns::adopt(new CCBitmapFontConfiguration());
        if (c.failure) {
            // EXPECT_CC_ASSERT matches the assertion text exactly as the reader writes it.
            EXPECT_CC_ASSERT(config->parseConfigText(c.text, "x.fnt"), c.failure);
        } else {
            EXPECT_TRUE(config->parseConfigText(c.text, "x.fnt"));
        }
    }
    // These are the last two accepted cases again, parsed together so their stored values can be
    // checked.
    ns::Ref<CCBitmapFontConfiguration> config = ns::adopt(new CCBitmapFontConfiguration());
    ASSERT_TRUE(config->parseConfigText(page + "char id=2047 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7\n"
                                                "kerning first=  -3 second=+4 amount=99999999999999\n",
                                        "x.fnt"));
    // 2047 is the highest id accepted; 2048 and -1 both trip the same range assertion above.
    EXPECT_EQ(config->definition(2047).xOffset, -5);
    EXPECT_EQ(config->definition(2047).xAdvance, 7);
    // "first=  -3" wraps into 16 bits: 65536 - 3 = 65533 = 0xFFFD. "+4" reads as 4. The 14-digit
    // amount is clamped to INT_MAX, 2147483647.
    EXPECT_EQ(config->kerningAmount(0xFFFD, 4), 2147483647);
}

// A file that cannot be read, or that names no page, is a clear error: a log
// line naming the file, no configuration, and the label's own assertion.
TEST_F(Fonts, UnreadableDescriptors) {
    // writeText returns the full path. This descriptor has a common line but no page line, so it
    // is readable yet names no image.
    const std::string noPage = writeText("nopage.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n");
    struct Case {
        std::string path;
        const char* logPart;
    } cases[] = {
        {(dir_ / "missing.fnt").string(), "could not read the font file"},
        {dir_.string(), "could not read the font file"},  // a directory
        {noPage, "names no page image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        {
            ns::LogCapture log;
            EXPECT_EQ(FNTConfigLoadFile(c.path), nullptr);
            EXPECT_TRUE(logged(log, c.logPart));
            // The message must also name the exact path passed in, whether a missing file, a
            // directory or a pageless file.
            EXPECT_TRUE(logged(log, c.path));
        }
        EXPECT_CC_ASSERT(CCBitmapFontAtlas::bitmapFontAtlasWithString("x", c.path),
                         "Error creating config for BitmapFontAtlas");
    }
    // A readable descriptor whose page image is missing gives no label.
    writeText("lonely/font_fixture.fnt", readAll(kFixture));
    ns::LogCapture log;
    // The descriptor parses, but the page texture cannot load; the factory returns null rather
    // than asserting.
    EXPECT_EQ(CCBitmapFontAtlas::bitmapFontAtlasWithString("AV", (dir_ / "lonely/font_fixture.fnt").string()), nullptr);
    EXPECT_TRUE(logged(log, "could not be loaded"));
}

// ---- layout ---------------------------------------------------------------------------------

// A (xoffset 0, width 20, xadvance 21), V (xoffset 1, width 19, xadvance 20),
// kerning -2, line height 32.
TEST_F(Fonts, LayoutWithKerning) {
    // installFixture also sets the loading bundle, so this relative path resolves.
    CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString("AV", installFixture());
    ASSERT_NE(label, nullptr);
    CCSprite* a = charSprite(label, 0);
    CCSprite* v = charSprite(label, 1);
    ASSERT_TRUE(a && v);
    // Sprites are centred: A's x is xoffset 0 plus half its width, 20 / 2 = 10.
    EXPECT_FLOAT_EQ(a->position().x, 10);
    // Line height 32 minus yOffset 4 minus half of height 24: 32 - 4 - 12 = 16.
    EXPECT_FLOAT_EQ(a->position().y, 32 - 4 - 12);
    // A's advance 21, plus V's xoffset 1, plus half of width 19 (9.5), plus kerning -2, gives
    // 29.5.
    EXPECT_FLOAT_EQ(v->position().x, 21 + 1 + 9.5f - 2);
    // Width sums the advances and kerning: 21 + 20 - 2 = 39.
    EXPECT_FLOAT_EQ(label->contentSize().width, 39);
    EXPECT_FLOAT_EQ(label->contentSize().height, 32);
    EXPECT_TRUE(CGRectEqualToRect(v->textureRect(), CGRectMake(24, 0, 19, 24)));
    // One quad per character sprite in the label's texture atlas.
    EXPECT_EQ(label->textureAtlas()->totalQuads(), 2u);
    EXPECT_FLOAT_EQ(label->anchorPoint().x, 0.5f);
    EXPECT_EQ(label->kerningAmountForFirst('A', 'V'), -2);

    // Unknown characters take no room.
    label->setString("A?A");
    // '?' has an all-zero definition, so the second A starts at 21 and centres at 21 + 10 = 31.
    // The width is 21 + 0 + 21 = 42.
    EXPECT_FLOAT_EQ(charSprite(label, 2)->position().x, 21 + 10);
    EXPECT_FLOAT_EQ(label->contentSize().width, 42);
}

// Offsets and advances are whatever the file says: a glyph whose top lies
// below the line height sits below the line (not four billion pixels up),
// and huge advances add up without overflowing.
TEST_F(Fonts, ExtremeMetrics) {
    // Called only to put font_fixture.png in the fonts folder and set the bundle; odd.fnt reuses
    // that page.
    installFixture();
    writeText("fonts/odd.fnt",
              "common lineHeight=32 base=26 scaleW=256 scaleH=64 pages=1\n"
              "page id=0 file=\"font_fixture.png\"\n"
              "char id=103 x=0 y=0 width=10 height=8 xoffset=0 yoffset=40 xadvance=12\n"
              "char id=66 x=0 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=2147483647\n");
    CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString("g", "fonts/odd.fnt");
    ASSERT_NE(label, nullptr);
    // 32 - 40 - 8 / 2 = -12, below the baseline, so yoffset is treated as signed.
    EXPECT_FLOAT_EQ(charSprite(label, 0)->position().y, 32 - 40 - 4);
    label->setString("BBB");
    // Three advances of INT_MAX total about 6.4e9, beyond 32-bit int range, so the sum must be
    // kept wider than int.
    EXPECT_FLOAT_EQ(label->contentSize().width, 3 * 2147483647.0f);
    // The third B starts at 2 x INT_MAX and is centred by half its width, 2 / 2 = 1.
    EXPECT_FLOAT_EQ(charSprite(label, 2)->position().x, float(2 * 2147483647.0 + 1));
}

// Character sprites are reused by position; the ones past the string stay
// hidden children.
TEST_F(Fonts, StringsReuseCharacterSprites) {
    CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString("123", installFixture());
    ASSERT_NE(label, nullptr);
    // Captures the three sprites built for "123" so later strings can be checked against the same
    // pointers.
    std::vector<CCSprite*> first = {charSprite(label, 0), charSprite(label, 1), charSprite(label, 2)};
    label->setString("7");
    EXPECT_TRUE(first[0]->visible());
    EXPECT_FALSE(first[1]->visible());
    EXPECT_FALSE(first[2]->visible());
    // '7' lives at x 96, 12 wide and 22 high on the fixture page; sprite 0 now shows it.
    EXPECT_TRUE(CGRectEqualToRect(first[0]->textureRect(), CGRectMake(96, 0, 12, 22)));
    // '7' advances 14, so a one-character string is 14 wide.
    EXPECT_FLOAT_EQ(label->contentSize().width, 14);
    label->setString("123");
    // Showing three characters again needs no new child; the hidden sprites are made visible in
    // place.
    EXPECT_EQ(label->children()->count(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(charSprite(label, i), first[std::size_t(i)]);
        EXPECT_TRUE(first[std::size_t(i)]->visible());
    }
    // An empty string gives a 0 x 0 size, not a zero-width line of height 32.
    label->setString("");
    EXPECT_FLOAT_EQ(label->contentSize().width, 0);
    EXPECT_FLOAT_EQ(label->contentSize().height, 0);
    EXPECT_EQ(label->string(), "");
    // Kerning between equal digits: 7 after 7 moves left by 4.
    label->setString("77");
    // The second 7 starts at advance 14, adds xoffset 1 and half of width 12 (6), then the 7,7
    // kerning of -4: 17.
    EXPECT_FLOAT_EQ(charSprite(label, 1)->position().x, 14 + 1 + 6 - 4);
    // The reader keeps ids only up to 2047; this character lies above that, so setString asserts.
    EXPECT_CC_ASSERT(label->setString("\xE2\x82\xAC"), "BitmapFontAtlas: character outside bounds");  // U+20AC
}

// Colour and opacity go to every character, premultiplied on this page.
TEST_F(Fonts, ColourAndOpacityReachEveryCharacter) {
    CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString("AV", installFixture());
    ASSERT_NE(label, nullptr);
    // The label reports opacity-modifies-RGB, so the colour written into the quads is scaled by
    // opacity.
    EXPECT_TRUE(label->doesOpacityModifyRGB());
    label->setColor(ccc3(255, 0, 0));
    label->setOpacity(128);
    for (unsigned i = 0; i < 2; ++i) {
        const auto& q = label->textureAtlas()->quads()[i];
        // Premultiplied red: 255 x 128 / 255 = 128.
        EXPECT_EQ(q.tl.colors.r, 128);
        EXPECT_EQ(q.tl.colors.a, 128);
    }
    // New characters take the label's colour and opacity.
    label->setString("AVA");
    // Quad 2 belongs to the new third character; it takes the stored colour and opacity.
    const auto& q = label->textureAtlas()->quads()[2];
    EXPECT_EQ(q.tl.colors.r, 128);
    EXPECT_EQ(q.tl.colors.a, 128);
    EXPECT_EQ(label->color(), ccc3(255, 0, 0));
    EXPECT_EQ(label->opacity(), 128);
    // Moving the anchor does not relayout the characters: A stays at x 10 in the label's own
    // space.
    label->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_FLOAT_EQ(charSprite(label, 0)->position().x, 10);

    // Drawn: the characters show up in the label's colour.
    label->setColor(ccc3(0, 255, 0));
    label->setOpacity(255);
    label->setPosition(CGPointMake(100, 100));
    // With anchor (0, 0) at (100, 100), A covers x 100-120 and y 104-128 (32 - 4 - 24 = 4 above
    // the bottom).
    Frame f = render(label);
    // (110, 116) falls inside A, so it shows the label's green on the white page.
    EXPECT_EQ(rgb(f.atGL(110, 116)), "0,255,0");
    // (90, 116) lies left of the label, over the cleared background.
    EXPECT_EQ(rgb(f.atGL(90, 116)), "0,0,0");
}

// ---- the game's fonts -----------------------------------------------------------------------

TEST_F(Fonts, GameFonts) {
    // The fonts come from a separate build target; without them the test skips instead of failing.
    if (!std::filesystem::exists(kResources + "/Helvetica32.fnt"))
        GTEST_SKIP() << "the game's fonts are not built: build the target velmora_resources";
    // Bare file names like "Helvetica32.fnt" resolve against this bundle.
    useBundle(kResources);
    // Each name is copied into a std::string so the paths below can be concatenated.
    for (const std::string name : {"Helvetica32", "Helvetica-Bold32"}) {
        SCOPED_TRACE(name);
        const std::string text = readAll(kResources + "/" + name + ".fnt");
        std::smatch m;
        // The expected values are read straight from the file text with regexes, independently of
        // the reader under test.
        ASSERT_TRUE(std::regex_search(text, m, std::regex("common lineHeight=(\\d+)")));
        const unsigned lineHeight = unsigned(std::stoul(m[1]));
        ASSERT_TRUE(std::regex_search(text, m, std::regex("kernings count=(\\d+)")));
        const unsigned kernings = unsigned(std::stoul(m[1]));

        // Loaded by bare name through the bundle; atlasName must still come back as the full
        // Resources path.
        CCBitmapFontConfiguration* config = FNTConfigLoadFile(name + ".fnt");
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->commonHeight(), lineHeight);
        EXPECT_EQ(config->atlasName(), kResources + "/" + name + ".png");
        EXPECT_EQ(config->kerningCount(), kernings);
        // Every character line is stored as written.
        const std::regex charLine("char id=(\\d+)\\s+x=(\\d+)\\s+y=(\\d+)\\s+width=(\\d+)\\s+height=(\\d+)\\s+"
                                  "xoffset=(-?\\d+)\\s+yoffset=(-?\\d+)\\s+xadvance=(-?\\d+)");
        int chars = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), charLine); it != std::sregex_iterator(); ++it) {
            const auto& c = *it;
            const ccBitmapFontDef& d = config->definition(unsigned(std::stoul(c[1])));
            EXPECT_EQ(d.rect.origin.x, std::stof(c[2]));
            EXPECT_EQ(d.rect.size.height, std::stof(c[5]));
            EXPECT_EQ(d.yOffset, std::stoi(c[7]));
            EXPECT_EQ(d.xAdvance, std::stoi(c[8]));
            ++chars;
        }
        // More than 150 matches shows the regex did match real lines rather than passing on none.
        EXPECT_GT(chars, 150);

        CCBitmapFontAtlas* label = CCBitmapFontAtlas::bitmapFontAtlasWithString("12:30 pm AV", name + ".fnt");
        ASSERT_NE(label, nullptr);
        // "12:30 pm AV" is 11 characters, spaces included, and each gets one child sprite.
        EXPECT_EQ(label->children()->count(), 11u);
        EXPECT_FLOAT_EQ(label->contentSize().height, float(lineHeight));
        float width = 0;
        // 0xFFFF as the first previous character assumes no kerning pair starts with it, so the
        // first character gets no kerning.
        std::uint16_t previous = 0xFFFF;
        for (char ch : std::string("12:30 pm AV")) {
            const auto c = std::uint16_t(ch);
            // Expected width is each advance plus the kerning with the character before, the same
            // rule traced in LayoutWithKerning.
            width += float(config->definition(c).xAdvance + config->kerningAmount(previous, c));
            previous = c;
        }
        EXPECT_FLOAT_EQ(label->contentSize().width, width);
        // The page texture's width must match the page size the font was built for.
        EXPECT_EQ(label->texture()->pixelsWide(), 512u);
    }
}

// ---- text labels ----------------------------------------------------------------------------

TEST_F(Fonts, TextLabels) {
    // The text is rendered into a texture with the named system font at 24 points.
    CCLabel* label = CCLabel::labelWithString("Velmora", "Helvetica", 24);
    ASSERT_NE(label, nullptr);
    CCTexture2D* first = label->texture();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(label->contentSize().width, 40);
    // The texture's only holder is the label, so replacing the string can free it.
    EXPECT_EQ(first->retainCount(), 1u);  // the label holds the only reference
    EXPECT_EQ(label->blendFunc().src, GLenum(GL_SRC_ALPHA));
    const float shortWidth = label->contentSize().width;
    label->setString("Velmora airport");
    // A new string yields a new texture, not a redraw into the old one.
    EXPECT_NE(label->texture(), first);
    EXPECT_GT(label->contentSize().width, shortWidth);
    EXPECT_EQ(label->string(), "Velmora airport");

    // With dimensions given, the content size is the box itself, whatever the text measures.
    CCLabel* boxed = CCLabel::labelWithString("A", CGSizeMake(100, 40), UITextAlignmentLeft, "Helvetica", 24);
    EXPECT_FLOAT_EQ(boxed->contentSize().width, 100);
    EXPECT_FLOAT_EQ(boxed->contentSize().height, 40);
    // The description prints the font size with one decimal.
    EXPECT_NE(boxed->description().find("| FontName = Helvetica, FontSize = 24.0>"), std::string::npos);
    // The plain initialiser throws an exception named LabelInit; labels must be built with a
    // string and a font.
    EXPECT_NS_EXCEPTION(ns::create<CCLabel>(), "LabelInit",
                        "Use initWithString:dimensions:aligment:fontName:font instead");
}
