// A 200-character paragraph in DejaVu Sans at 14 points, word wrapped into a
// 512 x 256 grey bitmap.
//
// BM_TrueTypeParagraph: TrueTypeStringDrawing measures it and draws it (cmap
// lookups, advances, line breaking, glyph outlines through the bitmap
// context). BM_FreeTypeSameGlyphs: bare FreeType renders the same glyph
// indices at the same positions (worked out once, outside the loop), each
// unhinted at its fractional position, and blends the bitmaps in.
// BM_TrueTypeVersusFreeType runs both in each iteration and reports
// TrueType time / FreeType time as the counter "ratio".
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/AutoreleasePool.h"
#include "truetype/FontTables.h"
#include "truetype/TrueTypeStringDrawing.h"
#include "truetype/ZText.h"

namespace {

// Path to the font. If it is missing, Scene leaves cgFont null and ready() skips every benchmark.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Gray8 bitmap with one byte per pixel, so a row's stride is kWidth bytes and the buffer is kWidth
// * kHeight bytes.
constexpr int kWidth = 512, kHeight = 256;
// Point size for ZFont. FreeType gets it as 14 * 64 in 26.6 units at 72 dpi, which is 14 pixels
// per em.
constexpr float kSize = 14;

// Repeats the sentence until there are at least 200 characters, then cuts to exactly 200, so the
// text can end mid-word.
std::string paragraph() {
    const std::string words =
        "Tower, Velmora four two seven, on final runway two seven left, wind calm, cleared to land, "
        "taxi via alpha to gate nine, hold short of runway three one right, contact ground point eight. ";
    std::string s;
    while (s.size() < 200) s += words;
    s.resize(200);
    return s;
}

// Pen x and baseline y, in pixels, with y running down from the bitmap's top.
struct Placed {
    CGGlyph glyph;
    float x, baseline;
};

// The paragraph and where each glyph goes: greedy word wrap with the font's
// own advances, which is what the TrueType layout does with plain words.
struct Scene {
    // Maps the UTF-16 units to glyphs through the font's cmap and scales the design-unit advances
    // by font->ratio() into pixels, then wraps and places them.
    Scene() {
        ns::AutoreleasePool pool;
        cgFont = ns::Ref<CGFont>::adopt(CGFont::createWithFile(kFontFile));
        if (!cgFont) return;
        font = ns::Ref<ZFont>(ZFont::fontWithCGFont(cgFont, kSize));
        text = paragraph();
        const std::u16string units = ztext::utf16(text);
        auto table = cgFont->tableForTag(cg::sfnt::tag("cmap"));
        ztables::Cmap cmap = ztables::chooseCmap(*table);
        ztables::CmapMapper mapper(cmap);
        std::vector<CGGlyph> glyphs(units.size());
        std::unique_ptr<bool[]> has(new bool[units.size()]);
        mapper.map(units, glyphs.data(), has.get());
        std::vector<int> design(glyphs.size());
        cgFont->getGlyphAdvances(glyphs, design);
        std::vector<float> advance(glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) advance[i] = float(design[i]) * font->ratio();

        float lineWidth = 0;
        std::size_t lineStart = 0;
        int line = 0;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        // The loop runs to i == units.size() so that the last word, which has no space after it,
        // is measured too. Each space or the end closes one word.
        for (std::size_t i = 0; i <= units.size(); ++i) {
            if (i < units.size() && units[i] != u' ') continue;
            // The word [start, i) after the line's text.
            std::size_t start = i;
            while (start > 0 && units[start - 1] != u' ') --start;
            float word = 0;
            for (std::size_t k = start; k < i; ++k) word += advance[k];
            // The space before the word (the glyph at start - 1) counts only when the word is not
            // first on its line.
            const float space = start > lineStart ? advance[start - 1] : 0;
            // Example: lineWidth 500, space 4, word 20 gives 524 > 512, so the line ends before
            // the space and the word starts a new line of width 20. A word wider than kWidth still
            // gets a line of its own, unbroken.
            if (start > lineStart && lineWidth + space + word > float(kWidth)) {
                lines.push_back({lineStart, start - 1});
                lineStart = start;
                lineWidth = word;
            } else {
                lineWidth += space + word;
            }
        }
        lines.push_back({lineStart, units.size()});
        for (auto [from, to] : lines) {
            float x = 0;
            // The first baseline sits one ascender below the top, and each later line sits one
            // leading lower.
            const float baseline = float(line) * font->leading() + font->ascender();
            for (std::size_t k = from; k < to; ++k) {
                placed.push_back({glyphs[k], x, baseline});
                x += advance[k];
            }
            ++line;
        }
        // ready() compares this count with the height TrueTypeStringDrawing measures.
        lineCount = line;
    }
    ns::Ref<CGFont> cgFont;
    ns::Ref<ZFont> font;
    std::string text;
    std::vector<Placed> placed;
    int lineCount = 0;
};

// Built on the first call and shared by all three benchmarks, so the layout is never timed.
Scene& scene() {
    static Scene s;
    return s;
}

void drawTrueType(Scene& s, std::vector<std::uint8_t>& pixels) {
    std::memset(pixels.data(), 0, pixels.size());
    auto context = ns::Ref<CGContext>::adopt(CGContext::createBitmap(pixels.data(), kWidth, kHeight, kWidth, CGBitmapFormat::Gray8));
    context->setGrayFillColor(1, 1);
    // Maps a user-space y of 0 to the top row, as the scene's baselines assume.
    context->translateCTM(0, kHeight);
    context->scaleCTM(1, -1);
    cg::pushContext(context);
    // Measuring and drawing both fall inside the timed work.
    CGSize size = TrueTypeStringDrawing::sizeWithZFont(s.text, s.font, CGSizeMake(kWidth, kHeight));
    CGSize drawn = TrueTypeStringDrawing::drawInRect(s.text, CGRectMake(0, 0, kWidth, kHeight), s.font);
    cg::popContext();
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(drawn);
}

struct Bare {
    Bare() {
        FT_Init_FreeType(&library);
        // On failure the face stays null.
        if (FT_New_Face(library, kFontFile, 0, &face) != 0) face = nullptr;
        else FT_Set_Char_Size(face, FT_F26Dot6(kSize * 64), 0, 72, 72);
    }
    ~Bare() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void drawFreeType(Bare& bare, const Scene& s, std::vector<std::uint8_t>& pixels) {
    std::memset(pixels.data(), 0, pixels.size());
    for (const Placed& p : s.placed) {
        // Splits each position into a whole pixel and a 26.6 fraction for FreeType's transform.
        // Example: x 10.3 gives fx 10 and delta.x = round(0.3 * 64) = 19. Baseline 12.7 gives fy
        // 12 and delta.y = -45, which lowers the outline in FreeType's y-up space.
        const float fx = std::floor(p.x), fy = std::floor(p.baseline);
        FT_Vector delta{FT_Pos(std::lround((p.x - fx) * 64)), FT_Pos(std::lround((fy - p.baseline) * 64))};
        FT_Set_Transform(bare.face, nullptr, &delta);
        // A glyph that fails to load or render is skipped; the others are still drawn.
        if (FT_Load_Glyph(bare.face, p.glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = bare.face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            // bitmap_top counts rows above the baseline, so row 0 lands at fy - bitmap_top.
            const int y = int(fy) - g->bitmap_top + int(row);
            if (y < 0 || y >= kHeight) continue;
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = int(fx) + g->bitmap_left + int(col);
                if (x < 0 || x >= kWidth) continue;
                // pitch, not width, is the source row stride.
                const unsigned c = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                std::uint8_t& d = pixels[std::size_t(y) * kWidth + std::size_t(x)];
                // Coverage c blends white over d with rounding. Example: c 128 over d 0 gives
                // (32640 + 127) / 255 = 128.
                d = std::uint8_t((255 * c + d * (255 - c) + 127) / 255);
            }
        }
    }
    benchmark::DoNotOptimize(pixels.data());
}

// Makes sure the font loaded and that TrueType's measured height equals lineCount lines of leading
// (an exact float match). This checks that both sides draw the same number of lines.
bool ready(benchmark::State& state) {
    Scene& s = scene();
    if (!s.cgFont) {
        state.SkipWithError("no DejaVu Sans");
        return false;
    }
    ns::AutoreleasePool pool;
    const CGSize size = TrueTypeStringDrawing::sizeWithZFont(s.text, s.font, CGSizeMake(kWidth, kHeight));
    if (size.height != float(s.lineCount) * s.font->leading()) {
        state.SkipWithError("the baseline's line breaks differ from the layout's");
        return false;
    }
    return true;
}

void BM_TrueTypeParagraph(benchmark::State& state) {
    if (!ready(state)) return;
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    for (auto _ : state) drawTrueType(scene(), pixels);
    // Counts the placed glyphs: every glyph except the spaces where lines break.
    state.counters["glyphs"] = double(scene().placed.size());
}

void BM_FreeTypeSameGlyphs(benchmark::State& state) {
    if (!ready(state)) return;
    Bare bare;
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    for (auto _ : state) drawFreeType(bare, scene(), pixels);
}

void BM_TrueTypeVersusFreeType(benchmark::State& state) {
    if (!ready(state)) return;
    Bare bare;
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    using Clock = std::chrono::steady_clock;
    // Each iteration times the TrueType draw and then the FreeType draw. Both use the same buffer,
    // which each call clears first.
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        drawTrueType(scene(), pixels);
        auto t1 = Clock::now();
        drawFreeType(bare, scene(), pixels);
        auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    // TrueType time over FreeType time, or 0 if no FreeType time was recorded.
    state.counters["ratio"] = theirs.count() > 0 ? double(ours.count()) / double(theirs.count()) : 0;
}

}  // namespace

BENCHMARK(BM_TrueTypeParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeSameGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueTypeVersusFreeType)->Unit(benchmark::kMicrosecond);
