// Bounded big-endian reads of TrueType / OpenType ("sfnt") data.
//
// Every read names the bytes it wants by offset into a span and fails (an
// empty optional, or false) when they are not all inside it, so a table
// offset or count taken from the file can never lead outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cg::sfnt {

using Bytes = std::span<const std::uint8_t>;

// A table tag from its four letters: tag("cmap").
constexpr std::uint32_t tag(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Whether [offset, offset + length) lies inside `bytes` (no overflow).
inline bool inside(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

inline std::optional<std::uint16_t> u16(Bytes b, std::uint64_t offset) {
    if (!inside(b, offset, 2)) return std::nullopt;
    return std::uint16_t((unsigned(b[offset]) << 8) | b[offset + 1]);
}

inline std::optional<std::int16_t> s16(Bytes b, std::uint64_t offset) {
    auto v = u16(b, offset);
    if (!v) return std::nullopt;
    return std::int16_t(*v);
}

inline std::optional<std::uint32_t> u32(Bytes b, std::uint64_t offset) {
    if (!inside(b, offset, 4)) return std::nullopt;
    return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
           (std::uint32_t(b[offset + 2]) << 8) | std::uint32_t(b[offset + 3]);
}

// Unchecked forms for data already known to be long enough.
inline std::uint16_t u16At(const std::uint8_t* p) { return std::uint16_t((unsigned(p[0]) << 8) | p[1]); }
inline std::uint32_t u32At(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The `length` bytes at `offset`, or an empty optional when they are not all there.
inline std::optional<Bytes> slice(Bytes b, std::uint64_t offset, std::uint64_t length) {
    if (!inside(b, offset, length)) return std::nullopt;
    return b.subspan(std::size_t(offset), std::size_t(length));
}

}  // namespace cg::sfnt
