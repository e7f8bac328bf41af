// Tiny TrueType fonts made by the tests themselves: box glyphs, chosen
// metrics, 'name' records and 'cmap' subtables, and a way to break any table
// (truncate it, drop it, replace its bytes) to show how a reader copes.
//
//   SfntBuilder b;                       // glyph 0 (.notdef) and nothing mapped
//   b.addGlyph(600, {50, 0, 550, 700});  // glyph 1: a 500 x 700 box, advance 600
//   b.cmaps.push_back({3, 1, SfntBuilder::format4({{'A', 1}})});
//   std::vector<std::uint8_t> ttf = b.build();
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Builds a whole TrueType file in memory from public fields that a test sets directly, and then
// calls build() to produce it. build() leaves the fields alone and makes each table into a map
// keyed by tag: glyf and loca, head, hhea, maxp, hmtx, OS/2 when set, name and cmap. It then
// applies the overrides and writes the table directory, with checksums and 4-byte-aligned offsets,
// followed by the tables in tag order. The static format4 and format12 helpers make subtables for
// the cmaps field, and put/set write big-endian values that every table shares.
class SfntBuilder {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // design units; empty when x0 == x1
    };
    struct Glyph {
        int advance = 0;
        Box box;
    };
    struct Name {
        int platform, encoding, language, nameID;
        Bytes text;  // as stored (UTF-16BE or Mac Roman)
    };
    struct Cmap {
        int platform, encoding;
        Bytes subtable;
    };
    struct OS2 {
        int version = 2;
        int xHeight = 0, capHeight = 0;
    };

    int unitsPerEm = 1000;
    int ascent = 800, descent = -200, lineGap = 0;
    // Because this entry is preset, the first addGlyph returns index 1.
    std::vector<Glyph> glyphs{{500, {50, 0, 450, 700}}};  // glyph 0: the missing-glyph box
    std::optional<OS2> os2;
    std::vector<Name> names;
    // Only 1 changes the layout; any other value is written into the header unchecked.
    int nameFormat = 0;
    std::vector<Cmap> cmaps;
    int cmapVersion = 0;
    // Number of long horizontal metrics; 0 = one per glyph.
    int hMetrics = 0;
    // Tables replaced by these bytes, or left out (an empty optional).
    std::map<std::string, std::optional<Bytes>> overrides;

    // Adds a glyph; returns its index.
    int addGlyph(int advance, Box box) {
        glyphs.push_back({advance, box});
        return int(glyphs.size()) - 1;
    }

    static Bytes utf16(const std::u16string& s) {
        Bytes b;
        for (char16_t c : s) put16(b, c);
        return b;
    }
    static Bytes latin(const std::string& s) { return Bytes(s.begin(), s.end()); }

    // A format 4 subtable: each (character, glyph) pair becomes a segment of
    // its own with an idDelta, or, with `rangeOffsets`, one entry of the
    // glyph id array reached through idRangeOffset.
    static Bytes format4(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairsIn, bool rangeOffsets = false) {
        // The copy is sorted so the segments rise by character; a repeated character gives two
        // segments over the same range.
        auto pairs = pairsIn;
        std::sort(pairs.begin(), pairs.end());
        struct Seg {
            std::uint16_t start, end, delta, rangeOffset;
        };
        std::vector<Seg> segs;
        // The delta wraps modulo 65536: 'A' (65) to glyph 1 stores 1 - 65 = 65472, and adding it
        // to 65 modulo 65536 gives 1 again.
        for (auto [c, g] : pairs) segs.push_back({c, c, std::uint16_t(rangeOffsets ? 0 : g - c), 0});
        // The closing segment's delta of 1 takes 0xFFFF to 0xFFFF + 1, which wraps to glyph 0.
        segs.push_back({0xFFFF, 0xFFFF, 1, 0});
        const std::size_t n = segs.size();
        Bytes glyphIds;
        if (rangeOffsets) {
            for (std::size_t i = 0; i + 1 < n; ++i) {
                // Bytes from this segment's idRangeOffset entry to its glyph id.
                segs[i].rangeOffset = std::uint16_t(2 * (n - i) + glyphIds.size());
                put16(glyphIds, pairs[i].second);
            }
        }
        Bytes b;
        put16(b, 4);
        put16(b, 0);  // length, set below
        put16(b, 0);
        // The segment count is stored doubled, counting the closing segment too.
        put16(b, std::uint16_t(2 * n));
        put16(b, 0), put16(b, 0), put16(b, 0);  // search fields (unused by readers here)
        for (auto& s : segs) put16(b, s.end);
        // This zero separates the end codes from the start codes.
        put16(b, 0);
        for (auto& s : segs) put16(b, s.start);
        for (auto& s : segs) put16(b, s.delta);
        for (auto& s : segs) put16(b, s.rangeOffset);
        b.insert(b.end(), glyphIds.begin(), glyphIds.end());
        // The length at offset 2 is known only once the glyph ids are appended, so it is patched
        // last.
        set16(b, 2, std::uint16_t(b.size()));
        return b;
    }

    struct Group {
        std::uint32_t start, end, glyph;
    };
    // `reserved` goes into the header unchanged, so a test can set a nonzero value there; the
    // length counts the 16-byte header plus 12 bytes per group.
    static Bytes format12(const std::vector<Group>& groups, std::uint16_t reserved = 0) {
        Bytes b;
        put16(b, 12);
        put16(b, reserved);
        put32(b, std::uint32_t(16 + 12 * groups.size()));
        put32(b, 0);
        put32(b, std::uint32_t(groups.size()));
        for (auto& g : groups) put32(b, g.start), put32(b, g.end), put32(b, g.glyph);
        return b;
    }

    Bytes build() const {
        std::map<std::string, Bytes> t;
        const std::size_t numGlyphs = glyphs.size();
        // glyf + loca (long offsets).
        Bytes glyf, loca;
        // loca holds one offset more than there are glyphs; a glyph with an empty box adds no
        // bytes, so its offset repeats and it has no outline.
        put32(loca, 0);
        for (const Glyph& g : glyphs) {
            if (g.box.x0 != g.box.x1) {
                const Box& b = g.box;
                // One contour, then its bounding box, which is simply the box.
                put16(glyf, 1);
                put16(glyf, std::uint16_t(b.x0)), put16(glyf, std::uint16_t(b.y0));
                put16(glyf, std::uint16_t(b.x1)), put16(glyf, std::uint16_t(b.y1));
                put16(glyf, 3);  // the contour ends at point 3
                put16(glyf, 0);  // no instructions
                // A flag of 1 marks a point on the curve with no short-coordinate bits, so each
                // coordinate follows as a 16-bit delta.
                for (int i = 0; i < 4; ++i) glyf.push_back(0x01);  // on-curve, 16-bit deltas
                // Clockwise: (x0,y0) (x0,y1) (x1,y1) (x1,y0).
                const int xs[4] = {b.x0, b.x0, b.x1, b.x1}, ys[4] = {b.y0, b.y1, b.y1, b.y0};
                int px = 0, py = 0;
                // The deltas run from the previous point, starting at 0: the box {50, 0, 550, 700}
                // gives x deltas 50, 0, 500, 0 and y deltas 0, 700, 0, -700.
                for (int x : xs) put16(glyf, std::uint16_t(x - px)), px = x;
                for (int y : ys) put16(glyf, std::uint16_t(y - py)), py = y;
                while (glyf.size() % 4) glyf.push_back(0);
            }
            put32(loca, std::uint32_t(glyf.size()));
        }
        t["glyf"] = glyf;
        t["loca"] = loca;

        // The checksum adjustment at offset 8 is left at 0.
        Bytes head(54, 0);
        set32(head, 0, 0x00010000);
        set32(head, 12, 0x5F0F3CF5);
        set16(head, 18, std::uint16_t(unitsPerEm));
        set16(head, 40, std::uint16_t(unitsPerEm)), set16(head, 42, std::uint16_t(unitsPerEm));
        set16(head, 46, 8);
        set16(head, 48, 2);
        // This matches the 32-bit loca written above.
        set16(head, 50, 1);  // long loca
        t["head"] = head;

        // With hMetrics 1 and three glyphs, hmtx holds one advance and side bearing, then two side
        // bearings alone.
        const int longMetrics = hMetrics > 0 ? hMetrics : int(numGlyphs);
        Bytes hhea(36, 0);
        set32(hhea, 0, 0x00010000);
        // A negative descent is stored in two's complement: -200 becomes 65336.
        set16(hhea, 4, std::uint16_t(ascent)), set16(hhea, 6, std::uint16_t(descent)), set16(hhea, 8, std::uint16_t(lineGap));
        set16(hhea, 10, std::uint16_t(unitsPerEm));
        set16(hhea, 18, 1);
        set16(hhea, 34, std::uint16_t(longMetrics));
        t["hhea"] = hhea;

        Bytes maxp(32, 0);
        set32(maxp, 0, 0x00010000);
        set16(maxp, 4, std::uint16_t(numGlyphs));
        set16(maxp, 6, 4), set16(maxp, 8, 1), set16(maxp, 14, 2), set16(maxp, 24, 64);
        t["maxp"] = maxp;

        Bytes hmtx;
        for (std::size_t i = 0; i < numGlyphs; ++i) {
            if (int(i) < longMetrics) put16(hmtx, std::uint16_t(glyphs[i].advance));
            put16(hmtx, std::uint16_t(glyphs[i].box.x0));
        }
        t["hmtx"] = hmtx;

        if (os2) {
            // Only version 2 and above get the longer table, so xHeight and capHeight are written
            // only for them.
            Bytes o(os2->version >= 2 ? 96 : 78, 0);
            set16(o, 0, std::uint16_t(os2->version));
            set16(o, 4, 400), set16(o, 6, 5);
            if (o.size() >= 90) set16(o, 86, std::uint16_t(os2->xHeight)), set16(o, 88, std::uint16_t(os2->capHeight));
            t["OS/2"] = o;
        }

        {
            Bytes name, storage;
            // Format 1 adds a language-tag count (0 here) after the records.
            const std::size_t header = 6 + 12 * names.size() + (nameFormat == 1 ? 2 : 0);
            put16(name, std::uint16_t(nameFormat));
            put16(name, std::uint16_t(names.size()));
            put16(name, std::uint16_t(header));
            for (const Name& n : names) {
                put16(name, std::uint16_t(n.platform)), put16(name, std::uint16_t(n.encoding));
                put16(name, std::uint16_t(n.language)), put16(name, std::uint16_t(n.nameID));
                // Each record's offset counts from the start of storage, and the texts follow in
                // record order.
                put16(name, std::uint16_t(n.text.size())), put16(name, std::uint16_t(storage.size()));
                storage.insert(storage.end(), n.text.begin(), n.text.end());
            }
            if (nameFormat == 1) put16(name, 0);
            name.insert(name.end(), storage.begin(), storage.end());
            t["name"] = name;
        }

        {
            Bytes cmap;
            put16(cmap, std::uint16_t(cmapVersion));
            put16(cmap, std::uint16_t(cmaps.size()));
            // Subtable offsets count from the start of cmap: with two records the first subtable
            // is at 4 + 16 = 20.
            std::uint32_t offset = std::uint32_t(4 + 8 * cmaps.size());
            for (const Cmap& c : cmaps) {
                put16(cmap, std::uint16_t(c.platform)), put16(cmap, std::uint16_t(c.encoding));
                put32(cmap, offset);
                offset += std::uint32_t(c.subtable.size());
            }
            for (const Cmap& c : cmaps) cmap.insert(cmap.end(), c.subtable.begin(), c.subtable.end());
            t["cmap"] = cmap;
        }

        // Overrides are applied after every table is built, so they can replace a table, add one
        // under a new tag, or, with an empty optional, drop one.
        for (auto& [tagName, bytes] : overrides) {
            if (bytes) t[tagName] = *bytes;
            else t.erase(tagName);
        }

        // The directory, tables sorted by tag, each 4-byte aligned.
        Bytes out;
        put32(out, 0x00010000);
        put16(out, std::uint16_t(t.size()));
        put16(out, 0), put16(out, 0), put16(out, 0);
        // The directory is a 12-byte header plus 16 bytes per table; the offsets advance by the
        // padded size, while each stored length stays unpadded.
        std::uint32_t offset = std::uint32_t(12 + 16 * t.size());
        for (auto& [tagName, bytes] : t) {
            std::string tg = tagName;
            // resize pads a short tag such as "OS" with spaces and cuts a longer one to four
            // characters.
            tg.resize(4, ' ');
            out.insert(out.end(), tg.begin(), tg.end());
            put32(out, checksum(bytes));
            put32(out, offset);
            put32(out, std::uint32_t(bytes.size()));
            offset += std::uint32_t((bytes.size() + 3) / 4 * 4);
        }
        for (auto& [tagName, bytes] : t) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            while (out.size() % 4) out.push_back(0);
        }
        return out;
    }

    static void put16(Bytes& b, std::uint16_t v) {
        b.push_back(std::uint8_t(v >> 8));
        b.push_back(std::uint8_t(v));
    }
    static void put32(Bytes& b, std::uint32_t v) {
        put16(b, std::uint16_t(v >> 16));
        put16(b, std::uint16_t(v));
    }
    // `at + 1` must lie inside `b`; nothing checks it.
    static void set16(Bytes& b, std::size_t at, std::uint16_t v) {
        b[at] = std::uint8_t(v >> 8);
        b[at + 1] = std::uint8_t(v);
    }
    static void set32(Bytes& b, std::size_t at, std::uint32_t v) {
        set16(b, at, std::uint16_t(v >> 16));
        set16(b, at + 2, std::uint16_t(v));
    }

private:
    // The sum takes big-endian 32-bit words, wrapping on overflow, and pads the last partial word
    // with zeros.
    static std::uint32_t checksum(const Bytes& b) {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < b.size(); i += 4) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | (i + k < b.size() ? b[i + k] : 0);
            sum += v;
        }
        return sum;
    }
};
