/*
 * Reads one JSON value from bytes with a single scanner. Both readers call start(), which clears
 * the error and points the scanner at the data, and then scan an object or any value; a failure in
 * either step gives no result.
 */
#include "kova/KJSONDeserializer.h"

#include <utility>

bool KJSONDeserializer::start(std::string_view data, KJSONError* error) {
    if (error) *error = KJSONError{};
    if (!data.empty()) {
        scanner_.setData(data);
        if (scanner_.textDecoded()) return true;
    }
    // Reached for empty data and for text that could not be converted.
    if (error) *error = KJSONError{KJSONDeserializerErrorDomain, -1, ""};
    return false;
}

std::optional<ns::plist::Dictionary> KJSONDeserializer::deserializeAsDictionary(std::string_view data,
                                                                                KJSONError* error) {
    if (!start(data, error)) return std::nullopt;
    ns::plist::Dictionary dictionary;
    if (!scanner_.scanJSONDictionary(&dictionary, error)) return std::nullopt;
    return dictionary;
}

std::optional<ns::plist::Value> KJSONDeserializer::deserialize(std::string_view data, KJSONError* error) {
    if (!start(data, error)) return std::nullopt;
    ns::plist::Value value;
    if (!scanner_.scanJSONObject(&value, error)) return std::nullopt;
    return value;
}
