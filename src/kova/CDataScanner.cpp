/*
 * Reads a byte buffer with a cursor: single characters, fixed strings, runs of bytes from a set,
 * numbers, and C and C++ comments. Most scan methods look at the bytes from the cursor, and on a
 * match copy what they read into the optional out-string and move the cursor past it. When nothing
 * matches they return false and leave the cursor where it was. The C-comment scan instead throws
 * when an opened comment has no end or holds another opening. CharacterSet holds the byte values
 * that the run scans and scanNumber test against.
 */
#include "kova/CDataScanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/foundation/Exception.h"

CDataScanner::CharacterSet::CharacterSet(std::string_view characters) {
    // Each byte is added on its own, so a multi-byte UTF-8 character adds its separate bytes.
    for (char c : characters) add(static_cast<std::uint8_t>(c));
}

const CDataScanner::CharacterSet& CDataScanner::CharacterSet::whitespace() {
    static const CharacterSet set(" \t\n\v\f\r");
    return set;
}

const CDataScanner::CharacterSet& CDataScanner::defaultDoubleCharacters() {
    // '+' is not in this set, so a run such as "1e+5" stops at "1e".
    static const CharacterSet set("0123456789eE-.");
    return set;
}

void CDataScanner::setData(std::string_view data) {
    data_ = data;
    // Every scan starts again from the first byte.
    current_ = 0;
}

std::uint8_t CDataScanner::scanCharacter() {
    // At the end this returns 0, the same value a NUL byte in the data gives.
    if (isAtEnd()) return 0;
    return static_cast<std::uint8_t>(data_[current_++]);
}

bool CDataScanner::scanCharacter(std::uint8_t c) {
    if (isAtEnd() || static_cast<std::uint8_t>(data_[current_]) != c) return false;
    ++current_;
    return true;
}

bool CDataScanner::scanUTF8String(std::string_view text, std::string* into) {
    // The prefix is cut to the data that remains, so a shorter remainder simply fails to match. An
    // empty text always matches.
    if (data_.substr(current_).substr(0, text.size()) != text) return false;
    current_ += text.size();
    if (into) into->assign(text);
    return true;
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, std::string* into) {
    std::size_t end = current_;
    while (end < data_.size() && set.contains(static_cast<std::uint8_t>(data_[end]))) ++end;
    // An empty run counts as no match, so the cursor and out-string stay untouched.
    if (end == current_) return false;
    if (into) into->assign(data_.substr(current_, end - current_));
    current_ = end;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set, std::string* into) {
    std::size_t end = current_;
    while (end < data_.size() && !set.contains(static_cast<std::uint8_t>(data_[end]))) ++end;
    if (end == current_) return false;
    if (into) into->assign(data_.substr(current_, end - current_));
    current_ = end;
    return true;
}

bool CDataScanner::scanUpToString(std::string_view text, std::string* into) {
    const std::size_t found = data_.find(text, current_);
    // Success moves the cursor to the start of the found string, not past it. A string found right
    // at the cursor succeeds with an empty result.
    if (found == std::string_view::npos) return false;
    if (into) into->assign(data_.substr(current_, found - current_));
    current_ = found;
    return true;
}

namespace {

// The leading decimal number of `text`, as the platform reads a string's
// double value: optional blanks and sign, digits, fraction, exponent; 0 when
// there is none; overflow gives an infinity, underflow zero.
double leadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // from_chars does not take a leading '+', so it is stepped over here, while '-' is left for
    // from_chars.
    if (i < text.size() && text[i] == '+') ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc()) return value;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; strtod knows which way it went.
        const std::string copy(first, end);
        // For "1e400" strtod gives an infinity; for "1e-400" it gives zero or a value near it.
        return std::strtod(copy.c_str(), nullptr);
    }
    // Text with no leading number, such as "-" or ".", reads as 0.
    return 0;
}

}  // namespace

bool CDataScanner::scanNumber(double* value) {
    std::size_t end = current_;
    while (end < data_.size() && doubleCharacters_.contains(static_cast<std::uint8_t>(data_[end]))) ++end;
    // Any run of number characters is consumed, even one with no number at its start: "--"
    // succeeds with 0.
    if (end == current_) return false;
    const double v = leadingDecimal(data_.substr(current_, end - current_));
    if (value) *value = v;
    current_ = end;
    return true;
}

void CDataScanner::skipWhitespace() {
    const CharacterSet& ws = CharacterSet::whitespace();
    while (current_ < data_.size() && ws.contains(static_cast<std::uint8_t>(data_[current_]))) ++current_;
}

std::size_t CDataScanner::lineBreakLength(std::size_t at) const {
    if (at >= data_.size()) return 0;
    const std::string_view rest = data_.substr(at);
    switch (rest[0]) {
    case '\n':
    case '\f':
    // A "\r\n" pair is seen as two one-byte breaks, one after the other.
    case '\r': return 1;
    default: break;
    }
    if (rest.starts_with("\xC2\x85")) return 2;                                          // U+0085
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // U+2028, U+2029
    return 0;
}

bool CDataScanner::scanCPlusPlusStyleComment(std::string* into) {
    if (!data_.substr(current_).starts_with("//")) return false;
    std::size_t end = current_ + 2;
    while (end < data_.size() && lineBreakLength(end) == 0) ++end;
    if (into) into->assign(data_.substr(current_ + 2, end - current_ - 2));
    while (std::size_t n = lineBreakLength(end)) end += n;
    current_ = end;
    return true;
}

bool CDataScanner::scanCStyleComment(std::string* into) {
    if (!data_.substr(current_).starts_with("/*")) return false;
    const std::size_t body = current_ + 2;
    const std::size_t close = data_.find("*/", body);
    if (close == std::string_view::npos)
        throw ns::Exception("NSGenericException", "Started to scan a C style comment but it wasn't terminated.");
    const std::string_view text = data_.substr(body, close - body);
    if (text.find("/*") != std::string_view::npos)
        throw ns::Exception("NSGenericException", "C style comments should not be nested.");
    if (into) into->assign(text);
    current_ = close + 2;
    return true;
}
