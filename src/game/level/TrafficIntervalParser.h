#pragma once

#include "game/level/TrafficModel.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads one "interval" of a traffic schedule: "start" (a game time),
// "incoming" and "outgoing" (ints). Each interval starts as start 0,
// incoming 1, outgoing 1, env 50; the file has no element for env.
class TrafficIntervalParser : public Zentor::XML::DelegatingParser {
public:
    explicit TrafficIntervalParser(Handler handler = nullptr);

    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleStart(Zentor::XML::DelegateParser const& parser);
    void handleIncoming(Zentor::XML::DelegateParser const& parser);
    void handleOutgoing(Zentor::XML::DelegateParser const& parser);

    std::shared_ptr<TrafficModel::Interval> interval;
};
