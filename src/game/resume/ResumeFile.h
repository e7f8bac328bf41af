#pragma once

#include "game/level/Airport.h"
#include "game/model/GameModel.h"

#include "platform/plist/Value.h"

#include <memory>
#include <stdexcept>

// The conversions between a model and the file's root dictionary, without
// the file and the level bundle (the loader and the fuzz target use them).
namespace ResumeFile {

// Why a dictionary cannot be restored; what() is the logged reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every root key but "bundleName".
ns::plist::Dictionary storeModel(GameModel const& model);

// Fills `model` from a root dictionary against the level `airport`: the
// model gets the airport (as setAirport does), then every stored field,
// aircraft, object and queue. Throws Error for content that cannot be
// restored; the model is then unchanged.
void loadModel(GameModel& model, std::shared_ptr<Airport> const& airport, ns::plist::Dictionary const& root);

// Whether a crash has happened in this game (counted, or an aircraft
// marked crashed): such a game is not stored.
bool hasCrashed(GameModel const& model);

} // namespace ResumeFile
