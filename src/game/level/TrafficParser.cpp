/*
 * Parses a "traffic" element: each start tag creates an empty TrafficModel, and every "interval"
 * child read by TrafficIntervalParser is added through handleInterval, which keeps the schedule
 * sorted by start.
 */
#include "game/level/TrafficParser.h"

#include "game/level/TrafficIntervalParser.h"

using Zentor::XML::handlerFor;

TrafficParser::TrafficParser(Handler handler) : DelegatingParser(handler)
{
    auto factory = std::make_shared<Zentor::XML::NamedParserFactory>();
    factory->setParser("interval", std::make_shared<TrafficIntervalParser>(handlerFor(&TrafficParser::handleInterval)));
    factories.push_back(factory);
}

void TrafficParser::startDelegateElement(Zentor::XML::Element const&)
{
    DelegatingParser::reset();
    traffic = std::make_shared<TrafficModel>();
}

void TrafficParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&) {}

void TrafficParser::handleInterval(Zentor::XML::DelegateParser const& parser)
{
    auto const& reader = dynamic_cast<TrafficIntervalParser const&>(parser);
    // The interval is copied into the model's vector, so the reader may replace its own interval
    // for the next child.
    if (reader.interval)
        traffic->addInterval(*reader.interval);
}
