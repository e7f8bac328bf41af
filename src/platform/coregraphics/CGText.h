// Text into 8-bit coverage bitmaps through FreeType: the stand-in for the
// platform's fonts that the engine's text textures draw with.
//
// Fonts are looked up by name among the TrueType files of Debian's font
// packages (Liberation, DejaVu): the platform's common names map to the
// closest family ("Helvetica", "Arial" -> Liberation Sans, "Times" ->
// Liberation Serif, "Courier" -> Liberation Mono), "Bold" / "Italic" /
// "Oblique" in the name pick the style, a path to a font file is used as it
// is, and any other name falls back to Liberation Sans (DejaVu Sans when that
// is missing). The size is in points, one point a pixel.
//
// Layout: one line is the font's line height (ascent + descent + gap,
// rounded up); glyphs are placed on whole pixels with kerning where the font
// has it. drawInRect breaks lines at word boundaries (blanks), and inside a
// word only when the word alone is wider than the rectangle; "\n" always
// breaks. Each line is aligned left, centred or right within the rectangle.
// Coverage is written into a grey bitmap whose first row is the top (the
// platform's drawing turned so that y grows downwards), as the maximum of
// what is there and the glyph's coverage: a fill of grey 1.0.
//
// Font objects may be used from any thread; FreeType is serialised inside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

struct TextSize {
    float width = 0, height = 0;
    bool operator==(const TextSize&) const = default;
};

struct TextRect {
    float x = 0, y = 0, width = 0, height = 0;
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
enum class LineBreakMode { WordWrap = 0 };

// An 8-bit coverage bitmap, rows top first, width bytes a row.
struct GrayBitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    GrayBitmap() = default;
    GrayBitmap(int w, int h) : width(w), height(h), pixels(std::size_t(w > 0 ? w : 0) * std::size_t(h > 0 ? h : 0)) {}
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class Font {
public:
    // The font of that name (with the fallback above) at `pointSize`
    // (sizes of 0 or less, or not a number, take 1). Null only when no font
    // file at all can be loaded, with the reason in *error.
    static std::shared_ptr<Font> named(std::string_view name, float pointSize, std::string* error = nullptr);
    // The font file that a name maps to (the fallback for unknown names).
    static std::string fileForName(std::string_view name);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& file() const { return file_; }
    float pointSize() const { return pointSize_; }
    // Line height, ascent above the baseline, in whole pixels.
    int lineHeight() const { return lineHeight_; }
    int ascent() const { return ascent_; }

    // The size of the text on one line, without a width or height limit,
    // each side rounded up ("\n" and other control characters take no room).
    TextSize measure(std::string_view utf8) const;

    // Draws the text into `bitmap` inside `rect` (lines that do not fit the
    // rectangle's height entirely are dropped, except the first, which is
    // clipped) and returns the size drawn: the widest line by the number of
    // lines times the line height.
    TextSize drawInRect(GrayBitmap& bitmap, const TextRect& rect, std::string_view utf8,
                        LineBreakMode mode = LineBreakMode::WordWrap,
                        TextAlignment alignment = TextAlignment::Left) const;

private:
    struct Face;
    Font() = default;
    struct Line {
        std::vector<char32_t> text;
        int width = 0;
    };
    int advanceOf(const std::vector<char32_t>& text) const;
    std::vector<Line> layout(std::string_view utf8, float maxWidth) const;

    std::shared_ptr<Face> face_;
    std::string file_;
    float pointSize_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<char32_t> decodeUTF8(std::string_view utf8);

}  // namespace cg
