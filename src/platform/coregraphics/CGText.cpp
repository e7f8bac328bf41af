/*
 * Measures, wraps and draws text with FreeType. Font names are matched to Liberation or DejaVu
 * files, and fonts are shared by file and point size while any caller holds one. Each face caches
 * its rendered glyph bitmaps by code point. UTF-8 text is decoded, split into paragraphs at
 * newlines and wrapped at blanks, and the coverage is drawn into a grey bitmap. Every FreeType
 * call, glyph-cache access and layout runs under one process-wide mutex, so glyph(), kerning(),
 * advanceOf() and layout() must only be called while it is held.
 */
#include "platform/coregraphics/CGText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Format.h"

namespace cg {
namespace {

// FreeType's library object is not thread-safe: every FreeType call runs
// under this lock.
std::mutex& freetypeMutex() {
    // A function-local static is built on the first call, and that first construction is
    // thread-safe, so the lock exists before any font is made.
    static std::mutex m;
    return m;
}

// Made on first use and kept for the process (guarded by freetypeMutex).
FT_Library library(std::string* error) {
    static FT_Library lib = nullptr;
    if (!lib && FT_Init_FreeType(&lib) != 0) {
        // Resetting to null after a failed start makes the next call try FreeType again instead of
        // keeping a half-made library.
        lib = nullptr;
        if (error) *error = "cannot start FreeType";
    }
    return lib;
}

const char* const kLiberationDir = "/usr/share/fonts/truetype/liberation/";
const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// Drops blanks, hyphens and underscores and lowercases ASCII only, so "Times New-Roman_Bold"
// becomes "timesnewromanbold" for the keyword tests below.
std::string normalised(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The style part is Regular, Bold, Italic or BoldItalic, so a bold italic Mono asks for the
// BoldItalic file of Liberation Mono.
std::string liberationFile(const char* family, bool bold, bool italic) {
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    return ns::format("%sLiberation%s-%s.ttf", kLiberationDir, family, style);
}

std::string dejaVuFile(const char* family, bool bold, bool italic) {
    // DejaVu Sans and Sans Mono slant "Oblique", DejaVu Serif "Italic".
    bool serif = std::string_view(family) == "Serif";
    std::string style;
    // A regular face gets no suffix; bold italic Sans gets "-BoldOblique" and bold italic Serif
    // gets "-BoldItalic".
    if (bold || italic) style = std::string("-") + (bold ? "Bold" : "") + (italic ? (serif ? "Italic" : "Oblique") : "");
    return ns::format("%sDejaVu%s%@.ttf", kDejaVuDir, family, style);
}

constexpr char32_t kReplacement = 0xFFFD;

// C0 controls and DEL; measuring, layout and drawing skip them, so they add no width or kerning.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// A bad lead byte, a truncated or broken sequence, an overlong form, a surrogate or a value above
// 0x10FFFF each gives one U+FFFD and moves one byte on. The bytes after it are then read again as
// possible starts, so "\xC3(" gives U+FFFD then '('.
std::vector<char32_t> decodeUTF8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Counts the continuation bytes from the lead byte: 110xxxxx gives 1, 1110xxxx gives 2 and
        // 11110xxx gives 3. A stray continuation byte or F8 to FF gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // For extra = 2 at index i, the bytes i+1 and i+2 must both lie inside the string, which
        // is i + 2 < size.
        bool ok = extra == 0 || i + std::size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (n & 0x3F);
        }
        // The smallest value each length may encode rejects overlong forms; C0 80 decodes to 0,
        // below 0x80, so it becomes U+FFFD.
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// left and top place the bitmap from the pen and the baseline, with top counted upward. coverage
// holds rows x width grey bytes packed without FreeType's row padding.
struct Glyph {
    int advance = 0;  // pixels
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
};

struct Font::Face {
    FT_Face face = nullptr;
    std::unordered_map<char32_t, Glyph> glyphs;  // guarded by freetypeMutex
    ~Face() {
        std::lock_guard lock(freetypeMutex());
        if (face) FT_Done_Face(face);
    }
    // Under freetypeMutex.
    const Glyph& glyph(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot slot = face->glyph;
            // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest
            // pixel, so 650 (10.16 px) gives 10.
            g.advance = int((slot->advance.x + 32) >> 6);
            const FT_Bitmap& bm = slot->bitmap;
            // Only 8-bit grey bitmaps are copied; any other mode keeps its advance but draws
            // nothing.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = int(bm.width);
                g.rows = int(bm.rows);
                g.coverage.resize(std::size_t(g.width) * std::size_t(g.rows));
                for (int y = 0; y < g.rows; ++y) {
                    // pitch can exceed the width because of padding, so rows are copied one at a
                    // time into the packed buffer.
                    const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
                    std::copy(src, src + g.width, g.coverage.begin() + std::ptrdiff_t(y) * g.width);
                }
            }
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }
    int kerning(char32_t a, char32_t b) const {
        if (!FT_HAS_KERNING(face)) return 0;
        FT_Vector k{0, 0};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &k);
        // The shift floors 26.6 kerning to whole pixels, so -100 (about -1.56 px) gives -2.
        return int(k.x >> 6);
    }
};

// A name with a slash that names an existing regular file is used as given. Otherwise keywords
// pick the family and style. If that file is missing it falls back to Liberation Sans Regular,
// then to DejaVu Sans, which is returned unchecked.
std::string Font::fileForName(std::string_view name) {
    std::string n(name);
    if (n.find('/') != std::string::npos && exists(n)) return n;
    std::string key = normalised(name);
    bool bold = contains(key, "bold");
    bool italic = contains(key, "italic") || contains(key, "oblique");
    std::string file;
    if (contains(key, "dejavu")) {
        const char* family = contains(key, "mono") ? "SansMono" : contains(key, "serif") ? "Serif" : "Sans";
        file = dejaVuFile(family, bold, italic);
    } else if (contains(key, "courier") || contains(key, "mono")) {
        file = liberationFile("Mono", bold, italic);
    } else if (contains(key, "times") || (contains(key, "serif") && !contains(key, "sans"))) {
        file = liberationFile("Serif", bold, italic);
    } else {
        // Helvetica, Arial, Liberation Sans and every name we do not know.
        file = liberationFile("Sans", bold, italic);
    }
    if (exists(file)) return file;
    std::string sans = liberationFile("Sans", false, false);
    if (exists(sans)) return sans;
    return dejaVuFile("Sans", false, false);
}

std::shared_ptr<Font> Font::named(std::string_view name, float pointSize, std::string* error) {
    // !(pointSize > 0) also catches NaN, so NaN, zero, negative and infinite sizes all become 1.
    if (!(pointSize > 0) || !std::isfinite(pointSize)) pointSize = 1;
    pointSize = std::min(pointSize, 4096.0f);
    std::string file = fileForName(name);
    // Fonts in use are shared (with their glyph caches) by file and size.
    static std::map<std::pair<std::string, float>, std::weak_ptr<Font>> inUse;  // under freetypeMutex
    // face is declared before the lock, so on every return the lock is released before ~Face locks
    // the same non-recursive mutex again; swapping the two would deadlock when an unused face is
    // dropped.
    auto face = std::make_shared<Face>();
    std::lock_guard lock(freetypeMutex());
    auto key = std::make_pair(file, pointSize);
    if (auto it = inUse.find(key); it != inUse.end()) {
        if (auto font = it->second.lock()) return font;
    }
    // Entries whose fonts are gone are removed here, so the map does not grow with every size ever
    // asked for.
    for (auto it = inUse.begin(); it != inUse.end();) it = it->second.expired() ? inUse.erase(it) : std::next(it);
    FT_Library lib = library(error);
    if (!lib) return nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &face->face) != 0) {
        // The handle is reset so that ~Face does not pass a failed handle to FT_Done_Face.
        face->face = nullptr;
        if (error) *error = ns::format("cannot load the font file %@", file);
        return nullptr;
    }
    // Size is given in 26.6 points at 72 dpi, so one point is one pixel: 12 pt is passed as 768.
    if (FT_Set_Char_Size(face->face, FT_F26Dot6(std::lround(pointSize * 64)), 0, 72, 72) != 0) {
        if (error) *error = ns::format("the font %@ has no size %g", file, double(pointSize));
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    font->face_ = std::move(face);
    font->file_ = std::move(file);
    font->pointSize_ = pointSize;
    const FT_Size_Metrics& m = font->face_->face->size->metrics;
    // Adding 63 rounds the ascender up, and the line height is kept at least 1 so that stacked
    // lines always move down.
    font->ascent_ = int((m.ascender + 63) >> 6);
    font->lineHeight_ = std::max(1, int((m.height + 63) >> 6));
    // The cache holds only a weak_ptr, so it never keeps a font alive by itself.
    inUse[key] = font;
    return font;
}

Font::~Font() {
    // The face is released (under the lock) by its own destructor.
}

// Adds kerning between each pair of consecutive non-control characters plus every glyph advance;
// the caller must hold freetypeMutex.
int Font::advanceOf(const std::vector<char32_t>& text) const {
    int width = 0;
    char32_t previous = 0;
    for (char32_t c : text) {
        if (isControl(c)) continue;
        if (previous) width += face_->kerning(previous, c);
        width += face_->glyph(c).advance;
        previous = c;
    }
    return width;
}

TextSize Font::measure(std::string_view utf8) const {
    auto text = decodeUTF8(utf8);
    std::lock_guard lock(freetypeMutex());
    // Strong negative kerning can make the sum negative; the reported width is clamped to 0.
    return TextSize{float(std::max(0, advanceOf(text))), float(lineHeight_)};
}

// Under freetypeMutex.
std::vector<Font::Line> Font::layout(std::string_view utf8, float maxWidth) const {
    std::vector<Line> lines;
    auto text = decodeUTF8(utf8);
    // A width of zero, a negative width or NaN turns wrapping off.
    bool limited = maxWidth > 0;
    auto fits = [&](int width) { return !limited || float(width) <= maxWidth; };
    // Widths are kept as lines grow: `width` of a text whose last drawn
    // character is `previous`, extended by [first, last), as advanceOf would
    // measure the whole (so a long text is not measured again per word).
    auto extend = [&](int width, char32_t& previous, const char32_t* first, const char32_t* last) {
        for (; first != last; ++first) {
            const char32_t c = *first;
            if (isControl(c)) continue;
            if (previous) width += face_->kerning(previous, c);
            width += face_->glyph(c).advance;
            previous = c;
        }
        return width;
    };
    auto push = [&](std::vector<char32_t> t, int width) {
        Line line;
        line.width = std::max(0, width);
        line.text = std::move(t);
        lines.push_back(std::move(line));
    };
    static constexpr char32_t kBlank = U' ';

    std::size_t start = 0;
    // Using <= makes the text after the last newline a paragraph too, so "" gives one empty line
    // and "a\n" gives two.
    while (start <= text.size()) {
        std::size_t end = std::find(text.begin() + std::ptrdiff_t(start), text.end(), U'\n') - text.begin();
        // One paragraph: words separated by single blanks (runs of blanks
        // keep their empty words, so they keep their width inside a line).
        std::vector<std::vector<char32_t>> words(1);
        for (std::size_t i = start; i < end; ++i) {
            // A tab splits words like a blank, and it is written back as a single blank when the
            // words are joined.
            if (text[i] == U' ' || text[i] == U'\t') words.emplace_back();
            else words.back().push_back(text[i]);
        }
        std::vector<char32_t> line;
        int lineWidth = 0;
        char32_t linePrevious = 0;
        bool lineEmpty = true;
        for (auto& word : words) {
            char32_t previous = linePrevious;
            // The blank's advance and kerning count only when the line already holds a word.
            int width = lineEmpty ? lineWidth : extend(lineWidth, previous, &kBlank, &kBlank + 1);
            width = extend(width, previous, word.data(), word.data() + word.size());
            if (fits(width)) {
                if (!lineEmpty) line.push_back(kBlank);
                line.insert(line.end(), word.begin(), word.end());
                lineWidth = width;
                linePrevious = previous;
                lineEmpty = false;
                continue;
            }
            // The word does not fit, so the line so far is closed and the word starts a new one.
            if (!lineEmpty) push(std::move(line), lineWidth);
            line.clear();
            // The word alone; broken between characters when it is wider
            // than the whole line (each piece holds at least one character).
            std::vector<char32_t> piece;
            int pieceWidth = 0;
            char32_t piecePrevious = 0;
            for (char32_t c : word) {
                char32_t next = piecePrevious;
                int grown = extend(pieceWidth, next, &c, &c + 1);
                // A piece always keeps its first character, so a glyph wider than maxWidth still
                // gets a line of its own.
                if (!piece.empty() && !fits(grown)) {
                    push(std::move(piece), pieceWidth);
                    piece.assign(1, c);
                    // A new piece starts without kerning against the last character of the piece
                    // before it.
                    next = 0;
                    grown = extend(0, next, &c, &c + 1);
                } else {
                    piece.push_back(c);
                }
                pieceWidth = grown;
                piecePrevious = next;
            }
            // The last piece becomes the current line, so the words after it can still join that
            // line.
            line = std::move(piece);
            lineWidth = pieceWidth;
            linePrevious = piecePrevious;
            lineEmpty = false;
        }
        // Each paragraph ends with one pushed line, which is empty for an empty paragraph.
        push(std::move(line), lineWidth);
        start = end + 1;
    }
    return lines;
}

TextSize Font::drawInRect(GrayBitmap& bitmap, const TextRect& given, std::string_view utf8, LineBreakMode,
                          TextAlignment alignment) const {
    // Pixel positions must stay within int: absurd or undefined rectangle
    // values are brought into a range far larger than any bitmap.
    auto sane = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0e6f, 1.0e6f) : 0.0f; };
    const TextRect rect{sane(given.x), sane(given.y), sane(given.width), sane(given.height)};
    // A bitmap whose buffer is smaller than width x height is refused before any pixel is written.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < std::size_t(bitmap.width) * std::size_t(bitmap.height))
        return {};
    std::lock_guard lock(freetypeMutex());
    std::vector<Line> lines = layout(utf8, rect.width);
    // Clip to the rectangle and the bitmap.
    const float clipX0 = std::max(0.0f, rect.x), clipY0 = std::max(0.0f, rect.y);
    const float clipX1 = std::min(float(bitmap.width), rect.x + rect.width);
    const float clipY1 = std::min(float(bitmap.height), rect.y + rect.height);
    int drawn = 0, widest = 0;
    for (const Line& line : lines) {
        float top = rect.y + float(drawn * lineHeight_);
        // The first line is always drawn even when it is taller than the rectangle; later lines
        // stop once their bottom would pass the rectangle's bottom.
        if (drawn > 0 && top + float(lineHeight_) > rect.y + rect.height) break;
        float x = rect.x;
        // A line wider than the rectangle gets a negative offset, and clipping then cuts its
        // overflow.
        if (alignment == TextAlignment::Center) x += (rect.width - float(line.width)) / 2.0f;
        else if (alignment == TextAlignment::Right) x += rect.width - float(line.width);
        int penX = int(std::floor(x + 0.5f));
        // The line top is rounded to a pixel and moved down by the ascent; each glyph row then
        // starts at the baseline minus the glyph's top.
        int baseline = int(std::floor(top + 0.5f)) + ascent_;
        char32_t previous = 0;
        for (char32_t c : line.text) {
            if (isControl(c)) continue;
            if (previous) penX += face_->kerning(previous, c);
            const Glyph& g = face_->glyph(c);
            for (int gy = 0; gy < g.rows; ++gy) {
                int y = baseline - g.top + gy;
                if (float(y) < clipY0 || float(y) >= clipY1) continue;
                for (int gx = 0; gx < g.width; ++gx) {
                    int px = penX + g.left + gx;
                    if (float(px) < clipX0 || float(px) >= clipX1) continue;
                    std::uint8_t v = g.coverage[std::size_t(gy) * std::size_t(g.width) + std::size_t(gx)];
                    std::uint8_t& dst = bitmap.pixels[std::size_t(y) * std::size_t(bitmap.width) + std::size_t(px)];
                    // Keeping the larger coverage lets overlapping glyphs merge without adding up
                    // past 255.
                    dst = std::max(dst, v);
                }
            }
            penX += g.advance;
            previous = c;
        }
        widest = std::max(widest, line.width);
        ++drawn;
    }
    // Counts only the lines drawn; the width is the widest of those lines and may exceed the
    // rectangle.
    return TextSize{float(widest), float(drawn * lineHeight_)};
}

}  // namespace cg
