/*
 * Starts text collection at each element and converts the collected text with strtof once the
 * element ends.
 */
#include "zentor/xml/FloatParser.h"

#include <cstdlib>

namespace Zentor::XML {

void FloatParser::startDelegateElement(Element const&)
{
    beginText();
    value = 0.0f;
}

void FloatParser::endDelegateElement(std::string const&, Namespace const&)
{
    value = std::strtof(text.c_str(), nullptr);
    collectText = false;
}

} // namespace Zentor::XML
