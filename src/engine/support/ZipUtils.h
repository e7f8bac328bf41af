// In-memory inflation of zlib- or gzip-wrapped data (the header is detected
// from the stream), on the zlib library.
//
// Output starts in a buffer of 256 KiB that doubles while the stream has
// more to give. A stream that ends before its end marker (truncated) or is
// corrupt fails with Z_DATA_ERROR at the point where it stops making
// progress; output beyond kCCInflateMaxOutput fails with Z_MEM_ERROR, so a
// small hostile file cannot take all memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t kCCInflateInitialBuffer = 0x40000;
inline constexpr std::size_t kCCInflateMaxOutput = std::size_t(256) << 20;

// Inflates `in` into a buffer from malloc (*out, freed by the caller with
// free(); its capacity may exceed the length) and sets *outLength. Returns
// the zlib status: Z_OK (0) on success, Z_DATA_ERROR for a corrupt,
// truncated or dictionary-needing stream, Z_MEM_ERROR when memory (or the
// output limit) runs out, or what inflateInit2 answered. On failure *out is
// freed and null.
int inflateMemory_(const unsigned char* in, unsigned inLength, unsigned char** out, unsigned* outLength);

// The inflated length, with the buffer in *out; 0 and a null *out on any
// failure.
unsigned inflateMemory(const unsigned char* in, unsigned inLength, unsigned char** out);

// The same as a vector: nullopt on any failure.
std::optional<std::vector<std::uint8_t>> ccInflate(std::span<const std::uint8_t> in);
