/*
 * Parses one "interval" element into a fresh TrafficModel::Interval whose defaults are set at the
 * start tag; the start, incoming and outgoing handlers overwrite them, and TrafficParser takes the
 * finished interval through its own handler.
 */
#include "game/level/TrafficIntervalParser.h"

#include "game/level/GameTimeParser.h"

#include "zentor/xml/IntParser.h"

using Zentor::XML::handlerFor;

TrafficIntervalParser::TrafficIntervalParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<Zentor::XML::NamedParserFactory>();
    factory->setParser("start", std::make_shared<GameTimeParser>(handlerFor(&TrafficIntervalParser::handleStart)));
    factory->setParser("incoming",
                       std::make_shared<Zentor::XML::IntParser>(handlerFor(&TrafficIntervalParser::handleIncoming)));
    factory->setParser("outgoing",
                       std::make_shared<Zentor::XML::IntParser>(handlerFor(&TrafficIntervalParser::handleOutgoing)));
    factories.push_back(factory);
}

void TrafficIntervalParser::startDelegateElement(Zentor::XML::Element const&)
{
    DelegatingParser::reset();
    interval = std::make_shared<TrafficModel::Interval>();
    // Set here because Interval gives start no initializer of its own; a missing "start" child
    // leaves the interval starting at time 0, and a missing "incoming" or "outgoing" leaves one
    // aircraft each.
    interval->start = GameTime(0.0f);
    interval->incoming = 1;
    interval->outgoing = 1;
    // No handler writes env, so every interval read from a file has env 50.
    interval->env = 50;
}

// Nothing to check at the end tag: every field already holds a value.
void TrafficIntervalParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&) {}

void TrafficIntervalParser::handleStart(Zentor::XML::DelegateParser const& parser)
{
    auto const& reader = dynamic_cast<GameTimeParser const&>(parser);
    // When the time parser yields no time, the default start 0 is kept.
    if (reader.time)
        interval->start = *reader.time;
}

void TrafficIntervalParser::handleIncoming(Zentor::XML::DelegateParser const& parser)
{
    interval->incoming = dynamic_cast<Zentor::XML::IntParser const&>(parser).value;
}

void TrafficIntervalParser::handleOutgoing(Zentor::XML::DelegateParser const& parser)
{
    interval->outgoing = dynamic_cast<Zentor::XML::IntParser const&>(parser).value;
}
