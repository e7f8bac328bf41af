/*
 * Parses a "trail" element: its start tag creates a Trail with default values, each child's typed
 * parser hands its value to a handler that overwrites one field, and the end tag rejects a trail
 * that never got a path. Path texts go through LevelPath::fromText, so malformed path text fails
 * with a ParserError naming "path".
 */
#include "game/level/TrailParser.h"

#include "game/level/LevelPath.h"

#include "zentor/xml/FloatParser.h"
#include "zentor/xml/IntParser.h"
#include "zentor/xml/ParserError.h"
#include "zentor/xml/StringParser.h"

using Zentor::XML::FloatParser;
using Zentor::XML::handlerFor;
using Zentor::XML::IntParser;
using Zentor::XML::StringParser;

TrailParser::TrailParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<Zentor::XML::NamedParserFactory>();
    factory->setParser("name", std::make_shared<StringParser>(handlerFor(&TrailParser::handleName)));
    factory->setParser("path", std::make_shared<StringParser>(handlerFor(&TrailParser::handlePath)));
    factory->setParser("sprites", std::make_shared<StringParser>(handlerFor(&TrailParser::handleSpritesID)));
    factory->setParser("speed", std::make_shared<FloatParser>(handlerFor(&TrailParser::handleSpeed)));
    factory->setParser("interval-min", std::make_shared<FloatParser>(handlerFor(&TrailParser::handleIntervalMin)));
    factory->setParser("interval-max", std::make_shared<FloatParser>(handlerFor(&TrailParser::handleIntervalMax)));
    factory->setParser("animated", std::make_shared<IntParser>(handlerFor(&TrailParser::handleAnimated)));
    factories.push_back(factory);
}

void TrailParser::startDelegateElement(Zentor::XML::Element const&)
{
    DelegatingParser::reset();
    // A fresh Trail per element, so fields this trail does not give keep the Trail defaults
    // instead of the previous trail's values.
    trail = std::make_shared<Trail>();
}

void TrailParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&)
{
    // The name may arrive anywhere before the end tag; without one the message reads: Trail "" has
    // no path.
    if (!trail->path)
        throw Zentor::XML::ParserError("Trail \"" + trail->name + "\" has no path");
}

void TrailParser::handleName(Zentor::XML::DelegateParser const& parser)
{
    trail->name = dynamic_cast<StringParser const&>(parser).value;
}

void TrailParser::handlePath(Zentor::XML::DelegateParser const& parser)
{
    // The element name passed is "path", so an empty text fails with: No path data in "path".
    trail->path = LevelPath::fromText(dynamic_cast<StringParser const&>(parser).value, "path");
}

void TrailParser::handleSpritesID(Zentor::XML::DelegateParser const& parser)
{
    trail->spritesID = dynamic_cast<StringParser const&>(parser).value;
}

void TrailParser::handleSpeed(Zentor::XML::DelegateParser const& parser)
{
    trail->speed = dynamic_cast<FloatParser const&>(parser).value;
}

void TrailParser::handleIntervalMin(Zentor::XML::DelegateParser const& parser)
{
    trail->intervalMin = dynamic_cast<FloatParser const&>(parser).value;
}

void TrailParser::handleIntervalMax(Zentor::XML::DelegateParser const& parser)
{
    trail->intervalMax = dynamic_cast<FloatParser const&>(parser).value;
}

void TrailParser::handleAnimated(Zentor::XML::DelegateParser const& parser)
{
    // Any non-zero int, negatives included, marks the trail animated.
    trail->animated = dynamic_cast<IntParser const&>(parser).value != 0;
}
