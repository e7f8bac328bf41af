/*
 * Reads JSON text into property-list values on top of the byte scanner. setData() turns UTF-16 or
 * UTF-32 text into UTF-8 kept in converted_, and scanValue() picks a reader from the first byte;
 * arrays and dictionaries call scanValue() for each element, with depth_ counting how deep they
 * nest. Every reader holds a Rewind, so a failed call leaves the location where it began, and
 * fail() fills the error from scannerMessage(). A container that fails on an element replaces the
 * element's error with its own code.
 */
#include "kova/KJSONScanner.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "kova/KUnicode.h"

namespace {

using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;

// Codes -9 and -10 share one message; any other code gives an empty description.
const char* scannerMessage(int code) {
    switch (code) {
    case -1: return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case -2: return "Could not scan dictionary. Failed to scan a key.";
    case -3: return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case -4: return "Could not scan dictionary. Failed to scan a value.";
    case -5: return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case -6: return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
    case -7: return "Could not scan array. Array not started by a '{' character.";
    case -8: return "Could not scan array. Could not scan a value.";
    case -9:
    case -10: return "Could not scan array. Array not terminated by a ']' character.";
    case -11: return "Could not scan string constant. String not started by a '\"' character.";
    case -12: return "Could not scan string constant. Unicode character could not be decoded.";
    case -13: return "Could not scan string constant. Unknown escape code.";
    case -14: return "Could not scan number constant.";
    default: return "";
    }
}

// Sets the error (when asked for) and answers false.
bool fail(KJSONError* error, int code) {
    if (error) *error = KJSONError{KJSONScannerErrorDomain, code, scannerMessage(code)};
    return false;
}

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end of the run of bytes from `from` that are neither a double quote nor
// a backslash: eight bytes at a time while eight remain.
std::size_t plainRunEnd(std::string_view data, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    constexpr std::uint64_t quotes = ones * '"';
    constexpr std::uint64_t backslashes = ones * '\\';
    std::size_t i = from;
    while (data.size() - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + i, 8);
        const std::uint64_t q = word ^ quotes;
        const std::uint64_t b = word ^ backslashes;
        // Nonzero when some byte of the word is a quote or a backslash.
        if ((((q - ones) & ~q) | ((b - ones) & ~b)) & highs) break;
        i += 8;
    }
    while (i < data.size() && data[i] != '"' && data[i] != '\\') ++i;
    return i;
}

// Reads four hex digits at `at`; -1 when they are not there.
long hexUnit(std::string_view data, std::size_t at) {
    // The first test keeps the subtraction from wrapping; for the digits 00e9 the loop gives 0, 0,
    // 14, then 233.
    if (at > data.size() || data.size() - at < 4) return -1;
    long unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int d = hexValue(static_cast<std::uint8_t>(data[at + k]));
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Restores the scan location when a scan gives up.
class Rewind {
public:
    // Captures the location at construction; the destructor puts it back unless keep() was called,
    // so every early return in a reader rewinds.
    Rewind(std::size_t& location) : location_(location), start_(location) {}
    ~Rewind() {
        if (!kept_) location_ = start_;
    }
    void keep() { kept_ = true; }

private:
    std::size_t& location_;
    std::size_t start_;
    bool kept_ = false;
};

}  // namespace

// ---- text ------------------------------------------------------------------------------------

void KJSONScanner::setData(std::string_view data) {
    converted_.clear();
    decoded_ = true;
    depth_ = 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    // At least four bytes are needed to look at the zero pattern; shorter data is scanned as it
    // stands.
    if (data.size() > 3) {
        std::optional<kova::unicode::Encoding> encoding;
        // A UTF-16 or UTF-32 unit of an ASCII character has zero high bytes: '{' then a double
        // quote in UTF-16LE is 7B 00 22 00, the first UTF-32LE unit is 7B 00 00 00, and the
        // big-endian forms put the zero bytes first.
        if (byte(0) != 0 && byte(1) == 0 && byte(3) == 0)
            encoding = byte(2) != 0 ? kova::unicode::Encoding::Utf16LE : kova::unicode::Encoding::Utf32LE;
        else if (byte(0) == 0 && byte(2) == 0 && byte(3) != 0)
            encoding = byte(1) != 0 ? kova::unicode::Encoding::Utf16BE : kova::unicode::Encoding::Utf32BE;
        if (encoding) {
            // The base scanner's view points into converted_, so converted_ must not change until
            // the next setData(); a failed conversion leaves it empty, so there is nothing to
            // scan.
            decoded_ = kova::unicode::toUtf8(data, *encoding, converted_);
            if (!decoded_) converted_.clear();
            CDataScanner::setData(converted_);
            return;
        }
    }
    CDataScanner::setData(data);
}

// ---- values -----------------------------------------------------------------------------------

bool KJSONScanner::scanJSONObject(Value* value, KJSONError* error) { return scanValue(value, error); }

bool KJSONScanner::scanValue(Value* value, KJSONError* error) {
    Rewind rewind(current_);
    skipWhitespace();
    bool ok = false;
    switch (currentCharacter()) {
    case '"':
    // A single quote is routed to the string reader, which requires a double quote and so fails
    // with -11.
    case '\'': {
        std::string s;
        ok = scanJSONStringConstant(&s, error);
        if (ok && value) *value = Value(std::move(s));
        break;
    }
    // Only '-' or a digit reaches the number reader, so its run is never empty here; a lone '-' is
    // still a run and reads as 0.
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        double d = 0;
        ok = scanJSONNumberConstant(&d, error);
        if (ok && value) *value = Value(d);
        break;
    }
    case '[': {
        Array a;
        ok = scanJSONArray(value ? &a : nullptr, error);
        if (ok && value) *value = Value(std::move(a));
        break;
    }
    case '{': {
        Dictionary d;
        ok = scanJSONDictionary(value ? &d : nullptr, error);
        if (ok && value) *value = Value(std::move(d));
        break;
    }
    case 't':
        // scanUTF8String() matches a prefix, so trueish reads true and leaves ish; a mismatch such
        // as tru sets no error.
        ok = scanUTF8String("true");
        if (ok && value) *value = Value(true);
        break;
    case 'f':
        ok = scanUTF8String("false");
        if (ok && value) *value = Value(false);
        break;
    case 'n':
        ok = scanUTF8String("null");
        if (ok && value) *value = Value(ns::plist::Null{});
        break;
    default: break;  // no value starts here; no error of its own
    }
    if (ok) rewind.keep();
    return ok;
}

// ---- strings ------------------------------------------------------------------------------

bool KJSONScanner::scanNotQuoteCharactersIntoString(std::string* into) {
    const std::size_t end = plainRunEnd(data_, current_);
    if (end == current_) return false;
    if (into) into->append(data_.substr(current_, end - current_));
    current_ = end;
    return true;
}

bool KJSONScanner::scanJSONStringConstant(std::string* string, KJSONError* error) {
    Rewind rewind(current_);
    skipWhitespace();
    if (!scanCharacter('"')) return fail(error, -11);
    std::string out;
    if (!scanStringBody(&out, error)) return false;
    if (string) *string = std::move(out);
    rewind.keep();
    return true;
}

bool KJSONScanner::scanStringBody(std::string* out, KJSONError* error) {
    for (;;) {
        if (isAtEnd()) return fail(error, -11);  // no closing quote
        const std::uint8_t c = currentCharacter();
        if (c == '"') {
            ++current_;
            return true;
        }
        if (c != '\\') {
            const std::size_t start = current_;
            // The run cannot be empty, since the byte here is neither a quote nor a backslash.
            // Checking each run on its own is sound because neither byte occurs inside a multibyte
            // UTF-8 sequence.
            scanNotQuoteCharactersIntoString(nullptr);
            const std::string_view run = data_.substr(start, current_ - start);
            if (!kova::unicode::isValidUtf8(run)) return fail(error, -12);
            out->append(run);
            continue;
        }
        ++current_;
        // scanCharacter() gives 0 at the end, so a backslash that ends the data fails with -13
        // rather than -11.
        switch (scanCharacter()) {
        case '"': out->push_back('"'); break;
        case '/': out->push_back('/'); break;
        case '\\': out->push_back('\\'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
            const long unit = hexUnit(data_, current_);
            if (unit < 0) return fail(error, -12);
            current_ += 4;
            char32_t cp = static_cast<char32_t>(unit);
            if (unit >= 0xDC00 && unit <= 0xDFFF) return fail(error, -12);  // a low half alone
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // The low half must follow as the next escape.
                if (!data_.substr(current_).starts_with("\\u")) return fail(error, -12);
                const long low = hexUnit(data_, current_ + 2);
                if (low < 0xDC00 || low > 0xDFFF) return fail(error, -12);
                current_ += 6;
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            }
            kova::unicode::appendUtf8(cp, *out);
            break;
        }
        default: return fail(error, -13);
        }
    }
}

// ---- numbers -------------------------------------------------------------------------------

bool KJSONScanner::scanJSONNumberConstant(double* number, KJSONError* error) {
    Rewind rewind(current_);
    skipWhitespace();
    double d = 0;
    // Fails with -14 only when no number byte is at the location, which can happen only on direct
    // calls.
    if (!scanNumber(&d)) return fail(error, -14);
    if (number) *number = d;
    rewind.keep();
    return true;
}

// ---- containers ------------------------------------------------------------------------------

namespace {

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }

private:
    int& depth_;
};

}  // namespace

bool KJSONScanner::scanJSONArray(Array* array, KJSONError* error) {
    Rewind rewind(current_);
    skipWhitespace();
    if (!scanCharacter('[')) return fail(error, -7);
    // The check follows the '[' so depth_ counts the enclosing containers: a top-level array sees
    // 0, so 512 nested arrays read and the 513th '[' fails without an error, which the enclosing
    // container turns into -8 or -4; the Rewind undoes the '['.
    if (depth_ >= kMaxDepth) return false;  // read as a value that cannot be read
    DepthGuard guard(depth_);
    Array out;
    skipWhitespace();
    while (!isAtEnd() && currentCharacter() != ']') {
        Value v;
        if (!scanValue(array ? &v : nullptr, error)) return fail(error, -8);
        if (array) out.push_back(std::move(v));
        skipWhitespace();
        // After a comma the loop sees ']' when nothing follows, so [1,] reads [1]; [1 2] fails
        // with -9 and [,] with -8.
        if (scanCharacter(','))
            skipWhitespace();
        else if (currentCharacter() != ']')
            return fail(error, -9);
    }
    skipWhitespace();
    // Reached at the end of data: [1, fails here with -10, while [1 already failed with -9 because
    // the end reads as byte 0.
    if (!scanCharacter(']')) return fail(error, -10);
    if (array) *array = std::move(out);
    rewind.keep();
    return true;
}

bool KJSONScanner::scanJSONDictionary(Dictionary* dictionary, KJSONError* error) {
    Rewind rewind(current_);
    skipWhitespace();
    if (!scanCharacter('{')) return fail(error, -1);
    if (depth_ >= kMaxDepth) return false;  // read as a value that cannot be read
    DepthGuard guard(depth_);
    Dictionary out;
    // The '}' test before skipping whitespace misses a brace after spaces, so it is tested again
    // after the skip; { } reads as empty.
    while (!isAtEnd() && currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}') break;
        std::string key;
        // The key reader skips whitespace and requires a double quote; its own error is replaced
        // by -2.
        if (!scanJSONStringConstant(&key, error)) return fail(error, -2);
        skipWhitespace();
        if (!scanCharacter(':')) return fail(error, -3);
        Value v;
        if (!scanValue(dictionary ? &v : nullptr, error)) return fail(error, -4);
        if (dictionary) out.insert_or_assign(std::move(key), std::move(v));  // a later equal key wins
        skipWhitespace();
        if (scanCharacter(','))
            skipWhitespace();
        else if (currentCharacter() != '}')
            return fail(error, -5);
    }
    // { alone and {"a":1, fail here with -6; {"a":1 already failed with -5, since the end reads as
    // byte 0, not '}'.
    if (!scanCharacter('}')) return fail(error, -6);
    if (dictionary) *dictionary = std::move(out);
    rewind.keep();
    return true;
}
