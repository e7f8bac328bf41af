#pragma once

#include <map>
#include <string>
#include <vector>

namespace Zentor::XML {

// A namespace prefix and URI; null strings read as empty.
struct Namespace {
    std::string prefix;
    std::string uri;

    Namespace() = default;
    Namespace(char const* prefix_, char const* uri_) : prefix(prefix_ ? prefix_ : ""), uri(uri_ ? uri_ : "") {}

    bool operator==(Namespace const& o) const { return prefix == o.prefix && uri == o.uri; }
    bool operator!=(Namespace const& o) const { return !(*this == o); }
};

struct Attribute {
    std::string name; // local name
    std::string value;
    Namespace ns;

    Attribute() = default;
    Attribute(std::string name_, std::string value_, Namespace ns_)
        : name(std::move(name_)), value(std::move(value_)), ns(std::move(ns_)) {}
};

// A start tag: local name, own namespace, the namespace declarations made on
// it and its attributes keyed by local name (a later attribute of the same
// local name replaces an earlier one).
class Element {
public:
    Element() = default;
    Element(char const* name, Namespace const& ns);
    virtual ~Element() = default;
    Element(Element const&) = default;
    Element& operator=(Element const&) = default;

    bool hasAttribute(std::string const& name) const;
    // Throws std::invalid_argument("No such attribute '" + name + "'").
    Attribute const& getAttribute(std::string const& name) const;
    void setAttribute(Attribute const& a);

    std::string name;
    Namespace ns;
    std::vector<Namespace> namespaces;
    std::map<std::string, Attribute> attributes;
};

} // namespace Zentor::XML
