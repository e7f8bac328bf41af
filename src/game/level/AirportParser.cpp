/*
 * Fills an Airport from an airport file by delegation. The constructor maps element names to child
 * parsers, each with a handler that copies the child's finished value into the current airport.
 * Both reset and the start of the element this parser reads begin a fresh Airport, so no values
 * carry over between reads. endElement runs the delegation and turns whatever the handlers throw
 * into a ParserError that carries the end tag's position.
 */
#include "game/level/AirportParser.h"

#include "game/level/RunwayParser.h"
#include "game/level/TrafficParser.h"
#include "game/level/TrailParser.h"

#include "zentor/xml/ParserError.h"
#include "zentor/xml/StringParser.h"
#include "zentor/xml/Vector2DParser.h"

#include <exception>

using Zentor::XML::DelegateParser;
using Zentor::XML::handlerFor;
using Zentor::XML::ParserError;

AirportParser::AirportParser()
{
    auto f = std::make_shared<Zentor::XML::NamedParserFactory>();
    f->setParser("music", std::make_shared<Zentor::XML::StringParser>(handlerFor(&AirportParser::handleMusic)));
    f->setParser("runway", std::make_shared<RunwayParser>(handlerFor(&AirportParser::handleRunway)));
    f->setParser("trail", std::make_shared<TrailParser>(handlerFor(&AirportParser::handleTrail)));
    f->setParser("traffic", std::make_shared<TrafficParser>(handlerFor(&AirportParser::handleTraffic)));
    f->setParser("iphone-offset",
                 std::make_shared<Zentor::Vector2DParser>(handlerFor(&AirportParser::handleiPhoneOffset)));
    f->setParser("iphone4-offset",
                 std::make_shared<Zentor::Vector2DParser>(handlerFor(&AirportParser::handleiPhone4Offset)));
    // One factory covers every known name; elements it does not name are passed through, so their
    // children are still looked up here.
    factories.push_back(f);
}

void AirportParser::reset()
{
    DelegatingParser::reset();
    airport = std::make_shared<Airport>();
}

void AirportParser::endElement(std::string const& name, Zentor::XML::Namespace const& ns)
{
    // Errors raised by the handlers (bad path data, rejected runways) know
    // no position; give them the one of the end tag being read.
    try {
        DelegatingParser::endElement(name, ns);
    } catch (ParserError const& e) {
        if (e.getLine() != 0 || getLineNumber() == 0)
            throw;
        throw ParserError(e.getMessage(), getLineNumber(), getColumnNumber());
    } catch (std::exception const& e) {
        // This also catches the std::bad_cast a handler's reference dynamic_cast throws when a
        // child parser is of the wrong type, and reports it at the end tag.
        throw ParserError(e.what(), getLineNumber(), getColumnNumber());
    }
}

void AirportParser::startDelegateElement(Zentor::XML::Element const&)
{
    airport = std::make_shared<Airport>();
}

void AirportParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&) {}

void AirportParser::handleMusic(DelegateParser const& p)
{
    airport->music = dynamic_cast<Zentor::XML::StringParser const&>(p).value;
}

void AirportParser::handleRunway(DelegateParser const& p)
{
    // Appends in the order the end tags are read, so the runway order is file order.
    airport->runways.push_back(dynamic_cast<RunwayParser const&>(p).runway);
}

void AirportParser::handleTrail(DelegateParser const& p)
{
    airport->trails.push_back(dynamic_cast<TrailParser const&>(p).trail);
}

void AirportParser::handleTraffic(DelegateParser const& p)
{
    // Replaces the shared schedule whole; an earlier "traffic" element's schedule is dropped.
    airport->traffic = dynamic_cast<TrafficParser const&>(p).traffic;
}

void AirportParser::handleiPhoneOffset(DelegateParser const& p)
{
    airport->iphoneOffset = dynamic_cast<Zentor::Vector2DParser const&>(p).value;
}

void AirportParser::handleiPhone4Offset(DelegateParser const& p)
{
    airport->iphone4Offset = dynamic_cast<Zentor::Vector2DParser const&>(p).value;
}
