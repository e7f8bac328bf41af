#include "zentor/xml/IntParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Zentor::XML {

namespace {
// strtol with the result kept within int; a radix strtol does not know reads
// nothing.
int toInt(char const* s, int base)
{
    if (base < 2 || base > 36)
        return 0;
    long v = std::strtol(s, nullptr, base);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

void IntParser::startDelegateElement(Element const& element)
{
    beginText();
    value = 0;
    if (element.hasAttribute("base")) {
        long b = std::strtol(element.getAttribute("base").value.c_str(), nullptr, 10);
        base = (b < INT_MIN || b > INT_MAX) ? -1 : static_cast<int>(b);
    }
    if (base == 0)
        base = 10;
}

void IntParser::endDelegateElement(std::string const&, Namespace const&)
{
    value = toInt(text.c_str(), base);
    collectText = false;
}

} // namespace Zentor::XML
