// The fixed level of the resume-file fuzz target and of its seed maker: two
// runways ("09" west to east, "18" north to south) and a road ("road"), the
// names of the resume tests' level "Harbor".
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "game/level/Airport.h"
#include "zentor/2d/LineSegment2D.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

namespace resumefuzz {

// Keys the points 0, 1, 2, … in the order given before normalizeLength is applied; for example, a
// three-point list gets keys 0, 1 and 2.
inline std::shared_ptr<Zentor::Path2D> polyline(std::initializer_list<Zentor::Point2D> points) {
    auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
    float key = 0.0f;
    for (auto const& p : points) path->addPoint(key++, p);
    path->normalizeLength();
    return path;
}

// Every runway gets a fixed width of 30 and one polyline per role. The taxi path goes through
// addTaxiPath with false, while taxiBack is appended straight to taxiBackPaths.
inline std::shared_ptr<Runway> runway(std::string name, Zentor::Point2D start, Zentor::Point2D end,
                                      std::initializer_list<Zentor::Point2D> approach,
                                      std::initializer_list<Zentor::Point2D> lineUp,
                                      std::initializer_list<Zentor::Point2D> leave,
                                      std::initializer_list<Zentor::Point2D> taxi,
                                      std::initializer_list<Zentor::Point2D> taxiBack) {
    auto r = std::make_shared<Runway>();
    r->name = std::move(name);
    r->centreLine = Zentor::LineSegment2D(start, end);
    r->width = 30.0f;
    r->approachPath = polyline(approach);
    r->lineUpPath = polyline(lineUp);
    r->leavePath = polyline(leave);
    r->addTaxiPath(polyline(taxi), false);
    r->taxiBackPaths.push_back(polyline(taxiBack));
    return r;
}

inline std::shared_ptr<Airport> const& level() {
    // Built once, on the first call, by an immediately invoked lambda. Every later call returns
    // the same shared Airport; the pointer is const but the Airport is not, so a change by one
    // caller is seen by all later ones.
    static std::shared_ptr<Airport> const airport = [] {
        auto a = std::make_shared<Airport>();
        // Runway "09" has its centre line from (200,400) to (800,400), and its approach runs from
        // (0,700) to (0,400), then along y = 400.
        a->runways.push_back(runway("09", {200, 400}, {800, 400}, {{0, 700}, {0, 400}, {300, 400}},
                                    {{260, 350}, {260, 400}, {280, 400}}, {{600, 400}, {1000, 400}},
                                    {{400, 250}, {260, 250}, {260, 350}},
                                    {{500, 400}, {500, 300}, {350, 300}, {350, 200}}));
        // Runway "18" has its centre line from (700,700) to (700,100), and its approach comes
        // straight down x = 700 from (700,1000).
        a->runways.push_back(runway("18", {700, 700}, {700, 100}, {{700, 1000}, {700, 700}},
                                    {{640, 640}, {700, 640}, {700, 660}}, {{700, 300}, {700, -100}},
                                    {{560, 600}, {640, 600}, {640, 640}}, {{700, 500}, {760, 500}, {760, 450}}));
        // The single trail is a two-point straight line along y = 100, from x = -20 to x = 1050.
        auto trail = std::make_shared<Trail>();
        trail->name = "road";
        trail->path = polyline({{-20, 100}, {1050, 100}});
        a->trails.push_back(trail);
        return a;
    }();
    return airport;
}

}  // namespace resumefuzz
