/*
 * Computes MD5 and SHA-1 digests into fixed-size arrays with OpenSSL's one-shot EVP_Digest, and
 * writes bytes as lower-case hexadecimal.
 */
#include "platform/commoncrypto/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ns::crypto {
namespace {

template <std::size_t N> std::array<std::uint8_t, N> digest(const EVP_MD* md, const void* data, std::size_t size) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    // The length must equal N, so a digest is returned only when every byte of the array was
    // filled; otherwise runtime_error is thrown.
    if (EVP_Digest(data, size, out.data(), &len, md, nullptr) != 1 || len != N)
        throw std::runtime_error("digest failed");
    return out;
}

}  // namespace

// N matches each algorithm's output size: 16 bytes for MD5, 20 for SHA-1.
MD5Digest md5(std::span<const std::uint8_t> bytes) { return digest<16>(EVP_md5(), bytes.data(), bytes.size()); }
MD5Digest md5(std::string_view text) { return digest<16>(EVP_md5(), text.data(), text.size()); }
SHA1Digest sha1(std::span<const std::uint8_t> bytes) { return digest<20>(EVP_sha1(), bytes.data(), bytes.size()); }
SHA1Digest sha1(std::string_view text) { return digest<20>(EVP_sha1(), text.data(), text.size()); }

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high nibble comes first: byte 0xA5 gives "a5".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace ns::crypto
