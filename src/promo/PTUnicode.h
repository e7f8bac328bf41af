// UTF-8 and UTF-16 conversions of the cross-promotion client's text code.
// Malformed input never fails: a bad UTF-8 byte or a lone surrogate becomes
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

// The character at text[i] (advancing i); a malformed byte gives U+FFFD and
// advances by one.
char32_t PTNextCodePoint(std::string_view text, std::size_t& i);
// The character at text[i] of UTF-16 text (advancing i).
char32_t PTNextCodePoint(std::u16string_view text, std::size_t& i);

void PTAppendUtf8(char32_t cp, std::string& out);
void PTAppendUtf16(char32_t cp, std::u16string& out);

std::u16string PTUtf16(std::string_view utf8);
std::string PTUtf8(std::u16string_view utf16);

// True when every byte belongs to a well-formed UTF-8 character.
bool PTIsValidUtf8(std::string_view text);
