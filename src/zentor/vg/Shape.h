#pragma once

#include "zentor/2d/Bounds2D.h"

#include <cstdint>
#include <string>

namespace Zentor::VG {

// Base of the drawable shapes: the attributes read from a shape element.
class Shape {
public:
    Shape() = default;
    virtual ~Shape() = default;

    virtual Bounds2D getBounds() const = 0;

    std::string id;
    std::string title;
    std::uint32_t fill = 0;   // 0xRRGGBB
    std::uint32_t stroke = 0; // 0xRRGGBB
};

} // namespace Zentor::VG
