#pragma once

#include <exception>
#include <string>

namespace Zentor::XML {

// An XML reading error: message, and the line and column where it was
// reported (0 when unknown). what() reads "message (line L, col C)".
class ParserError : public std::exception {
public:
    explicit ParserError(std::string const& message);
    ParserError(std::string const& message, int line, int column);
    ParserError(ParserError const&) = default;
    ParserError& operator=(ParserError const&) = default;
    ~ParserError() override = default;

    char const* what() const noexcept override;

    std::string const& getMessage() const { return message; }
    int getLine() const { return line; }
    int getColumn() const { return column; }

private:
    std::string message;
    std::string detail; // unused, always empty
    int line = 0;
    int column = 0;
    mutable std::string whatText;
};

} // namespace Zentor::XML
