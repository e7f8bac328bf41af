#pragma once

#include "game/level/TrafficModel.h"

#include "zentor/xml/DelegatingParser.h"

#include <memory>

// Reads a "traffic" element into a new TrafficModel: one interval per
// "interval" child, kept sorted by start time.
class TrafficParser : public Zentor::XML::DelegatingParser {
public:
    explicit TrafficParser(Handler handler = nullptr);

    void startDelegateElement(Zentor::XML::Element const& element) override;
    void endDelegateElement(std::string const& name, Zentor::XML::Namespace const& ns) override;

    void handleInterval(Zentor::XML::DelegateParser const& parser);

    std::shared_ptr<TrafficModel> traffic;
};
