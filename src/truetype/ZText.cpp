/*
 * Converts text between UTF-8, UTF-16, big-endian UTF-16 bytes and Mac Roman, and classifies
 * characters. utf16 decodes in a hand-written validating loop: a bad lead byte or a truncated,
 * overlong, surrogate or out-of-range sequence yields one U+FFFD and advances one byte. Encoding
 * to UTF-8 goes through ns::appendUtf8. The alphanumeric test answers ASCII directly and looks
 * other characters up in a 65536-bit table built on first use.
 */
#include "truetype/ZText.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <bitset>
#include <memory>

#include "platform/foundation/Utf8.h"

namespace ztext {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void appendUTF8(std::string& out, char32_t cp) {
    ns::appendUtf8(cp, out);
}

// Mac Roman 0x80-0xFF.
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Letters, marks and numbers of the Basic Multilingual Plane, built once
// from the C library's Unicode tables (the "C.UTF-8" locale, used through
// its own locale object so the process locale is never touched).
const std::bitset<65536>& alphanumericTable() {
    // A function-local static, so the lambda runs once on the first call, and C++ makes that
    // initialisation thread-safe.
    static const std::unique_ptr<std::bitset<65536>> table = [] {
        auto t = std::make_unique<std::bitset<65536>>();
        // newlocale returns null when the locale cannot be loaded; the table is then filled with
        // only ASCII digits and letters plus the combining-mark ranges.
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        for (unsigned c = 0; c < 65536; ++c) {
            // Surrogate units are never set, so isAlphanumeric is false for either half of a pair.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            bool alnum = utf8 ? iswalnum_l(wint_t(c), utf8) != 0
                              : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
            // Combining marks belong to the set; the C library files them as punctuation.
            bool mark = (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
                        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
            if (alnum || mark) t->set(c);
        }
        if (utf8) freelocale(utf8);
        return t;
    }();
    return *table;
}

}  // namespace

std::u16string utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Classifies the lead byte: 0xxxxxxx takes no continuation byte, 110xxxxx takes one,
        // 1110xxxx two and 11110xxx three. Any other byte, such as a stray 10xxxxxx or 0xF8 to
        // 0xFF, gives -1. Example: 0xE2 >> 4 == 0xE, so extra is 2.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // The last byte of the sequence, at i + extra, must lie inside the input.
        bool ok = i + std::size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (n & 0x3F);
        }
        // The smallest code point each length may encode. For example, C0 80 decodes to 0, which
        // is below 0x80, so it is an overlong form and becomes U+FFFD.
        static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += kReplacement;
            // Only the lead byte is consumed. Each continuation byte after it then fails as a lead
            // byte, which gives one U+FFFD per byte.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives the high unit
            // 0xD83D, and 0xF600 & 0x3FF = 0x200 gives the low unit 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += std::size_t(extra) + 1;
    }
    return out;
}

std::string utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
            // The reverse of the split: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendUTF8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUTF8(out, kReplacement);
        } else {
            appendUTF8(out, c);
        }
    }
    return out;
}

std::string utf8FromUTF16BE(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The i + 1 < size test stops before an odd last byte, which is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += char16_t((unsigned(static_cast<unsigned char>(bytes[i])) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    return utf8(units);
}

std::string utf8FromMacRoman(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        // Bytes below 0x80 pass through unchanged; the rest index the 128-entry table at byte -
        // 0x80.
        appendUTF8(out, c < 0x80 ? char32_t(c) : char32_t(kMacRoman[c - 0x80]));
    }
    return out;
}

bool isAlphanumeric(char16_t c) {
    // ASCII is answered without the table, so the table is built only when a non-ASCII character
    // is tested.
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alphanumericTable().test(c);
}

}  // namespace ztext
