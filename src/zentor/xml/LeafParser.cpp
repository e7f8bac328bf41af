#include "zentor/xml/LeafParser.h"

namespace Zentor::XML {

void LeafParser::beginText()
{
    text.clear();
    collectText = true;
    depth = 0;
}

void LeafParser::startElement(Element const&)
{
    collectText = false;
    ++depth;
}

void LeafParser::endElement(std::string const&, Namespace const&)
{
    // The root's own end tag also arrives here: never count below zero, so
    // the next element starts from a clean count.
    if (depth > 0 && --depth == 0)
        collectText = true;
}

} // namespace Zentor::XML
