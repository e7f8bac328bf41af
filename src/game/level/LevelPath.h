#pragma once

#include "zentor/2d/Path2D.h"

#include <memory>
#include <string>

// Turns the path text of a level file (SVG path data, file y axis pointing
// down) into a game path: parsed with y mirrored and the pieces kept in file
// order, flattened into a polyline (tolerance 0.001, minimum chord 1.0) and
// re-parameterised by arc length, so parameter 0 is the first point, 1 the
// last and equal steps are equal distances.
struct LevelPath {
    // Throws Zentor::XML::ParserError naming `element` for text without path
    // data (empty, blank, moves only), for an unknown command letter and for
    // data the flattening cannot handle (non-finite or runaway coordinates).
    static std::shared_ptr<Zentor::Path2D> fromText(std::string const& text, std::string const& element);
};
