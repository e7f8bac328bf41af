// Reading values out of the ad network's replies and markup (property-list
// dictionaries made from untrusted JSON).
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/plist/Value.h"

namespace adwisp {

// The value under `key`, or null.
inline const ns::plist::Value* find(const ns::plist::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// A finite number, or a text that starts with one; nullopt otherwise.
inline std::optional<double> numberOf(const ns::plist::Value* v) {
    if (!v) return std::nullopt;
    double d;
    if (v->isInteger() || v->isReal() || v->isBool()) {
        d = v->toDouble();
    } else if (v->isString()) {
        const char* text = v->asString().c_str();
        char* end = nullptr;
        d = std::strtod(text, &end);
        if (end == text) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

}  // namespace adwisp
