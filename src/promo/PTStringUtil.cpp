/*
 * Builds and parses query strings, escapes text for URLs and HTML, makes SHA-1 digests in hex and
 * web-safe Base64, and signs requests. Both query writers share buildQuery and differ only in how
 * a null value is written. Digest helpers all go through dataDigestForString, and uuid feeds a
 * random UUID through the Base64 digest. PTQuerySigner combines these: the nonce comes from uuid
 * and the hash from b64DigestForString. PTDeviceType maps uname's machine field to a known model
 * name.
 */
#include "promo/PTStringUtil.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <openssl/evp.h>

#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "promo/PTLog.h"
#include "promo/PTUnicode.h"

namespace {

// The HTML 4.01 special characters and the apostrophe, sorted by code point.
struct Entity {
    char32_t code;
    const char* text;
};
// Must stay sorted by ascending code point, because entityFor searches it with lower_bound; an
// entry out of order can be missed.
constexpr Entity kEntityTable[] = {
    {0x22, "&quot;"},    {0x26, "&amp;"},     {0x27, "&apos;"},   {0x3c, "&lt;"},     {0x3e, "&gt;"},
    {0x152, "&OElig;"},  {0x153, "&oelig;"},  {0x160, "&Scaron;"}, {0x161, "&scaron;"}, {0x178, "&Yuml;"},
    {0x2c6, "&circ;"},   {0x2dc, "&tilde;"},  {0x2002, "&ensp;"}, {0x2003, "&emsp;"}, {0x2009, "&thinsp;"},
    {0x200c, "&zwnj;"},  {0x200d, "&zwj;"},   {0x200e, "&lrm;"},  {0x200f, "&rlm;"},  {0x2013, "&ndash;"},
    {0x2014, "&mdash;"}, {0x2018, "&lsquo;"}, {0x2019, "&rsquo;"}, {0x201a, "&sbquo;"}, {0x201c, "&ldquo;"},
    {0x201d, "&rdquo;"}, {0x201e, "&bdquo;"}, {0x2020, "&dagger;"}, {0x2021, "&Dagger;"}, {0x2030, "&permil;"},
    {0x2039, "&lsaquo;"}, {0x203a, "&rsaquo;"}, {0x20ac, "&euro;"},
};
// Pins the table size, so adding or dropping an entry forces a look at this assertion.
static_assert(std::size(kEntityTable) == 33);

// Binary search for the first entry whose code is not below cp. It returns the entity only on an
// exact match, so 0x27 gives "&apos;" and 0x41 gives nullptr.
const char* entityFor(char32_t cp) {
    auto it = std::lower_bound(std::begin(kEntityTable), std::end(kEntityTable), cp,
                               [](const Entity& e, char32_t c) { return e.code < c; });
    return it != std::end(kEntityTable) && it->code == cp ? it->text : nullptr;
}

// Returns the digit's value 0 to 15 in either case, so 'b' and 'B' both give 11. Any other
// character gives -1, which callers treat as a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strings go out raw, since buildQuery percent-encodes them next. Null is the empty string or its
// description depending on nullAsEmpty, and every other kind uses its description.
std::string queryValueText(const PTValue& value, bool nullAsEmpty) {
    switch (value.kind()) {
        case PTValue::Kind::Null: return nullAsEmpty ? std::string() : value.description();
        case PTValue::Kind::String: return value.asString();
        default: return value.description();
    }
}

// Writes "&" before every pair but the first, so an empty dictionary gives "" and one pair gives
// "k=v" with no separator.
std::string buildQuery(const PTDictionary& query, bool nullAsEmpty) {
    std::string out;
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) out += '&';
        first = false;
        out += PTStringUtil::stringByUrlEncodingString(key);
        out += '=';
        out += PTStringUtil::stringByUrlEncodingString(queryValueText(value, nullAsEmpty));
    }
    return out;
}

// getrandom may fill fewer bytes than asked, so the loop advances by what it got. EINTR is
// retried, and any other failure throws rather than leave bytes unset.
void fillRandom(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system's random source failed");
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string PTStringUtil::stringWithQuery(const PTDictionary& query) { return buildQuery(query, true); }

std::string PTStringUtil::stringWithQueryQuirky(const PTDictionary& query) { return buildQuery(query, false); }

PTDictionary PTStringUtil::dictionaryWithQueryString(std::optional<std::string_view> query) {
    PTDictionary out;
    if (!query) return out;
    std::string_view q = *query;
    std::size_t i = 0;
    while (i < q.size()) {
        while (i < q.size() && (q[i] == '&' || q[i] == ';')) ++i;
        std::size_t start = i;
        while (i < q.size() && q[i] != '&' && q[i] != ';') ++i;
        // Only reached at the end of the text after trailing separators; the outer condition then
        // ends the loop.
        if (i == start) continue;
        std::string_view token = q.substr(start, i - start);
        std::size_t eq = token.find('=');
        // Rejects tokens with no "=" or with a second "=". "a=b=c" is dropped, while "a=" gives
        // key "a" with an empty value.
        if (eq == std::string_view::npos || token.find('=', eq + 1) != std::string_view::npos) continue;
        auto key = stringByUrlDecodingString(token.substr(0, eq));
        auto value = stringByUrlDecodingString(token.substr(eq + 1));
        // A pair is kept only when both halves decode; otherwise the token is skipped without
        // affecting the others.
        if (!key || !value) continue;
        out.set(std::move(*key), PTValue(std::move(*value)));
    }
    return out;
}

std::string PTStringUtil::stringByUrlEncodingString(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Unreserved characters pass through. Every other byte, including each byte of a
        // multi-byte UTF-8 character, becomes "%XX" in upper-case hex, so a space gives "%20".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> PTStringUtil::stringByUrlDecodingString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters; "%2" at the end makes the whole string fail rather than
        // decode partly.
        if (text.size() - i < 3) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%20" gives the byte 0x20, and i skips the two hex digits.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Decoded bytes may form invalid UTF-8 (for example a lone "%FF"), so the whole result is
    // checked afterwards.
    if (!PTIsValidUtf8(out)) return std::nullopt;
    return out;
}

std::string PTStringUtil::stringByHtmlEscapingString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that need nothing are copied in blocks.
        std::size_t run = i;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            // Stops at any byte of 0x80 or more, or at an ASCII character with an entity, so plain
            // ASCII is appended in one block.
            if (c >= 0x80 || entityFor(c)) break;
            ++run;
        }
        out.append(text.substr(i, run - i));
        i = run;
        if (i == text.size()) break;
        // Reads one whole character starting at i and advances i past it, so a multi-byte
        // character becomes a single reference.
        char32_t cp = PTNextCodePoint(text, i);
        if (const char* entity = entityFor(cp)) {
            out += entity;
        } else {
            // Characters with no named entity are written as a decimal reference, so U+00E9 gives
            // "&#233;".
            out += ns::format("&#%u;", static_cast<unsigned>(cp));
        }
    }
    return out;
}

PTStringUtil::Digest PTStringUtil::dataDigestForString(std::string_view text) {
    Digest digest{};
    unsigned int length = 0;
    // Throws unless exactly 20 bytes came back, so callers can always rely on a full-length
    // Digest.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-1 digest failed");
    return digest;
}

std::string PTStringUtil::hexDigestForString(std::string_view text) {
    Digest d = dataDigestForString(text);
    return hexEncodedStringForData(d);
}

std::string PTStringUtil::b64DigestForString(std::string_view text) {
    Digest d = dataDigestForString(text);
    return base64EncodedStringForData(d);
}

std::string PTStringUtil::hexEncodedStringForData(std::span<const std::uint8_t> data) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string PTStringUtil::base64EncodedStringForData(std::span<const std::uint8_t> data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Output length without padding: a 20-byte digest gives (160 + 5) / 6 = 27 characters.
    out.reserve((data.size() * 8 + 5) / 6);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // Leftover bytes are handled without "=". One byte gives 2 characters and two give 3; for 20
    // bytes, six full groups give 24 and the remaining two give 27.
    std::size_t rest = data.size() - i;
    if (rest == 1) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string PTStringUtil::uuid() {
    std::uint8_t bytes[16];
    fillRandom(bytes, sizeof bytes);
    // Sets the version and variant bits; the rest of the 16 bytes stay random.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int k = 0; k < 16; ++k) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 upper-case hex
        // digits.
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        text += hex[bytes[k] >> 4];
        text += hex[bytes[k] & 15];
    }
    // Returns the digest of the UUID text, not the text itself, so every token is 27 web-safe
    // characters.
    return b64DigestForString(text);
}

// --- signing ------------------------------------------------------------------

void PTQuerySigner::authorizeQuery(PTDictionary& query, const PTSigningData& data, std::string_view deviceIdentifier,
                                   std::string_view nonce) {
    // The hash covers only publisher, device, nonce and secret; "bundle", "test" and "v" are sent
    // outside it.
    const std::string hash = PTStringUtil::b64DigestForString(
        ns::format("%@:%@:%@:%@", data.publisherToken, deviceIdentifier, nonce, kPTClientSecret));
    // set replaces existing keys of these names, so signing a query twice leaves one set of signed
    // values.
    query.set("publisher", data.publisherToken);
    query.set("device", std::string(deviceIdentifier));
    query.set("nonce", std::string(nonce));
    query.set("hash", hash);
    query.set("v", kPortalisVersion);
    if (data.bundleToken) query.set("bundle", *data.bundleToken);
    if (data.shouldTestPortalis) query.set("test", "1");
}

void PTQuerySigner::authorizeQuery(PTDictionary& query, const PTSigningData& data) {
    authorizeQuery(query, data, ns::device::uniqueIdentifier(), PTStringUtil::uuid());
}

// --- device type --------------------------------------------------------------

PTDeviceType PTDeviceType::currentDeviceType() {
    struct utsname info {};
    // If uname fails, the type is unknown rather than an error.
    if (::uname(&info) != 0) return unknown();
    return deviceTypeFromString(info.machine);
}

PTDeviceType PTDeviceType::deviceTypeFromString(std::string_view machine) {
    // Exact, case-sensitive comparison with the known names; "iPhone1,1" matches, and anything
    // else gives unknown.
    for (const PTDeviceType& known : {simulator(), iPhone(), iPhone3G(), iPhone3GS(), iPod(), iPod2Gen()}) {
        if (known.name() == machine) return known;
    }
    return unknown();
}
