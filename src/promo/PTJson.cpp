/*
 * Parses JSON text into PTValue trees and writes PTValue trees back as JSON text, recording each
 * failure as PTError entries in a trace. The parser is a recursive descent over the byte range
 * from `c_` to `end_`: scanValue picks a scanner from the first character, and each object or
 * array enters and leaves a depth level kept in the shared base class. The writer recurses the
 * same way with its own depth counter, and can sort keys and indent. PT_TQJSON wraps one parser
 * and one writer under a common depth limit and copies the failing side's trace. PTJsonUtil uses
 * fresh instances on each call and logs failures.
 */
#include "promo/PTJson.h"

#include <algorithm>
#include <cstring>

#include "promo/PTUnicode.h"

const char* const PT_TQJSONErrorDomain = "com.velmora.portalis.json";

namespace {

// Every failure path adds one of these codes. An enclosing scanner may add another after its inner
// failure, so the last trace entry gives the outermost context.
enum Code {
    kUnsupported = 1,
    kNumber = 2,
    kParse = 3,
    kFragment = 4,
    kControl = 5,
    kUnicode = 6,
    kDepth = 7,
    kEscape = 8,
    kTrailingComma = 9,
    kGarbage = 10,
    kEnd = 11,
    kNil = 12,
};

// Besides JSON's space, tab, newline and carriage return, \v and \f are also skipped.
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A return of -1 marks a non-hex character, which scanHexQuad reports as an error.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence starting at p (p < end and
// *p >= 0x80), or 0 when it is malformed, overlong, a surrogate or beyond
// U+10FFFF.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    unsigned char b = *p;
    std::size_t n;
    unsigned cp;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and continuation bytes 0x80 to 0xBF in lead position,
    // all fall to the else branch.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is treated as malformed.
    if (static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // E0 80 80 decodes to 0 with n 3, so it is overlong. ED A0 80 decodes to 0xD800, a surrogate.
    // F4 90 80 80 decodes to 0x110000, which is out of range.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

// --- base -------------------------------------------------------------------

void PT_TQJsonBase::addErrorWithCode(int code, std::string description) {
    // Appending keeps inner errors ahead of the errors added by outer scanners.
    errorTrace_.push_back(PTError{PT_TQJSONErrorDomain, code, std::move(description), {}});
}

bool PT_TQJsonBase::enterLevel() {
    // A max depth of 0 means the ceiling, and larger settings are capped at kDepthCeiling. With a
    // limit of 2, "[[1]]" parses and "[[[1]]]" fails at the third '['.
    unsigned limit = maxDepth_ == 0 ? kDepthCeiling : std::min(maxDepth_, kDepthCeiling);
    if (depth_ + 1 > limit) {
        addErrorWithCode(kDepth, "Nested too deep");
        return false;
    }
    ++depth_;
    return true;
}

// --- parser -----------------------------------------------------------------

std::optional<PTValue> PT_TQJsonParser::objectWithString(std::optional<std::string_view> text) {
    auto value = fragmentWithString(text);
    // A value that parsed but is not a container at the top level is rejected with kFragment.
    if (value && !value->isContainer()) {
        addErrorWithCode(kFragment, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<PTValue> PT_TQJsonParser::fragmentWithString(std::optional<std::string_view> text) {
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(kNil, "Input was 'nil'");
        return std::nullopt;
    }
    // Depth is reset because an earlier failed parse returns without leaving its levels.
    depth_ = 0;
    c_ = text->data();
    // A NUL byte ends the input, as it ends a C string.
    const void* nul = std::memchr(c_, '\0', text->size());
    // Bytes after a NUL are never examined, so "[1]\0junk" parses as "[1]".
    end_ = nul ? static_cast<const char*>(nul) : c_ + text->size();

    auto value = scanValue();
    if (!value) return std::nullopt;
    skipWhitespace();
    // Only whitespace may follow the value, so "1 2" fails with kGarbage.
    if (c_ != end_) {
        addErrorWithCode(kGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

void PT_TQJsonParser::skipWhitespace() {
    while (c_ < end_ && isJsonSpace(*c_)) ++c_;
}

std::optional<PTValue> PT_TQJsonParser::scanValue() {
    skipWhitespace();
    if (c_ == end_) {
        addErrorWithCode(kEnd, "Unexpected end of string");
        return std::nullopt;
    }
    // For strings the opening quote is consumed here, while object and array scanners consume
    // their own bracket.
    switch (*c_) {
        case '{': return scanRestOfDictionary();
        case '[': return scanRestOfArray();
        case '"': {
            ++c_;
            auto s = scanRestOfString();
            if (!s) return std::nullopt;
            return PTValue(std::move(*s));
        }
        case 't': return scanLiteral("rue", PTValue(true), "Expected 'true'");
        case 'f': return scanLiteral("alse", PTValue(false), "Expected 'false'");
        case 'n': return scanLiteral("ull", PTValue(), "Expected 'null'");
        case '+': addErrorWithCode(kNumber, "Leading + disallowed in number"); return std::nullopt;
        default:
            if (*c_ == '-' || (*c_ >= '0' && *c_ <= '9')) return scanNumber();
            addErrorWithCode(kParse, "Unrecognised leading character");
            return std::nullopt;
    }
}

// c_ is on the letter the switch already matched, so only the remaining letters are compared.
// "nul" fails because fewer than three bytes remain after 'n'.
std::optional<PTValue> PT_TQJsonParser::scanLiteral(std::string_view rest, PTValue value, const char* message) {
    ++c_;
    if (static_cast<std::size_t>(end_ - c_) < rest.size() || std::string_view(c_, rest.size()) != rest) {
        addErrorWithCode(kParse, message);
        return std::nullopt;
    }
    c_ += rest.size();
    return value;
}

std::optional<PTValue> PT_TQJsonParser::scanRestOfDictionary() {
    // The depth check runs before '{' is consumed. Error returns skip leaveLevel, and the next
    // fragmentWithString call resets depth_.
    if (!enterLevel()) return std::nullopt;
    ++c_;  // '{'
    PTDictionary dict;
    for (;;) {
        skipWhitespace();
        // Running out of input breaks out of the loop to the kEnd error below.
        if (c_ == end_) break;
        if (*c_ == '}') {
            ++c_;
            leaveLevel();
            return PTValue(std::move(dict));
        }
        if (*c_ != '"') {
            addErrorWithCode(kParse, "Object key string expected");
            return std::nullopt;
        }
        ++c_;
        auto key = scanRestOfString();
        if (!key) {
            addErrorWithCode(kParse, "Object key string expected");
            return std::nullopt;
        }
        skipWhitespace();
        if (c_ == end_ || *c_ != ':') {
            addErrorWithCode(kParse, "Expected ':' separating key and value");
            return std::nullopt;
        }
        ++c_;
        auto value = scanValue();
        if (!value) {
            addErrorWithCode(kParse, ns::format("Object value expected for key: %@", *key));
            return std::nullopt;
        }
        dict.set(std::move(*key), std::move(*value));
        skipWhitespace();
        if (c_ < end_ && *c_ == ',') {
            ++c_;
            skipWhitespace();
            // A closing brace right after a comma is refused, so {"a":1,} fails with
            // kTrailingComma.
            if (c_ < end_ && *c_ == '}') {
                addErrorWithCode(kTrailingComma, "Trailing comma disallowed in object");
                return std::nullopt;
            }
        }
    }
    addErrorWithCode(kEnd, "End of input while parsing object");
    return std::nullopt;
}

std::optional<PTValue> PT_TQJsonParser::scanRestOfArray() {
    if (!enterLevel()) return std::nullopt;
    ++c_;  // '['
    PTArray array;
    for (;;) {
        skipWhitespace();
        if (c_ == end_) break;
        if (*c_ == ']') {
            ++c_;
            leaveLevel();
            return PTValue(std::move(array));
        }
        // Nested containers go through scanValue, each one entering a further depth level.
        auto value = scanValue();
        if (!value) {
            addErrorWithCode(kParse, "Expected value while parsing array");
            return std::nullopt;
        }
        array.push_back(std::move(*value));
        skipWhitespace();
        if (c_ < end_ && *c_ == ',') {
            ++c_;
            skipWhitespace();
            // "[1,]" is refused here with kTrailingComma.
            if (c_ < end_ && *c_ == ']') {
                addErrorWithCode(kTrailingComma, "Trailing comma disallowed in array");
                return std::nullopt;
            }
        }
    }
    addErrorWithCode(kEnd, "End of input while parsing array");
    return std::nullopt;
}

// Called with c_ just past the opening quote, it leaves c_ past the closing quote. Escapes are
// decoded, raw control bytes are refused, ASCII runs are copied in bulk, and multibyte UTF-8 is
// validated and copied unchanged.
std::optional<std::string> PT_TQJsonParser::scanRestOfString() {
    std::string out;
    while (c_ < end_) {
        auto byte = static_cast<unsigned char>(*c_);
        if (byte == '"') {
            ++c_;
            return out;
        }
        if (byte == '\\') {
            ++c_;
            // A backslash as the last byte falls through to the EOF error.
            if (c_ == end_) break;
            char e = *c_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    if (!scanUnicodeEscape(out)) return std::nullopt;
                    break;
                default:
                    addErrorWithCode(kEscape, ns::format("Illegal escape sequence '0x%x'", static_cast<unsigned char>(e)));
                    return std::nullopt;
            }
            continue;
        }
        // Raw bytes below 0x20, tab and newline included, must be escaped.
        if (byte < 0x20) {
            addErrorWithCode(kControl, ns::format("Unescaped control character '0x%x'", static_cast<unsigned>(byte)));
            return std::nullopt;
        }
        if (byte < 0x80) {
            // A run of plain ASCII is copied in one go.
            const char* start = c_;
            while (c_ < end_) {
                auto b = static_cast<unsigned char>(*c_);
                if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
                ++c_;
            }
            out.append(start, static_cast<std::size_t>(c_ - start));
            continue;
        }
        // A byte of 0x80 or above must start a complete, valid UTF-8 sequence.
        std::size_t n = utf8SequenceLength(reinterpret_cast<const unsigned char*>(c_),
                                           reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) {
            addErrorWithCode(kUnicode, "Broken unicode character");
            return std::nullopt;
        }
        out.append(c_, n);
        c_ += n;
    }
    addErrorWithCode(kEnd, "Unexpected EOF while parsing string");
    return std::nullopt;
}

bool PT_TQJsonParser::scanHexQuad(unsigned& value) {
    // The length is checked up front so the loop can read four bytes without bounds checks. For
    // example, "00e9" gives 0xE9.
    if (end_ - c_ < 4) {
        addErrorWithCode(kUnicode, "Missing hex quad");
        return false;
    }
    value = 0;
    for (int k = 0; k < 4; ++k) {
        int h = hexValue(*c_++);
        if (h < 0) {
            addErrorWithCode(kUnicode, "Missing hex digit in quad");
            return false;
        }
        value = value * 16 + static_cast<unsigned>(h);
    }
    return true;
}

bool PT_TQJsonParser::scanUnicodeEscape(std::string& out) {
    unsigned hi;
    if (!scanHexQuad(hi)) return false;
    // A low surrogate that is not preceded by a high one is refused.
    if (hi >= 0xDC00 && hi <= 0xDFFF) {
        addErrorWithCode(kUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (hi >= 0xD800 && hi <= 0xDBFF) {
        if (end_ - c_ < 2 || c_[0] != '\\' || c_[1] != 'u') {
            addErrorWithCode(kUnicode, "Missing low character in surrogate pair");
            return false;
        }
        c_ += 2;
        unsigned lo;
        if (!scanHexQuad(lo)) return false;
        if (lo < 0xDC00 || lo > 0xDFFF) {
            addErrorWithCode(kUnicode, "Invalid low surrogate char");
            return false;
        }
        hi = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
    }
    PTAppendUtf8(hi, out);
    return true;
}

// Validates the JSON number grammar by hand, then passes exactly the matched text to
// PTDecimal::fromString. "-" alone, "01", "1." and "1e" are refused, while "-0.5e+3" is accepted.
std::optional<PTValue> PT_TQJsonParser::scanNumber() {
    const char* start = c_;
    auto digit = [this] { return c_ < end_ && *c_ >= '0' && *c_ <= '9'; };
    if (*c_ == '-') {
        ++c_;
        if (!digit()) {
            addErrorWithCode(kNumber, "No digits after initial minus");
            return std::nullopt;
        }
    }
    // c_ is in range here: either the caller saw a digit, or the '-' branch confirmed that one
    // follows.
    if (*c_ == '0') {
        ++c_;
        if (digit()) {
            addErrorWithCode(kNumber, "Leading 0 disallowed in number");
            return std::nullopt;
        }
    } else {
        while (digit()) ++c_;
    }
    if (c_ < end_ && *c_ == '.') {
        ++c_;
        if (!digit()) {
            addErrorWithCode(kNumber, "No digits after decimal point");
            return std::nullopt;
        }
        while (digit()) ++c_;
    }
    if (c_ < end_ && (*c_ == 'e' || *c_ == 'E')) {
        ++c_;
        if (c_ < end_ && (*c_ == '+' || *c_ == '-')) ++c_;
        if (!digit()) {
            addErrorWithCode(kNumber, "No digits after exponent");
            return std::nullopt;
        }
        while (digit()) ++c_;
    }
    // The range stops where the number ends, so for "12]" only "12" reaches the decimal parser.
    auto number = PTDecimal::fromString(std::string_view(start, static_cast<std::size_t>(c_ - start)));
    if (!number) {
        addErrorWithCode(kNumber, "Failed creating decimal instance");
        return std::nullopt;
    }
    return PTValue(std::move(*number));
}

// --- writer -----------------------------------------------------------------

std::optional<std::string> PT_TQJsonWriter::stringWithObject(const PTValue& value) {
    // For a non-container value, the trace is cleared and then holds only kFragment.
    if (!value.isContainer()) {
        clearErrorTrace();
        addErrorWithCode(kFragment, "Not valid type for JSON");
        return std::nullopt;
    }
    return stringWithFragment(value);
}

std::optional<std::string> PT_TQJsonWriter::stringWithFragment(const PTValue& value) {
    clearErrorTrace();
    // Each call starts at the top, whatever an earlier failed call left.
    depth_ = 0;
    std::string out;
    out.reserve(128);
    if (!writeValue(value, out)) return std::nullopt;
    return out;
}

// Callers indent members after enterLevel and the closing bracket after leaveLevel. So {"a":1}
// prints as "{", a newline, two spaces, "\"a\" : 1", a newline and "}".
void PT_TQJsonWriter::indent(std::string& out) const {
    out += '\n';
    out.append(2 * static_cast<std::size_t>(depth_), ' ');
}

bool PT_TQJsonWriter::writeValue(const PTValue& value, std::string& out) {
    switch (value.kind()) {
        case PTValue::Kind::Dictionary: {
            if (!enterLevel()) return false;
            const PTDictionary& dict = value.asDictionary();
            // Pointers let the keys be sorted without copying entries; without sortKeys, the
            // dictionary's own iteration order is kept.
            std::vector<const PTDictionary::Entry*> entries;
            entries.reserve(dict.size());
            for (const auto& e : dict) entries.push_back(&e);
            if (sortKeys)
                std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
            out += '{';
            bool first = true;
            for (const auto* e : entries) {
                if (!first) out += ',';
                first = false;
                if (humanReadable) indent(out);
                writeString(e->first, out);
                out += humanReadable ? " : " : ":";
                if (!writeValue(e->second, out)) {
                    // The key is added to the trace after the inner error that caused the failure.
                    addErrorWithCode(kUnsupported, ns::format("Unsupported value for key %@ in object", e->first));
                    return false;
                }
            }
            leaveLevel();
            // Empty containers print as {} or [] even in human-readable mode.
            if (humanReadable && !entries.empty()) indent(out);
            out += '}';
            return true;
        }
        case PTValue::Kind::Array: {
            if (!enterLevel()) return false;
            const PTArray& array = value.asArray();
            out += '[';
            bool first = true;
            for (const auto& element : array) {
                if (!first) out += ',';
                first = false;
                if (humanReadable) indent(out);
                if (!writeValue(element, out)) return false;
            }
            leaveLevel();
            if (humanReadable && !array.empty()) indent(out);
            out += ']';
            return true;
        }
        case PTValue::Kind::String: writeString(value.asString(), out); return true;
        case PTValue::Kind::Number: out += value.asNumber().stringValue(); return true;
        case PTValue::Kind::Bool: out += value.asBool() ? "true" : "false"; return true;
        case PTValue::Kind::Null: out += "null"; return true;
        // Dates and colors have no JSON form, so one anywhere in the tree fails the whole call.
        case PTValue::Kind::Date:
        case PTValue::Kind::Color:
            addErrorWithCode(kUnsupported, ns::format("JSON serialisation not supported for %@", value.className()));
            return false;
    }
    return false;
}

void PT_TQJsonWriter::writeString(const std::string& s, std::string& out) {
    out += '"';
    // One scan decides whether escaping is needed, and strings without special bytes are appended
    // whole. '/' and bytes of 0x80 and above are never escaped.
    bool plain = std::none_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    });
    if (plain) {
        out += s;
    } else {
        for (char c : s) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        out += ns::format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    } else {
                        out += c;
                    }
            }
        }
    }
    out += '"';
}

// --- facade -----------------------------------------------------------------

PT_TQJSON::PT_TQJSON() { setMaxDepth(512); }

void PT_TQJSON::setMaxDepth(unsigned depth) {
    // Parser and writer share the same limit, which the constructor sets to 512.
    parser_.setMaxDepth(depth);
    writer_.setMaxDepth(depth);
}

template <class R> R PT_TQJSON::finish(R result, const PT_TQJsonBase& side, PTError* error) {
    // On failure, the failing side's whole trace is copied and its last, outermost entry is
    // reported through error when given. On success, the facade's earlier trace is left as it was.
    if (!result) {
        errorTrace_ = side.errorTrace();
        if (error && !errorTrace_.empty()) *error = errorTrace_.back();
    }
    return result;
}

std::optional<PTValue> PT_TQJSON::objectWithString(std::optional<std::string_view> text, PTError* error) {
    return finish(parser_.objectWithString(text), parser_, error);
}

std::optional<PTValue> PT_TQJSON::fragmentWithString(std::optional<std::string_view> text, PTError* error) {
    return finish(parser_.fragmentWithString(text), parser_, error);
}

std::optional<std::string> PT_TQJSON::stringWithObject(const PTValue& value, PTError* error) {
    return finish(writer_.stringWithObject(value), writer_, error);
}

std::optional<std::string> PT_TQJSON::stringWithFragment(const PTValue& value, PTError* error) {
    return finish(writer_.stringWithFragment(value), writer_, error);
}

// --- PTJsonUtil ---------------------------------------------------------------

std::optional<PTValue> PTJsonUtil::decode(std::optional<std::string_view> text) {
    PT_TQJsonParser parser;
    // Any fragment is accepted, not only containers, and a fresh parser per call means no depth or
    // trace carries over.
    auto value = parser.fragmentWithString(text);
    if (!value) PTLogWarning("+decode failed. Error trace is: %@", PTDescription(parser.errorTrace()));
    return value;
}

std::optional<std::string> PTJsonUtil::encode(const std::optional<PTValue>& value) {
    // An absent value encodes as the text null without creating a writer.
    if (!value) return std::string("null");
    PT_TQJsonWriter writer;
    auto text = writer.stringWithFragment(*value);
    if (!text) PTLogWarning("+encode failed. Error trace is: %@", PTDescription(writer.errorTrace()));
    return text;
}
