/*
 * Copies the collected root text into value when the element ends, then stops collecting.
 */
#include "zentor/xml/StringParser.h"

namespace Zentor::XML {

void StringParser::startDelegateElement(Element const&)
{
    beginText();
    value.clear();
}

void StringParser::endDelegateElement(std::string const&, Namespace const&)
{
    value = text;
    collectText = false;
}

} // namespace Zentor::XML
