// Base64 (RFC 4648 alphabet, "=" padding) for the toolkit: the HTTP Basic
// authorization header and anything else that needs text from bytes.
//
//   KOVABase64::encode(bytes)            "TWFu"
//   KOVABase64::encode(bytes, 76)        CR LF after each line of 76 (rounded up to 4)
//   KOVABase64::decode("TWFu")           the bytes, or nullopt on bad input
//
// Decoding skips white space and "=" wherever they stand; any other
// character outside the alphabet logs "Ilegal character while decoding
// Base64 string: %c (0x%x)" and fails; a lone last character fails silently.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KOVABase64 {

std::string encode(std::span<const std::uint8_t> data);
std::string encode(std::string_view text);
// lineLength must be at least 1.
std::string encode(std::span<const std::uint8_t> data, unsigned lineLength);
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace KOVABase64
