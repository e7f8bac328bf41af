// Reading a font's 'name' and 'cmap' tables, bounded by the table's bytes.
//
// Name lookup: the first record, in table order, with the wanted name ID and
// a usable platform / encoding (platform 0, any encoding: UTF-16; platform 3
// encoding 1: UTF-16; platform 1 encoding 0: Mac Roman; platform 1 encoding
// 1: UTF-16), the language ignored. A record whose string would run past the
// table gives no name.
//
// Cmap choice: among the encoding records of platform 0 (any encoding) and of
// platform 3 encoding 1, the first whose subtable is format 4, or format 12
// with a zero reserved word; a later platform 0 record with a greater
// encoding ID and such a subtable replaces it. A subtable whose arrays or
// groups would run past the table is never chosen. No choice: every
// character maps to glyph 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/coregraphics/CGFont.h"

namespace ztables {

using Bytes = std::span<const std::uint8_t>;

enum class TableStatus { Ok, Missing, BadVersion };

// Formats 0 and 1 share the record layout; anything else is a bad version.
TableStatus nameTableStatus(std::optional<Bytes> table);
// The name with that ID as UTF-8, or nullopt (also for a bad table).
std::optional<std::string> findName(Bytes table, int nameID);

// Version 0 only.
TableStatus cmapTableStatus(std::optional<Bytes> table);

// The chosen subtable, or format 0 when there is none.
struct Cmap {
    int format = 0;  // 4, 12, or 0 for none
    int platform = -1, encoding = -1;
    Bytes subtable;  // from the subtable's start to the end of the table
    std::size_t segCountX2 = 0;  // format 4
    std::uint32_t groups = 0;    // format 12
};
Cmap chooseCmap(Bytes table);

// Glyphs for UTF-16 text, one slot per unit. Format 4 maps every unit;
// format 12 combines a surrogate pair into one code point whose glyph goes
// into the high unit's slot, and the low unit's slot gets no glyph
// (hasGlyph false). With no subtable every unit is glyph 0.
class CmapMapper {
public:
    explicit CmapMapper(const Cmap& cmap) : cmap_(cmap) {}
    void map(std::u16string_view text, CGGlyph* glyphs, bool* hasGlyph);
    // The glyph of one code point (0 when unmapped).
    CGGlyph glyphFor(char32_t codePoint);

private:
    CGGlyph format4(char16_t c) const;
    CGGlyph format12(char32_t c);
    const Cmap& cmap_;
    std::size_t hint_ = SIZE_MAX;  // the group found for the previous character
};

// Why a font's 'name' or 'cmap' table cannot be used, or "" when both are
// sound: a table missing or of another version, records, strings, arrays or
// groups that run past the table.
std::string checkFontTables(const CGFont& font);

}  // namespace ztables
