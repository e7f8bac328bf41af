/*
 * Formats errors for logs: one error as its domain, code and quoted message; a trace as a
 * parenthesised list, one indented error per line.
 */
#include "promo/PTLog.h"

std::string PTError::description() const {
    return ns::format("Error Domain=%@ Code=%d \"%@\"", domain, code, message);
}

std::string PTDescription(const std::vector<PTError>& trace) {
    std::string out = "(\n";
    for (std::size_t i = 0; i < trace.size(); ++i) {
        out += "    ";
        out += trace[i].description();
        if (i + 1 < trace.size()) out += ',';
        out += '\n';
    }
    out += ')';
    return out;
}
