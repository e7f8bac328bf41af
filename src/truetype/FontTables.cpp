/*
 * Validates and reads the 'name' and 'cmap' sfnt tables through the bounds-checked helpers of
 * cg::sfnt. findName picks the first readable string for a name ID and converts it to UTF-8.
 * choose picks one Unicode cmap subtable of format 4 or 12, and CmapMapper turns characters into
 * glyph IDs from it. candidate first checks that the subtable's arrays lie inside the table, so
 * the mapper reads them with the raw u16At and u32At.
 */
#include "truetype/FontTables.h"

#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Format.h"
#include "truetype/ZText.h"

namespace ztables {

namespace s = cg::sfnt;

TableStatus nameTableStatus(std::optional<Bytes> table) {
    if (!table) return TableStatus::Missing;
    auto format = s::u16(*table, 0);
    // Only 'name' formats 0 and 1 pass; an unreadable format word also counts as a bad version.
    return format && *format <= 1 ? TableStatus::Ok : TableStatus::BadVersion;
}

std::optional<std::string> findName(Bytes table, int nameID) {
    auto format = s::u16(table, 0), count = s::u16(table, 2), storage = s::u16(table, 4);
    // The header holds the format, the record count and the storage offset; 12-byte records start
    // at byte 6.
    if (!format || *format > 1 || !count || !storage) return std::nullopt;
    for (unsigned i = 0; i < *count; ++i) {
        auto record = s::slice(table, 6 + std::uint64_t(i) * 12, 12);
        if (!record) return std::nullopt;
        const std::uint8_t* r = record->data();
        // Each record holds platform, encoding, language (unused here), name ID, length and
        // offset.
        const unsigned platform = s::u16At(r), encoding = s::u16At(r + 2), id = s::u16At(r + 6);
        const unsigned length = s::u16At(r + 8), offset = s::u16At(r + 10);
        if (id != unsigned(nameID)) continue;
        enum { Skip, UTF16, MacRoman } kind = Skip;
        // Platform 0, Windows 3/1 and Mac 1/1 are decoded as UTF-16BE, Mac 1/0 as Mac Roman, and
        // any other record is passed over.
        if (platform == 0 || (platform == 3 && encoding == 1) || (platform == 1 && encoding == 1)) kind = UTF16;
        else if (platform == 1 && encoding == 0) kind = MacRoman;
        if (kind == Skip) continue;
        // The first string of the storage area has offset 0: a valid string.
        auto bytes = s::slice(table, std::uint64_t(*storage) + offset, length);
        // A matching record whose string runs out of the table ends the search; later records are
        // not tried.
        if (!bytes) return std::nullopt;
        std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return kind == UTF16 ? ztext::utf8FromUTF16BE(raw) : ztext::utf8FromMacRoman(raw);
    }
    return std::nullopt;
}

TableStatus cmapTableStatus(std::optional<Bytes> table) {
    if (!table) return TableStatus::Missing;
    auto version = s::u16(*table, 0);
    return version && *version == 0 ? TableStatus::Ok : TableStatus::BadVersion;
}

namespace {

// The subtable at `offset` of a candidate record if it is format 4, or format
// 12 with a zero reserved word, and lies inside the table; else format 0.
// `malformed` is set when the format is one of those but the data is not.
Cmap candidate(Bytes table, std::uint32_t offset, bool* malformed) {
    Cmap c;
    // The slice runs from offset to the table's end; min keeps the length from wrapping when
    // offset lies past the end.
    auto sub = s::slice(table, offset, table.size() - std::min<std::size_t>(offset, table.size()));
    auto format = sub ? s::u16(*sub, 0) : std::nullopt;
    if (!format) {
        if (malformed) *malformed = true;
        return c;
    }
    if (*format == 4) {
        auto segX2 = s::u16(*sub, 6);
        // endCode, the pad word, startCode, idDelta and idRangeOffset.
        if (!segX2 || *segX2 == 0 || *segX2 % 2 != 0 || !s::inside(*sub, 14, std::uint64_t(*segX2) * 4 + 2)) {
            if (malformed) *malformed = true;
            return c;
        }
        c.format = 4;
        c.segCountX2 = *segX2;
    } else if (*format == 12) {
        auto reserved = s::u16(*sub, 2);
        // With a nonzero reserved word the subtable is skipped, but it does not count as
        // malformed.
        if (!reserved || *reserved != 0) return c;  // not a candidate
        auto groups = s::u32(*sub, 12);
        // numGroups at byte 12 counts 12-byte groups starting at byte 16.
        if (!groups || !s::inside(*sub, 16, std::uint64_t(*groups) * 12)) {
            if (malformed) *malformed = true;
            return c;
        }
        c.format = 12;
        c.groups = *groups;
    } else {
        return c;
    }
    c.subtable = *sub;
    return c;
}

// Walks the encoding records; `malformed` (optional) reports a candidate
// whose data runs past the table, or records that do.
Cmap choose(Bytes table, bool* malformed) {
    Cmap chosen;
    // The record count is at byte 2, and 8-byte records start at byte 4.
    auto count = s::u16(table, 2);
    if (!count) {
        if (malformed) *malformed = true;
        return chosen;
    }
    for (unsigned i = 0; i < *count; ++i) {
        auto record = s::slice(table, 4 + std::uint64_t(i) * 8, 8);
        if (!record) {
            if (malformed) *malformed = true;
            // A record past the table ends the walk, and whatever was chosen so far is kept.
            break;
        }
        const int platform = s::u16At(record->data()), encoding = s::u16At(record->data() + 2);
        const std::uint32_t offset = s::u32At(record->data() + 4);
        if (!(platform == 0 || (platform == 3 && encoding == 1))) continue;
        // Once a subtable is chosen, a later record replaces it only if it is platform 0 with a
        // higher encoding: a chosen 3/1 gives way to 0/3, and 0/3 gives way to 0/4 but not to 0/0.
        if (chosen.format != 0 && !(platform == 0 && encoding > chosen.encoding)) {
            if (malformed) candidate(table, offset, malformed);  // still checked
            continue;
        }
        Cmap c = candidate(table, offset, malformed);
        if (c.format == 0) continue;
        c.platform = platform;
        c.encoding = encoding;
        chosen = c;
    }
    return chosen;
}

}  // namespace

Cmap chooseCmap(Bytes table) { return choose(table, nullptr); }

CGGlyph CmapMapper::format4(char16_t ch) const {
    const Bytes sub = cmap_.subtable;
    const std::size_t segX2 = cmap_.segCountX2;
    const std::uint8_t* endCodes = sub.data() + 14;
    // The endCode array is at 14, then a 2-byte pad, then the startCode, idDelta and idRangeOffset
    // arrays of segCountX2 bytes each; i steps 2 bytes per segment.
    const std::size_t startAt = 16 + segX2, deltaAt = 16 + 2 * segX2, rangeAt = 16 + 3 * segX2;
    for (std::size_t i = 0; i < segX2; i += 2) {
        if (s::u16At(endCodes + i) < ch) continue;
        const unsigned start = s::u16At(sub.data() + startAt + i);
        // ch falls in the gap before the first segment that ends at or above it, so it has no
        // glyph.
        if (ch < start) return 0;
        const unsigned delta = s::u16At(sub.data() + deltaAt + i);
        const unsigned rangeOffset = s::u16At(sub.data() + rangeAt + i);
        // The sum wraps modulo 65536: delta 0xFFE3 and 'A' (0x41) give 0x10024 & 0xFFFF = 0x24.
        if (rangeOffset == 0) return CGGlyph((delta + ch) & 0xFFFF);
        // The glyph id array entry, counted from this idRangeOffset entry.
        auto glyph = s::u16(sub, std::uint64_t(rangeAt + i) + rangeOffset + 2 * std::uint64_t(ch - start));
        // An index outside the subtable gives glyph 0, just like an explicit 0 entry.
        if (!glyph || *glyph == 0) return 0;
        return CGGlyph((*glyph + delta) & 0xFFFF);
    }
    return 0;
}

CGGlyph CmapMapper::format12(char32_t cp) {
    const std::uint8_t* groups = cmap_.subtable.data() + 16;
    const std::size_t n = cmap_.groups;
    auto start = [&](std::size_t i) { return s::u32At(groups + i * 12); };
    auto end = [&](std::size_t i) { return s::u32At(groups + i * 12 + 4); };
    auto glyphOf = [&](std::size_t i) -> CGGlyph {
        const std::uint64_t g = std::uint64_t(s::u32At(groups + i * 12 + 8)) + (cp - start(i));
        // A glyph past 0xFFFF does not fit CGGlyph and maps to 0.
        return g <= 0xFFFF ? CGGlyph(g) : 0;
    };
    if (n == 0) return 0;
    // ASCII is scanned from the first group, stopping once a group starts past cp, and leaves
    // hint_ unchanged.
    if (cp <= 127) {
        for (std::size_t i = 0; i < n && start(i) <= cp; ++i)
            if (cp <= end(i)) return glyphOf(i);
        return 0;
    }
    // From the previous character's group (the middle at first), step out
    // by 8, 16, 32 ... until the code point is bracketed, then bisect.
    std::size_t i = hint_ < n ? hint_ : n / 2;
    std::size_t lo, hi;  // start(lo) <= cp, and hi == n or start(hi) > cp
    // With n 100, hint 50 and cp in group 70, hi is first 58; then lo becomes 58 and hi 74, where
    // start(74) > cp stops the loop, and bisecting 58..74 lands on 70.
    if (start(i) <= cp) {
        lo = i;
        std::size_t step = 8;
        hi = std::min(n, lo + step);
        while (hi < n && start(hi) <= cp) {
            lo = hi;
            step *= 2;
            hi = lo + std::min(step, n - lo);
        }
    } else {
        hi = i;
        std::size_t step = 8;
        lo = hi > step ? hi - step : 0;
        while (lo > 0 && start(lo) > cp) {
            hi = lo;
            step *= 2;
            lo = hi > step ? hi - step : 0;
        }
        // Stepping reached group 0, and it still starts past cp, so cp lies below every group.
        if (start(lo) > cp) return 0;
    }
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (start(mid) <= cp) lo = mid;
        else hi = mid;
    }
    // The found group becomes the next call's starting point.
    hint_ = lo;
    // cp may fall between groups, past end(lo) but before the next start, and then it has no
    // glyph.
    return cp <= end(lo) ? glyphOf(lo) : 0;
}

CGGlyph CmapMapper::glyphFor(char32_t cp) {
    // Format 4 covers only the BMP, so higher code points get 0.
    if (cmap_.format == 4) return cp <= 0xFFFF ? format4(char16_t(cp)) : 0;
    if (cmap_.format == 12) return format12(cp);
    return 0;
}

void CmapMapper::map(std::u16string_view text, CGGlyph* glyphs, bool* hasGlyph) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        hasGlyph[i] = true;
        const char16_t c = text[i];
        // Only format 12 joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (cmap_.format == 12 && ztext::isHighSurrogate(c) && i + 1 < text.size() && ztext::isLowSurrogate(text[i + 1])) {
            glyphs[i] = format12(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            // The low surrogate's slot gets glyph 0 and hasGlyph false, so the output stays one
            // entry per UTF-16 unit.
            glyphs[i + 1] = 0;
            hasGlyph[i + 1] = false;
            ++i;
            continue;
        }
        // Format 4, and format 12 for a lone surrogate, map each unit alone; hasGlyph stays true
        // even when the glyph is 0.
        glyphs[i] = cmap_.format == 4 ? format4(c) : cmap_.format == 12 ? format12(c) : 0;
    }
}

std::string checkFontTables(const CGFont& font) {
    auto name = font.tableForTag(s::tag("name"));
    switch (nameTableStatus(name)) {
    case TableStatus::Missing: return "no 'name' table";
    case TableStatus::BadVersion: return "the 'name' table has a bad version number";
    case TableStatus::Ok: break;
    }
    // All records and the storage offset must fit in the table before any record is read with
    // u16At.
    auto count = s::u16(*name, 2), storage = s::u16(*name, 4);
    if (!count || !storage || !s::inside(*name, 6, std::uint64_t(*count) * 12) || *storage > name->size())
        return "the 'name' table is truncated";
    for (unsigned i = 0; i < *count; ++i) {
        const std::uint8_t* r = name->data() + 6 + std::size_t(i) * 12;
        // Checks the same span that findName later slices for this record.
        if (!s::inside(*name, std::uint64_t(*storage) + s::u16At(r + 10), s::u16At(r + 8)))
            return ns::format("the string of 'name' record %u runs past the table", i);
    }

    auto cmap = font.tableForTag(s::tag("cmap"));
    switch (cmapTableStatus(cmap)) {
    case TableStatus::Missing: return "no 'cmap' table";
    case TableStatus::BadVersion: return "the 'cmap' table has a bad version number";
    case TableStatus::Ok: break;
    }
    bool malformed = false;
    // choose runs here only for its malformed flag, which covers every Unicode record's subtable,
    // whether chosen or not.
    choose(*cmap, &malformed);
    if (malformed) return "a 'cmap' subtable runs past the table";
    // An empty string means the font passed every check.
    return {};
}

}  // namespace ztables
