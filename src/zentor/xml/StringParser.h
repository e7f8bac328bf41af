/*
 * Declares the leaf parser that returns an element's own text as a string, with the text of child
 * elements left out.
 */
#pragma once

#include "zentor/xml/LeafParser.h"

#include <string>

namespace Zentor::XML {

// The element's text as collected, untrimmed.
class StringParser : public LeafParser {
public:
    explicit StringParser(Handler handler = nullptr) : LeafParser(handler) {}

    void startDelegateElement(Element const& element) override;
    void endDelegateElement(std::string const& name, Namespace const& ns) override;

    std::string value;
};

} // namespace Zentor::XML
