// UTF helpers of the toolkit's text readers: validation, encoding one
// character, and converting UTF-16 and UTF-32 text to UTF-8. Nothing here
// repairs text: malformed input is refused.
#pragma once

#include <string>
#include <string_view>

namespace kova::unicode {

enum class Encoding { Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value (not a surrogate, at most U+10FFFF).
void appendUtf8(char32_t cp, std::string& out);

// Converts the whole text to UTF-8 into `out`. False (and `out` partly
// written) for an odd UTF-16 length, a partial UTF-32 unit, a lone
// surrogate or a value above U+10FFFF.
bool toUtf8(std::string_view bytes, Encoding encoding, std::string& out);

}  // namespace kova::unicode
