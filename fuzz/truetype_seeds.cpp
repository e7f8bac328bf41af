// Writes the seed fonts of fuzz_truetype_font: tiny crafted fonts with a
// format 4 or a format 12 'cmap', names on several platforms, a composite of
// both, and one with an ellipsis glyph.
//   build/fuzz/fuzz/truetype_fuzz_seeds fuzz/seeds/fuzz_truetype_font
#include <cstdio>
#include <string>

#include "SfntBuilder.h"

namespace {

// Writes the builder's bytes to dir/name; if the file cannot be opened, the seed is skipped
// without any message.
void save(const std::string& dir, const char* name, const SfntBuilder& b) {
    const auto bytes = b.build();
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Shared start for every seed. Three glyphs are added, and three name records are added whose
// first numbers are 3, 1 and 0, one for each sfnt platform. Platforms 3 and 0 get UTF-16 text and
// platform 1 gets Latin text.
SfntBuilder base() {
    SfntBuilder b;
    b.addGlyph(500, {0, 0, 400, 700});
    b.addGlyph(250, {});
    b.addGlyph(1000, {100, 0, 900, 200});
    b.names.push_back({3, 1, 0x409, 1, SfntBuilder::utf16(u"Seed")});
    b.names.push_back({1, 0, 0, 4, SfntBuilder::latin("Seed Regular")});
    b.names.push_back({0, 3, 0, 6, SfntBuilder::utf16(u"Seed-Regular")});
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    SfntBuilder f4 = base();
    // U+2026, the horizontal ellipsis, maps to glyph 3 here and in the next seed.
    f4.cmaps.push_back({3, 1, SfntBuilder::format4({{'a', 1}, {'e', 1}, {' ', 2}, {0x2026, 3}})});
    save(dir, "format4.ttf", f4);

    SfntBuilder ranges = base();
    // The trailing true passed to format4 is the only thing that sets this seed apart from
    // format4.ttf.
    ranges.cmaps.push_back({3, 1, SfntBuilder::format4({{'T', 1}, {'o', 1}, {' ', 2}, {0x2026, 3}}, true)});
    save(dir, "format4-ranges.ttf", ranges);

    SfntBuilder f12 = base();
    // Each triple maps a code point range to one glyph. U+1F600 lies outside the Basic
    // Multilingual Plane, which the 16-bit format 4 cannot reach.
    f12.cmaps.push_back({0, 4, SfntBuilder::format12({{0x20, 0x20, 2}, {'a', 'z', 1}, {0x1F600, 0x1F600, 3}})});
    save(dir, "format12.ttf", f12);

    SfntBuilder both = base();
    both.os2 = SfntBuilder::OS2{2, 450, 650};
    // Three subtables, under (3,1), (0,3) and (0,4), each map different letters. The letters a
    // font maps show which subtable a reader picked.
    both.cmaps.push_back({3, 1, SfntBuilder::format4({{'a', 1}})});
    both.cmaps.push_back({0, 3, SfntBuilder::format4({{'b', 1}})});
    both.cmaps.push_back({0, 4, SfntBuilder::format12({{'c', 'd', 1}})});
    save(dir, "both.ttf", both);
    return 0;
}
