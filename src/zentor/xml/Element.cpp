/*
 * Holds an XML element's name, namespace and attributes keyed by name; a null name becomes empty.
 */
#include "zentor/xml/Element.h"

#include <stdexcept>

namespace Zentor::XML {

Element::Element(char const* name_, Namespace const& ns_) : name(name_ ? name_ : ""), ns(ns_) {}

bool Element::hasAttribute(std::string const& n) const
{
    return attributes.count(n) != 0;
}

Attribute const& Element::getAttribute(std::string const& n) const
{
    auto it = attributes.find(n);
    if (it == attributes.end())
        throw std::invalid_argument("No such attribute '" + n + "'");
    return it->second;
}

void Element::setAttribute(Attribute const& a)
{
    // An attribute with an existing name replaces the earlier one.
    attributes[a.name] = a;
}

} // namespace Zentor::XML
