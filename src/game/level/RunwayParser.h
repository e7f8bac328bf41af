#pragma once

#include "game/level/Runway.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads a "runway" element into a new Runway: "name", "minSpawnInterval",
// "arrivalScore", "departureScore", "arrivalTime", "departureTime", "width",
// the centre line's "start" and "end" points (children "x" and "y"), the
// path texts "lineUpPath", "approachPath", "leavePath" (the last wins) and
// "taxiPath" (attribute "disabled": t, T, 1, y or Y as first character) and
// "taxiBackPath" (each adds one, in file order).
//
// At the runway's end tag a runway that could not be flown is rejected with
// a ParserError: an approach path needs a taxi-back path (the landing roll
// ends where the first one starts), and taxi paths need a line-up and a
// leave path.
class RunwayParser : public Zentor::XML::DelegatingParser {
public:
    explicit RunwayParser(Handler handler = nullptr);

    // Remembers the start tag of each direct child (the "taxiPath" whose
    // "disabled" attribute is read at its end), then delegates as usual.
    void startElement(Zentor::XML::Element const& element) override;
    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleName(Zentor::XML::DelegateParser const& parser);
    void handleMinSpawnInterval(Zentor::XML::DelegateParser const& parser);
    void handleArrivalScore(Zentor::XML::DelegateParser const& parser);
    void handleDepartureScore(Zentor::XML::DelegateParser const& parser);
    void handleArrivalTime(Zentor::XML::DelegateParser const& parser);
    void handleDepartureTime(Zentor::XML::DelegateParser const& parser);
    void handleStart(Zentor::XML::DelegateParser const& parser);
    void handleEnd(Zentor::XML::DelegateParser const& parser);
    void handleWidth(Zentor::XML::DelegateParser const& parser);
    void handleLineUpPath(Zentor::XML::DelegateParser const& parser);
    void handleApproachPath(Zentor::XML::DelegateParser const& parser);
    void handleLeavePath(Zentor::XML::DelegateParser const& parser);
    void handleTaxiPath(Zentor::XML::DelegateParser const& parser);
    void handleTaxiBackPath(Zentor::XML::DelegateParser const& parser);

    // The "disabled" rule: present, not empty, first character one of
    // t T 1 y Y.
    static bool isDisabled(Zentor::XML::Element const& element);

    std::shared_ptr<Runway> runway;
    Zentor::XML::Element currentElement;
};
