/*
 * Works like the point reader: the factory sends children x and y to FloatParsers whose handlers
 * copy their values into value.x and value.y.
 */
#include "zentor/xml/Vector2DParser.h"

#include "zentor/xml/FloatParser.h"

namespace Zentor {

Vector2DParser::Vector2DParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<XML::NamedParserFactory>();
    factory->setParser("x", std::make_shared<XML::FloatParser>(XML::handlerFor(&Vector2DParser::handleX)));
    factory->setParser("y", std::make_shared<XML::FloatParser>(XML::handlerFor(&Vector2DParser::handleY)));
    factories.push_back(factory);
}

void Vector2DParser::startDelegateElement(XML::Element const&)
{
    // Cleared for each element, so coordinates from an earlier element never carry over.
    value = Vector2D(0.0f, 0.0f);
}

void Vector2DParser::endDelegateElement(std::string const&, XML::Namespace const&) {}

void Vector2DParser::handleX(XML::DelegateParser const& parser)
{
    value.x = dynamic_cast<XML::FloatParser const&>(parser).value;
}

void Vector2DParser::handleY(XML::DelegateParser const& parser)
{
    value.y = dynamic_cast<XML::FloatParser const&>(parser).value;
}

} // namespace Zentor
