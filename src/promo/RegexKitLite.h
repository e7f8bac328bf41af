// RegexKitLite: ICU regular expressions over shared UTF-16 texts, with a
// process-wide cache of compiled expressions.
//
// The cache has 23 slots; a pattern's slot is its hash modulo 23. Each slot
// keeps the compiled matcher, the text last searched (a shared reference to
// it, so the text lives as long as the slot uses it), the last search range
// and the last match. Searching the same text again with the same range is
// answered from the slot; a search that starts where the last match ended
// continues with ICU's find-next. One mutex guards the whole cache, held from
// the lookup to the result; any thread may call.
//
// All ranges are in UTF-16 units; "not found" is {kPTNotFound, 0}. A range
// length of kPTRangeToEnd means "to the end of the string".
//
//   RKLText page("a1 b22 c333");
//   PTRange r = RegexKitLite::rangeOfRegex("[0-9]+", page, 0, {3, kPTRangeToEnd}, 0, nullptr);  // {4, 2}
//
// Failures: a nil pattern, a bad capture index and a range beyond the string
// throw ns::Exception (NSInvalidArgumentException, NSRangeException); an
// error of ICU while matching, a match over the time limit among them,
// throws NSInternalInconsistencyException. A pattern that does not compile
// gives "not found" (and the error, when asked for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "promo/PTLog.h"

inline constexpr std::size_t kPTNotFound = 2147483647;
inline constexpr std::size_t kPTRangeToEnd = static_cast<std::size_t>(-1);

struct PTRange {
    std::size_t location = kPTNotFound;
    std::size_t length = 0;
    bool found() const { return location != kPTNotFound; }
    std::size_t end() const { return location + length; }
    bool operator==(const PTRange&) const = default;
};

// An immutable UTF-16 text shared by its copies. A default-made text is nil.
class RKLText {
public:
    RKLText() = default;
    RKLText(std::u16string text) : text_(std::make_shared<const std::u16string>(std::move(text))) {}
    RKLText(std::string_view utf8);
    RKLText(const char* utf8) : RKLText(std::string_view(utf8)) {}
    RKLText(const std::string& utf8) : RKLText(std::string_view(utf8)) {}

    bool isNil() const { return !text_; }
    std::u16string_view view() const { return text_ ? std::u16string_view(*text_) : std::u16string_view(); }
    std::size_t size() const { return view().size(); }
    std::string utf8() const;
    std::string utf8(PTRange range) const;
    // Two texts are the same text when they share their storage.
    bool isSameText(const RKLText& other) const { return text_ == other.text_; }

private:
    std::shared_ptr<const std::u16string> text_;
};

extern const char* const RKLICURegexErrorDomain;

class RegexKitLite {
public:
    // The range of capture group `capture` (0: the whole match) of the first
    // match inside `range`. A compile failure gives not found and, when
    // `error` is given, fills it (domain RKLICURegexErrorDomain, code = ICU's,
    // details in its userInfo).
    static PTRange rangeOfRegex(const RKLText& regex, const RKLText& string, std::uint32_t options, PTRange range,
                                int capture, PTError* error);
    static PTRange rangeOfRegex(const RKLText& regex, const RKLText& string);
    static PTRange rangeOfRegex(const RKLText& regex, const RKLText& string, int capture);
    static PTRange rangeOfRegex(const RKLText& regex, const RKLText& string, PTRange range);

    // The matched text (UTF-8), or nothing when nothing matched.
    static std::optional<std::string> stringByMatching(const RKLText& regex, const RKLText& string,
                                                       std::uint32_t options, PTRange range, int capture,
                                                       PTError* error);
    static std::optional<std::string> stringByMatching(const RKLText& regex, const RKLText& string);
    static std::optional<std::string> stringByMatching(const RKLText& regex, const RKLText& string, int capture);
    static std::optional<std::string> stringByMatching(const RKLText& regex, const RKLText& string, PTRange range);

    static bool isMatchedByRegex(const RKLText& string, const RKLText& regex, std::uint32_t options, PTRange range,
                                 PTError* error);
    static bool isMatchedByRegex(const RKLText& string, const RKLText& regex);

    // The number of capture groups, or -1 when the pattern does not compile.
    static int captureCountForRegex(const RKLText& regex, std::uint32_t options, PTError* error);
    static int captureCountForRegex(const RKLText& regex);

    // Forgets every slot's text, last search and last match.
    static void clearStringCache();

    // The most work one search may take, in ICU's time-limit steps (about
    // 0.15 ms each on a current desktop machine; 2000 by default); 0 for
    // none. A search over the limit throws. Applies to all later searches.
    static void setMatchTimeLimit(std::int32_t steps);
    static std::int32_t matchTimeLimit();

    // Test support: the number of ICU searches run so far, and the hash that
    // chooses a pattern's slot (nullptr restores the default).
    static std::uint64_t searchCount();
    static void setPatternHashForTesting(std::function<std::size_t(std::u16string_view)> hash);
};
