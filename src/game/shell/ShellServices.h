#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>

class Airport;
class LevelBundle;

namespace uikit {
class UIViewController;
}

// The services the screens around a game reach that live elsewhere: the
// game screen, Game Center, the high-score list and the cross-promotion
// page. Each is a function the program installs at start-up; one that is
// not installed reports what a missing service honestly is: no game screen,
// Game Center unavailable, no high-score list, a failed load.
struct ShellServices {
    // A game screen for the built level, its view loaded, the level set and
    // the help shown; null when there is none. Owned (+1).
    std::function<uikit::UIViewController*(LevelBundle* bundle, int levelNumber, std::shared_ptr<Airport> airport)>
        makeGameScreen;
    // A game screen continuing the stored game, or null when it cannot be
    // continued. Owned (+1).
    std::function<uikit::UIViewController*()> makeResumedGameScreen;
    // Whether Game Center can be used (signed in or able to sign in).
    std::function<bool()> gameCenterAvailable;
    // The high-score list of a level (0-based), owned (+1), or null.
    std::function<uikit::UIViewController*(int levelNumber, bool quitToMain)> makeHighScores;
    // Opens the cross-promotion page; false when it cannot be loaded.
    std::function<bool()> loadMoreGames;

    static ShellServices& shared();
};
