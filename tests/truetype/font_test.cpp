// The font registry, ZFont's metrics and names, the choice of 'cmap'
// subtable and character mapping, on Debian's fonts and on crafted ones.
#include <gtest/gtest.h>

#include "TrueTypeTestSupport.h"
#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIFont.h"
#include "truetype/FontTables.h"
#include "truetype/TrueTypeStringDrawing.h"

namespace {

using Bytes = SfntBuilder::Bytes;

ztables::Cmap cmapOf(const CGFont& font) { return ztables::chooseCmap(*font.tableForTag(cg::sfnt::tag("cmap"))); }

}  // namespace

// ---- FontManager -----------------------------------------------------------------------------

TEST_F(TrueTypeTest, RegistryFindsNameDotTtfThenTheBareName) {
    const std::string withType = unique("Approach");
    const std::string bare = unique("Departure");
    copy(withType + ".ttf", kDejaVuSans);
    copy(bare, kLiberationSans);  // a file named exactly like the font
    write(bare + ".ttf", SfntBuilder::latin("not a font"));  // found first, and refused

    FontManager* fm = FontManager::sharedManager();
    EXPECT_EQ(fm, FontManager::sharedManager());
    ZFont* a = fm->zFontWithName(withType, 20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->cgFont()->postScriptName(), "DejaVuSans");
    // Foo.ttf exists but is no font: the name finds nothing (no fallback to
    // the bare file, which is only tried when Foo.ttf is missing).
    ns::LogCapture log;
    EXPECT_EQ(fm->zFontWithName(bare, 20), nullptr);
    EXPECT_TRUE(log.contains("cannot use the font"));
    std::filesystem::remove(dir_ / (bare + ".ttf"));
    ZFont* b = fm->zFontWithName(bare, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->cgFont()->postScriptName(), "LiberationSans");
    EXPECT_EQ(fm->fontWithName(bare), b->cgFont());
}

TEST_F(TrueTypeTest, RegistryRemembersOnlyWhatLoaded) {
    const std::string name = unique("Tower");
    FontManager* fm = FontManager::sharedManager();
    EXPECT_EQ(fm->zFontWithName(name, 12), nullptr);
    EXPECT_EQ(fm->fontWithName(name), nullptr);
    // The file appears later: the next call looks again.
    copy(name + ".ttf", kDejaVuSans);
    ZFont* first = fm->zFontWithName(name, 12);
    ASSERT_NE(first, nullptr);
    // Two distinct ZFonts on one CGFont, equal at the same size.
    ZFont* second = fm->zFontWithName(name, 12);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->cgFont(), second->cgFont());
    EXPECT_TRUE(first->isEqual(second));
    EXPECT_FALSE(first->isEqual(fm->zFontWithName(name, 13)));
    // The font stays loaded when the file goes.
    std::filesystem::remove(dir_ / (name + ".ttf"));
    EXPECT_EQ(fm->fontWithName(name), first->cgFont());

    bool listed = false;
    for (const auto& f : fm->copyAllFonts()) listed = listed || f.get() == first->cgFont();
    EXPECT_TRUE(listed);

    // By path: loaded on first use, then shared.
    const std::string path = copy("ByPath.ttf", kLiberationSans);
    ZFont* byPath = fm->zFontWithURL(path, 10);
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(fm->zFontWithURL(path, 11)->cgFont(), byPath->cgFont());
    EXPECT_EQ(fm->zFontWithURL((dir_ / "missing.ttf").string(), 10), nullptr);
}

// Every table the renderer reads is checked against its length when the
// font loads; a font that fails is refused like a missing one.
TEST_F(TrueTypeTest, RegistryRefusesFontsWithBrokenTables) {
    struct Case {
        const char* what;
        std::function<void(SfntBuilder&)> change;
    };
    auto set16 = [](Bytes b, std::size_t at, std::uint16_t v) {
        SfntBuilder::set16(b, at, v);
        return b;
    };
    const Case cases[] = {
        {"no cmap", [](SfntBuilder& b) { b.overrides["cmap"] = std::nullopt; }},
        {"cmap version 1", [](SfntBuilder& b) { b.cmapVersion = 1; }},
        {"cmap records past the table", [](SfntBuilder& b) { b.overrides["cmap"] = Bytes{0, 0, 0, 9, 0, 3}; }},
        {"format 4 arrays past the table",
         [&](SfntBuilder& b) { b.cmaps[0].subtable = set16(b.cmaps[0].subtable, 6, 0x7FFE); }},
        {"format 4 odd segment count", [&](SfntBuilder& b) { b.cmaps[0].subtable = set16(b.cmaps[0].subtable, 6, 3); }},
        {"format 4 cut short", [](SfntBuilder& b) { b.cmaps[0].subtable.resize(20); }},
        {"format 12 group count past the table",
         [&](SfntBuilder& b) {
             Bytes f12 = SfntBuilder::format12({{0x41, 0x5A, 1}});
             SfntBuilder::set32(f12, 12, 0x10000000u);
             b.cmaps.push_back({0, 4, f12});
         }},
        // An empty subtable: its offset is the table's end.
        {"candidate subtable offset past the table", [](SfntBuilder& b) { b.cmaps.push_back({0, 4, {}}); }},
        {"no name", [](SfntBuilder& b) { b.overrides["name"] = std::nullopt; }},
        {"name format 2", [](SfntBuilder& b) { b.nameFormat = 2; }},
        {"name records past the table", [](SfntBuilder& b) { b.overrides["name"] = Bytes{0, 0, 0, 40, 0, 6}; }},
        {"name string past the table",
         [](SfntBuilder& b) {
             // One record (Mac Roman, name 4) of 200 bytes at offset 0; one byte stored.
             b.overrides["name"] = Bytes{0, 0, 0, 1, 0, 18, 0, 1, 0, 0, 0, 0, 0, 4, 0, 200, 0, 0, 'x'};
         }},
        {"truncated hmtx", [](SfntBuilder& b) { b.overrides["hmtx"] = Bytes(4, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder b = BoxFont::builder();
        c.change(b);
        const std::string name = unique(std::string("Broken") + std::to_string(&c - cases));
        write(name + ".ttf", b.build());
        ns::LogCapture log;
        EXPECT_EQ(FontManager::sharedManager()->zFontWithName(name, 12), nullptr);
        EXPECT_TRUE(log.contains("cannot use the font")) << (log.lines().empty() ? "" : log.lines()[0]);
    }
    // The unbroken font loads.
    write(unique("Whole") + ".ttf", BoxFont::builder().build());
    EXPECT_NE(FontManager::sharedManager()->zFontWithName(unique("Whole"), 12), nullptr);
}

// ---- ZFont -----------------------------------------------------------------------------------

TEST_F(TrueTypeTest, MetricsFromTheFontsOwnTables) {
    auto dejaVu = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kDejaVuSans));
    ZFont* f = ZFont::fontWithCGFont(dejaVu, 20);
    EXPECT_FLOAT_EQ(f->ratio(), 20.0f / 2048);
    EXPECT_EQ(f->ascender(), 19);   // ceil(20 x 1901 / 2048) = ceil(18.56)
    EXPECT_EQ(f->descender(), -5);  // floor(-4.72)
    EXPECT_EQ(f->leading(), 24);
    EXPECT_EQ(f->capHeight(), 15);  // ceil(14.58)
    EXPECT_EQ(f->xHeight(), 11);    // ceil(10.94)

    // Ascent 1900, descent -500, 2048 units per em at 20 points: 19 + 5.
    SfntBuilder b = BoxFont::builder();
    b.unitsPerEm = 2048;
    b.ascent = 1900;
    b.descent = -500;
    ZFont* crafted = ZFont::fontWithCGFont(BoxFont::cgFont(b), 20);
    EXPECT_EQ(crafted->ascender(), 19);
    EXPECT_EQ(crafted->descender(), -5);
    EXPECT_EQ(crafted->leading(), 24);
}

TEST_F(TrueTypeTest, SizesInitAndEquality) {
    auto font = BoxFont::cgFont();
    ZFont* f = ZFont::fontWithCGFont(font, 10);
    EXPECT_EQ(f->fontWithSize(10), f);
    ZFont* g = f->fontWithSize(14);
    EXPECT_NE(g, f);
    EXPECT_EQ(g->cgFont(), f->cgFont());
    EXPECT_EQ(g->pointSize(), 14);
    EXPECT_THROW(f->fontWithSize(0), ns::AssertionError);
    EXPECT_THROW(f->fontWithSize(-2), ns::AssertionError);
    try {
        (void)ns::make<ZFont>();
        ADD_FAILURE() << "init must fail";
    } catch (const ns::AssertionError& e) {
        EXPECT_STREQ(e.what(), "-init is not valid for ZFont");
    }
    // The same design on another CGFont object is another font.
    auto twin = BoxFont::cgFont();
    EXPECT_FALSE(f->isEqual(ZFont::fontWithCGFont(twin, 10)));
    EXPECT_FALSE(f->isEqual(nullptr));
}

// UIKit fonts: the face the platform fonts use for the name, at the size.
TEST_F(TrueTypeTest, FontsFromUIKitFonts) {
    struct Case {
        uikit::UIFont font;
        const char* postScriptName;
    };
    const Case cases[] = {{uikit::UIFont::systemFontOfSize(12), "LiberationSans"},
                          {uikit::UIFont::boldSystemFontOfSize(30), "LiberationSans-Bold"},
                          {uikit::UIFont::fontWithName("DejaVu Sans", 9), "DejaVuSans"}};
    for (const Case& c : cases) {
        ZFont* f = ZFont::fontWithUIFont(c.font);
        ASSERT_NE(f, nullptr) << c.font.fontName();
        EXPECT_EQ(f->pointSize(), c.font.pointSize());
        EXPECT_EQ(f->postScriptName(), c.postScriptName);
    }
}

TEST_F(TrueTypeTest, NamesFromTheNameTable) {
    struct Case {
        const char* what;
        std::vector<SfntBuilder::Name> names;
        std::optional<std::string> family, full, postScript;
    };
    using N = SfntBuilder::Name;
    const Case cases[] = {
        // The first string of the storage area has offset 0: still a name.
        {"name at offset 0", {N{3, 1, 0x409, 1, SfntBuilder::utf16(u"Ridge")}}, "Ridge", std::nullopt, std::nullopt},
        {"Mac Roman, first usable record wins",
         {N{3, 10, 0x409, 4, SfntBuilder::utf16(u"Skipped")}, N{1, 0, 0, 4, SfntBuilder::latin("Caf\x8E")},
          N{3, 1, 0x409, 4, SfntBuilder::utf16(u"Later")}},
         std::nullopt, "Café", std::nullopt},
        {"Unicode platform, any encoding", {N{0, 3, 0, 6, SfntBuilder::utf16(u"Ridge-Bold")}}, std::nullopt, std::nullopt, "Ridge-Bold"},
        {"platform 1 encoding 1 is UTF-16", {N{1, 1, 0, 1, SfntBuilder::utf16(u"\u6a4b")}}, "\xe6\xa9\x8b", std::nullopt, std::nullopt},
        {"only platform 3 encoding 10", {N{3, 10, 0x409, 1, SfntBuilder::utf16(u"Wide")}}, std::nullopt, std::nullopt, std::nullopt},
        {"odd UTF-16 length", {N{3, 1, 0x409, 1, Bytes{0, 'A', 0}}}, "A", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        for (int format : {0, 1}) {  // format 1 only adds language tags after the records
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            SfntBuilder b = BoxFont::builder();
            b.names = c.names;
            b.nameFormat = format;
            ZFont* f = ZFont::fontWithCGFont(BoxFont::cgFont(b), 12);
            EXPECT_EQ(f->familyName(), c.family);
            EXPECT_EQ(f->fontName(), c.full);
            EXPECT_EQ(f->postScriptName(), c.postScript);
        }
    }
    auto dejaVu = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kDejaVuSans));
    ZFont* d = ZFont::fontWithCGFont(dejaVu, 12);
    EXPECT_EQ(d->familyName(), "DejaVu Sans");
    EXPECT_EQ(d->postScriptName(), "DejaVuSans");

    // A name table of an unknown format, or none: the assertions of the name lookup.
    SfntBuilder bad = BoxFont::builder();
    bad.nameFormat = 3;
    EXPECT_THROW(ZFont::fontWithCGFont(BoxFont::cgFont(bad), 12)->familyName(), ns::AssertionError);
    SfntBuilder none = BoxFont::builder();
    none.overrides["name"] = std::nullopt;
    try {
        ZFont::fontWithCGFont(BoxFont::cgFont(none), 12)->fontName();
        ADD_FAILURE();
    } catch (const ns::AssertionError& e) {
        EXPECT_NE(std::string(e.what()).find("CGFontCopyTableForTag returned NULL for 'name' tag in font <CGFont"),
                  std::string::npos);
    }
}

// ---- cmap ------------------------------------------------------------------------------------

TEST(TrueTypeCmap, ChoiceOfSubtable) {
    using S = SfntBuilder;
    const Bytes f4 = S::format4({{'A', 1}}), f12 = S::format12({{'A', 'A', 2}});
    struct Case {
        const char* what;
        std::vector<S::Cmap> cmaps;
        int format, platform, encoding;
    };
    const Case cases[] = {
        {"format 4 only", {{3, 1, f4}}, 4, 3, 1},
        {"format 12 only, Unicode platform", {{0, 4, f12}}, 12, 0, 4},
        {"format 12 only, Windows full repertoire: not a candidate", {{3, 10, f12}}, 0, -1, -1},
        {"a later Unicode record with a greater encoding replaces", {{3, 1, f4}, {0, 3, f4}, {0, 4, f12}}, 12, 0, 4},
        {"a smaller encoding does not", {{0, 4, f12}, {0, 3, f4}}, 12, 0, 4},
        {"a later Windows record never replaces", {{0, 3, f4}, {3, 1, f12}}, 4, 0, 3},
        {"format 12 with a reserved word", {{0, 4, S::format12({{'A', 'A', 2}}, 1)}, {3, 1, f4}}, 4, 3, 1},
        {"other formats and platforms are skipped", {{1, 0, Bytes{0, 6, 0, 10, 0, 0, 0, 0, 0, 0}}, {3, 1, f4}}, 4, 3, 1},
        {"nothing usable", {{1, 0, f4}}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder b = BoxFont::builder();
        b.cmaps = c.cmaps;
        auto font = BoxFont::cgFont(b);
        ASSERT_TRUE(font);
        ztables::Cmap chosen = cmapOf(*font);
        EXPECT_EQ(chosen.format, c.format);
        EXPECT_EQ(chosen.platform, c.platform);
        EXPECT_EQ(chosen.encoding, c.encoding);
    }
    // DejaVu Sans: (0,3) format 4 first, then (0,4) format 12, which wins.
    auto dejaVu = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kDejaVuSans));
    ztables::Cmap d = cmapOf(*dejaVu);
    EXPECT_EQ(d.format, 12);
    EXPECT_EQ(d.encoding, 4);
    auto liberation = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kLiberationSans));
    EXPECT_EQ(cmapOf(*liberation).format, 4);
}

TEST(TrueTypeCmap, MapsCharactersToGlyphs) {
    // Format 4 through idDelta and through the glyph id array.
    for (bool rangeOffsets : {false, true}) {
        SCOPED_TRACE(rangeOffsets ? "idRangeOffset" : "idDelta");
        SfntBuilder b;
        b.cmaps.push_back({3, 1, SfntBuilder::format4({{'A', 7}, {'B', 9}, {0x20AC, 3}}, rangeOffsets)});
        auto font = BoxFont::cgFont(b);
        ztables::Cmap cmap = cmapOf(*font);
        ztables::CmapMapper m(cmap);
        const std::u16string text = u"AB\u20AC?\U0001F600";
        CGGlyph g[6];
        bool has[6];
        m.map(text, g, has);
        EXPECT_EQ(std::vector<CGGlyph>(g, g + 6), (std::vector<CGGlyph>{7, 9, 3, 0, 0, 0}));
        EXPECT_EQ(std::vector<bool>(has, has + 6), std::vector<bool>(6, true));  // one glyph per unit
    }
    // Format 12: surrogate pairs are one code point, one glyph.
    SfntBuilder b;
    b.cmaps.push_back({0, 4, SfntBuilder::format12({{'a', 'z', 10}, {0x1F600, 0x1F64F, 100}})});
    auto font = BoxFont::cgFont(b);
    ztables::Cmap cmap = cmapOf(*font);
    ztables::CmapMapper m(cmap);
    const std::u16string text = u"c\U0001F601!\xD800";
    CGGlyph g[5];
    bool has[5];
    m.map(text, g, has);
    EXPECT_EQ(g[0], 12);
    EXPECT_EQ(g[1], 101);
    EXPECT_FALSE(has[2]);
    EXPECT_EQ(g[3], 0);  // '!' is in no group
    EXPECT_EQ(g[4], 0);  // a lone surrogate
}

TEST(TrueTypeCmap, Format12SearchFindsEveryGroupFromAnyStart) {
    // 300 groups of 3 code points with gaps: every code point, asked in an
    // order that makes the search start far from its group, finds its glyph.
    std::vector<SfntBuilder::Group> groups;
    for (std::uint32_t i = 0; i < 300; ++i) groups.push_back({0x1000 + i * 5, 0x1000 + i * 5 + 2, 1 + i * 3});
    SfntBuilder b;
    b.cmaps.push_back({0, 4, SfntBuilder::format12(groups)});
    b.cmaps.push_back({0, 6, SfntBuilder::format12({{0x1000, 0x1000, 0x12345}})});  // glyph id > 0xFFFF
    auto font = BoxFont::cgFont(b);
    // The (0, 6) record wins: its glyph does not fit a CGGlyph.
    ztables::Cmap big = cmapOf(*font);
    EXPECT_EQ(ztables::CmapMapper(big).glyphFor(0x1000), 0);

    SfntBuilder only;
    only.cmaps.push_back({0, 4, SfntBuilder::format12(groups)});
    auto font2 = BoxFont::cgFont(only);
    ztables::Cmap cmap = cmapOf(*font2);
    ztables::CmapMapper m(cmap);
    std::vector<char32_t> order;
    for (std::uint32_t i = 0; i < 1500; ++i) order.push_back(0x1000 + (i * 7919) % 1500);
    order.push_back(0x0FFF);  // below every group
    order.push_back(0x1000 + 1500);
    for (char32_t cp : order) {
        const std::uint32_t k = cp - 0x1000, group = k / 5, inGroup = k % 5;
        const CGGlyph expected = cp >= 0x1000 && group < 300 && inGroup <= 2 ? CGGlyph(1 + group * 3 + inGroup) : 0;
        ASSERT_EQ(m.glyphFor(cp), expected) << std::hex << unsigned(cp);
    }
}

TEST(TrueTypeCmap, GlyphIdArrayReadsStayInsideTheTable) {
    // A segment whose idRangeOffset points far past the table maps to glyph 0.
    SfntBuilder b;
    Bytes f4 = SfntBuilder::format4({{'A', 1}}, true);
    SfntBuilder::set16(f4, 14 + 2 * 2 + 2 + 2 * 2 * 2, 0xFFF0);  // idRangeOffset[0]
    b.cmaps.push_back({3, 1, f4});
    auto font = BoxFont::cgFont(b);
    ztables::Cmap cmap = cmapOf(*font);
    ASSERT_EQ(cmap.format, 4);
    EXPECT_EQ(ztables::CmapMapper(cmap).glyphFor('A'), 0);
}
