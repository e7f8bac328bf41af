// KJSONDeserializer: reads one JSON value from bytes (UTF-8, or UTF-16 /
// UTF-32 told by their zero bytes). See KJSONScanner.h for the grammar and
// the value types.
//
//   KJSONError error;
//   auto reply = KJSONDeserializer().deserializeAsDictionary(body, &error);
//   if (!reply) ns::Log("Bad reply: %@", error.localizedDescription);
//
// Bytes after the first complete value are ignored. Every failure is a
// returned error (see KJSONError for the failures that have none); nothing
// is thrown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kova/KJSONScanner.h"
#include "platform/plist/Value.h"

class KJSONDeserializer {
public:
    // The text must be an object. No bytes, or bytes that are no text in
    // their encoding: KJSONDeserializerErrorDomain -1.
    std::optional<ns::plist::Dictionary> deserializeAsDictionary(std::string_view data, KJSONError* error = nullptr);
    // Any JSON value.
    std::optional<ns::plist::Value> deserialize(std::string_view data, KJSONError* error = nullptr);

    std::optional<ns::plist::Dictionary> deserializeAsDictionary(std::span<const std::uint8_t> data,
                                                                 KJSONError* error = nullptr) {
        return deserializeAsDictionary(asText(data), error);
    }
    std::optional<ns::plist::Value> deserialize(std::span<const std::uint8_t> data, KJSONError* error = nullptr) {
        return deserialize(asText(data), error);
    }

    // The dictionary reader's shortcut: deserialize() of a new reader, so it
    // answers whatever value the text holds.
    static std::optional<ns::plist::Value> dictionaryWithJSONData(std::string_view data, KJSONError* error = nullptr) {
        return KJSONDeserializer().deserialize(data, error);
    }

private:
    static std::string_view asText(std::span<const std::uint8_t> data) {
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
    // Points the scanner at the data; false (with the error) when there is
    // no text to scan.
    bool start(std::string_view data, KJSONError* error);

    KJSONScanner scanner_;
};
