#pragma once

#include "zentor/2d/LineSegment2D.h"
#include "zentor/2d/Path2D.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// One runway of an airport with every fixed path an aircraft can follow on
// it. Read from the level file once and not changed afterwards. Paths are
// compared by identity (the shared pointer), never by geometry.
class Runway {
public:
    using PathPtr = std::shared_ptr<Zentor::Path2D>;

    Runway() = default;

    // Appends to taxiPaths and to either disabledTaxiPaths or
    // enabledTaxiPaths (which keeps the order of taxiPaths).
    void addTaxiPath(PathPtr const& path, bool disabled);

    // A new straight segment from the touchdown point (approach at 1) to the
    // start of the first taxi-back path; empty without either.
    PathPtr getLandingPath() const;
    // A new straight segment from the take-off start (line-up path at 1) to
    // the start of the leave path; empty without either.
    PathPtr getTakeOffPath() const;

    std::string name;
    float minSpawnInterval = 0.0f;
    int arrivalScore = 1000;
    float arrivalTime = 0.0f;
    int departureScore = 1000;
    float departureTime = 0.0f;
    Zentor::LineSegment2D centreLine;
    float width = 0.0f;
    PathPtr lineUpPath;
    PathPtr approachPath;
    PathPtr leavePath;
    std::vector<PathPtr> taxiPaths;
    std::vector<PathPtr> enabledTaxiPaths;
    std::vector<PathPtr> taxiBackPaths;
    std::set<PathPtr> disabledTaxiPaths; // ordered by address
};
