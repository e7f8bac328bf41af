/*
 * Converts a level file's path text into an arc-length path: the SVG parser builds a piece
 * sequence, an empty sequence is rejected, and errors from flattening are rethrown as ParserError
 * naming the element.
 */
#include "game/level/LevelPath.h"

#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/xml/ParserError.h"
#include "zentor/xml/svg/PathParser.h"

#include <exception>

std::shared_ptr<Zentor::Path2D> LevelPath::fromText(std::string const& text, std::string const& element)
{
    Zentor::VG::PathParser parser(Zentor::Vector2D(0.0f, 0.0f), 1.0f, -1.0f, true);
    // An unknown command letter throws ParserError("Unrecognized path
    // command 'X'") from here, with the library's own text.
    parser.parsePathData(text);
    auto sequence = parser.getPath();
    // A null sequence and one without pieces, such as text with moves only, both count as no path
    // data.
    if (!sequence || sequence->getPieces().empty())
        throw Zentor::XML::ParserError("No path data in \"" + element + "\"");
    try {
        return Zentor::PicewiseLinearPath2D::fromPathByLength(*sequence, 0.001f, 1.0f);
    } catch (std::exception const& e) {
        throw Zentor::XML::ParserError(std::string("Bad path data in \"") + element + "\": " + e.what());
    }
}
