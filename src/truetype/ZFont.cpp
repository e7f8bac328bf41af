/*
 * Builds and describes ZFonts. The factories create an object, run init on it and hand it back
 * autoreleased. init stores the CGFont, the point size and the ratio that turns design units into
 * points, and the metric getters multiply by that ratio and round outward. Names are read lazily
 * from the 'name' table through one helper, which fills a per-name cache held in mutable members.
 */
#include "truetype/ZFont.h"

#include <cmath>

#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UIFont.h"
#include "truetype/FontTables.h"

ZFont* ZFont::fontWithCGFont(CGFont* font, float pointSize) {
    auto* f = new ZFont();
    try {
        f->init(font, pointSize);
    } catch (...) {
        // When init throws, the +1 reference from new is dropped before the exception goes on, so
        // a failed factory call leaves no live object behind.
        f->release();
        throw;
    }
    return ns::autoreleased(f);
}

ZFont* ZFont::fontWithUIFont(const uikit::UIFont& uiFont) {
    // adopt takes over the +1 reference that createWithFontName returns, and `face` releases it at
    // scope end; by then the new ZFont's Ref member holds its own reference.
    ns::Ref<CGFont> face = ns::Ref<CGFont>::adopt(CGFont::createWithFontName(uiFont.fontName()));
    return fontWithCGFont(face.get(), uiFont.pointSize());
}

bool ZFont::init() {
    NS_ASSERT(false, "-init is not valid for ZFont");
    return false;
}

bool ZFont::init(CGFont* font, float pointSize) {
    NS_ASSERT(font != nullptr, "Invalid parameter not satisfying: font != NULL");
    cgFont_ = font;
    pointSize_ = pointSize;
    // Example: 20 pt on a face of 2048 units per em gives a ratio of 20 / 2048 = 0.009765625.
    ratio_ = pointSize / float(font->unitsPerEm());
    return true;
}

ZFont* ZFont::fontWithSize(float fontSize) {
    // An equal size returns the receiver itself, before the size assertion is reached.
    if (fontSize == pointSize_) return this;
    NS_ASSERT(fontSize > 0.0f, "Invalid parameter not satisfying: fontSize > 0.0");
    return fontWithCGFont(cgFont_.get(), fontSize);
}

bool ZFont::isEqual(const ZFont* other) const {
    // Compares CGFont pointers, so two ZFonts on separately loaded copies of one face are unequal
    // even at the same size.
    return other && other->cgFont_.get() == cgFont_.get() && other->pointSize_ == pointSize_;
}

// Example with ratio 0.009765625: an ascent of 1900 gives 18.55, rounded up to 19; a descent of
// -500 gives -4.88, rounded down to -5; leading is then 24.
float ZFont::ascender() const { return std::ceil(ratio_ * float(cgFont_->ascent())); }
float ZFont::descender() const { return std::floor(ratio_ * float(cgFont_->descent())); }
float ZFont::capHeight() const { return std::ceil(ratio_ * float(cgFont_->capHeight())); }
float ZFont::xHeight() const { return std::ceil(ratio_ * float(cgFont_->xHeight())); }

std::optional<std::string> ZFont::name(int nameID, std::optional<std::string>& cache) const {
    // Only a found name is cached; a nullopt result reads the table again on each call.
    if (cache) return cache;
    auto table = cgFont_->tableForTag(cg::sfnt::tag("name"));
    switch (ztables::nameTableStatus(table)) {
    case ztables::TableStatus::Missing:
        ns::assertionFailed(
            ns::format("CGFontCopyTableForTag returned NULL for 'name' tag in font %@", cgFont_->description()).c_str(),
            __FILE__, __LINE__);
    case ztables::TableStatus::BadVersion:
        ns::assertionFailed(ns::format("name table for font %@ has bad version number", cgFont_->description()).c_str(),
                            __FILE__, __LINE__);
    case ztables::TableStatus::Ok: break;
    }
    // The result goes into whichever member the caller passed, so each name ID keeps its own
    // cache.
    cache = ztables::findName(*table, nameID);
    return cache;
}

std::optional<std::string> ZFont::familyName() const { return name(1, familyName_); }
std::optional<std::string> ZFont::fontName() const { return name(4, fontName_); }
std::optional<std::string> ZFont::postScriptName() const { return name(6, postScriptName_); }

std::string ZFont::description() const {
    // Prints "(null)" for the font when no CGFont is set, as after default construction.
    return ns::format("<ZFont = %@ | font = %@ | size = %g>", addressString(), cgFont_ ? cgFont_->description() : "(null)",
                      double(pointSize_));
}
