// ZFont: one TrueType font (a CGFont) at one point size, immutable, with the
// metrics text layout uses.
//
//   ZFont* f = FontManager::sharedManager()->zFontWithName("Velmora", 20);   // +0
//   CGSize s = TrueTypeStringDrawing::sizeWithZFont("Hello", f);
//
// Metrics in points, from the font's design units times ratio (point size /
// units per em):
//   ascender  = ceil(ratio x ascent)      descender = floor(ratio x descent)
//   capHeight = ceil(ratio x cap height)  xHeight   = ceil(ratio x x-height)
//   leading   = ascender - descender (the line height of all layout)
// Names come from the font's 'name' table on first read (family 1, full
// name 4, PostScript name 6) and are kept.
#pragma once

#include <optional>
#include <string>

#include "platform/coregraphics/CGFont.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace uikit {
class UIFont;
}

class ZFont : public ns::Object {
public:
    // +0. Asserts "Invalid parameter not satisfying: font != NULL".
    static ZFont* fontWithCGFont(CGFont* font, float pointSize);
    // +0: the UIKit font's face (found by its name as the platform fonts
    // are) at its size. Asserts as fontWithCGFont when no face loads.
    static ZFont* fontWithUIFont(const uikit::UIFont& uiFont);

    ZFont() = default;
    // Not usable: fails the assertion "-init is not valid for ZFont".
    bool init();
    // Retains the font; the ratio is computed here once.
    bool init(CGFont* font, float pointSize);

    // The receiver when the size is the same; otherwise a new font (+0) on the
    // same CGFont. Asserts "Invalid parameter not satisfying: fontSize > 0.0".
    ZFont* fontWithSize(float fontSize);

    // Another ZFont on the very same CGFont object at an equal size.
    bool isEqual(const ZFont* other) const;

    CGFont* cgFont() const { return cgFont_.get(); }
    float pointSize() const { return pointSize_; }
    float ratio() const { return ratio_; }

    float ascender() const;
    float descender() const;
    float capHeight() const;
    float xHeight() const;
    float leading() const { return ascender() - descender(); }

    // Nullopt when the font has no usable record of that name. A font
    // without a 'name' table, or with a table of an unknown format, fails an
    // assertion (see FontManager, which refuses such fonts).
    std::optional<std::string> familyName() const;
    std::optional<std::string> fontName() const;
    std::optional<std::string> postScriptName() const;

    std::string description() const override;

protected:
    ~ZFont() override = default;

private:
    std::optional<std::string> name(int nameID, std::optional<std::string>& cache) const;

    ns::Ref<CGFont> cgFont_;
    float pointSize_ = 0;
    float ratio_ = 0;
    mutable std::optional<std::string> familyName_, fontName_, postScriptName_;
};
