#pragma once

#include "game/level/Airport.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads an airport file into a new Airport. Known elements, wherever they
// stand outside a delegate (the document element's name is not checked and
// unknown wrappers are transparent): "music" (string, the last wins),
// "runway" and "trail" (each adds one, in file order), "traffic" (the last
// replaces the schedule whole), "iphone-offset" and "iphone4-offset"
// (children "x" and "y").
//
//   AirportParser parser;
//   parser.parseFile(path);                 // throws Zentor::XML::ParserError
//   std::shared_ptr<Airport> airport = parser.airport;
//
// Every failure of a read leaves parseFile as a ParserError: XML errors,
// path data errors and rejected runways or trails alike; errors raised by
// the level's own readers carry the line and column of the end tag that
// raised them.
class AirportParser : public Zentor::XML::DelegatingParser {
public:
    AirportParser();

    // Starts a new, empty airport (parseFile calls it before reading).
    void reset() override;
    void endElement(std::string const& name, Zentor::XML::Namespace const& ns) override;
    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleMusic(Zentor::XML::DelegateParser const& parser);
    void handleRunway(Zentor::XML::DelegateParser const& parser);
    void handleTrail(Zentor::XML::DelegateParser const& parser);
    void handleTraffic(Zentor::XML::DelegateParser const& parser);
    void handleiPhoneOffset(Zentor::XML::DelegateParser const& parser);
    void handleiPhone4Offset(Zentor::XML::DelegateParser const& parser);

    std::shared_ptr<Airport> airport;
};
