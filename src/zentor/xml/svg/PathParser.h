#pragma once

#include "zentor/vg/BezierCurve.h"
#include "zentor/vg/PathSequence.h"
#include "zentor/xml/svg/ShapeParser.h"

#include <array>
#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace Zentor::VG {

// Skips white space and commas.
void sep(std::istream& in);

// Reads an element's SVG path data (attribute "d") into a PathSequence of
// line segments and quadratic and cubic Bezier curves.
//
// Dialect: number pairs repeated after M or m are further moves; Z and z
// draw back to the subpath start but leave the current point where it was;
// arcs (A, a) are not supported. Pieces without length are left out. Under a
// mirroring transform (sx * sy < 0) without keepOrder the whole sequence is
// built backwards.
class PathParser : public ShapeParser {
public:
    PathParser(Vector2D const& offset, float sx, float sy, bool keepOrder);

    void startDelegateElement(XML::Element const& element) override;
    // Throws XML::ParserError for an unknown command letter or a number
    // after Z; a number that cannot be read ends the data silently (a
    // command half-read there adds nothing).
    void parsePathData(std::string const& data);

    std::shared_ptr<PathSequence> getPath() const { return std::static_pointer_cast<PathSequence>(shape); }

private:
    void parseCommands(std::string const& data);
    void line(Point2D const& from, Point2D const& to);
    void curve(Point2D const& p0, Point2D const& c1, Point2D const& c2, Point2D const& p3);
    void curve(Point2D const& p0, Point2D const& c, Point2D const& p2);
    // Pieces wait (curves unfinished) until four curves or eight pieces are
    // read, or the data ends: then the curves' tables are computed together
    // and the pieces go into the path in order.
    void add(std::shared_ptr<Path2D> piece, BezierCurve* unfinished);
    void addWaiting();
    bool reversed() const { return sx * sy < 0.0f && !keepOrder; }

    bool keepOrder;
    static constexpr std::size_t WAITING_CURVES = 4;
    static constexpr std::size_t WAITING_PIECES = 8;
    std::array<std::shared_ptr<Path2D>, WAITING_PIECES> waiting;
    std::size_t waitingCount = 0;
    std::array<BezierCurve*, WAITING_CURVES> unfinished{};
    std::size_t unfinishedCount = 0;
};

} // namespace Zentor::VG
