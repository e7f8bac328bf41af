// Interfaces that engine nodes adopt beside CCNode. Actions reach them with
// dynamic_cast on their target; a target without the interface fails the
// engine assertion instead of being sent a message it cannot take.
#pragma once

#include <cstdint>

#include "engine/base/ccTypes.h"

// Colour and opacity (sprites, labels, colour layers, menus).
class CCRGBAProtocol {
public:
    virtual void setColor(ccColor3B color) = 0;
    virtual ccColor3B color() const = 0;
    virtual std::uint8_t opacity() const = 0;
    virtual void setOpacity(std::uint8_t opacity) = 0;
    // Whether the opacity premultiplies the colour when it is set.
    virtual void setOpacityModifyRGB(bool modify) = 0;
    virtual bool doesOpacityModifyRGB() const = 0;

protected:
    ~CCRGBAProtocol() = default;
};

// Horizontal and vertical mirroring (sprites), used by CCFlipX and CCFlipY.
class CCFlipProtocol {
public:
    virtual void setFlipX(bool flip) = 0;
    virtual bool flipX() const = 0;
    virtual void setFlipY(bool flip) = 0;
    virtual bool flipY() const = 0;

protected:
    ~CCFlipProtocol() = default;
};
