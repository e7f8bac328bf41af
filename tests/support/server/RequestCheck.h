// The strict reading of a request that the score and message servers'
// routes share: what the real servers refuse, the routes refuse too, so a
// client regression shows up as a refusal in the tests.
//
//   RequestCheck check(request, RequestCheck::Scheme::Https,
//                      {"level", "difficulty", "gameMode", "gameId", "version"});
//   auto level = check.integer("level", 0, RequestCheck::kIntMax);
//   check.equals("gameId", "4");
//   if (!check) return check.refusal();     // 400 with the first problem
//
// The constructor checks the method (GET), the absence of a body and of an
// "Authorization" header, the scheme, the path's percent-encoding and the
// query: "key=value" pairs joined by "&", each key once, keys and values
// percent-encoded in RFC 3986's normalised form (a "%" is followed by two
// upper-case hex digits and never stands for an unreserved character; only
// unreserved characters, sub-delimiters, ":", "@", "/" and "?" stand raw;
// "+" is a plus sign), decoded values valid UTF-8 without NUL, and exactly
// the required keys plus any of the optional ones. Later checks record only
// the first problem.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "TestServer.h"

namespace velmora::test {

class RequestCheck {
public:
    enum class Scheme { Http, Https };
    static constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();
    static constexpr long long kIntMin = std::numeric_limits<std::int32_t>::min();

    RequestCheck(const Request& request, Scheme scheme, std::initializer_list<std::string_view> required,
                 std::initializer_list<std::string_view> optional = {});

    explicit operator bool() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // 400 with the problem as its text.
    Response refusal() const;
    // Records a problem of the route's own (the first one stays).
    void fail(std::string problem);

    // The decoded value of a parameter; nullopt when it is absent (or the
    // query could not be read).
    std::optional<std::string> value(std::string_view key) const;
    std::string param(std::string_view key) const { return value(key).value_or(""); }

    // A number written as "%d" writes it: "0" or an optional "-" and digits
    // without a leading zero ("00", "+5", "-0", " 5" and "5.0" are refused),
    // within [min, max]. An absent optional parameter gives nullopt and no
    // problem.
    std::optional<long long> integer(std::string_view key, long long min, long long max);
    void equals(std::string_view key, std::string_view expected);
    void oneOf(std::string_view key, std::initializer_list<std::string_view> allowed);
    void nonEmpty(std::string_view key);
    // No control character (below U+0020, or U+007F) and no non-character
    // (U+FDD0 to U+FDEF, and the last two code points of every plane, U+FFFE
    // and U+FFFF among them: not for interchange, and U+FFFE and U+FFFF may
    // not stand in an XML document) in the value.
    void plainText(std::string_view key);
    // Exactly `digits` lower-case hexadecimal digits.
    void lowerHex(std::string_view key, std::size_t digits);
    // Empty, or `minLetters` to `maxLetters` ASCII letters of one case.
    void lettersOrEmpty(std::string_view key, std::size_t minLetters, std::size_t maxLetters, bool upper);

    // The one path segment after `prefix` (which the raw path must start
    // with), decoded; a problem when it is empty, holds a "/" or is badly
    // encoded.
    std::string lastSegment(std::string_view prefix);

    // Strict RFC 3986 decoding of the normalised form: nullopt, with the
    // reason in *problem when given, for a "%" without two upper-case hex
    // digits after it, an escaped unreserved character ("%41" for "A"), a
    // byte that may not stand raw (anything but unreserved characters,
    // `rawAllowed` and already encoded bytes), invalid UTF-8 or a NUL in the
    // result.
    static std::optional<std::string> decode(std::string_view raw, std::string_view rawAllowed,
                                             std::string* problem = nullptr);
    static bool isCanonicalInteger(std::string_view text);

private:
    void read(const Request& request, Scheme scheme, std::initializer_list<std::string_view> required,
              std::initializer_list<std::string_view> optional);

    std::map<std::string, std::string, std::less<>> params_;
    std::string rawPath_;
    std::string problem_;
};

}  // namespace velmora::test
