/*
 * Builds the what() text into a mutable buffer on each call. If building it throws, what() still
 * keeps noexcept by returning the bare message.
 */
#include "zentor/xml/ParserError.h"

#include <cstdio>

namespace Zentor::XML {

ParserError::ParserError(std::string const& message_) : message(message_) {}

ParserError::ParserError(std::string const& message_, int line_, int column_)
    : message(message_), line(line_), column(column_)
{
}

char const* ParserError::what() const noexcept
{
    char position[256];
    std::snprintf(position, sizeof position, "line %i, col %i", line, column);
    try {
        whatText = message + " (" + position + ")";
    } catch (...) {
        return message.c_str();
    }
    return whatText.c_str();
}

} // namespace Zentor::XML
