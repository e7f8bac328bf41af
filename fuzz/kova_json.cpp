// The JSON reader on arbitrary bytes: a failure is a returned error of the
// reader's domains and codes (or none, for a byte that starts no value);
// whatever reads is written, and the text reads back as the same value
// (with the infinities, which JSON cannot hold, written as null).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kova/KJSONDeserializer.h"
#include "kova/KJSONSerializer.h"

namespace {

using ns::plist::Value;

// The value as its written form reads back: infinities become null.
Value written(const Value& v) {
    switch (v.type()) {
    case ns::plist::Type::Real: return std::isfinite(v.asReal()) ? v : Value();
    case ns::plist::Type::Array: {
        ns::plist::Array out;
        for (const Value& e : v.asArray()) out.push_back(written(e));
        return out;
    }
    case ns::plist::Type::Dictionary: {
        ns::plist::Dictionary out;
        for (const auto& [k, e] : v.asDictionary()) out.emplace(k, written(e));
        return out;
    }
    default: return v;
    }
}

void checkError(const KJSONError& error) {
    if (!error) return;
    if (error.domain == KJSONDeserializerErrorDomain) {
        if (error.code != -1) std::abort();
    } else if (error.domain != KJSONScannerErrorDomain || error.code < -14 || error.code > -1 ||
               error.localizedDescription.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KJSONDeserializer reader;
    KJSONError error;
    const auto value = reader.deserialize(bytes, &error);
    checkError(error);
    const auto dictionary = reader.deserializeAsDictionary(bytes, &error);
    checkError(error);
    // The two entries agree on objects.
    if (dictionary.has_value() != (value && value->isDictionary())) std::abort();
    if (dictionary && !(*value == Value(*dictionary))) std::abort();
    if (!value) return 0;

    const std::string text = KJSONSerializer().serializeObject(*value);  // never throws on what was read
    const auto again = reader.deserialize(text, &error);
    if (!again || !(*again == written(*value))) std::abort();
    return 0;
}
