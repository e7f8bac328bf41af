// Text layout in numbers (line breaking, truncation, limits) and a few
// pictures of what is drawn.
#include <gtest/gtest.h>

#include "TrueTypeTestSupport.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/uikit/UIColorObject.h"
#include "platform/uikit/UIFont.h"
#include "truetype/TrueTypeStringDrawing.h"
#include "truetype/ZAttributedString.h"

namespace {

constexpr float MAX = kZMaxTextExtent;

class TrueTypeLayout : public TrueTypeTest {
protected:
    void SetUp() override {
        TrueTypeTest::SetUp();
        cgFont_ = BoxFont::cgFont();
        ASSERT_TRUE(cgFont_);
        font_ = ZFont::fontWithCGFont(cgFont_, 10);
    }
    ns::Ref<CGFont> cgFont_;
    ZFont* font_ = nullptr;
};

std::string show(CGSize s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

ns::Ref<CGColor> rgb(float r, float g, float b, float a = 1) {
    return ns::Ref<CGColor>::adopt(CGColor::createRGB(r, g, b, a));
}

}  // namespace

// Advances at 10 points: letters 5, space 2.5, '-' 3, U+2026 10, missing glyph 6; leading 10.
TEST_F(TrueTypeLayout, SizesOfPlainText) {
    struct Case {
        const char* what;
        std::string text;
        float width, height;
        int mode, lines;
        CGSize expected;
    };
    const Case cases[] = {
        {"one line", "foo bar", MAX, MAX, 0, 0, {33, 10}},
        {"empty", "", MAX, MAX, 0, 0, {0, 0}},
        {"only a line break", "\n", MAX, MAX, 0, 0, {0, 10}},
        {"word wrap at the space; the next line starts with bar", "foo bar", 20, MAX, 0, 0, {15, 20}},
        {"spaces at the break are consumed", "foo   bar", 20, MAX, 0, 0, {15, 20}},
        {"word wrap before a word after punctuation", "foo-bar", 25, MAX, 0, 0, {18, 20}},
        {"a word longer than the line breaks between characters", "abcdefgh", 22, MAX, 0, 0, {20, 20}},
        {"a line never ends before its first character", "WWW", 4, MAX, 0, 0, {9, 30}},
        {"character wrap ignores words", "foo bar", 20, MAX, 1, 0, {18, 20}},
        {"line breaks: LF, CR, CR LF, U+0085", "a\nb\rc\r\nd\u0085e", MAX, MAX, 0, 0, {5, 50}},
        {"an empty line between two breaks", "a\r\n\r\nb", MAX, MAX, 0, 0, {5, 30}},
        {"a final line break adds no line", "a\n", MAX, MAX, 0, 0, {5, 10}},
        {"one line: word wrap drops the rest at a space", "foo bar baz", 20, MAX, 0, 1, {15, 10}},
        {"one line: clip stops before the overflowing character", "foo bar baz", 20, MAX, 2, 1, {18, 10}},
        {"the height drops lines whose ascender does not fit", "aaa bbb ccc", 17, 15, 0, 0, {15, 10}},
        {"also after explicit line breaks", "a\nb\nc", MAX, 25, 0, 0, {5, 20}},
        {"tail truncation ends the last line in U+2026 within the width", "aaa bbb ccc ddd", 22, MAX, 4, 2, {20, 20}},
        {"tail truncation at the height limit", "aaa bbb", 17, 15, 4, 0, {15, 10}},
        {"tail truncation keeps the first character", "aa  bb", 12, MAX, 4, 1, {15, 10}},
        {"tail truncation drops trailing spaces", "ab\ncd  \nef", MAX, MAX, 4, 2, {20, 20}},
        {"tail truncation of text that fits adds nothing", "aaa", 22, MAX, 4, 2, {15, 10}},
        {"head truncation lays out like word wrap", "aaa bbb ccc ddd", 22, MAX, 3, 2, {15, 20}},
        {"middle truncation too", "aaa bbb ccc ddd", 22, MAX, 5, 2, {15, 20}},
        {"a character outside the cmap takes glyph 0's advance", "\u00e9", MAX, MAX, 0, 0, {6, 10}},
        {"format 4: a surrogate pair is two missing glyphs", "a\U0001F600", MAX, MAX, 0, 0, {17, 10}},
        {"character wrap keeps a surrogate pair together", "\U0001F600", 8, MAX, 1, 0, {12, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGSize s = TrueTypeStringDrawing::sizeWithZFont(c.text, font_, CGSizeMake(c.width, c.height), c.mode, c.lines);
        EXPECT_EQ(show(s), show(c.expected));
    }
}

TEST_F(TrueTypeLayout, OneLineSizesTurnLineBreaksIntoSpaces) {
    const CGSize spaced = TrueTypeStringDrawing::sizeWithZFont("a b", font_);
    EXPECT_EQ(show(spaced), show({13, 10}));  // 12.5 rounded up
    for (const char* text : {"a\nb", "a\rb", "a\r\nb", "a\u2028b", "a\u2029b", "a\x0b" "b"})
        EXPECT_EQ(show(TrueTypeStringDrawing::sizeWithZFont(text, font_)), show(spaced)) << text;
    // The CGFont form wraps the font at that size.
    EXPECT_EQ(show(TrueTypeStringDrawing::sizeWithCGFont("foo bar", cgFont_, 20)), show({65, 20}));
    EXPECT_EQ(show(TrueTypeStringDrawing::sizeWithCGFont("foo bar", cgFont_, 10, CGSizeMake(20, MAX))), show({15, 20}));
}

TEST_F(TrueTypeLayout, Format12FontsCombineSurrogatePairs) {
    SfntBuilder b = BoxFont::builder();
    b.cmaps = {{0, 4, SfntBuilder::format12({{'a', 'z', BoxFont::Letter}, {0x1F600, 0x1F600, BoxFont::Wide}})}};
    ZFont* f = ZFont::fontWithCGFont(BoxFont::cgFont(b), 10);
    EXPECT_EQ(show(TrueTypeStringDrawing::sizeWithZFont("a\U0001F600a", f)), show({19, 10}));
}

TEST_F(TrueTypeLayout, AttributedRunsSetFontsAndLineHeights) {
    ZFont* big = font_->fontWithSize(20);
    ZAttributes small{{ZFontAttributeName, font_}}, large{{ZFontAttributeName, big}};
    auto s = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"ab cd", &small));
    s->setAttributes(&large, NSMakeRange(3, 2));
    EXPECT_EQ(show(s->size()), show({33, 20}));  // 12.5 + 20
    // Two lines: the small one is 10 high, the large one 20.
    EXPECT_EQ(show(s->sizeConstrainedToSize(CGSizeMake(22, MAX))), show({20, 30}));

    // A CR LF that becomes one space moves the later runs with the text:
    // "bc" stays in the large font.
    auto crlf = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"a\r\nbc", &small));
    crlf->setAttributes(&large, NSMakeRange(3, 2));
    EXPECT_EQ(show(crlf->size()), show({28, 20}));  // 5 + 2.5 + 20
    // A run that held only the LF is gone with it.
    auto lf = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"a\r\nb", &small));
    lf->setAttributes(&large, NSMakeRange(2, 1));
    EXPECT_EQ(show(lf->size()), show({13, 10}));
}

// ---- pictures --------------------------------------------------------------------------------

TEST_F(TrueTypeLayout, GlyphsStandUprightOnTheBaselineAndAlign) {
    struct Case {
        int alignment;
        std::string row;  // rows 1 to 7 (the letter's box); row 0 and 8 stay empty
        int inked;        // a column inside the box
    };
    const Case cases[] = {
        {ZTextAlignmentLeft, "####................", 1},
        {ZTextAlignmentCenter, ".......+###+........", 9},
        {ZTextAlignmentRight, "...............####.", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        DrawingContext ctx(20, 10);
        CGSize drawn = TrueTypeStringDrawing::drawInRect("a", CGRectMake(0, 0, 20, 10), font_, 0, c.alignment);
        EXPECT_EQ(show(drawn), show({5, 10}));
        auto rows = ctx.picture();
        EXPECT_EQ(rows[0], std::string(20, '.'));
        for (int y = 1; y <= 7; ++y) EXPECT_EQ(rows[y], c.row) << y;
        EXPECT_EQ(rows[8], std::string(20, '.'));
        EXPECT_EQ(ctx.at(c.inked, 4), (std::vector<int>{0, 0, 0, 255}));
    }
    // A real font: DejaVu's ascenders in the top rows, flat feet on the baseline.
    auto dejaVu = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kDejaVuSans));
    ZFont* d = ZFont::fontWithCGFont(dejaVu, 20);  // ascender 19; "l" reaches 15.2 above the baseline
    DrawingContext ctx(64, 32);
    TrueTypeStringDrawing::drawAtPoint("Hl", CGPointMake(0, 0), d);
    auto rows = ctx.picture();
    int top = -1, bottom = -1;
    for (int y = 0; y < 32; ++y)
        if (rows[y].find_first_not_of('.') != std::string::npos) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_GE(top, 3);
    EXPECT_LE(top, 4);
    EXPECT_EQ(bottom, 18);
}

TEST_F(TrueTypeLayout, PlainTextDrawsInTheContextsFillColour) {
    DrawingContext ctx(8, 10);
    ctx->setRGBFillColor(0, 0, 1, 1);
    TrueTypeStringDrawing::drawAtPoint("a", CGPointMake(2, 0), font_);
    EXPECT_EQ(ctx.at(3, 4), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(ctx.at(1, 4), (std::vector<int>{0, 0, 0, 0}));
    // The context's state comes back as it was.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(ctx->getCTM(), CGAffineTransformMake(1, 0, 0, -1, 0, 10)));
    // Without a current context the draw calls only measure.
    cg::popContext();
    EXPECT_EQ(show(TrueTypeStringDrawing::drawInRect("ab", CGRectMake(0, 0, 50, 50), font_)), show({10, 10}));
    cg::pushContext(ctx.get());
}

TEST_F(TrueTypeLayout, RunColoursUnderlineAndBackground) {
    auto s = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"ab", nullptr));
    s->addAttribute(ZFontAttributeName, font_, NSMakeRange(0, 2));
    s->addAttribute(ZUnderlineStyleAttributeName, 1, NSMakeRange(1, 1));
    s->addAttribute(ZForegroundColorAttributeName, rgb(1, 0, 0), NSMakeRange(1, 1));
    s->addAttribute(ZBackgroundColorAttributeName, CGColor::clearColor(), NSMakeRange(0, 1));
    {
        DrawingContext ctx(12, 10);
        s->drawAtPoint(CGPointMake(0, 0));
        auto rows = ctx.picture();
        // "a" (columns 0-3) over a clear background: nothing around it;
        // "b" (5-8) with the underline exactly across its segment (5-9) at the baseline (row 8).
        EXPECT_EQ(rows[0], "............");
        EXPECT_EQ(rows[4], "####.####...");
        EXPECT_EQ(rows[8], ".....#####..");
        EXPECT_EQ(rows[9], "............");
        EXPECT_EQ(ctx.at(1, 4), (std::vector<int>{0, 0, 0, 255}));    // black by default
        EXPECT_EQ(ctx.at(6, 4), (std::vector<int>{255, 0, 0, 255}));  // red
        EXPECT_EQ(ctx.at(9, 8), (std::vector<int>{255, 0, 0, 255}));  // the underline in the run's colour
    }
    // A coloured background fills the segment over the whole line height.
    s->addAttribute(ZBackgroundColorAttributeName, rgb(0, 1, 0), NSMakeRange(0, 1));
    DrawingContext ctx(12, 10);
    s->drawAtPoint(CGPointMake(0, 0));
    auto rows = ctx.picture();
    EXPECT_EQ(rows[0], "#####.......");
    EXPECT_EQ(rows[9], "#####.......");
    EXPECT_EQ(ctx.at(4, 4), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(ctx.at(1, 4), (std::vector<int>{0, 0, 0, 255}));
}

// Colour attributes are UIColors (as objects) or CGColors.
TEST_F(TrueTypeLayout, ColoursAreUIColorsOrCGColors) {
    using uikit::UIColor;
    using uikit::UIColorObject;
    struct Case {
        const char* what;
        ns::plist::Value foreground, background;
        std::vector<int> glyph, beside;  // at (1, 4) and (4, 4)
    };
    const Case cases[] = {
        {"UIColor text", UIColorObject::withColor(UIColor::redColor()), {}, {255, 0, 0, 255}, {0, 0, 0, 0}},
        {"CGColor text", rgb(0, 1, 0), {}, {0, 255, 0, 255}, {0, 0, 0, 0}},
        {"UIColor background half clear", UIColorObject::withColor(UIColor::blueColor()),
         UIColorObject::withColor(UIColor{0, 1, 0, 0.5f}), {0, 0, 255, 255}, {0, 128, 0, 128}},
        {"clear UIColor background", {}, UIColorObject::withColor(UIColor::clearColor()), {0, 0, 0, 255}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ZAttributes attributes{{ZFontAttributeName, font_}};
        if (!c.foreground.isNull()) attributes[ZForegroundColorAttributeName] = c.foreground;
        if (!c.background.isNull()) attributes[ZBackgroundColorAttributeName] = c.background;
        auto s = ns::Ref<ZAttributedString>::adopt(ns::make<ZAttributedString>(u"a", &attributes));
        DrawingContext ctx(6, 10);
        s->drawAtPoint(CGPointMake(0, 0));
        EXPECT_EQ(ctx.at(1, 4), c.glyph) << c.what;
        EXPECT_EQ(ctx.at(4, 4), c.beside) << c.what;
    }
}

// Runs without a font take the UIKit system font at 12 points.
TEST_F(TrueTypeLayout, RunsWithoutAFontUseTheSystemFontAt12) {
    ZFont* system = ZFont::fontWithUIFont(uikit::UIFont::systemFontOfSize(12));
    const char* text = "Runway 27 clear";
    auto s = ns::Ref<ZAttributedString>::adopt(ns::make<ZAttributedString>(text));
    const CGSize measured = s->size();
    EXPECT_EQ(show(measured), show(TrueTypeStringDrawing::sizeWithZFont(text, system)));
    EXPECT_EQ(measured.height, system->leading());
    EXPECT_GT(measured.width, 50);
}

TEST_F(TrueTypeLayout, TailTruncationDrawsTheEllipsisInTheLastFont) {
    DrawingContext ctx(24, 20);
    CGSize drawn = TrueTypeStringDrawing::drawInRect("aaa bbb ccc ddd", CGRectMake(0, 0, 22, 20), font_,
                                                     ZLineBreakModeTailTruncation, ZTextAlignmentLeft, 2);
    EXPECT_EQ(show(drawn), show({20, 20}));
    auto rows = ctx.picture();
    // Line 2 (top 10, baseline 18): "bb" then U+2026, a box 8 wide and 2 high from x 11.
    EXPECT_EQ(rows[15], "####.####...............");
    EXPECT_EQ(rows[16], "####.####..########.....");
    EXPECT_EQ(rows[17], "####.####..########.....");

    // When truncation removes all of the last run, the ellipsis is still
    // drawn in that run's font (here 20 points: a box 16 wide, 4 high) and
    // the line keeps that run's height.
    ZAttributes small{{ZFontAttributeName, font_}}, large{{ZFontAttributeName, font_->fontWithSize(20)}};
    auto s = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"abbbbbbb", &small));
    s->setAttributes(&large, NSMakeRange(1, 7));
    EXPECT_EQ(show(s->sizeConstrainedToSize(CGSizeMake(30, MAX), ZLineBreakModeTailTruncation, 1)), show({25, 20}));
    DrawingContext big(32, 20);
    s->drawInRect(CGRectMake(0, 0, 30, 20), ZLineBreakModeTailTruncation, ZTextAlignmentLeft, 1);
    auto lines = big.picture();
    // "a" (10 points) on the baseline at 16, then U+2026 from x 5: columns 7 to 22, rows 12 to 15.
    EXPECT_EQ(lines[11], "####............................");
    EXPECT_EQ(lines[12], "####...################.........");
    EXPECT_EQ(lines[15], "####...################.........");
    EXPECT_EQ(lines[16], "................................");
}

TEST_F(TrueTypeLayout, RunsAfterACrLfKeepTheirCharacters) {
    ZAttributes black{{ZFontAttributeName, font_}};
    auto s = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(u"a\r\nb", &black));
    s->addAttribute(ZForegroundColorAttributeName, rgb(1, 0, 0), NSMakeRange(3, 1));
    DrawingContext ctx(16, 10);
    s->drawAtPoint(CGPointMake(0, 0), 16, ZLineBreakModeClip);  // one line: "a b"
    EXPECT_EQ(ctx.at(1, 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(ctx.at(9, 4), (std::vector<int>{255, 0, 0, 255}));  // "b" from x 7.5
}
