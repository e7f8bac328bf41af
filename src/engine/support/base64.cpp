/*
 * Decodes Base64 text. A table built at compile time maps each byte to its 6-bit value,
 * _base64Decode packs those values four at a time into three bytes and handles the tail at "=",
 * and the two wrappers size a buffer from the input length and hand back the decoded bytes.
 */
#include "engine/support/base64.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// 6-bit value of each alphabet byte, -1 for every other byte.
constexpr std::array<signed char, 256> kDecodeTable = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}();

}  // namespace

int _base64Decode(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) {
    std::uint32_t bits = 0;
    int pending = 0;
    unsigned written = 0;
    bool sawPad = false;
    for (unsigned i = 0; i < inLength; ++i) {
        const unsigned char c = in[i];
        if (c == '=') {
            sawPad = true;
            break;
        }
        const int v = kDecodeTable[c];
        if (v < 0) continue;  // line breaks, blanks and other bytes are skipped
        // bits gathers the values high to low. After four characters it holds 24 bits, which are
        // written as three bytes, high byte first, and then reset so it never overflows.
        bits = (bits << 6) | std::uint32_t(v);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }
    int errors = 0;
    if (sawPad) {
        switch (pending) {
            case 1:
                std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
                errors = 1;
                break;
            case 2:
                // Two characters carry 12 bits: the top 8 form the byte and the low 4 are dropped.
                // For example, values 16 and 0 give bits 1024 and the byte 64.
                out[written++] = static_cast<unsigned char>(bits >> 4);
                break;
            case 3:
                // Three characters carry 18 bits: bits >> 10 is the first byte and bits >> 2, cast
                // to 8 bits, is the second; the low 2 bits are dropped.
                out[written++] = static_cast<unsigned char>(bits >> 10);
                out[written++] = static_cast<unsigned char>(bits >> 2);
                break;
            default:
                break;
        }
    }
    *outLength = written;
    return errors;
}

unsigned base64Decode(const unsigned char* in, unsigned inLength, unsigned char** out) {
    *out = nullptr;
    // Every four input bytes give at most three output bytes; the +1 keeps the size nonzero for
    // empty input and leaves room for a tail, e.g. 6 input bytes get 5.
    const std::size_t size = std::size_t(inLength) * 3 / 4 + 1;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer) return 0;
    unsigned length = 0;
    if (_base64Decode(in, inLength, buffer, &length) != 0) {
        std::printf("Base64Utils: error decoding\n");
        // The message is flushed at once so it shows even if the process stops soon after.
        std::fflush(stdout);
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return length;
}

std::optional<std::vector<std::uint8_t>> ccBase64Decode(std::span<const std::uint8_t> in) {
    if (in.size() > std::numeric_limits<unsigned>::max()) return std::nullopt;
    try {
        // The vector starts zero-filled at the upper bound and is shrunk to the decoded length
        // below.
        std::vector<std::uint8_t> out(in.size() * 3 / 4 + 1);
        unsigned length = 0;
        if (_base64Decode(in.data(), unsigned(in.size()), out.data(), &length) != 0) return std::nullopt;
        out.resize(length);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
