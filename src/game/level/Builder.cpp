#include "game/level/Builder.h"

#include "game/level/AirportParser.h"
#include "game/level/LevelBundle.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Ref.h"

namespace {

// The airport read from the bundle, or null after logging the failure.
std::shared_ptr<Airport> readAirport(ns::Object* object)
{
    try {
        auto* bundle = dynamic_cast<LevelBundle*>(object);
        std::string path = bundle ? bundle->airportPath() : std::string();
        if (!path.empty()) {
            AirportParser parser;
            parser.parseFile(path);
            return parser.airport;
        }
    } catch (...) {
        // Any failure of the read fails the level; reported below.
    }
    ns::Log("Failed to build airport: XML parsing error");
    return nullptr;
}

} // namespace

void Builder::buildAirport(ns::Object* bundle)
{
    ns::Ref<Builder> self(this); // the observer may let go of us
    ns::Ref<ns::Object> argument(bundle);
    std::shared_ptr<Airport> airport = readAirport(bundle);
    BuilderObserver* observer = observer_;
    if (!observer)
        return;
    // Hold the observer too when it is one of ours: it may release itself.
    ns::Ref<ns::Object> held(dynamic_cast<ns::Object*>(observer));
    if (airport)
        observer->airportBuilt(airport);
    else
        observer->buildFailed();
}
