/*
 * Builds the part every SVG shape reader shares. The constructor registers a child parser for
 * "title", whose text handleTitle copies into the shape. transform maps file coordinates by
 * shifting them by offset and then scaling them by sx and sy. startDelegateElement copies the id
 * and the fill and stroke colours into the shape, either from attributes or from a style string.
 * Both copying steps do nothing until a subclass has set shape, and style values are read after
 * the plain attributes, so they win when both are given.
 */
#include "zentor/xml/svg/ShapeParser.h"

#include "zentor/xml/StringParser.h"

#include <cstdlib>
#include <string>

namespace Zentor::VG {

namespace {

// Hexadecimal digits from position `from` on (up to the first other
// character); nothing there reads as 0.
std::uint32_t hexFrom(std::string const& s, std::size_t from)
{
    if (from >= s.size())
        return 0;
    // strtoul stops at the first character that is not a hex digit, so in a style such as
    // "fill:#00ff00;stroke:#000" reading from just past the "#" gives 0x00ff00 and ignores the
    // rest.
    return static_cast<std::uint32_t>(std::strtoul(s.c_str() + from, nullptr, 16));
}

} // namespace

ShapeParser::ShapeParser(Vector2D const& offset_, float sx_, float sy_) : offset(offset_), sx(sx_), sy(sy_)
{
    auto factory = std::make_shared<XML::NamedParserFactory>();
    factory->setParser("title", std::make_shared<XML::StringParser>(XML::handlerFor(&ShapeParser::handleTitle)));
    factories.push_back(factory);
}

// The shift comes before the scale: with offset (10, 20), sx 2 and sy -1, the point (15, 25)
// becomes (10, -5), and a negative scale mirrors that axis.
Point2D ShapeParser::transform(Point2D const& p) const
{
    return Point2D(sx * (p.x - offset.x), sy * (p.y - offset.y));
}

void ShapeParser::startDelegateElement(XML::Element const& element)
{
    if (!shape)
        return;
    if (element.hasAttribute("id"))
        shape->id = element.getAttribute("id").value;
    // Colours are written "#rrggbb": the first character is skipped.
    if (element.hasAttribute("fill"))
        shape->fill = hexFrom(element.getAttribute("fill").value, 1);
    if (element.hasAttribute("stroke"))
        shape->stroke = hexFrom(element.getAttribute("stroke").value, 1);
    if (element.hasAttribute("style")) {
        std::string const& style = element.getAttribute("style").value;
        std::size_t pos = style.find("fill:");
        // "fill:" and the "#"; a style ending there sets nothing.
        if (pos != std::string::npos && pos + 6 < style.size())
            shape->fill = hexFrom(style, pos + 6);
        // "stroke:" has seven characters, so pos + 8 skips it and the "#".
        pos = style.find("stroke:");
        if (pos != std::string::npos && pos + 8 < style.size())
            shape->stroke = hexFrom(style, pos + 8);
    }
}

void ShapeParser::endDelegateElement(std::string const&, XML::Namespace const&) {}

void ShapeParser::handleTitle(XML::DelegateParser const& parser)
{
    auto const& title = dynamic_cast<XML::StringParser const&>(parser);
    if (shape)
        shape->title = title.value;
}

} // namespace Zentor::VG
