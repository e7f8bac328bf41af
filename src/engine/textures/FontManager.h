// FontManager: STAND-IN until the TrueType text subsystem exists.
//
// The text textures ask the font manager for a TrueType font first and fall
// back to the platform fonts (platform/coregraphics/CGText.h) when it has
// none. This stand-in has no fonts: zFontWithName() always answers null, so
// every text texture takes the platform-font path. The TrueType subsystem
// replaces this file (same names), giving ZFont its measuring and drawing.
#pragma once

#include <string>

#include "platform/coregraphics/CGText.h"
#include "platform/foundation/Object.h"

// A TrueType font at one size. Only an interface here.
class ZFont : public ns::Object {
public:
    // The string on one line, unclipped, each side rounded up.
    virtual cg::TextSize sizeOfString(const std::string& string) const = 0;
    // Draws the string into the bitmap (first row = top) inside the rectangle.
    virtual cg::TextSize drawString(cg::GrayBitmap& bitmap, const cg::TextRect& rect, const std::string& string,
                                    cg::LineBreakMode mode, cg::TextAlignment alignment) const = 0;
};

class FontManager : public ns::Object {
public:
    // The process-wide manager, made on first use; never fails.
    static FontManager* sharedManager();
    // Stand-in: always null (no TrueType fonts yet).
    ZFont* zFontWithName(const std::string& name, float pointSize);
};
