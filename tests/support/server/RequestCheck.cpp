/*
 * Implements RequestCheck's strict reading of a request. The constructor's read pass stops at the
 * first broken rule and fills params_ with the decoded query pairs. The checkers then look values
 * up with value() and call fail(), which keeps only the first problem, so a route can run every
 * check and test the result once. decode is the one percent-decoding path for the raw path, each
 * query key and value, and lastSegment. Once the escape rules pass, it also validates the decoded
 * bytes for NUL and UTF-8.
 */
#include "RequestCheck.h"

#include <charconv>

namespace velmora::test {

namespace {

// RFC 3986: characters that stand raw in a query besides the unreserved
// ones ("&" and "=" separate pairs and never reach a key or value raw).
constexpr std::string_view kQueryRaw = "!$'()*+,;:@/?";
// In one path segment ("/" separates segments).
constexpr std::string_view kSegmentRaw = "!$&'()*+,;=:@";

// Accepts either case; decode refuses lower-case escapes separately.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;  // continuation bytes
        std::uint32_t cp;
        // Lead bytes C0, C1, F5 and above, and stray continuation bytes 80 to BF, reach the final
        // else and fail.
        if (c >= 0xC2 && c <= 0xDF)
            n = 1, cp = c & 0x1Fu;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2, cp = c & 0x0Fu;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3, cp = c & 0x07u;
        else
            return false;
        // The lead needs n bytes after it: a lead E2 with one byte after it leaves size - i = 2,
        // which is <= 2, so it fails.
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            // Adds six bits per continuation byte. E0 80 80 gives cp 0, below 0x800, and F4 90 80
            // 80 gives 0x110000, above 0x10FFFF; the test below refuses both.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::optional<std::string> RequestCheck::decode(std::string_view raw, std::string_view rawAllowed,
                                                std::string* problem) {
    // Stores the reason only when the caller passed a place for it.
    auto refuse = [&](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            // For "ab%4", i is 2 and i + 2 equals the size 4, so the escape is cut.
            if (i + 2 >= raw.size()) return refuse("a cut escape");
            const std::string_view escape = raw.substr(i, 3);
            const int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) return refuse("\"" + std::string(escape) + "\" is no escape");
            // The normalised form (RFC 3986, 2.1 and 2.3): upper-case hex
            // digits, and unreserved characters never escaped.
            if (escape.find_first_of("abcdef") != std::string_view::npos)
                return refuse("lower-case hex digits in \"" + std::string(escape) + "\"");
            // Only upper-case digits reach here: "%2F" decodes to '/', while "%41" is refused next
            // because 'A' is unreserved.
            const char decoded = static_cast<char>(hi * 16 + lo);
            if (isUnreserved(decoded)) return refuse("the unreserved \"" + std::string(1, decoded) + "\" escaped");
            out += decoded;
            // Moves onto the second hex digit; the loop's ++i then steps past it.
            i += 2;
        } else if (isUnreserved(c) || rawAllowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            return refuse("a raw byte that must be escaped");
        }
    }
    // Both tests run on the decoded bytes, so %00 or a broken multi-byte sequence spelled with
    // escapes is caught here.
    if (out.find('\0') != std::string::npos) return refuse("an escaped NUL");
    if (!isValidUTF8(out)) return refuse("no valid UTF-8");
    return out;
}

// Accepts "0", "42" and "-7"; refuses "", "-", "007", "-0" and "+5".
bool RequestCheck::isCanonicalInteger(std::string_view text) {
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    return !(text.starts_with('-') && digits == "0");
}

RequestCheck::RequestCheck(const Request& r, Scheme scheme, std::initializer_list<std::string_view> required,
                           std::initializer_list<std::string_view> optional) {
    read(r, scheme, required, optional);
}

void RequestCheck::read(const Request& r, Scheme scheme, std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> optional) {
    // Kept before any check so lastSegment can read it even after a failure.
    rawPath_ = r.target.substr(0, r.target.find('?'));
    // Each early return leaves params_ with only the pairs read so far, and value() then reports
    // later keys as absent.
    if (r.method != "GET") return fail("method " + r.method + " (only GET)");
    if (scheme == Scheme::Https && !r.secure) return fail("plain HTTP (only HTTPS)");
    if (scheme == Scheme::Http && r.secure) return fail("HTTPS (only plain HTTP)");
    if (r.headers.contains("authorization")) return fail("an Authorization header");
    if (r.headers.contains("transfer-encoding") || !r.body.empty() ||
        (r.headers.contains("content-length") && r.header("content-length") != "0"))
        return fail("a request body");
    std::string why;
    // The whole path may hold raw '/' as well as segment characters.
    if (!decode(rawPath_, std::string(kSegmentRaw) + "/", &why)) return fail("a badly encoded path: " + why);
    if (r.target.find('#') != std::string::npos) return fail("a fragment");

    const auto q = r.target.find('?');
    std::string_view rest = q == std::string::npos ? std::string_view() : std::string_view(r.target).substr(q + 1);
    // A '?' with nothing after it is refused; without a '?' the loop below never runs.
    if (q != std::string::npos && rest.empty()) return fail("an empty query");
    while (q != std::string::npos) {
        // An empty pair, from "a=1&&b=2" or a trailing '&', has no '=' and fails.
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) return fail("a parameter without \"=\"");
        auto key = decode(pair.substr(0, eq), kQueryRaw, &why);
        if (!key) return fail("a badly encoded parameter name: " + why);
        auto value = decode(pair.substr(eq + 1), kQueryRaw, &why);
        if (!value) return fail("a badly encoded value of \"" + *key + "\": " + why);
        // Tested after decoding, so "=5" fails here.
        if (key->empty()) return fail("a parameter without a name");
        // emplace returns false for a key already read, so "a=1&a=2" fails.
        if (!params_.emplace(*key, *value).second) return fail("\"" + *key + "\" twice");
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    // Missing keys are checked before unknown ones, so a request with both faults names the
    // missing key.
    for (std::string_view key : required)
        if (!params_.contains(key)) return fail("missing \"" + std::string(key) + "\"");
    for (const auto& [key, v] : params_) {
        bool known = false;
        // A key counts as known if it is in either list.
        for (std::string_view k : required) known = known || k == key;
        for (std::string_view k : optional) known = known || k == key;
        if (!known) return fail("unexpected \"" + key + "\"");
    }
}

void RequestCheck::fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
}

Response RequestCheck::refusal() const { return Response::text("bad request: " + problem_ + "\n", 400); }

std::optional<std::string> RequestCheck::value(std::string_view key) const {
    if (auto it = params_.find(key); it != params_.end()) return it->second;
    return std::nullopt;
}

std::optional<long long> RequestCheck::integer(std::string_view key, long long min, long long max) {
    auto text = value(key);
    if (!text) return std::nullopt;
    long long n = 0;
    // from_chars reports values beyond long long as an error, so a very long digit string is
    // refused, not wrapped; "2147483648" passes the parse and then fails against kIntMax.
    if (!isCanonicalInteger(*text) || std::from_chars(text->data(), text->data() + text->size(), n).ec != std::errc() ||
        n < min || n > max) {
        fail("\"" + std::string(key) + "\" is not a number from " + std::to_string(min) + " to " + std::to_string(max) +
             ": \"" + *text + "\"");
        return std::nullopt;
    }
    return n;
}

void RequestCheck::equals(std::string_view key, std::string_view expected) {
    // Absent keys pass here; a missing required key has already failed in read.
    if (auto v = value(key); v && *v != expected)
        fail("\"" + std::string(key) + "\" is \"" + *v + "\", not \"" + std::string(expected) + "\"");
}

void RequestCheck::oneOf(std::string_view key, std::initializer_list<std::string_view> allowed) {
    auto v = value(key);
    // Absent keys pass, as in equals.
    if (!v) return;
    for (std::string_view a : allowed)
        if (*v == a) return;
    fail("\"" + std::string(key) + "\" has no allowed value: \"" + *v + "\"");
}

void RequestCheck::nonEmpty(std::string_view key) {
    if (auto v = value(key); v && v->empty()) fail("\"" + std::string(key) + "\" is empty");
}

void RequestCheck::plainText(std::string_view key) {
    auto v = value(key);
    if (!v) return;
    // The constructor took only valid UTF-8.
    const auto* s = reinterpret_cast<const unsigned char*>(v->data());
    for (std::size_t i = 0; i < v->size();) {
        const unsigned char lead = s[i];
        // read let through only valid UTF-8, so the lead byte alone gives the sequence length.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
        // 4.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < v->size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        i += length;
        if (c < 0x20 || c == 0x7F) {
            fail("\"" + std::string(key) + "\" holds a control character");
            return;
        }
        // The mask test matches U+FFFE and U+FFFF and their counterparts in every plane, such as
        // U+1FFFF.
        if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
            fail("\"" + std::string(key) + "\" holds a non-character");
            return;
        }
    }
}

void RequestCheck::lowerHex(std::string_view key, std::size_t digits) {
    auto v = value(key);
    // An absent key passes; upper-case digits or a wrong length fail.
    if (v && (v->size() != digits || v->find_first_not_of("0123456789abcdef") != std::string::npos))
        fail("\"" + std::string(key) + "\" is not " + std::to_string(digits) + " lower-case hex digits");
}

void RequestCheck::lettersOrEmpty(std::string_view key, std::size_t minLetters, std::size_t maxLetters, bool upper) {
    auto v = value(key);
    // Absent or empty values pass. Length is counted in bytes, which equals letters once each byte
    // must be an ASCII letter.
    if (!v || v->empty()) return;
    bool good = v->size() >= minLetters && v->size() <= maxLetters;
    for (char c : *v) good = good && (upper ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z'));
    if (!good) fail("\"" + std::string(key) + "\" is no code: \"" + *v + "\"");
}

std::string RequestCheck::lastSegment(std::string_view prefix) {
    // The prefix is matched against the raw, still encoded path.
    if (!std::string_view(rawPath_).starts_with(prefix)) {
        fail("a path outside " + std::string(prefix));
        return {};
    }
    const std::string_view raw = std::string_view(rawPath_).substr(prefix.size());
    std::string why;
    auto segment = decode(raw, kSegmentRaw, &why);
    // Decoding without '/' in the allowed set refuses a raw slash, and the find catches an escaped
    // %2F. An empty remainder fails as well.
    if (raw.empty() || !segment || segment->empty() || segment->find('/') != std::string::npos) {
        fail("no single well-formed path segment after " + std::string(prefix) + (why.empty() ? "" : ": " + why));
        return {};
    }
    return *segment;
}

}  // namespace velmora::test
