#pragma once

#include "zentor/xml/LeafParser.h"

namespace Zentor::XML {

// An int from the element's text, in the radix of its "base" attribute
// (kept from the previous element when absent; 0 means 10).
class IntParser : public LeafParser {
public:
    explicit IntParser(Handler handler = nullptr) : LeafParser(handler) {}

    void startDelegateElement(Element const& element) override;
    void endDelegateElement(std::string const& name, Namespace const& ns) override;

    int value = 0;
    int base = 10;
};

} // namespace Zentor::XML
