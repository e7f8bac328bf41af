/*
 * Registers the result screens' classes with the layout loader under the names that layout files
 * use, and picks the layout name for the device. Registration runs at most once per process. The
 * two view controllers are registered as factories: one function builds an instance through its
 * init, and a second recognises an existing object by a dynamic_cast type test.
 */
#include "game/results/ResultsClasses.h"

#include <mutex>

#include "game/results/GameOverViewController.h"
#include "game/results/HighScoresViewController.h"
#include "game/results/ScoreCell.h"
#include "kova/KOVATableView.h"
#include "kova/Score.h"
#include "platform/bundle/Device.h"
#include "platform/uikit/UINib.h"

namespace results {

void registerResultsClasses()
{
    // std::call_once makes repeated or concurrent calls do the registration only once, so no class
    // is registered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        Score::registerArchiveClass();
        KOVATableView::registerLayoutClass();
        uikit::ClassRegistry::registerClass<ScoreCell>("ScoreCell");
        uikit::ClassRegistry::registerClass<ScoreCellFactory>("ScoreCellFactory");
        uikit::ClassRegistry::registerFactory(
            "GameOverViewController",
            [] {
                // The controller is cast to ns::Object* so that both factory lambdas return the
                // same base type.
                return static_cast<ns::Object*>(
                    ns::makeWith<GameOverViewController>([](auto* c) { return c->init(); }));
            },
            [](const ns::Object* o) { return dynamic_cast<const GameOverViewController*>(o) != nullptr; });
        uikit::ClassRegistry::registerFactory(
            "HighScoresViewController",
            [] {
                return static_cast<ns::Object*>(
                    ns::makeWith<HighScoresViewController>([](auto* c) { return c->init(); }));
            },
            [](const ns::Object* o) { return dynamic_cast<const HighScoresViewController*>(o) != nullptr; });
    });
}

std::string nibName(const std::string& base)
{
    // For example, "HighScores" becomes "HighScores-iPad" on a pad and stays "HighScores" on a
    // phone.
    return ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad ? base + "-iPad" : base;
}

} // namespace results
