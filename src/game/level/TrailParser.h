#pragma once

#include "game/level/Trail.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads a "trail" element into a new Trail: "name", "path" (path text),
// "sprites", "speed", "interval-min", "interval-max" and "animated" (an int,
// true when not 0). Missing elements keep the Trail defaults; a repeated one:
// the last wins. A trail without a path is rejected with a ParserError at its
// end tag (nothing could move on it).
class TrailParser : public Zentor::XML::DelegatingParser {
public:
    explicit TrailParser(Handler handler = nullptr);

    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleName(Zentor::XML::DelegateParser const& parser);
    void handlePath(Zentor::XML::DelegateParser const& parser);
    void handleSpritesID(Zentor::XML::DelegateParser const& parser);
    void handleSpeed(Zentor::XML::DelegateParser const& parser);
    void handleIntervalMin(Zentor::XML::DelegateParser const& parser);
    void handleIntervalMax(Zentor::XML::DelegateParser const& parser);
    void handleAnimated(Zentor::XML::DelegateParser const& parser);

    std::shared_ptr<Trail> trail;
};
