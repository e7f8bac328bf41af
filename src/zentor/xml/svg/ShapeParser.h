#pragma once

#include "zentor/2d/Point2D.h"
#include "zentor/vg/Shape.h"
#include "zentor/xml/DelegatingParser.h"

#include <memory>

namespace Zentor::VG {

// Base of the SVG shape readers: the transform from the file's drawing space
// (x' = sx * (x - offset.x), y' = sy * (y - offset.y)) and the presentation
// attributes "id", "fill", "stroke", "style" and the child "title".
class ShapeParser : public XML::DelegatingParser {
public:
    ShapeParser(Vector2D const& offset, float sx, float sy);

    // Reads the attributes into the shape, when there is one.
    void startDelegateElement(XML::Element const& element) override;
    void endDelegateElement(std::string const& name, XML::Namespace const& ns) override;
    // The argument must be a StringParser (std::bad_cast otherwise).
    void handleTitle(XML::DelegateParser const& parser);

    std::shared_ptr<Shape> const& getShape() const { return shape; }

protected:
    Point2D transform(Point2D const& p) const;

    Vector2D offset;
    float sx;
    float sy;
    std::shared_ptr<Shape> shape;
};

} // namespace Zentor::VG
