#pragma once

#include "zentor/xml/Element.h"
#include "zentor/xml/ParserError.h"

#include <exception>
#include <memory>
#include <string>

struct _xmlParserCtxt;

namespace Zentor::XML {

// Event-driven XML reader on libxml2's SAX2 interface. parseFile turns each
// event into a virtual call; subclasses override the ones they need.
//
// Errors: libxml2's errors are recorded (the last one wins) and thrown as
// ParserError once the document has been read. An exception thrown by an
// override from inside a callback stops the parse and is rethrown by
// parseFile after libxml2 has returned and its context has been freed; it
// never unwinds through libxml2's frames.
class Parser {
public:
    Parser();
    virtual ~Parser();
    Parser(Parser const&) = delete;
    Parser& operator=(Parser const&) = delete;

    // Drops the recorded error and the collected text.
    virtual void reset();
    virtual void startElement(Element const& element);
    virtual void endElement(std::string const& name, Namespace const& ns);
    // Appends to text while collectText is set.
    virtual void characters(char const* chars, unsigned long length);
    // Records the error (see setError).
    virtual void error(std::string const& message);
    virtual void warning(std::string const& message);

    // Reads the file; returns only for a well-formed document during which
    // no error was reported, else throws ParserError (or rethrows what a
    // callback threw).
    void parseFile(std::string const& path);

    int getLineNumber() const;
    int getColumnNumber() const;
    // Records ParserError(message, current line, current column).
    void setError(std::string const& message);
    std::shared_ptr<ParserError> const& getError() const { return lastError; }

    bool isCollectingText() const { return collectText; }
    std::string const& getText() const { return text; }

protected:
    void setupContext();
    void clearContext();

    _xmlParserCtxt* ctxt = nullptr;
    bool collectText = false;
    std::string text;
    std::shared_ptr<ParserError> lastError;

private:
    struct Callbacks;
    friend struct Callbacks;

    bool parsing = false;
    std::exception_ptr pending; // thrown by a callback, rethrown by parseFile
};

} // namespace Zentor::XML
