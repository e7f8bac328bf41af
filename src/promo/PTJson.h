// The cross-promotion client's strict JSON codec.
//
// The parser accepts well-formed JSON text only, with three allowances: a
// missing comma between members or elements is accepted, a repeated key keeps
// its last value, and a NUL byte ends the input. Every failure is a numbered
// error (domain PT_TQJSONErrorDomain) recorded in `errorTrace`, innermost
// first: a failing element of an array gives the element's own error and,
// above it, "Expected value while parsing array", and so on outwards. Each
// call clears the trace first.
//
// Codes: 1 unsupported value (writer), 2 bad number, 3 parse error, 4 not an
// object or array at top level, 5 raw control character, 6 bad \u escape or
// broken UTF-8, 7 nested too deep, 8 illegal escape, 9 trailing comma,
// 10 garbage after JSON, 11 input ends early, 12 nil input.
//
// Numbers are read as exact decimals; a number outside the range of a double
// is refused (code 2, "Failed creating decimal instance"). Strings must be
// valid UTF-8. Nesting is limited by `maxDepth` (512 by default in the
// facade; 0 means the codec's own ceiling of 2048 levels, which keeps the
// recursion within a thread's stack).
//
// One parser or writer serves one thread at a time; PTJsonUtil makes a new
// one for every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "promo/PTLog.h"
#include "promo/PTValue.h"

extern const char* const PT_TQJSONErrorDomain;

class PT_TQJsonBase {
public:
    // The nesting ceiling that applies when maxDepth is 0.
    static constexpr unsigned kDepthCeiling = 2048;

    const std::vector<PTError>& errorTrace() const { return errorTrace_; }
    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned depth) { maxDepth_ = depth; }

    // Appends an error above the ones recorded so far.
    void addErrorWithCode(int code, std::string description);
    void clearErrorTrace() { errorTrace_.clear(); }

protected:
    // Enters one level of nesting; false (code 7 recorded) beyond the limit.
    bool enterLevel();
    void leaveLevel() { --depth_; }

    unsigned depth_ = 0;

private:
    unsigned maxDepth_ = 512;
    std::vector<PTError> errorTrace_;
};

class PT_TQJsonParser : public PT_TQJsonBase {
public:
    // A dictionary or an array; anything else is code 4.
    std::optional<PTValue> objectWithString(std::optional<std::string_view> text);
    // Any single JSON value.
    std::optional<PTValue> fragmentWithString(std::optional<std::string_view> text);

private:
    std::optional<PTValue> scanValue();
    std::optional<PTValue> scanRestOfDictionary();
    std::optional<PTValue> scanRestOfArray();
    std::optional<std::string> scanRestOfString();
    std::optional<PTValue> scanNumber();
    std::optional<PTValue> scanLiteral(std::string_view rest, PTValue value, const char* message);
    bool scanUnicodeEscape(std::string& out);
    bool scanHexQuad(unsigned& value);
    void skipWhitespace();

    const char* c_ = nullptr;
    const char* end_ = nullptr;
};

class PT_TQJsonWriter : public PT_TQJsonBase {
public:
    bool sortKeys = false;
    bool humanReadable = false;

    // A dictionary or an array; anything else is code 4.
    std::optional<std::string> stringWithObject(const PTValue& value);
    // Any value the codec can write.
    std::optional<std::string> stringWithFragment(const PTValue& value);

private:
    bool writeValue(const PTValue& value, std::string& out);
    void writeString(const std::string& s, std::string& out);
    void indent(std::string& out) const;
};

// The facade: one parser and one writer, both limited to 512 levels.
class PT_TQJSON {
public:
    PT_TQJSON();

    std::optional<PTValue> objectWithString(std::optional<std::string_view> text, PTError* error = nullptr);
    std::optional<PTValue> fragmentWithString(std::optional<std::string_view> text, PTError* error = nullptr);
    std::optional<std::string> stringWithObject(const PTValue& value, PTError* error = nullptr);
    std::optional<std::string> stringWithFragment(const PTValue& value, PTError* error = nullptr);

    bool sortKeys() const { return writer_.sortKeys; }
    void setSortKeys(bool on) { writer_.sortKeys = on; }
    bool humanReadable() const { return writer_.humanReadable; }
    void setHumanReadable(bool on) { writer_.humanReadable = on; }
    unsigned maxDepth() const { return parser_.maxDepth(); }
    void setMaxDepth(unsigned depth);
    // The trace of the last failure (kept until the next one).
    const std::vector<PTError>& errorTrace() const { return errorTrace_; }

private:
    template <class R> R finish(R result, const PT_TQJsonBase& side, PTError* error);

    PT_TQJsonParser parser_;
    PT_TQJsonWriter writer_;
    std::vector<PTError> errorTrace_;
};

// The client's JSON calls: single values allowed at top level; failures are
// logged (level "W") with the codec's error trace.
class PTJsonUtil {
public:
    // The value, or nil when the text (or nil) does not parse.
    static std::optional<PTValue> decode(std::optional<std::string_view> text);
    // "null" for nil; nothing when the codec cannot write the value.
    static std::optional<std::string> encode(const std::optional<PTValue>& value);
};
