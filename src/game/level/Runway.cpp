/*
 * Builds a runway's taxi-path lists and derives its landing and take-off segments from the
 * endpoints of its stored paths.
 */
#include "game/level/Runway.h"

void Runway::addTaxiPath(PathPtr const& path, bool disabled)
{
    taxiPaths.push_back(path);
    if (disabled)
        disabledTaxiPaths.insert(path);
    else
        enabledTaxiPaths.push_back(path);
}

Runway::PathPtr Runway::getLandingPath() const
{
    // Also returns null when the first taxi-back entry is itself a null pointer.
    if (!approachPath || taxiBackPaths.empty() || !taxiBackPaths.front())
        return nullptr;
    return std::make_shared<Zentor::LineSegment2D>(approachPath->evaluate(1.0f), taxiBackPaths.front()->evaluate(0.0f));
}

Runway::PathPtr Runway::getTakeOffPath() const
{
    if (!lineUpPath || !leavePath)
        return nullptr;
    return std::make_shared<Zentor::LineSegment2D>(lineUpPath->evaluate(1.0f), leavePath->evaluate(0.0f));
}
