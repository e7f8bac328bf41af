// NSRange: a range of positions in a string or array (UTF-16 units for text),
// with the platform's helpers.
#pragma once

#include <cstddef>

struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

inline constexpr NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }
inline constexpr std::size_t NSMaxRange(NSRange r) { return r.location + r.length; }
// Whether the range ends at or before `limit`, without overflowing on huge
// locations or lengths.
inline constexpr bool NSRangeEndsBy(NSRange r, std::size_t limit) {
    return r.location <= limit && r.length <= limit - r.location;
}
