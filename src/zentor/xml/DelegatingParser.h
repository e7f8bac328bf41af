#pragma once

#include "zentor/xml/Parser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zentor::XML {

class DelegatingParser;
class DelegateParser;

// A parser that reads one element (its "root") on behalf of a delegating
// parent. When the root ends, the parent calls the handler, a member
// function of the parent's class, with the finished delegate.
class DelegateParser : public Parser {
public:
    using Handler = void (DelegatingParser::*)(DelegateParser const&);

    explicit DelegateParser(Handler handler = nullptr) : handler(handler) {}

    virtual void startDelegateElement(Element const& element) = 0;
    virtual void endDelegateElement(std::string const& name, Namespace const& ns) = 0;

    Handler getHandler() const { return handler; }

protected:
    Handler handler;
};

// Converts a member function of a class derived from DelegatingParser into
// a Handler.
template <typename Derived>
DelegateParser::Handler handlerFor(void (Derived::*method)(DelegateParser const&))
{
    return static_cast<DelegateParser::Handler>(method);
}

// Chooses the delegate for an element, or null.
class ParserFactory {
public:
    virtual ~ParserFactory() = default;
    virtual std::shared_ptr<DelegateParser> getParserForElement(Element const& element) = 0;
};

// Delegates by element local name (the namespace is not looked at). The same
// delegate object serves every element of its name in turn.
class NamedParserFactory : public ParserFactory {
public:
    void setParser(std::string const& name, std::shared_ptr<DelegateParser> const& parser);
    std::shared_ptr<DelegateParser> getParser(std::string const& name) const;
    std::shared_ptr<DelegateParser> getParserForElement(Element const& element) override;

private:
    std::map<std::string, std::shared_ptr<DelegateParser>> parsers;
};

// Hands every element a factory knows (the factory added last is asked
// first) to its delegate until the element's own end tag; elements no factory
// knows are transparent (their children are offered in turn).
class DelegatingParser : public DelegateParser {
public:
    DelegatingParser() = default;
    explicit DelegatingParser(Handler handler) : DelegateParser(handler) {}

    void reset() override;
    void startElement(Element const& element) override;
    void endElement(std::string const& name, Namespace const& ns) override;
    void characters(char const* chars, unsigned long length) override;
    // Forwarded to the current delegate, and always recorded here as well so
    // that parseFile reports it.
    void error(std::string const& message) override;
    void warning(std::string const& message) override;

    void addFactory(std::shared_ptr<ParserFactory> const& factory) { factories.push_back(factory); }
    std::shared_ptr<DelegateParser> const& getDelegate() const { return delegate; }

protected:
    std::vector<std::shared_ptr<ParserFactory>> factories;
    std::shared_ptr<DelegateParser> delegate;
    Element delegateRoot;

private:
    int delegateDepth = 0; // elements open inside the delegate's root
};

} // namespace Zentor::XML
