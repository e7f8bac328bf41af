// ns::XMLParser: the platform's streaming XML parser (event-driven, one
// delegate at a time) on libxml2's SAX2 interface.
//
//   ns::XMLParser parser(bytes);
//   parser.setDelegate(&myDelegate);
//   bool ok = parser.parse();       // false after the first error
//
// Elements are reported by local name with their namespace URI and
// qualified name. The delegate may be replaced from inside a callback; the
// next event goes to the new one.
//
// The input is untrusted: no DTD is loaded, nothing is fetched, and no
// entity is expanded except the five predefined ones and character
// references (a reference to any other entity is an error). The first
// error stops the parse and is reported once through parseErrorOccurred.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Ref.h"

namespace ns {

inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";

class XMLParser;

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartElement(XMLParser* parser, const std::string& elementName,
                                       const std::string& namespaceURI, const std::string& qualifiedName,
                                       const std::map<std::string, std::string>& attributes) {}
    virtual void parserDidEndElement(XMLParser* parser, const std::string& elementName,
                                     const std::string& namespaceURI, const std::string& qualifiedName) {}
    virtual void parserFoundCharacters(XMLParser* parser, std::string_view characters) {}
    virtual void parserParseErrorOccurred(XMLParser* parser, Error* error) {}
};

class XMLParser {
public:
    // The bytes are copied; larger than 2 GiB fails at parse().
    explicit XMLParser(std::span<const std::uint8_t> data);
    explicit XMLParser(std::string_view text);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Not retained; may change during the parse.
    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }
    XMLParserDelegate* delegate() const { return delegate_; }

    // Runs to the end or the first error (or abortParsing). True when the
    // whole document was read without error.
    bool parse();
    // From a callback: stop after it with error 512 (delegate abort).
    void abortParsing();

    // The error that stopped the parse, or null.
    Error* parserError() const { return error_.get(); }
    int lineNumber() const;
    int columnNumber() const;

private:
    struct Callbacks;
    void fail(int code, const std::string& message);

    std::string bytes_;
    XMLParserDelegate* delegate_ = nullptr;  // not retained
    void* ctxt_ = nullptr;                    // the libxml2 context while parsing
    Ref<Error> error_;
    bool aborted_ = false;
};

}  // namespace ns
