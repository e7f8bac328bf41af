// The cross-promotion client's log lines and errors.
//
// Every log line of the client reads "[Portalis-0.3.4:W] message": the
// client's version, a level letter ("W" warning, "E" error) and the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Log.h"
#include "promo/PTValue.h"

// The client's version: written into every log line and sent as "v".
inline constexpr const char* kPortalisVersion = "0.3.4";

template <class... Args> void PTLogWarning(std::string_view fmt, const Args&... args) {
    ns::Log("[Portalis-%@:%@] %@", kPortalisVersion, "W", ns::format(fmt, args...));
}

template <class... Args> void PTLogError(std::string_view fmt, const Args&... args) {
    ns::Log("[Portalis-%@:%@] %@", kPortalisVersion, "E", ns::format(fmt, args...));
}

// An error of the client's own parts: a domain, a code, the message, and for
// some domains further details.
struct PTError {
    std::string domain;
    int code = 0;
    std::string message;     // the localised description
    PTDictionary userInfo;   // further details (the regular-expression errors)

    // "Error Domain=<domain> Code=<code> \"<message>\"".
    std::string description() const;
};

// A trace of errors as one log text: "(\n    <error>,\n    <error>\n)".
std::string PTDescription(const std::vector<PTError>& trace);
