/*
 * Routes XML parse events either to this parser's own handling or to a delegate chosen by the
 * registered factories. Once a factory claims an element, every event up to that element's end tag
 * goes to the delegate, and then the parent's handler is called with the finished delegate.
 */
#include "zentor/xml/DelegatingParser.h"

namespace Zentor::XML {

void NamedParserFactory::setParser(std::string const& name, std::shared_ptr<DelegateParser> const& parser)
{
    parsers[name] = parser;
}

std::shared_ptr<DelegateParser> NamedParserFactory::getParser(std::string const& name) const
{
    auto it = parsers.find(name);
    // An unknown name gives null, which startElement takes as "this factory does not claim the
    // element".
    return it == parsers.end() ? nullptr : it->second;
}

std::shared_ptr<DelegateParser> NamedParserFactory::getParserForElement(Element const& element)
{
    return getParser(element.name);
}

void DelegatingParser::reset()
{
    Parser::reset();
    // With no delegate and a depth of 0, the next startElement consults the factories afresh.
    delegate.reset();
    delegateDepth = 0;
}

void DelegatingParser::startElement(Element const& element)
{
    if (delegate) {
        // While a delegation runs, the factories are not asked again, even for children that one
        // of them would claim.
        ++delegateDepth;
        delegate->startElement(element);
        return;
    }
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) {
        if (!*it)
            continue;
        if (auto found = (*it)->getParserForElement(element)) {
            delegateRoot = element;
            delegateDepth = 0;
            delegate = found;
            // One delegate object may serve many elements of its name, so it is reset before each
            // new root.
            delegate->reset();
            delegate->startDelegateElement(element);
            return;
        }
    }
    Parser::startElement(element);
}

void DelegatingParser::endElement(std::string const& name, Namespace const& ns)
{
    // End tags met outside any delegation are dropped here rather than passed to Parser.
    if (!delegate)
        return;
    // Keep the delegate alive through its handler, which may replace it.
    std::shared_ptr<DelegateParser> current = delegate;
    current->endElement(name, ns);
    // The root's own end tag: a descendant of the same name does not end
    // the delegation.
    if (delegateDepth > 0) {
        --delegateDepth;
        return;
    }
    if (name == delegateRoot.name && ns == delegateRoot.ns) {
        current->endDelegateElement(name, ns);
        if (Handler h = current->getHandler())
            (this->*h)(*current);
        // A delegate that the handler installed in place of this one is kept, not cleared.
        if (delegate == current)
            delegate.reset();
    }
}

void DelegatingParser::characters(char const* chars, unsigned long length)
{
    if (delegate)
        delegate->characters(chars, length);
    else
        Parser::characters(chars, length);
}

void DelegatingParser::error(std::string const& message)
{
    if (delegate)
        delegate->error(message);
    setError(message);
}

void DelegatingParser::warning(std::string const& message)
{
    if (delegate)
        delegate->warning(message);
    else
        Parser::warning(message);
}

} // namespace Zentor::XML
