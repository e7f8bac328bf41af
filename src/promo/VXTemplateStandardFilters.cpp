/*
 * Implements the standard filters: each call is dispatched by name to a helper, and a filter that
 * does not apply, or an ICU call that fails, returns the input value unchanged. Case mapping and
 * date formatting both go through icuString, which runs an ICU function into a 64-unit UTF-16
 * buffer and retries once at the size ICU reports.
 */
#include "promo/VXTemplateStandardFilters.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include "platform/foundation/Clock.h"
#include "promo/PTUnicode.h"

namespace {

// Runs an ICU conversion that takes (dest, capacity, ..., &status), growing
// the buffer once when ICU asks for more.
template <class Fn> std::optional<std::u16string> icuString(Fn&& fn) {
    // Example: for a 100-unit result, the first call reports U_BUFFER_OVERFLOW_ERROR with n = 100,
    // so the buffer is resized to exactly 100 and the call is repeated.
    std::u16string out(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t n = fn(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = fn(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    // n is the length ICU wrote, so a 5-unit result trims the 64-unit buffer to 5.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<PTValue> caseMapped(std::string_view filter, const PTValue& value) {
    const std::u16string source = PTUtf16(value.description());
    const auto* src = reinterpret_cast<const UChar*>(source.data());
    const auto len = static_cast<std::int32_t>(source.size());
    std::optional<std::u16string> mapped = icuString([&](UChar* dest, std::int32_t cap, UErrorCode* status) {
        if (filter == "uppercase") return u_strToUpper(dest, cap, src, len, "", status);
        if (filter == "lowercase") return u_strToLower(dest, cap, src, len, "", status);
        // Every name besides the two above lands here, which is "capitalized" as the dispatcher
        // calls it; a null break iterator lets ICU choose word boundaries.
        return u_strToTitle(dest, cap, src, len, nullptr, "", status);
    });
    // On ICU failure the original value comes back, not its description.
    if (!mapped) return value;
    return PTValue(PTUtf8(*mapped));
}

std::optional<PTValue> formattedDate(const std::string& pattern, const PTValue& value) {
    // Seconds since the platform reference date are shifted to seconds since 1970, then scaled to
    // the milliseconds that a UDate counts.
    const UDate when = (value.asDate().sinceReferenceDate + ns::kAbsoluteTimeIntervalSince1970) * 1000.0;
    if (!std::isfinite(when)) return value;
    const std::u16string p = PTUtf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN for both styles makes ICU use the given pattern, en_US_POSIX fixes the names
    // and digits whatever the user's locale, and the null zone ID selects the default time zone.
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", nullptr, -1,
                                    reinterpret_cast<const UChar*>(p.data()), static_cast<std::int32_t>(p.size()),
                                    &status);
    if (U_FAILURE(status)) {
        // ICU may hand back a format object even on failure, so it is closed here.
        if (format) udat_close(format);
        return value;
    }
    std::optional<std::u16string> text = icuString([&](UChar* dest, std::int32_t cap, UErrorCode* st) {
        return udat_format(format, when, dest, cap, nullptr, st);
    });
    udat_close(format);
    if (!text) return value;
    return PTValue(PTUtf8(*text));
}

// Example: 0.5 gives 127 (127.5 truncated), 1.3 is clamped to 255, and -0.2 or NaN give 0.
unsigned byteOf(double component) {
    if (!(component > 0)) return 0;  // NaN too
    return static_cast<unsigned>(std::min(component, 1.0) * 255);
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<std::string> VXTemplateStandardFilters::filters() const {
    return {"uppercase", "lowercase", "capitalized", "date_format", "color_format"};
}

std::optional<PTValue> VXTemplateStandardFilters::filterInvoked(std::string_view filter,
                                                                const std::vector<std::string>& args,
                                                                const PTValue& value) {
    if (filter == "uppercase" || filter == "lowercase" || filter == "capitalized") return caseMapped(filter, value);
    if (filter == "date_format") {
        if (args.size() == 1 && value.isDate()) return formattedDate(args[0], value);
        return value;
    }
    if (filter == "color_format") {
        // The argument is lowercased before the comparison, so "HEX" works; further arguments are
        // ignored.
        if (args.empty() || lowercase(args[0]) != "hex" || !value.isColor()) return value;
        const PTColor c = value.asColor();
        if (!c.rgb) return PTValue("000000");
        // Components outside 0..1 are clamped, so the text is always six digits.
        return PTValue(ns::format("%02x%02x%02x", byteOf(c.red), byteOf(c.green), byteOf(c.blue)));
    }
    return value;
}
