/*
 * Reads a Point2D from an element with children x and y. Each child is read by a FloatParser whose
 * handler is bound to handleX or handleY, which copies its value into one coordinate.
 */
#include "zentor/xml/Point2DParser.h"

#include "zentor/xml/FloatParser.h"

namespace Zentor {

Point2DParser::Point2DParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<XML::NamedParserFactory>();
    factory->setParser("x", std::make_shared<XML::FloatParser>(XML::handlerFor(&Point2DParser::handleX)));
    factory->setParser("y", std::make_shared<XML::FloatParser>(XML::handlerFor(&Point2DParser::handleY)));
    factories.push_back(factory);
}

void Point2DParser::startDelegateElement(XML::Element const&)
{
    // Reset for each element, so a missing child leaves 0.
    value = Point2D(0.0f, 0.0f);
}

void Point2DParser::endDelegateElement(std::string const&, XML::Namespace const&) {}

void Point2DParser::handleX(XML::DelegateParser const& parser)
{
    value.x = dynamic_cast<XML::FloatParser const&>(parser).value;
}

void Point2DParser::handleY(XML::DelegateParser const& parser)
{
    value.y = dynamic_cast<XML::FloatParser const&>(parser).value;
}

} // namespace Zentor
