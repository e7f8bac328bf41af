/*
 * Base64 coding with the standard 64-character alphabet. Encoding turns each 3 input bytes into 4
 * characters and pads a short last group with "=". Decoding reads characters through a 256-entry
 * table that is built once, gathering 6 bits per character and giving out 3 bytes per 4
 * characters.
 */
#include "kova/KOVABase64.h"

#include <array>
#include <stdexcept>

#include "platform/foundation/Log.h"

namespace KOVABase64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 127;

// Built on first use by a static initializer. Alphabet characters map to 0..63 and every other
// byte maps to kInvalid.
const std::array<std::uint8_t, 256>& decodingTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        t.fill(kInvalid);
        for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
        return t;
    }();
    return table;
}

bool isSkipped(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '='; }

}  // namespace

std::string encode(std::span<const std::uint8_t> data) {
    std::string out;
    // Four characters per started group of three, so 4 bytes reserve (6 / 3) * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // For example "Man" (0x4D 0x61 0x6E) gives v = 0x4D616E, which splits into 19, 22, 5, 46,
        // that is "TWFu".
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = data.size() - i;
    // One byte left gives two characters and "==": "M" gives 19 and 16, so "TQ==".
    if (rest == 1) {
        std::uint32_t v = data[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string encode(std::string_view text) {
    return encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string encode(std::span<const std::uint8_t> data, unsigned lineLength) {
    if (lineLength < 1) throw std::invalid_argument("Base64 line length must be at least 1");
    std::string plain = encode(data);
    std::string out;
    out.reserve(plain.size() + plain.size() / 2 + 2);
    unsigned count = 0;
    // count grows by 4 per group, so a line ends at the first multiple of 4 that reaches
    // lineLength. A length of 10 gives lines of 12. A full last line also gets a CR LF.
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        out.append(plain, i, 4);
        count += 4;
        if (count >= lineLength) {
            out += "\r\n";
            count = 0;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    const auto& table = decodingTable();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int have = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes of 128 or more fail without logging.
        if (c >= 128) return std::nullopt;  // the text has no ASCII form
        // Because "=" is skipped here, padding may stand anywhere in the text.
        if (isSkipped(c)) continue;
        std::uint8_t v = table[c];
        if (v == kInvalid) {
            ns::Log("Ilegal character while decoding Base64 string: %c (0x%x)", static_cast<int>(c), static_cast<unsigned>(c));
            return std::nullopt;
        }
        acc = (acc << 6) | v;
        if (++have == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            have = 0;
        }
    }
    // One leftover character holds only 6 bits, not a whole byte. With two left (12 bits) the top
    // 8 make one byte: "TQ" gives acc = 19 << 6 | 16 = 1232, and 1232 >> 4 = 0x4D, "M". With three
    // left (18 bits) come two bytes.
    if (have == 1) return std::nullopt;
    if (have == 2) out.push_back(static_cast<std::uint8_t>(acc >> 4));
    if (have == 3) {
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

}  // namespace KOVABase64
