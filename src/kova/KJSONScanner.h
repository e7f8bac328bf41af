// KJSONScanner: the JSON grammar on the byte scanner, and the reader's
// errors. KJSONDeserializer is the entry point; the scanner is for callers
// that read a value at a time.
//
// Values are property-list values: object -> Dictionary, array -> Array,
// string -> String, every number -> Real, true/false -> Boolean,
// null -> Null.
//
// The grammar is lenient where the ad server's replies need it and strict
// where a lenient reading would lose data:
//  - "[1,]" and {"a":1,} read normally; bytes after the first value are
//    left alone;
//  - numbers are the longest run of "0123456789eE-." read as a decimal
//    number, so "1e+5" reads 1.0 and leaves "+5";
//  - strings must be in double quotes; \uXXXX gives one UTF-16 unit and a
//    surrogate pair is two escapes (a lone surrogate fails with -12); string
//    bytes must be well-formed UTF-8 (else -12); a string that reaches the
//    end of the data without its closing quote fails with -11;
//  - arrays and objects nest at most kMaxDepth deep; a deeper one fails as
//    a value that cannot be read (-8 in an array, -4 in an object).
// Every failure is a returned error; nothing is thrown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kova/CDataScanner.h"
#include "platform/plist/Value.h"

inline constexpr const char* KJSONDeserializerErrorDomain = "KJSONDeserializerErrorDomain";
inline constexpr const char* KJSONScannerErrorDomain = "KJSONScannerErrorDomain";

// A failure of the reader. Empty (no domain) when the reader failed without
// an error of its own: a byte that starts no value, a literal that is not
// "true", "false" or "null".
struct KJSONError {
    std::string domain;
    int code = 0;
    // The error's description; empty for the deserializer's -1.
    std::string localizedDescription;

    explicit operator bool() const { return !domain.empty(); }
};

class KJSONScanner : public CDataScanner {
public:
    // Nesting limit of arrays and objects.
    static constexpr int kMaxDepth = 512;

    KJSONScanner() = default;
    explicit KJSONScanner(std::string_view data) { KJSONScanner::setData(data); }

    // Keeps the bytes; text in UTF-16 or UTF-32 (either byte order, told by
    // where the zero bytes of the first four are) is converted to UTF-8
    // first and held by the scanner. Text that cannot be converted (an odd
    // UTF-16 length, a partial UTF-32 unit, a lone surrogate) leaves no
    // bytes to scan and textDecoded() false.
    void setData(std::string_view data) override;
    bool textDecoded() const { return decoded_; }

    // Each reads one item at the location and advances past it. On failure
    // the location is where the call began and `error` (when given) says
    // why; the out value is left alone. Either out pointer may be null.
    bool scanJSONObject(ns::plist::Value* value, KJSONError* error = nullptr);
    bool scanJSONDictionary(ns::plist::Dictionary* dictionary, KJSONError* error = nullptr);
    bool scanJSONArray(ns::plist::Array* array, KJSONError* error = nullptr);
    bool scanJSONStringConstant(std::string* string, KJSONError* error = nullptr);
    bool scanJSONNumberConstant(double* number, KJSONError* error = nullptr);

    // The run of bytes up to the next double quote or backslash (or the
    // end), appended to `into`; false for an empty run. Looks at eight bytes
    // at a time.
    bool scanNotQuoteCharactersIntoString(std::string* into);

private:
    bool scanValue(ns::plist::Value* value, KJSONError* error);
    bool scanStringBody(std::string* out, KJSONError* error);

    std::string converted_;
    bool decoded_ = true;
    int depth_ = 0;
};
