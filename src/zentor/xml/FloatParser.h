#pragma once

#include "zentor/xml/LeafParser.h"

namespace Zentor::XML {

// A float from the element's text (strtof: leading blanks skipped, text that
// is not a number gives 0).
class FloatParser : public LeafParser {
public:
    explicit FloatParser(Handler handler = nullptr) : LeafParser(handler) {}

    void startDelegateElement(Element const& element) override;
    void endDelegateElement(std::string const& name, Namespace const& ns) override;

    float value = 0.0f;
};

} // namespace Zentor::XML
