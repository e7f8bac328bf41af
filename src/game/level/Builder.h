#pragma once

#include "game/level/Airport.h"

#include "platform/foundation/Object.h"

#include <memory>

class LevelBundle;

// Told by a Builder whether a level could be read.
class BuilderObserver {
public:
    virtual ~BuilderObserver() = default;
    // The level is ready; the observer keeps the airport.
    virtual void airportBuilt(std::shared_ptr<Airport> airport) = 0;
    // Reading the level failed (already logged).
    virtual void buildFailed() = 0;
};

// Reads a level bundle's airport file into an Airport and tells the
// observer. The level preview sends buildAirport on the next pass of the
// main run loop, after it has put up its loading view:
//
//   builder->setObserver(this);
//   ns::performSelector(builder, NS_SEL(Builder::buildAirport), levelBundle, 0.0);
//
// Every failure (no bundle, no "airport.xml", XML errors, bad path data, a
// rejected runway or trail) is logged as "Failed to build airport: XML
// parsing error" and reported with buildFailed; nothing is thrown. The
// builder keeps no state between builds.
class Builder : public ns::Object {
public:
    Builder() = default;
    bool init() { return true; }

    // Not retained. An observer that goes away before a pending build runs
    // must clear itself (setObserver(nullptr)); without an observer the build
    // still runs and tells no one.
    BuilderObserver* observer() const { return observer_; }
    void setObserver(BuilderObserver* observer) { observer_ = observer; }

    // `bundle` is the LevelBundle to read (an object argument, so that the
    // call can be a delayed perform).
    void buildAirport(ns::Object* bundle);

private:
    ~Builder() override = default;

    BuilderObserver* observer_ = nullptr; // not retained
};
