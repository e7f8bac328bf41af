#pragma once

#include "zentor/xml/DelegatingParser.h"

namespace Zentor::XML {

// Common part of the leaf parsers: collects the text of the delegate's root
// element, leaving out the text inside nested child elements.
class LeafParser : public DelegateParser {
public:
    explicit LeafParser(Handler handler) : DelegateParser(handler) {}

    void startElement(Element const& element) override;
    void endElement(std::string const& name, Namespace const& ns) override;

protected:
    // Starts collecting the root's text; nesting count back to zero.
    void beginText();

    int depth = 0; // child elements open inside the root
};

} // namespace Zentor::XML
