/*
 * Checks and converts Unicode text without repairing it. isValidUtf8 walks the bytes once,
 * skipping pure-ASCII runs a word at a time and checking each multi-byte sequence against
 * second-byte ranges that exclude overlong forms, surrogates and values above U+10FFFF. toUtf8
 * decodes UTF-16 units (joining surrogate pairs) or UTF-32 units and hands each scalar to
 * appendUtf8, stopping with false at the first bad unit.
 */
#include "kova/KUnicode.h"

#include <cstdint>
#include <cstring>

#include "platform/foundation/Utf8.h"

namespace kova::unicode {

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Plain ASCII eight bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The mask keeps each byte's top bit, so zero means all eight bytes are ASCII; memcpy
            // reads the word without alignment concerns.
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const std::uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte sets the count of continuation bytes and narrows the second byte's range;
        // C0, C1, F5 to FF and bare 80 to BF fall to the final else.
        int extra;
        std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            else if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            else if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // end - p includes the lead byte, so a lead needing 2 extra bytes fails with only 2 bytes
        // left.
        if (end - p <= extra) return false;
        // Only the second byte gets the narrowed range; E0 80 80 fails here because 80 is below
        // A0.
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

void appendUtf8(char32_t cp, std::string& out) {
    ns::appendUtf8(cp, out);
}

bool toUtf8(std::string_view bytes, Encoding encoding, std::string& out) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    out.clear();
    out.reserve(n);
    if (encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE) {
        if (n % 2 != 0) return false;
        const bool le = encoding == Encoding::Utf16LE;
        const auto unit = [&](std::size_t i) -> char32_t {
            return le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]);
        };
        for (std::size_t i = 0; i < n; i += 2) {
            char32_t u = unit(i);
            if (u >= 0xDC00 && u <= 0xDFFF) return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                // A high surrogate needs a whole second unit after it, so fewer than 4 bytes from
                // i cannot hold the pair.
                if (n - i < 4) return false;
                const char32_t low = unit(i + 2);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            appendUtf8(u, out);
        }
        return true;
    }
    // Any encoding other than the two UTF-16 ones is read as UTF-32, with only Utf32LE read
    // little-endian.
    if (n % 4 != 0) return false;
    const bool le = encoding == Encoding::Utf32LE;
    for (std::size_t i = 0; i < n; i += 4) {
        // The top byte is widened to char32_t before the 24-bit shift so it never lands in an
        // int's sign bit.
        const char32_t u = le ? (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (char32_t(b[i + 3]) << 24))
                              : ((char32_t(b[i]) << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
        appendUtf8(u, out);
    }
    return true;
}

}  // namespace kova::unicode
