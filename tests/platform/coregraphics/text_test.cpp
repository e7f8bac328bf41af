#include <gtest/gtest.h>

#include <cmath>

#include "platform/coregraphics/CGText.h"

namespace {

using cg::Font;
using cg::GrayBitmap;
using cg::TextAlignment;

// The inked box of a bitmap: first/last columns and rows with coverage.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool empty() const { return left < 0; }
};

Ink inkOf(const GrayBitmap& b, int threshold = 1) {
    Ink ink;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y) >= threshold) {
                if (ink.left < 0 || x < ink.left) ink.left = x;
                if (x > ink.right) ink.right = x;
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

TEST(CoreGraphicsText, FontNamesMapToDebianFonts) {
    struct {
        const char* name;
        const char* file;
    } table[] = {
        {"Helvetica", "LiberationSans-Regular.ttf"},
        {"Arial-BoldMT", "LiberationSans-Bold.ttf"},
        {"Helvetica-BoldOblique", "LiberationSans-BoldItalic.ttf"},
        {"Liberation Sans", "LiberationSans-Regular.ttf"},
        {"Times New Roman", "LiberationSerif-Regular.ttf"},
        {"Courier", "LiberationMono-Regular.ttf"},
        {"DejaVu Sans", "DejaVuSans.ttf"},
        {"DejaVu Sans Bold", "DejaVuSans-Bold.ttf"},
        {"Marker Felt", "LiberationSans-Regular.ttf"},  // unknown: the fallback
        {"", "LiberationSans-Regular.ttf"},
    };
    for (auto t : table) {
        std::string file = Font::fileForName(t.name);
        EXPECT_TRUE(file.ends_with(std::string("/") + t.file)) << t.name << " -> " << file;
    }
    std::string error;
    auto font = Font::named("Marker Felt", 32, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->pointSize(), 32);
    EXPECT_GT(font->lineHeight(), 32);
    EXPECT_LT(font->lineHeight(), 48);
    EXPECT_GT(font->ascent(), 20);
    EXPECT_EQ(Font::named("Helvetica", 32), font);  // same file and size: shared
    EXPECT_NE(Font::named("Helvetica", 31), font);
    // A path to a font file is used as it is; silly sizes become 1.
    auto byPath = Font::named(Font::fileForName("Courier"), -5);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->pointSize(), 1);
}

TEST(CoreGraphicsText, MeasuresOneLine) {
    auto font = Font::named("Helvetica", 20);
    ASSERT_TRUE(font);
    cg::TextSize hello = font->measure("Hello");
    EXPECT_GT(hello.width, 30);
    EXPECT_LT(hello.width, 70);
    EXPECT_EQ(hello.height, float(font->lineHeight()));
    EXPECT_EQ(hello.width, std::floor(hello.width));  // whole pixels
    EXPECT_EQ(font->measure("").width, 0);
    EXPECT_EQ(font->measure("").height, float(font->lineHeight()));
    EXPECT_EQ(font->measure("Hello\n").width, hello.width);  // one line: the break takes no room
    EXPECT_GT(font->measure("Hello Hello").width, 2 * hello.width);
    // Malformed UTF-8 is drawn as replacement characters, not refused.
    EXPECT_GT(font->measure("\xFF\xC3").width, 0);
}

TEST(CoreGraphicsText, DrawsAlignedInsideTheRectangle) {
    auto font = Font::named("Helvetica", 16);
    ASSERT_TRUE(font);
    const int W = 128, H = 32;
    struct {
        TextAlignment alignment;
    } cases[] = {{TextAlignment::Left}, {TextAlignment::Center}, {TextAlignment::Right}};
    float textWidth = font->measure("Tower").width;
    for (auto c : cases) {
        SCOPED_TRACE(int(c.alignment));
        GrayBitmap bitmap(W, H);
        cg::TextSize drawn = font->drawInRect(bitmap, {0, 0, float(W), float(H)}, "Tower",
                                              cg::LineBreakMode::WordWrap, c.alignment);
        EXPECT_EQ(drawn.width, textWidth);
        EXPECT_EQ(drawn.height, float(font->lineHeight()));
        Ink ink = inkOf(bitmap, 128);
        ASSERT_FALSE(ink.empty());
        EXPECT_LT(ink.top, font->ascent());  // the first line starts at the top
        int leftMargin = ink.left, rightMargin = W - 1 - ink.right;
        switch (c.alignment) {
        case TextAlignment::Left: EXPECT_LE(leftMargin, 3); break;
        case TextAlignment::Right: EXPECT_LE(rightMargin, 3); break;
        case TextAlignment::Center: EXPECT_LE(std::abs(leftMargin - rightMargin), 4); break;
        }
    }
}

TEST(CoreGraphicsText, BreaksAtWordsAndClipsToTheRectangle) {
    auto font = Font::named("Helvetica", 16);
    ASSERT_TRUE(font);
    const int lh = font->lineHeight();
    float oneWord = font->measure("approach").width;

    // Three words, room for one per line: three lines.
    GrayBitmap bitmap(64 + 16, lh * 4);
    cg::TextRect rect{8, 0, oneWord + 4, float(lh * 4)};
    cg::TextSize drawn = font->drawInRect(bitmap, rect, "approach runway approach");
    EXPECT_EQ(drawn.height, float(3 * lh));
    EXPECT_LE(drawn.width, rect.width);
    Ink ink = inkOf(bitmap);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 8);  // nothing outside the rectangle
    EXPECT_LE(ink.right, int(rect.x + rect.width));
    EXPECT_GT(ink.bottom, 2 * lh);  // the third line is there
    EXPECT_LT(ink.bottom, 3 * lh + lh / 2);

    // Only two lines fit the height: the third is dropped, nothing below.
    GrayBitmap clipped(64 + 16, lh * 4);
    rect.height = float(2 * lh + lh / 2);
    drawn = font->drawInRect(clipped, rect, "approach runway approach");
    EXPECT_EQ(drawn.height, float(2 * lh));
    EXPECT_LT(inkOf(clipped).bottom, int(rect.height));

    // A word wider than the line is broken between characters; "\n" breaks.
    GrayBitmap narrow(20, lh * 10);
    drawn = font->drawInRect(narrow, {0, 0, 20, float(lh * 10)}, "WWWW");
    EXPECT_GE(drawn.height, float(2 * lh));
    EXPECT_LE(inkOf(narrow).right, 19);
    GrayBitmap two(128, lh * 3);
    drawn = font->drawInRect(two, {0, 0, 128, float(lh * 3)}, "a\nb");
    EXPECT_EQ(drawn.height, float(2 * lh));

    // A rectangle that leaves the bitmap is clipped to it, without a fault.
    GrayBitmap small(10, 10);
    font->drawInRect(small, {-30, -5, 200, 200}, "clipped text that is long", cg::LineBreakMode::WordWrap,
                     TextAlignment::Right);
    font->drawInRect(small, {std::nanf(""), 0, 5, 5}, "x");
    font->drawInRect(small, {INFINITY, -1e30f, 1e30f, 1e30f}, "x", cg::LineBreakMode::WordWrap,
                     TextAlignment::Center);
    GrayBitmap none;
    EXPECT_EQ(font->drawInRect(none, {0, 0, 10, 10}, "x"), (cg::TextSize{}));
}

}  // namespace
