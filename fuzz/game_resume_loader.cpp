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

#include "GameResumeLevel.h"
#include "game/model/GameModel.h"
#include "game/resume/Serializer.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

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
        ResumeFile::loadModel(model, resumefuzz::level(), root.asDictionary());
    } catch (ResumeFile::Error const&) {
        if (model.airport)
            std::abort(); // a refused file must leave the model untouched
        return 0;
    }

    // What was restored stores and restores to the same file.
    ns::plist::Dictionary first = ResumeFile::storeModel(model);
    GameModel again;
    ResumeFile::loadModel(again, resumefuzz::level(), first);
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
