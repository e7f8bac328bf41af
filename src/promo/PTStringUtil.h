// Query strings, escaping and digests of the cross-promotion client, its
// request signing and the device model names. Stateless; any thread.
//
//   PTDictionary q{{"a", "x y"}, {"b", PTValue()}};
//   PTStringUtil::stringWithQuery(q);                  // "a=x%20y&b="
//   PTStringUtil::hexDigestForString("abc");           // "a9993e36..."
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "promo/PTValue.h"

class PTStringUtil {
public:
    // "key=value" pairs joined by "&", keys in the dictionary's order. Keys
    // and values are percent-encoded alike (a key holding "&" or "=" cannot
    // break the query). The null object is written as the empty string,
    // numbers and booleans in their plain form, other values as their
    // description.
    static std::string stringWithQuery(const PTDictionary& query);
    // The same, except that the null object is written as its description
    // ("<null>"). The signed service and authorisation queries use this form.
    static std::string stringWithQueryQuirky(const PTDictionary& query);
    // Tokens separated by runs of "&" and ";"; a token that splits at "="
    // into exactly two parts gives a key and a value, both percent-decoded;
    // any other token, and one whose escapes do not decode, is skipped. A
    // later key replaces an earlier one. Nil gives an empty dictionary.
    static PTDictionary dictionaryWithQueryString(std::optional<std::string_view> query);

    // UTF-8 percent escapes for everything but letters, digits and "-._~".
    static std::string stringByUrlEncodingString(std::string_view text);
    // "%XX" escapes replaced by their bytes; "+" stays "+". Nothing when an
    // escape is malformed or the bytes are not UTF-8.
    static std::optional<std::string> stringByUrlDecodingString(std::string_view text);
    // HTML escaping per character: the HTML 4.01 special characters and the
    // apostrophe become their named entities, any other character above 127
    // "&#N;" with its code point (one reference, also beyond the basic
    // plane), everything else is copied. Malformed UTF-8 is written as the
    // replacement character's reference.
    static std::string stringByHtmlEscapingString(std::string_view text);

    using Digest = std::array<std::uint8_t, 20>;
    // SHA-1 of the text's UTF-8 bytes.
    static Digest dataDigestForString(std::string_view text);
    static std::string hexDigestForString(std::string_view text);  // 40 lower-case hex digits
    static std::string b64DigestForString(std::string_view text);  // 27 web-safe Base64 characters
    static std::string hexEncodedStringForData(std::span<const std::uint8_t> data);
    // Web-safe Base64 ("-" and "_"), no trailing "=": (8n + 5) / 6 characters.
    static std::string base64EncodedStringForData(std::span<const std::uint8_t> data);
    // A fresh random token: the Base64 digest of a new random UUID (from the
    // system's random source), 27 characters.
    static std::string uuid();
};

// What signs a request: the data the controller keeps for the page.
struct PTSigningData {
    std::string publisherToken;
    std::optional<std::string> bundleToken;  // nothing until the bundles page was read
    bool shouldTestPortalis = false;
};

// The client's shared secret; it enters the hashes and is never sent.
inline constexpr const char* kPTClientSecret = "Tz8kWq_3nHv6-JrB1cXe5o";

class PTQuerySigner {
public:
    // Adds the signed parameters to `query` (keys of the same names are
    // replaced, others kept): "publisher", "device", "nonce", "hash" (the
    // Base64 digest of "publisher:device:nonce:secret"), "v", "bundle" when
    // the data has a bundle token and "test" = "1" when testing.
    static void authorizeQuery(PTDictionary& query, const PTSigningData& data, std::string_view deviceIdentifier,
                               std::string_view nonce);
    // The same with this device's identifier and a fresh nonce.
    static void authorizeQuery(PTDictionary& query, const PTSigningData& data);
};

// The device model, named by the hardware identifier it stands for; every
// model the client does not know (a desktop machine among them) is "unknown".
class PTDeviceType {
public:
    explicit PTDeviceType(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // This machine's type, from `uname`'s machine field.
    static PTDeviceType currentDeviceType();
    static PTDeviceType deviceTypeFromString(std::string_view machine);
    static PTDeviceType simulator() { return PTDeviceType("i386"); }
    static PTDeviceType iPhone() { return PTDeviceType("iPhone1,1"); }
    static PTDeviceType iPhone3G() { return PTDeviceType("iPhone1,2"); }
    static PTDeviceType iPhone3GS() { return PTDeviceType("iPhone2,1"); }
    static PTDeviceType iPod() { return PTDeviceType("iPod1,1"); }
    static PTDeviceType iPod2Gen() { return PTDeviceType("iPod2,1"); }
    static PTDeviceType unknown() { return PTDeviceType("unknown"); }

    bool isEqualToDeviceType(const PTDeviceType& other) const { return name_ == other.name_; }
    bool operator==(const PTDeviceType& other) const { return isEqualToDeviceType(other); }

private:
    std::string name_;
};
