// CGFont: a TrueType or OpenType font read from a file or from bytes, the
// Core Graphics stand-in's font object (a reference-counted ns::Object like
// every CF type here).
//
// A font answers its design-unit metrics (units per em, the 'hhea' ascent and
// descent, cap and x height), the raw bytes of any of its tables, the design
// advances of glyphs and their outlines; a bitmap context (CGContext.h) draws
// the outlines. Glyphs are addressed by glyph index (CGGlyph): mapping text to
// glyphs is the caller's business.
//
// The bytes are untrusted. A font is made only when the sfnt header, every
// table record and the tables read here ('head', 'hhea', 'maxp', 'hmtx',
// 'OS/2' when present) lie inside the data and make sense, and when FreeType
// accepts the face; anything else gives null with the reason. Outlines are
// loaded by FreeType, unhinted, in design units.
//
// Metrics:
//  - unitsPerEm: 'head' (16 to 16384).
//  - ascent, descent: 'hhea' ascender and descender (descent is negative for
//    ordinary fonts).
//  - capHeight, xHeight: 'OS/2' sCapHeight and sxHeight when the table is
//    version 2 or later and holds them (non-zero); otherwise the top of the
//    outline of "H" (cap height) and "x" (x height); 0 when the font has
//    neither.
//
// Threads: a font may be used from any thread; FreeType calls are serialised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

using CGGlyph = std::uint16_t;

namespace cg {

// A glyph's outline in design units: TrueType/CFF points with FreeType's
// point tags (bit 0 on-curve, bit 1 cubic control) and contour end indices.
struct GlyphPath {
    struct Point {
        std::int32_t x = 0, y = 0;
    };
    std::vector<Point> points;
    std::vector<char> tags;
    std::vector<short> contourEnds;
    std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // control box; all 0 when empty
    bool empty() const { return points.empty() || contourEnds.empty(); }
};

}  // namespace cg

class CGFont : public ns::Object {
public:
    // Fonts larger than this are refused.
    static constexpr std::size_t kMaxFontBytes = 64u << 20;

    // An owned (+1) font over the bytes, or null (reason in *error).
    static CGFont* createWithData(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
    // The file read whole (CGDataProviderCreateWithURL + CGFontCreateWithDataProvider).
    static CGFont* createWithFile(const std::string& path, std::string* error = nullptr);
    // The platform font of that name (the names cg::Font understands:
    // "Helvetica", "Arial", "Times", "Courier", "DejaVu ...", styles), owned (+1).
    static CGFont* createWithFontName(std::string_view name, std::string* error = nullptr);

    int unitsPerEm() const { return unitsPerEm_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int capHeight() const { return capHeight_; }
    int xHeight() const { return xHeight_; }
    // 'hhea' line gap.
    int leading() const { return lineGap_; }
    std::size_t numberOfGlyphs() const { return numGlyphs_; }
    // The PostScript name FreeType reads, or "".
    const std::string& postScriptName() const { return postScriptName_; }

    // The bytes of the table with that tag (see cg::sfnt::tag), a view into
    // the font's own data that lives as long as the font; nullopt when the
    // font has no such table.
    std::optional<std::span<const std::uint8_t>> tableForTag(std::uint32_t tag) const;

    // The advance widths of the glyphs in design units, from 'hmtx'. A glyph
    // index the font does not have gets 0. False when the spans differ in length.
    bool getGlyphAdvances(std::span<const CGGlyph> glyphs, std::span<int> advances) const;

    // The glyph's outline (cached); null for a glyph index the font lacks or
    // one FreeType cannot load.
    const cg::GlyphPath* glyphPath(CGGlyph glyph) const;

    // "<CGFont (0x%08X): PostScriptName>".
    std::string description() const override;

protected:
    ~CGFont() override;

private:
    struct Face;
    CGFont();
    bool load(std::vector<std::uint8_t> bytes, std::string* error);

    std::unique_ptr<Face> face_;
    std::vector<std::uint8_t> bytes_;
    struct Table {
        std::uint32_t tag, offset, length;
    };
    std::vector<Table> tables_;  // sorted by tag, first record of a tag kept
    std::span<const std::uint8_t> hmtx_;
    std::size_t numHMetrics_ = 0;
    std::size_t numGlyphs_ = 0;
    int unitsPerEm_ = 0, ascent_ = 0, descent_ = 0, lineGap_ = 0, capHeight_ = 0, xHeight_ = 0;
    std::string postScriptName_;
};
