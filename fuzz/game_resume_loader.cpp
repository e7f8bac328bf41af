// Arbitrary bytes as a resume file's content: read as a property list,
// restored against a fixed two-runway level, then stored and restored again
// (which must give the same dictionary) and played on for two seconds with
// the crash search and the crossing look-ahead the play controller uses.
// Content that cannot be restored must be refused with ResumeFile::Error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "game/model/GameModel.h"
#include "game/resume/Serializer.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"
#include "zentor/2d/LineSegment2D.h"
#include "zentor/2d/PicewiseLinearPath2D.h"

namespace {

std::shared_ptr<Zentor::Path2D> polyline(std::initializer_list<Zentor::Point2D> points)
{
    auto path = std::make_shared<Zentor::PicewiseLinearPath2D>();
    float key = 0.0f;
    for (auto const& p : points)
        path->addPoint(key++, p);
    path->normalizeLength();
    return path;
}

std::shared_ptr<Runway> runway(std::string name, Zentor::Point2D start, Zentor::Point2D end,
                               std::initializer_list<Zentor::Point2D> approach,
                               std::initializer_list<Zentor::Point2D> lineUp,
                               std::initializer_list<Zentor::Point2D> leave,
                               std::initializer_list<Zentor::Point2D> taxi,
                               std::initializer_list<Zentor::Point2D> taxiBack)
{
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

std::shared_ptr<Airport> const& level()
{
    static std::shared_ptr<Airport> const airport = [] {
        auto a = std::make_shared<Airport>();
        a->runways.push_back(runway("09", {200, 400}, {800, 400}, {{0, 700}, {0, 400}, {300, 400}},
                                    {{260, 350}, {260, 400}, {280, 400}}, {{600, 400}, {1000, 400}},
                                    {{400, 250}, {260, 250}, {260, 350}},
                                    {{500, 400}, {500, 300}, {350, 300}, {350, 200}}));
        a->runways.push_back(runway("18", {700, 700}, {700, 100}, {{700, 1000}, {700, 700}},
                                    {{640, 640}, {700, 640}, {700, 660}}, {{700, 300}, {700, -100}},
                                    {{560, 600}, {640, 600}, {640, 640}}, {{700, 500}, {760, 500}, {760, 450}}));
        auto trail = std::make_shared<Trail>();
        trail->name = "road";
        trail->path = polyline({{-20, 100}, {1050, 100}});
        a->trails.push_back(trail);
        return a;
    }();
    return airport;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No effects to find, so no sound device is opened.
    ns::Bundle::setMainBundlePath("/nonexistent-velmora-resources");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ns::LogCapture quiet;
    ns::plist::Value root;
    try {
        root = ns::plist::read(std::span<std::uint8_t const>(data, size));
    } catch (ns::plist::Error const&) {
        return 0;
    }
    if (!root.isDictionary())
        return 0;

    GameModel model;
    try {
        ResumeFile::loadModel(model, level(), root.asDictionary());
    } catch (ResumeFile::Error const&) {
        if (model.airport)
            std::abort(); // a refused file must leave the model untouched
        return 0;
    }

    // What was restored stores and restores to the same file.
    ns::plist::Dictionary first = ResumeFile::storeModel(model);
    GameModel again;
    ResumeFile::loadModel(again, level(), first);
    if (!(ns::plist::Value(ResumeFile::storeModel(again)) == ns::plist::Value(first)))
        std::abort();

    for (int step = 0; step < 60; ++step) {
        model.advanceAll(1.0f / 30.0f);
        for (auto pair = model.getNextCollision(); pair.first; pair = model.getNextCollision())
            pair.first->setState(Aircraft::CRASHED);
        for (auto const& a : model.aircraft)
            (void)model.hasCrossingAhead(a);
    }
    (void)ResumeFile::storeModel(model);
    return 0;
}
