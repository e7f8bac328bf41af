/*
 * Converts between UTF-8 and UTF-16 and scans a UTF-16 copy of the input, so every location and
 * length counts UTF-16 units. The constructor converts once through utf16(), which decodes each
 * code point with nextUtf8 and splits those above U+FFFF into surrogate pairs; utf8() joins pairs
 * back. The scan methods compare and search in UTF-16 and hand their results back as UTF-8.
 */
#include "platform/foundation/Scanner.h"

#include <cstdint>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

// Decodes one code point at i and moves i past it. A bad lead byte, a truncated sequence, a bad
// continuation byte, an overlong form, a surrogate or a value above U+10FFFF gives U+FFFD and
// moves i by one byte only, so decoding resumes at the next byte. Example: C3 A9 has extra 1,
// starts cp at 0x03, then (0x03 << 6) | 0x29 = 0xE9.
char32_t nextUtf8(std::string_view s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // 0x80–0xC1 (continuation bytes and overlong two-byte leads) get -1; 0xF5–0xFF fall into the
    // 0xE0 case and are rejected by the c > 0xF4 test below.
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : -1;
    if (extra < 0 || c > 0xF4 || s.size() - i <= static_cast<std::size_t>(extra)) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

std::u16string Scanner::utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextUtf8(utf8, i);
        if (cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
            // 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Scanner::utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;  // a lone half
        appendUtf8(cp, out);
    }
    return out;
}

Scanner::Scanner(std::string_view utf8) : text_(utf16(utf8)) {}

void Scanner::setScanLocation(std::size_t location) {
    if (location > text_.size())
        throw Exception("NSRangeException", "-[NSScanner setScanLocation:]: Range or index out of bounds");
    location_ = location;
}

bool Scanner::scanString(std::string_view text, std::string* into) {
    const std::u16string t = utf16(text);
    // An empty needle never matches; location_ never exceeds the text's size, so substr cannot
    // throw here.
    if (t.empty() || std::u16string_view(text_).substr(location_).substr(0, t.size()) != t) return false;
    location_ += t.size();
    if (into) *into = utf8(t);
    return true;
}

bool Scanner::scanUpToString(std::string_view text, std::string* into) {
    // An empty needle is found at location_ itself, so it returns false below.
    std::size_t found = text_.find(utf16(text), location_);
    if (found == std::u16string::npos) found = text_.size();
    if (found == location_) return false;
    if (into) *into = substring(location_, found - location_);
    location_ = found;
    return true;
}

std::string Scanner::substring(std::size_t from, std::size_t length) const {
    // A length that runs past the end is clamped by substr.
    if (from > text_.size()) return {};
    return utf8(std::u16string_view(text_).substr(from, length));
}

}  // namespace ns
