#pragma once

#include "zentor/2d/Point2D.h"
#include "zentor/xml/DelegatingParser.h"

namespace Zentor {

// A vector from an element with optional float children "x" and "y"
// (a missing child leaves 0).
class Vector2DParser : public XML::DelegatingParser {
public:
    explicit Vector2DParser(Handler handler = nullptr);

    void startDelegateElement(XML::Element const& element) override;
    void endDelegateElement(std::string const& name, XML::Namespace const& ns) override;

    // The argument must be a FloatParser (std::bad_cast otherwise).
    void handleX(XML::DelegateParser const& parser);
    void handleY(XML::DelegateParser const& parser);

    Vector2D value;
};

} // namespace Zentor
