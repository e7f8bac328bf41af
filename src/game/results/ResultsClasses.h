// The result screens' classes as layout files know them, and the choice of
// layout variant for the device.
#pragma once

#include <string>

namespace results {

// Registers GameOverViewController, HighScoresViewController, ScoreCell,
// ScoreCellFactory and KOVATableView with the layout loader (once).
void registerResultsClasses();

// "<base>-iPad" on a pad, "<base>" on a phone.
std::string nibName(const std::string& base);

} // namespace results
