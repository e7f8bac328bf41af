// Message digests (the CommonCrypto stand-in), computed by OpenSSL.
//
//   ns::crypto::hex(ns::crypto::sha1("text"))   // 40 lower-case hex digits
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ns::crypto {

using MD5Digest = std::array<std::uint8_t, 16>;
using SHA1Digest = std::array<std::uint8_t, 20>;

MD5Digest md5(std::span<const std::uint8_t> bytes);
MD5Digest md5(std::string_view text);
SHA1Digest sha1(std::span<const std::uint8_t> bytes);
SHA1Digest sha1(std::string_view text);

// Lower-case hexadecimal, two digits per byte in byte order.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace ns::crypto
