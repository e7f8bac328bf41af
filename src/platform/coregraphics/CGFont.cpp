/*
 * Loads a TrueType or OpenType font from bytes or a file, checks the sfnt table directory and the
 * metric tables by hand, then gives the same bytes to FreeType for outlines. createWithFile reads
 * the file and passes it to createWithData, which runs load; if load fails, the half-built font is
 * released and null is returned. load sorts the table records so tableForTag can binary-search
 * them. Advances are read directly from the 'hmtx' view. Outlines go through FreeType under the
 * shared freeTypeLock and are cached per glyph in Face.
 */
#include "platform/coregraphics/CGFont.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/coregraphics/CGFreeType.h"
#include FT_OUTLINE_H
#include "platform/coregraphics/CGText.h"
#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Format.h"

namespace cg::detail {

// A single process-wide mutex, made on first use, that serialises every FreeType call from CGFont
// and CGContext.
std::mutex& freeTypeLock() {
    static std::mutex m;
    return m;
}

FT_Library freeTypeLibrary() {
    static FT_Library library = nullptr;  // kept for the process
    // If FT_Init_FreeType fails, the pointer is reset to null, so the next call tries again rather
    // than keeping a broken library.
    if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library;
}

}  // namespace cg::detail

using cg::sfnt::tag;

struct CGFont::Face {
    FT_Face face = nullptr;
    // A glyph that FreeType cannot load is cached too, as a null entry, so it is not retried.
    std::unordered_map<CGGlyph, std::unique_ptr<cg::GlyphPath>> paths;  // under freeTypeLock
    ~Face() {
        // The face is a FreeType object, so freeing it takes the same lock as every other FreeType
        // call.
        std::lock_guard lock(cg::detail::freeTypeLock());
        if (face) FT_Done_Face(face);
    }
};

CGFont::CGFont() = default;
CGFont::~CGFont() = default;

namespace {

// Always returns false, so a failing check can be written as a single `return fail(...)`.
bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// The top of the outline of the character `c` in design units, or 0.
// Under freeTypeLock.
int outlineTop(FT_Face face, char32_t c) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return 0;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    // Clamped to the 16-bit range of the font's own metric fields, so an outlandish outline still
    // gives a value that fits.
    return int(std::clamp<FT_Pos>(box.yMax, -32768, 32767));
}

}  // namespace

CGFont* CGFont::createWithData(std::vector<std::uint8_t> bytes, std::string* error) {
    // The object starts at +1; release on failure drops that only reference, so a failed font is
    // never returned half-loaded.
    auto* font = new CGFont();
    if (!font->load(std::move(bytes), error)) {
        font->release();
        return nullptr;
    }
    return font;
}

CGFont* CGFont::createWithFile(const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        fail(error, ns::format("cannot open the font file %@", path));
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    // The file is read in 64 KiB pieces and reading stops as soon as the next piece would pass
    // kMaxFontBytes, so an oversized file is never held whole.
    std::uint8_t chunk[65536];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > kMaxFontBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) {
        fail(error, ns::format("the font file %@ is larger than %u bytes", path, unsigned(kMaxFontBytes)));
        return nullptr;
    }
    if (readError) {
        fail(error, ns::format("cannot read the font file %@", path));
        return nullptr;
    }
    std::string reason;
    CGFont* font = createWithData(std::move(bytes), &reason);
    // Prefixes the loader's reason with the path, e.g. "x.ttf: missing 'hmtx' table".
    if (!font) fail(error, ns::format("%@: %@", path, reason));
    return font;
}

CGFont* CGFont::createWithFontName(std::string_view name, std::string* error) {
    return createWithFile(cg::Font::fileForName(name), error);
}

bool CGFont::load(std::vector<std::uint8_t> bytes, std::string* error) {
    namespace s = cg::sfnt;
    if (bytes.size() > kMaxFontBytes) return fail(error, "the font is too large");
    bytes_ = std::move(bytes);
    const s::Bytes data(bytes_);

    // The table directory.
    auto version = s::u32(data, 0);
    auto numTables = s::u16(data, 4);
    if (!version || !numTables) return fail(error, "not a font: too short");
    if (*version != 0x00010000u && *version != tag("true") && *version != tag("OTTO"))
        return fail(error, "not a TrueType or OpenType font");
    // The record block is 12 header bytes plus 16 per table, computed in 64 bits so a large count
    // cannot wrap; 10 tables must fit in bytes 12 to 172.
    if (!s::inside(data, 12, std::uint64_t(*numTables) * 16)) return fail(error, "truncated table directory");
    for (unsigned i = 0; i < *numTables; ++i) {
        const std::uint8_t* r = data.data() + 12 + std::size_t(i) * 16;
        // Each record is tag, checksum, offset, length; the checksum at +4 is skipped.
        Table t{s::u32At(r), s::u32At(r + 8), s::u32At(r + 12)};
        if (!s::inside(data, t.offset, t.length))
            return fail(error, ns::format("the table record %u lies outside the font", i));
        tables_.push_back(t);
    }
    // The sort is stable so that, among records with the same tag, the first one in the file stays
    // first and is the one unique keeps.
    std::stable_sort(tables_.begin(), tables_.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    tables_.erase(std::unique(tables_.begin(), tables_.end(), [](const Table& a, const Table& b) { return a.tag == b.tag; }),
                  tables_.end());

    auto head = tableForTag(tag("head"));
    auto hhea = tableForTag(tag("hhea"));
    auto maxp = tableForTag(tag("maxp"));
    auto hmtx = tableForTag(tag("hmtx"));
    // The minimum sizes cover the furthest field read below, so the dereferenced optionals further
    // on cannot be empty.
    if (!head || head->size() < 54) return fail(error, "missing or short 'head' table");
    if (!hhea || hhea->size() < 36) return fail(error, "missing or short 'hhea' table");
    if (!maxp || maxp->size() < 6) return fail(error, "missing or short 'maxp' table");
    if (!hmtx) return fail(error, "missing 'hmtx' table");
    unitsPerEm_ = *s::u16(*head, 18);
    if (unitsPerEm_ < 16 || unitsPerEm_ > 16384) return fail(error, ns::format("units per em %d out of range", unitsPerEm_));
    ascent_ = *s::s16(*hhea, 4);
    descent_ = *s::s16(*hhea, 6);
    lineGap_ = *s::s16(*hhea, 8);
    numHMetrics_ = *s::u16(*hhea, 34);
    numGlyphs_ = *s::u16(*maxp, 4);
    if (numGlyphs_ == 0) return fail(error, "the font has no glyphs");
    if (numHMetrics_ == 0) return fail(error, "the 'hhea' table has no horizontal metrics");
    // Guarantees that every long metric record (4 bytes each) that getGlyphAdvances reads lies
    // inside the table.
    if (hmtx->size() < numHMetrics_ * 4) return fail(error, "truncated 'hmtx' table");
    hmtx_ = *hmtx;

    if (auto os2 = tableForTag(tag("OS/2"))) {
        auto os2Version = s::u16(*os2, 0);
        // sxHeight and sCapHeight sit at offsets 86 and 88, which only version 2 and later tables
        // carry; 90 bytes covers both.
        if (os2Version && *os2Version >= 2 && os2->size() >= 90) {
            xHeight_ = *s::s16(*os2, 86);
            capHeight_ = *s::s16(*os2, 88);
        }
    }

    face_ = std::make_unique<Face>();
    // The lock is held for the rest of load, which covers FT_New_Memory_Face and the glyph loads
    // inside outlineTop.
    std::lock_guard lock(cg::detail::freeTypeLock());
    FT_Library library = cg::detail::freeTypeLibrary();
    if (!library) return fail(error, "cannot start FreeType");
    if (FT_New_Memory_Face(library, bytes_.data(), FT_Long(bytes_.size()), 0, &face_->face) != 0) {
        // Clearing the pointer keeps ~Face from calling FT_Done_Face on a face that was never
        // made.
        face_->face = nullptr;
        return fail(error, "FreeType refuses the font");
    }
    // Faces without scalable outlines (bitmap-only fonts) are refused, because glyphPath and
    // drawing need outlines.
    if (!FT_IS_SCALABLE(face_->face)) return fail(error, "the font has no outlines");
    if (const char* ps = FT_Get_Postscript_Name(face_->face)) postScriptName_ = ps;
    // The outline fallbacks run only when 'OS/2' gave nothing or gave 0.
    if (capHeight_ == 0) capHeight_ = outlineTop(face_->face, U'H');
    if (xHeight_ == 0) xHeight_ = outlineTop(face_->face, U'x');
    return true;
}

std::optional<std::span<const std::uint8_t>> CGFont::tableForTag(std::uint32_t t) const {
    // tables_ is sorted by tag and has no duplicates, so a lower_bound hit with an equal tag is
    // the only match; load already checked the subspan bounds.
    auto it = std::lower_bound(tables_.begin(), tables_.end(), t, [](const Table& a, std::uint32_t v) { return a.tag < v; });
    if (it == tables_.end() || it->tag != t) return std::nullopt;
    return std::span<const std::uint8_t>(bytes_).subspan(it->offset, it->length);
}

bool CGFont::getGlyphAdvances(std::span<const CGGlyph> glyphs, std::span<int> advances) const {
    if (glyphs.size() != advances.size()) return false;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t g = glyphs[i];
        // An index at or past numGlyphs_ gets advance 0 and does not stop the other entries.
        if (g >= numGlyphs_) {
            advances[i] = 0;
            continue;
        }
        // Glyphs past the last long metric share its advance.
        const std::size_t m = std::min(g, numHMetrics_ - 1);
        // With 100 long metrics, glyph 250 reads record 99 at byte 396; the advance is the first
        // 16-bit field of the record.
        advances[i] = cg::sfnt::u16At(hmtx_.data() + m * 4);
    }
    return true;
}

const cg::GlyphPath* CGFont::glyphPath(CGGlyph glyph) const {
    if (glyph >= numGlyphs_ || !face_ || !face_->face) return nullptr;
    std::lock_guard lock(cg::detail::freeTypeLock());
    auto found = face_->paths.find(glyph);
    if (found != face_->paths.end()) return found->second.get();
    std::unique_ptr<cg::GlyphPath> path;
    FT_Face face = face_->face;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& o = face->glyph->outline;
        path = std::make_unique<cg::GlyphPath>();
        // An empty outline, such as a space, still gives a GlyphPath, but with no points and an
        // all-zero box.
        if (o.n_points > 0 && o.n_contours > 0) {
            path->points.reserve(std::size_t(o.n_points));
            for (int i = 0; i < o.n_points; ++i)
                path->points.push_back({std::int32_t(o.points[i].x), std::int32_t(o.points[i].y)});
            path->tags.assign(o.tags, o.tags + o.n_points);
            path->contourEnds.assign(o.contours, o.contours + o.n_contours);
            FT_BBox box;
            FT_Outline_Get_CBox(&o, &box);
            path->xMin = std::int32_t(box.xMin);
            path->yMin = std::int32_t(box.yMin);
            path->xMax = std::int32_t(box.xMax);
            path->yMax = std::int32_t(box.yMax);
        }
    }
    const cg::GlyphPath* result = path.get();
    // Stores the result even when it is null, so the next call returns it from the cache.
    face_->paths.emplace(glyph, std::move(path));
    return result;
}

std::string CGFont::description() const {
    return ns::format("<CGFont (0x%@): %@>", addressString(), postScriptName_);
}
