/*
 * Reads a day and an hour through two int child parsers and turns them into a GameTime when the
 * element closes. Both values return to 0 at each element's start, so a missing child counts as 0.
 */
#include "game/level/GameTimeParser.h"

#include "zentor/xml/IntParser.h"

using Zentor::XML::handlerFor;

GameTimeParser::GameTimeParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<Zentor::XML::NamedParserFactory>();
    factory->setParser("day", std::make_shared<Zentor::XML::IntParser>(handlerFor(&GameTimeParser::handleDay)));
    factory->setParser("hour", std::make_shared<Zentor::XML::IntParser>(handlerFor(&GameTimeParser::handleHour)));
    factories.push_back(factory);
}

void GameTimeParser::startDelegateElement(Zentor::XML::Element const&)
{
    // Clears the delegate state as well as the two fields, so an earlier time's values cannot leak
    // into this one.
    DelegatingParser::reset();
    day = 0;
    hour = 0;
}

void GameTimeParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&)
{
    // Day 0, hour 5 gives 5 x 15 + (0 - 1) x 360 = -285 seconds.
    time = std::make_shared<GameTime>(day, hour);
}

void GameTimeParser::handleDay(Zentor::XML::DelegateParser const& parser)
{
    day = dynamic_cast<Zentor::XML::IntParser const&>(parser).value;
}

void GameTimeParser::handleHour(Zentor::XML::DelegateParser const& parser)
{
    hour = dynamic_cast<Zentor::XML::IntParser const&>(parser).value;
}
