/*
 * Runs ICU regular-expression searches over shared UTF-16 texts through a fixed table of compiled
 * matchers guarded by one mutex. A lookup first tries the slot used last, then the slot picked by
 * hashing the pattern, and compiles into that slot when it holds something else. A slot keeps the
 * text set on its matcher, the last search range and the last match, so repeating a range is
 * answered without searching and a range starting at the previous match's end continues with
 * find-next. Capture ranges are read from the matcher after the group-0 match has been settled,
 * all while the lock is held.
 */
#include "promo/RegexKitLite.h"

#include <atomic>
#include <mutex>

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "promo/PTUnicode.h"

const char* const RKLICURegexErrorDomain = "RKLICURegexErrorDomain";

RKLText::RKLText(std::string_view utf8) : text_(std::make_shared<const std::u16string>(PTUtf16(utf8))) {}

std::string RKLText::utf8() const { return PTUtf8(view()); }

std::string RKLText::utf8(PTRange range) const {
    std::u16string_view v = view();
    // A nil or not-found range, or one starting past the end, gives an empty string; substr clamps
    // a length that runs past the end.
    if (!range.found() || range.location > v.size()) return {};
    return PTUtf8(v.substr(range.location, range.length));
}

namespace {

constexpr std::size_t kSlotCount = 23;
// About a third of a second of matching on a desktop machine: far beyond
// what any sensible template needs, well short of a hang.
constexpr std::int32_t kDefaultTimeLimit = 2000;

struct Slot {
    RKLText pattern;
    std::uint32_t options = 0;
    URegularExpression* matcher = nullptr;
    int groups = 0;
    std::int32_t timeLimit = 0;
    // Holding this shared reference keeps the UTF-16 buffer alive while the matcher points into
    // it.
    RKLText text;  // the text set on the matcher, kept alive while it is set
    // lastSearch equal to the next request's range lets the call skip ICU entirely and reuse
    // lastMatch.
    PTRange lastSearch;
    PTRange lastMatch;

    // Points the matcher at an empty text before the slot lets go of the
    // one it had, so the matcher never holds a pointer into freed storage.
    void forgetText() {
        if (matcher && !text.isNil()) {
            static const UChar kEmpty[1] = {0};
            UErrorCode status = U_ZERO_ERROR;
            // A zero-length text still gets a valid, static buffer, so the matcher never points at
            // storage the slot is about to release.
            uregex_setText(matcher, kEmpty, 0, &status);
        }
        text = RKLText();
        lastSearch = PTRange();
        lastMatch = PTRange();
    }
    void empty() {
        if (matcher) uregex_close(matcher);
        matcher = nullptr;
        pattern = RKLText();
        groups = 0;
        forgetText();
    }
    bool holds(const RKLText& regex, std::uint32_t opts) const {
        // Accepts either the very same shared storage or equal contents, so a pattern rebuilt from
        // the same characters still hits the compiled matcher.
        return matcher && options == opts && (pattern.isSameText(regex) || pattern.view() == regex.view());
    }
};

struct Cache {
    std::mutex lock;
    Slot slots[kSlotCount];
    Slot* lastSlot = nullptr;
    std::function<std::size_t(std::u16string_view)> hash;
};

// Never destroyed: threads may still search while the process exits.
Cache& cache() {
    // Allocated once and never freed, so searches still running during process exit never touch a
    // destroyed mutex or matcher.
    static Cache* c = new Cache;
    return *c;
}

std::atomic<std::int32_t> gTimeLimit{kDefaultTimeLimit};
std::atomic<std::uint64_t> gSearches{0};

std::string contextText(const UChar* text) {
    // ICU's parse-error contexts are NUL-terminated arrays, so the view stops at the terminator.
    std::u16string_view v(reinterpret_cast<const char16_t*>(text));
    return PTUtf8(v);
}

PTError compileError(const RKLText& regex, std::uint32_t options, UErrorCode status, const UParseError& pe) {
    PTError e;
    e.domain = RKLICURegexErrorDomain;
    e.code = status;
    e.message = "There was an error compiling the regular expression.";
    const char* name = u_errorName(status);
    const std::string pre = contextText(pe.preContext);
    const std::string post = contextText(pe.postContext);
    e.userInfo.set("NSLocalizedDescription", e.message);
    // A line of -1 means ICU reported no position, so the reason names only the error.
    e.userInfo.set("NSLocalizedFailureReason",
                   pe.line != -1 ? ns::format("The error %@ occured at line %d, column %d: %@<<HERE>>%@", name, pe.line,
                                              pe.offset, pre, post)
                                 : ns::format("The error %@ occured.", name));
    e.userInfo.set("RKLICURegexRegex", regex.utf8());
    e.userInfo.set("RKLICURegexRegexOptions", PTValue(static_cast<long long>(options)));
    e.userInfo.set("RKLICURegexErrorName", name);
    e.userInfo.set("RKLICURegexLine", pe.line);
    e.userInfo.set("RKLICURegexOffset", pe.offset);
    e.userInfo.set("RKLICURegexPreContext", pre);
    e.userInfo.set("RKLICURegexPostContext", post);
    return e;
}

// The slot holding the compiled pattern, or nullptr when it does not compile.
// Called with the lock held.
Slot* slotFor(Cache& c, const RKLText& regex, std::uint32_t options, PTError* error) {
    // Fast path: the slot used last, which catches the common case of several captures read from
    // the same pattern in a row.
    if (c.lastSlot && c.lastSlot->holds(regex, options)) return c.lastSlot;
    std::size_t h = c.hash ? c.hash(regex.view()) : std::hash<std::u16string_view>()(regex.view());
    // The slot index is hash modulo 23; a different pattern with the same index evicts the one
    // there and is compiled in its place.
    Slot& slot = c.slots[h % kSlotCount];
    if (!slot.holds(regex, options)) {
        slot.empty();
        // Clearing lastSlot here keeps a failed compile from leaving it pointing at the emptied
        // slot.
        if (c.lastSlot == &slot) c.lastSlot = nullptr;
        UParseError pe{};
        UErrorCode status = U_ZERO_ERROR;
        std::u16string_view p = regex.view();
        URegularExpression* matcher = uregex_open(reinterpret_cast<const UChar*>(p.data()),
                                                  static_cast<std::int32_t>(p.size()), options, &pe, &status);
        if (U_FAILURE(status)) {
            if (matcher) uregex_close(matcher);
            if (error) *error = compileError(regex, options, status, pe);
            return nullptr;
        }
        slot.matcher = matcher;
        slot.pattern = regex;
        slot.options = options;
        slot.groups = uregex_groupCount(matcher, &status);
        // Zero forces the current global limit to be applied to the new matcher at its first
        // search.
        slot.timeLimit = 0;
    }
    c.lastSlot = &slot;
    return &slot;
}

[[noreturn]] void throwIcuError(UErrorCode status) {
    throw ns::Exception("NSInternalInconsistencyException",
                        ns::format("ICU regular expression error #%d, %s", static_cast<int>(status), u_errorName(status)));
}

[[noreturn]] void throwInternal(int line) {
    throw ns::Exception("NSInternalInconsistencyException", ns::format("An internal error occured at %@:%d", __FILE__, line));
}

}  // namespace

PTRange RegexKitLite::rangeOfRegex(const RKLText& regex, const RKLText& string, std::uint32_t options, PTRange range,
                                   int capture, PTError* error) {
    if (error) *error = PTError();
    if (regex.isNil()) throw ns::Exception("NSInvalidArgumentException", "The regular expression argument is NULL.");
    const std::size_t length = string.size();
    // Resolves the to-end marker against the string: for 11 units and {3, kPTRangeToEnd} this
    // gives {3, 8}; a location past the end gives length 0 and is then rejected below.
    if (range.length == kPTRangeToEnd) range.length = length - std::min(range.location, length);
    if (range.location > length || range.length > length - range.location)
        throw ns::Exception("NSRangeException", "The search range exceeds the strings bounds.");

    Cache& c = cache();
    std::unique_lock lock(c.lock);
    Slot* slot = slotFor(c, regex, options, error);
    if (!slot) return PTRange();
    // Capture 0 is the whole match; valid indices run from 0 to the pattern's group count.
    if (capture < 0 || capture > slot->groups) {
        lock.unlock();
        throw ns::Exception("NSInvalidArgumentException", "The capture argument is not valid.");
    }

    UErrorCode status = U_ZERO_ERROR;
    // Only a text with different storage is set again; setting text resets the matcher, so the
    // cached search and match are dropped with it.
    if (!slot->text.isSameText(string)) {
        std::u16string_view t = string.view();
        // An empty text still needs a valid buffer.
        static const UChar kEmpty[1] = {0};
        uregex_setText(slot->matcher, t.empty() ? kEmpty : reinterpret_cast<const UChar*>(t.data()),
                       static_cast<std::int32_t>(t.size()), &status);
        if (U_FAILURE(status)) {
            slot->forgetText();
            lock.unlock();
            throwIcuError(status);
        }
        slot->text = string;
        slot->lastSearch = PTRange();
        slot->lastMatch = PTRange();
    }
    if (!slot->matcher || slot->text.isNil()) {
        lock.unlock();
        throwInternal(__LINE__);
    }

    // The time limit is pushed to the matcher only when it differs from what the slot last
    // applied, avoiding a call per search.
    if (range != slot->lastSearch) {
        const std::int32_t limit = gTimeLimit.load(std::memory_order_relaxed);
        if (slot->timeLimit != limit) {
            uregex_setTimeLimit(slot->matcher, limit, &status);
            slot->timeLimit = limit;
        }
        const PTRange last = slot->lastMatch;
        bool found;
        // A search that starts where the last match ended continues with find-next; after an empty
        // match the expected start is one unit later, since find-next itself moves past an empty
        // match. Example: last match {4, 2} makes a search at 6 a continuation.
        if (last.found() && range.location == last.end() + (last.length == 0 ? 1 : 0)) {
            found = uregex_findNext(slot->matcher, &status);
        } else {
            found = uregex_find(slot->matcher, static_cast<std::int32_t>(range.location), &status);
        }
        gSearches.fetch_add(1, std::memory_order_relaxed);
        if (U_FAILURE(status)) {
            slot->lastSearch = PTRange();
            slot->lastMatch = PTRange();
            lock.unlock();
            throwIcuError(status);
        }
        // Recorded only after a successful search, so a failure leaves no stale range that would
        // be answered from the cache.
        slot->lastSearch = range;
        slot->lastMatch = PTRange();
        if (found) {
            std::int32_t start = uregex_start(slot->matcher, 0, &status);
            std::int32_t end = uregex_end(slot->matcher, 0, &status);
            if (U_FAILURE(status)) {
                slot->lastSearch = PTRange();
                lock.unlock();
                throwIcuError(status);
            }
            slot->lastMatch = PTRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
        }
    }

    const PTRange match = slot->lastMatch;
    // ICU searches to the end of the text, so a match extending past range.end() counts as not
    // found for this range.
    if (!match.found() || match.location > range.end() || match.end() > range.end()) return PTRange();
    if (capture == 0) return match;
    std::int32_t start = uregex_start(slot->matcher, capture, &status);
    std::int32_t end = uregex_end(slot->matcher, capture, &status);
    if (U_FAILURE(status)) {
        lock.unlock();
        throwIcuError(status);
    }
    // ICU gives -1 for a group that took no part in the match, reported as not found.
    if (start < 0) return PTRange();
    return PTRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

PTRange RegexKitLite::rangeOfRegex(const RKLText& regex, const RKLText& string) {
    return rangeOfRegex(regex, string, 0, PTRange{0, kPTRangeToEnd}, 0, nullptr);
}

PTRange RegexKitLite::rangeOfRegex(const RKLText& regex, const RKLText& string, int capture) {
    return rangeOfRegex(regex, string, 0, PTRange{0, kPTRangeToEnd}, capture, nullptr);
}

PTRange RegexKitLite::rangeOfRegex(const RKLText& regex, const RKLText& string, PTRange range) {
    return rangeOfRegex(regex, string, 0, range, 0, nullptr);
}

std::optional<std::string> RegexKitLite::stringByMatching(const RKLText& regex, const RKLText& string,
                                                          std::uint32_t options, PTRange range, int capture,
                                                          PTError* error) {
    PTRange r = rangeOfRegex(regex, string, options, range, capture, error);
    if (!r.found()) return std::nullopt;
    return string.utf8(r);
}

std::optional<std::string> RegexKitLite::stringByMatching(const RKLText& regex, const RKLText& string) {
    return stringByMatching(regex, string, 0, PTRange{0, kPTRangeToEnd}, 0, nullptr);
}

std::optional<std::string> RegexKitLite::stringByMatching(const RKLText& regex, const RKLText& string, int capture) {
    return stringByMatching(regex, string, 0, PTRange{0, kPTRangeToEnd}, capture, nullptr);
}

std::optional<std::string> RegexKitLite::stringByMatching(const RKLText& regex, const RKLText& string, PTRange range) {
    return stringByMatching(regex, string, 0, range, 0, nullptr);
}

bool RegexKitLite::isMatchedByRegex(const RKLText& string, const RKLText& regex, std::uint32_t options, PTRange range,
                                    PTError* error) {
    return rangeOfRegex(regex, string, options, range, 0, error).found();
}

bool RegexKitLite::isMatchedByRegex(const RKLText& string, const RKLText& regex) {
    return isMatchedByRegex(string, regex, 0, PTRange{0, kPTRangeToEnd}, nullptr);
}

int RegexKitLite::captureCountForRegex(const RKLText& regex, std::uint32_t options, PTError* error) {
    if (error) *error = PTError();
    if (regex.isNil()) throw ns::Exception("NSInvalidArgumentException", "The regular expression argument is NULL.");
    Cache& c = cache();
    std::lock_guard lock(c.lock);
    Slot* slot = slotFor(c, regex, options, error);
    return slot ? slot->groups : -1;
}

int RegexKitLite::captureCountForRegex(const RKLText& regex) { return captureCountForRegex(regex, 0, nullptr); }

void RegexKitLite::clearStringCache() {
    Cache& c = cache();
    std::lock_guard lock(c.lock);
    for (Slot& slot : c.slots) slot.forgetText();
}

// Negative limits are clamped to 0, which means no limit.
void RegexKitLite::setMatchTimeLimit(std::int32_t steps) { gTimeLimit.store(std::max(steps, 0)); }

std::int32_t RegexKitLite::matchTimeLimit() { return gTimeLimit.load(); }

std::uint64_t RegexKitLite::searchCount() { return gSearches.load(); }

void RegexKitLite::setPatternHashForTesting(std::function<std::size_t(std::u16string_view)> hash) {
    Cache& c = cache();
    std::lock_guard lock(c.lock);
    // An empty function restores std::hash at the next lookup; slots already filled under the old
    // hash stay where they are.
    c.hash = std::move(hash);
}
