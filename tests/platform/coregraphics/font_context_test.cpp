// CGFont (tables, metrics, refusals of malformed bytes) and the bitmap
// context (CTM and state stack, fill colour, fill rect, glyphs) in grey and
// premultiplied RGBA.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SfntBuilder.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGFont.h"
#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Ref.h"

namespace {

// DejaVuMetricsComeFromItsOwnTables reads the font at this exact path, so it needs that font
// installed; its expected numbers are read from this file.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A refused set of bytes gives an empty Ref, which callers test with ASSERT_TRUE or EXPECT_FALSE.
// The reason for the refusal goes into error when it is given.
ns::Ref<CGFont> fontFrom(const SfntBuilder& b, std::string* error = nullptr) {
    return ns::Ref<CGFont>::adopt(CGFont::createWithData(b.build(), error));
}

// A font of 1000 units per em whose glyph 1 is a box 500 wide and 1000 high
// standing on the baseline, advance 500; glyph 2 is a box 200 high, advance 300.
SfntBuilder boxFont() {
    SfntBuilder b;
    b.addGlyph(500, {0, 0, 500, 1000});
    b.addGlyph(300, {0, 0, 300, 200});
    // A single format 4 cmap maps 'H' to glyph 1 and 'x' to glyph 2. That is why a font without
    // usable OS/2 heights reports cap height 1000 and x height 200: the tops of those two boxes.
    b.cmaps.push_back({3, 1, SfntBuilder::format4({{'H', 1}, {'x', 2}})});
    return b;
}

// With null data and bytes per row 0, the context supplies its own buffer.
ns::Ref<CGContext> grey(int w, int h) {
    return ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, w, h, 0, CGBitmapFormat::Gray8));
}

// Rows top first as strings: '#' full coverage, '.' none, '+' partial.
std::vector<std::string> picture(const CGContext& c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.height(); ++y) {
        std::string row;
        for (int x = 0; x < c.width(); ++x) {
            // Reading one byte per pixel and stepping rows by bytesPerRow only fits Gray8
            // contexts.
            std::uint8_t v = c.data()[y * c.bytesPerRow() + x];
            // The tests fill with grey 1 at alpha 1, so 255 means the pixel is fully covered.
            row += v == 255 ? '#' : v == 0 ? '.' : '+';
        }
        rows.push_back(row);
    }
    return rows;
}

// The order matters. Points go through the scale first, then the translate: y becomes -y, then
// height - y. In a 6-high bitmap, user y 1 lands at device y 5. With the calls swapped, y would
// become -(y + height), which is off the bitmap.
void flipToTopLeft(CGContext& c) {
    c.translateCTM(0, CGFloat(c.height()));
    c.scaleCTM(1, -1);
}

}  // namespace

// ---- CGFont ----------------------------------------------------------------------------------

TEST(CoreGraphicsFont, DejaVuMetricsComeFromItsOwnTables) {
    auto font = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kDejaVuSans));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->unitsPerEm(), 2048);
    EXPECT_EQ(font->ascent(), 1901);   // hhea
    EXPECT_EQ(font->descent(), -483);  // hhea
    // Its OS/2 table is version 1 (no cap or x height): the tops of H and x.
    EXPECT_EQ(font->capHeight(), 1493);
    EXPECT_EQ(font->xHeight(), 1120);
    EXPECT_EQ(font->numberOfGlyphs(), 6253u);
    EXPECT_EQ(font->postScriptName(), "DejaVuSans");
    // Glyph 43 is H: its advance in design units.
    CGGlyph g[] = {43};
    int advance = 0;
    // The output span holds exactly one int, matching the one glyph asked for.
    ASSERT_TRUE(font->getGlyphAdvances(g, std::span<int>(&advance, 1)));
    EXPECT_EQ(advance, 1540);
}

TEST(CoreGraphicsFont, CapAndXHeightFromOS2OrFromTheOutlines) {
    struct Case {
        const char* what;
        std::optional<SfntBuilder::OS2> os2;
        int cap, x;
    };
    const Case cases[] = {
        {"OS/2 version 2", SfntBuilder::OS2{2, 450, 650}, 650, 450},
        {"OS/2 version 2 with zeros", SfntBuilder::OS2{2, 0, 0}, 1000, 200},
        {"OS/2 version 1", SfntBuilder::OS2{1, 450, 650}, 1000, 200},
        {"no OS/2", std::nullopt, 1000, 200},
    };
    // The OS/2 struct is built as version, x height, cap height: {2, 450, 650} yields cap 650 and
    // x 450. Zeros in version 2 and any values in version 1 fall back to the outline tops, 1000
    // and 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder b = boxFont();
        // nullopt leaves the OS/2 table out of the built font altogether.
        b.os2 = c.os2;
        auto font = fontFrom(b);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->capHeight(), c.cap);
        EXPECT_EQ(font->xHeight(), c.x);
    }
}

TEST(CoreGraphicsFont, TablesAndAdvances) {
    SfntBuilder b = boxFont();
    // With two long metrics, glyph 2's own 300 is replaced by the last long advance, 500.
    b.hMetrics = 2;  // glyph 2 shares glyph 1's advance
    auto font = fontFrom(b);
    ASSERT_TRUE(font);
    auto cmap = font->tableForTag(cg::sfnt::tag("cmap"));
    ASSERT_TRUE(cmap);
    // The cmap header holds the version at offset 0 and the number of records at offset 2. boxFont
    // pushed exactly one record.
    EXPECT_EQ(cg::sfnt::u16(*cmap, 2), 1);  // one encoding record
    EXPECT_FALSE(font->tableForTag(cg::sfnt::tag("GSUB")));

    // Glyph 3 and 0xFFFF lie past the font's glyphs. They read as advance 0 rather than making the
    // call fail.
    CGGlyph glyphs[] = {0, 1, 2, 3, 0xFFFF};
    int advances[5] = {-1, -1, -1, -1, -1};
    ASSERT_TRUE(font->getGlyphAdvances(glyphs, advances));
    EXPECT_EQ(std::vector<int>(advances, advances + 5), (std::vector<int>{500, 500, 500, 0, 0}));
    // A span shorter than the glyph array fails the whole call instead of filling part of it.
    EXPECT_FALSE(font->getGlyphAdvances(glyphs, std::span<int>(advances, 2)));

    EXPECT_NE(font->glyphPath(1), nullptr);
    // Glyph 1's outline bounds are in design units: its box reaches 1000.
    EXPECT_EQ(font->glyphPath(1)->yMax, 1000);
    EXPECT_EQ(font->glyphPath(3), nullptr);
}

TEST(CoreGraphicsFont, MalformedBytesAreRefusedWithAReason) {
    using Bytes = SfntBuilder::Bytes;
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
    };
    // Each case built with `with` starts from a fresh box font and changes exactly one thing, so
    // that one change alone causes the refusal.
    auto with = [](auto change) {
        return [change] {
            SfntBuilder b = boxFont();
            change(b);
            return b.build();
        };
    };
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }},
        {"not a font", [] { return SfntBuilder::latin("<html>not a font at all</html>"); }},
        {"directory cut short",
         [] {
             Bytes b = boxFont().build();
             // 40 bytes is the 12-byte header plus one whole 16-byte table record and 12 bytes of
             // the next.
             b.resize(40);
             return b;
         }},
        {"table beyond the end",
         [] {
             Bytes b = boxFont().build();
             // The directory stays whole while the table data it points into is cut short.
             b.resize(b.size() - 64);
             return b;
         }},
        {"huge table length",
         [] {
             Bytes b = boxFont().build();
             // A table record is tag, checksum, offset and length, 4 bytes each, so the first
             // record's length sits at 12 past the 12-byte header. A value this near 2^32 exceeds
             // 2^32 when any offset is added to it.
             SfntBuilder::set32(b, 12 + 12, 0xFFFFFFF0u);  // first record's length
             return b;
         }},
        {"no head", with([](SfntBuilder& b) { b.overrides["head"] = std::nullopt; })},
        {"short head", with([](SfntBuilder& b) { b.overrides["head"] = Bytes(20, 0); })},
        {"no hhea", with([](SfntBuilder& b) { b.overrides["hhea"] = std::nullopt; })},
        {"no maxp", with([](SfntBuilder& b) { b.overrides["maxp"] = std::nullopt; })},
        {"short hmtx", with([](SfntBuilder& b) { b.overrides["hmtx"] = Bytes(6, 0); })},
        {"units per em 0", with([](SfntBuilder& b) { b.unitsPerEm = 0; })},
        {"units per em 20000", with([](SfntBuilder& b) { b.unitsPerEm = 20000; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto font = ns::Ref<CGFont>::adopt(CGFont::createWithData(c.bytes(), &error));
        EXPECT_FALSE(font);
        // Every refusal must also leave a non-empty reason.
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_EQ(CGFont::createWithFile("/nonexistent/font.ttf", &error), nullptr);
    // A missing file's reason names the path.
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(CoreGraphicsFont, PlatformNamesMapToDebianFonts) {
    // This needs the mapped font installed on the machine running the test.
    auto font = ns::Ref<CGFont>::adopt(CGFont::createWithFontName("Helvetica"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->postScriptName(), "LiberationSans");
}

// ---- CGContext -------------------------------------------------------------------------------

TEST(CoreGraphicsContext, CreationRefusesImpossibleBitmaps) {
    EXPECT_EQ(CGContext::createBitmap(nullptr, 0, 4, 0, CGBitmapFormat::Gray8), nullptr);
    EXPECT_EQ(CGContext::createBitmap(nullptr, 4, -1, 0, CGBitmapFormat::Gray8), nullptr);
    EXPECT_EQ(CGContext::createBitmap(nullptr, CGContext::kMaxSide + 1, 1, 0, CGBitmapFormat::Gray8), nullptr);
    std::uint8_t buffer[64];
    // Premultiplied RGBA takes 4 bytes per pixel, so 4 pixels need rows of at least 16 bytes.
    EXPECT_EQ(CGContext::createBitmap(buffer, 4, 4, 12, CGBitmapFormat::RGBA8Premultiplied), nullptr);  // rows of 16
    auto c = ns::Ref<CGContext>::adopt(CGContext::createBitmap(buffer, 4, 4, 16, CGBitmapFormat::RGBA8Premultiplied));
    ASSERT_TRUE(c);
    // A supplied buffer is drawn into directly rather than copied.
    EXPECT_EQ(c->data(), buffer);
}

TEST(CoreGraphicsContext, FillRectInDeviceAndFlippedSpace) {
    struct Case {
        const char* what;
        bool flipped;
        CGRect rect;
        std::vector<std::string> expected;
    };
    // "half pixels" spans x 0.5 to 2.5: pixel 0 is half covered, pixel 1 fully, pixel 2 half,
    // which gives "+#+". "negative size" normalises to the same rect as "y down". "clipped" keeps
    // only user y 4 and 5, the bottom two rows once flipped.
    const Case cases[] = {
        {"y up (device space)", false, CGRectMake(2, 1, 3, 2), {"........", "........", "........", "..###...", "..###...", "........"}},
        {"y down", true, CGRectMake(2, 1, 3, 2), {"........", "..###...", "..###...", "........", "........", "........"}},
        {"half pixels", true, CGRectMake(0.5f, 0, 2, 1), {"+#+.....", "........", "........", "........", "........", "........"}},
        {"negative size", true, CGRectMake(5, 3, -3, -2), {"........", "..###...", "..###...", "........", "........", "........"}},
        {"clipped by the bitmap", true, CGRectMake(-10, 4, 100, 100), {"........", "........", "........", "........", "########", "########"}},
        {"far away", true, CGRectMake(1e30f, 1e30f, 10, 10), {"........", "........", "........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ctx = grey(8, 6);
        if (c.flipped) flipToTopLeft(*ctx);
        ctx->setGrayFillColor(1, 1);
        ctx->fillRect(c.rect);
        EXPECT_EQ(picture(*ctx), c.expected);
    }
}

TEST(CoreGraphicsContext, BlendsTheFillColourOverWhatIsThere) {
    auto g = grey(1, 1);
    g->setGrayFillColor(1, 0.5f);
    g->fillRect(CGRectMake(0, 0, 1, 1));
    // Source-over onto 0 at alpha 0.5: 255 × 0.5 = 127.5, which rounds to 128.
    EXPECT_EQ(g->data()[0], 128);
    g->fillRect(CGRectMake(0, 0, 1, 1));
    // Blending again: 128 + (255 - 128) × 0.5 = 191.5, which rounds to 192.
    EXPECT_EQ(g->data()[0], 192);
    g->setRGBFillColor(1, 0, 0, 1);  // red on grey: its luminance
    g->fillRect(CGRectMake(0, 0, 1, 1));
    // At alpha 1 the colour replaces the pixel. 76 is 0.299 × 255 rounded, the red weight of the
    // Rec. 601 luma.
    EXPECT_EQ(g->data()[0], 76);

    auto rgba = ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, 1, 1, 0, CGBitmapFormat::RGBA8Premultiplied));
    std::uint8_t* p = rgba->data();
    rgba->setRGBFillColor(1, 0, 0, 0.5f);
    rgba->fillRect(CGRectMake(0, 0, 1, 1));
    // Red at alpha 0.5 is stored premultiplied: 255 × 0.5 rounds to 128 in both red and alpha.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{128, 0, 0, 128}));
    auto blue = ns::Ref<CGColor>::adopt(CGColor::createRGB(0, 0, 1, 1));
    rgba->setFillColorWithColor(blue);
    rgba->fillRect(CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 255, 255}));
    rgba->setFillColorWithColor(CGColor::clearColor());
    rgba->fillRect(CGRectMake(0, 0, 1, 1));
    // A fill with alpha 0 leaves the pixel as it was.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 255, 255}));
}

TEST(CoreGraphicsContext, SaveAndRestoreTheGraphicsState) {
    auto font = fontFrom(boxFont());
    auto c = grey(4, 4);
    c->setGrayFillColor(0.25f, 1);
    c->setFont(font);
    c->setFontSize(12);
    c->saveGState();
    c->translateCTM(1, 2);
    c->scaleCTM(2, 3);
    c->setGrayFillColor(1, 0.5f);
    c->setFont(nullptr);
    c->setFontSize(30);
    // Translation came first, so tx 1 and ty 2 stay unscaled while a and d take the scale.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(c->getCTM(), CGAffineTransformMake(2, 0, 0, 3, 1, 2)));
    c->restoreGState();
    EXPECT_TRUE(CGAffineTransformIsIdentity(c->getCTM()));
    CGFloat rgba[4];
    c->getFillColor(rgba);
    EXPECT_EQ(rgba[0], 0.25f);
    EXPECT_EQ(rgba[3], 1.0f);
    EXPECT_EQ(c->font(), font.get());
    EXPECT_EQ(c->fontSize(), 12);
    // A restore with nothing left on the stack is ignored rather than failing.
    c->restoreGState();  // nothing saved: nothing changes
    EXPECT_EQ(c->font(), font.get());
}

TEST(CoreGraphicsContext, GlyphsStandOnTheBaselineAndAdvanceByTheirDesignWidths) {
    auto font = fontFrom(boxFont());
    ASSERT_TRUE(font);
    auto c = grey(16, 14);
    flipToTopLeft(*c);
    c->setGrayFillColor(1, 1);
    c->setFont(font);
    // 10 points over 1000 units per em gives a scale of 0.01. Glyph 1's 500 × 1000 box becomes 5 ×
    // 10 pixels.
    c->setFontSize(10);  // glyph 1: 5 x 10 pixels, advance 5; glyph 2: 3 x 2, advance 3
    // This matrix flips y back against the flipped CTM, so glyphs stand upright above the
    // baseline.
    c->setTextMatrix(CGAffineTransformMake(1, 0, 0, -1, 0, 0));
    const CGGlyph glyphs[] = {1, 2, 7, 1};  // 7 does not exist: nothing drawn, no advance
    // With the pen at x 1 and baseline 12, glyph 1 fills columns 1–5 and rows 2–11. Glyph 2 fills
    // columns 6–8 and rows 10–11. Glyph 7 adds nothing, and the last glyph 1 fills columns 9–13.
    c->showGlyphsAtPoint(1, 12, glyphs, 4);
    const std::vector<std::string> expected = {
        "..............", "..............", ".#####...#####", ".#####...#####", ".#####...#####",
        ".#####...#####", ".#####...#####", ".#####...#####", ".#####...#####", ".#####...#####",
        ".#############", ".#############", "..............", "..............",
    };
    auto rows = picture(*c);
    // Only columns 0–13 are compared; the glyphs end at column 13.
    for (auto& r : rows) r.resize(14);
    EXPECT_EQ(rows, expected);
    // The pen ends past every advance: 1 + 5 + 3 + 0 + 5 = 14.
    EXPECT_FLOAT_EQ(c->getTextPosition().x, 1 + 5 + 3 + 0 + 5);
    EXPECT_FLOAT_EQ(c->getTextPosition().y, 12);
}

TEST(CoreGraphicsContext, TextMatrixAndModeDecideHowGlyphsLand) {
    auto font = fontFrom(boxFont());
    const CGGlyph one[] = {1};
    // Without the flipping text matrix a y-down CTM draws glyphs upside down:
    // below the baseline.
    auto c = grey(8, 8);
    flipToTopLeft(*c);
    c->setGrayFillColor(1, 1);
    c->setFont(font);
    c->setFontSize(4);  // 2 x 4 pixels
    // The glyph hangs from the baseline at row 4 down to row 7, two columns wide (500 × 4 / 1000).
    c->showGlyphsAtPoint(0, 4, one, 1);
    auto rows = picture(*c);
    EXPECT_EQ(rows[3], "........");
    EXPECT_EQ(rows[4], "##......");
    EXPECT_EQ(rows[7], "##......");

    // Invisible text moves the pen and draws nothing.
    auto d = grey(8, 8);
    d->setFont(font);
    d->setFontSize(4);
    d->setGrayFillColor(1, 1);
    d->setTextDrawingMode(CGTextDrawingMode::Invisible);
    d->showGlyphsAtPoint(0, 0, one, 1);
    EXPECT_EQ(picture(*d), std::vector<std::string>(8, "........"));
    // The advance still counts: 500 × 4 / 1000 = 2.
    EXPECT_FLOAT_EQ(d->getTextPosition().x, 2);

    // No font: nothing happens.
    auto e = grey(2, 2);
    e->showGlyphsAtPoint(0, 0, one, 1);
    // Without a font, even the pen does not move.
    EXPECT_EQ(e->getTextPosition().x, 0);
}

TEST(CoreGraphicsContext, RGBAGlyphsArePremultiplied) {
    auto font = fontFrom(boxFont());
    auto c = ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, 4, 4, 0, CGBitmapFormat::RGBA8Premultiplied));
    c->setRGBFillColor(0, 1, 0, 0.5f);
    c->setFont(font);
    c->setFontSize(4);
    const CGGlyph one[] = {1};
    c->showGlyphsAtPoint(1, 0, one, 1);  // y up: rows 0..3 from the bottom, columns 1..2
    const std::uint8_t* p = c->data();
    // p + 4 is column 1 of memory row 0. With y up and a 4-high bitmap, the 4-pixel glyph covers
    // every row. Green 255 at alpha 0.5 is stored as 128, and so is the alpha.
    EXPECT_EQ(std::vector<int>(p + 4, p + 8), (std::vector<int>{0, 128, 0, 128}));
    // Column 0 lies left of the glyph and stays clear.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 0, 0}));
}

TEST(CoreGraphicsContext, CurrentContextStack) {
    EXPECT_EQ(cg::currentContext(), nullptr);
    auto a = grey(1, 1), b = grey(1, 1);
    cg::pushContext(a);
    // The stack holds its own reference, so b's retain count rises to 2 while it is pushed.
    cg::pushContext(b);
    EXPECT_EQ(cg::currentContext(), b.get());
    EXPECT_EQ(b->retainCount(), 2u);
    cg::popContext();
    EXPECT_EQ(cg::currentContext(), a.get());
    cg::popContext();
    // This third pop runs on an empty stack and leaves the current context null.
    cg::popContext();
    EXPECT_EQ(cg::currentContext(), nullptr);
}
