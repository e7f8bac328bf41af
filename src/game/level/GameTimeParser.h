#pragma once

#include "game/level/GameTime.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads a game time (an interval's "start"): children "day" and "hour",
// both ints and 0 when missing (so a missing day is day 0). At the element's
// end `time` becomes GameTime(day, hour).
class GameTimeParser : public Zentor::XML::DelegatingParser {
public:
    explicit GameTimeParser(Handler handler = nullptr);

    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleDay(Zentor::XML::DelegateParser const& parser);
    void handleHour(Zentor::XML::DelegateParser const& parser);

    std::shared_ptr<GameTime> time;
    int day = 0;
    int hour = 0;
};
