// Text helpers of the TrueType renderer: UTF-8 <-> UTF-16 (strings here are
// UTF-16 like the platform's, so ranges count UTF-16 units), Mac Roman, and
// the character classes line breaking asks about.
#pragma once

#include <string>
#include <string_view>

namespace ztext {

// Malformed UTF-8 bytes become U+FFFD, one per byte.
std::u16string utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD (one unit each, so lengths stay).
std::string utf8(std::u16string_view utf16);
// UTF-16 code units stored big-endian; an odd last byte is dropped.
std::string utf8FromUTF16BE(std::string_view bytes);
std::string utf8FromMacRoman(std::string_view bytes);

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The platform's newline character set: U+000A to U+000D, U+0085, U+2028, U+2029.
inline bool isNewline(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
// The platform's alphanumeric set: letters, marks and numbers.
bool isAlphanumeric(char16_t c);

}  // namespace ztext
