/*
 * Converts text between UTF-8 and UTF-16 by decoding one code point at a time with PTNextCodePoint
 * and re-encoding it with PTAppendUtf8 or PTAppendUtf16. PTUtf16 and PTUtf8 copy ASCII units
 * straight across and decode only the rest. Malformed input never raises an error; it decodes to
 * U+FFFD, and PTIsValidUtf8 tells a real U+FFFD from a substituted one by how far the decoder
 * advanced.
 */
#include "promo/PTUnicode.h"

#include "platform/foundation/Utf8.h"

// Requires i < text.size(). On return, i points just past the bytes consumed.
char32_t PTNextCodePoint(std::string_view text, std::size_t& i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, get n == 0. Starting
    // 2-byte leads at C2 also rules out overlong 2-byte forms.
    std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || text.size() - i < n) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed, so the offending byte is decoded again on the next call.
        // For example, "\xE2A" gives U+FFFD and then 'A'.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong 3- and 4-byte forms, UTF-16 surrogate values and anything above U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return cp;
}

char32_t PTNextCodePoint(std::u16string_view text, std::size_t& i) {
    char16_t u = text[i++];
    // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        char16_t lo = text[i++];
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00);
    }
    // A lone surrogate consumes only its own unit.
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return u;
}

void PTAppendUtf8(char32_t cp, std::string& out) {
    ns::appendUtf8(cp, out);
}

void PTAppendUtf16(char32_t cp, std::u16string& out) {
    // Every decoder result is at most U+10FFFF, so the surrogate pair computed below stays in
    // range.
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

std::u16string PTUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
        } else {
            PTAppendUtf16(PTNextCodePoint(utf8, i), out);
        }
    }
    return out;
}

std::string PTUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) {
        if (utf16[i] < 0x80) {
            out += static_cast<char>(utf16[i++]);
        } else {
            PTAppendUtf8(PTNextCodePoint(utf16, i), out);
        }
    }
    return out;
}

bool PTIsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        // A real U+FFFD is three bytes long; a malformed byte advances by one.
        if (PTNextCodePoint(text, i) == 0xFFFD && i - at != 3) return false;
    }
    return true;
}
