/*
 * Draws a label's text through the TrueType layout when a ZFont or an attributed string is set,
 * and defers to UILabel otherwise. Every init overload ends in the ZFont one, and the font setters
 * all end in setZFont, which calls textChanged only when the font pointer changes. drawTextInRect
 * prefers attributed text over the ZFont. Plain text either takes a multi-line path that centres
 * the laid-out block, or a one-line path that may shrink the font to fit the width before placing
 * it horizontally.
 */
#include "truetype/TrueTypeLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/coregraphics/CGContext.h"
#include "platform/uikit/UIColorObject.h"
#include "truetype/FontManager.h"
#include "truetype/TrueTypeStringDrawing.h"

using uikit::UIBaselineAdjustment;
using uikit::UIColor;
using uikit::UITextAlignment;

// Runs the base initialiser first; if it fails, the font is never stored.
bool TrueTypeLabel::init(CGRect frame, ZFont* font) {
    if (!UILabel::init(frame)) return false;
    zFont_ = font;
    return true;
}

bool TrueTypeLabel::init(CGRect frame, CGFont* font, float pointSize) {
    return init(frame, ZFont::fontWithCGFont(font, pointSize));
}

bool TrueTypeLabel::init(CGRect frame, const std::string& fontName, float pointSize) {
    return init(frame, FontManager::sharedManager()->zFontWithName(fontName, pointSize));
}

void TrueTypeLabel::setZFont(ZFont* font) {
    if (font == zFont_.get()) return;
    zFont_ = font;
    textChanged();
}

void TrueTypeLabel::setZAttributedText(const ZAttributedString* text) {
    if (text == attributedText_.get()) return;
    // Stores the result of copy(), taken over with ns::adopt; null clears the text.
    attributedText_ = text ? ns::adopt(static_cast<ZAttributedString*>(text->copy())) : nullptr;
    textChanged();
}

void TrueTypeLabel::setPointSize(float size) {
    // Without a ZFont there is no face to resize, so nothing happens; an unchanged size also
    // returns early.
    if (!zFont_ || size == zFont_->pointSize()) return;
    setZFont(zFont_->fontWithSize(size));
}

void TrueTypeLabel::setCGFont(CGFont* font) {
    if (font == cgFont()) return;
    if (!font) {
        setZFont(nullptr);
        return;
    }
    // Keeps the current ZFont's size, or the UILabel font's size when no ZFont is set yet.
    setZFont(ZFont::fontWithCGFont(font, zFont_ ? zFont_->pointSize() : UILabel::font().pointSize()));
}

CGRect TrueTypeLabel::textRectForBounds(CGRect bounds, int numberOfLines) const {
    // With neither a ZFont nor attributed text, the UILabel measurement applies unchanged.
    if (!zFont_ && !attributedText_) return UILabel::textRectForBounds(bounds, numberOfLines);
    const int mode = int(lineBreakMode());
    CGSize size;
    if (attributedText_) {
        // The line limit goes to the layout: the lines may be of several fonts.
        size = numberOfLines == 1 ? attributedText_->size()
                                  : attributedText_->sizeConstrainedToSize(bounds.size, mode, numberOfLines);
    } else if (numberOfLines == 1) {
        size = TrueTypeStringDrawing::sizeWithZFont(text(), zFont_.get());
    } else {
        // The height allowed is n lines of leading when the bounds can hold them, else the bounds'
        // height: leading 20 and 3 lines give 60 in bounds 100 high, 50 in bounds 50 high, and a
        // limit of 0 lines gives the bounds' height.
        const float lines = float(numberOfLines) * zFont_->leading();
        const float height = numberOfLines > 0 && bounds.size.height >= lines ? lines : bounds.size.height;
        size = TrueTypeStringDrawing::sizeWithZFont(text(), zFont_.get(), CGSizeMake(bounds.size.width, height), mode);
    }
    // A single line was measured without a constraint, so it is clipped to the bounds here.
    if (numberOfLines == 1) {
        size.width = std::min(bounds.size.width, size.width);
        size.height = std::min(bounds.size.height, size.height);
    }
    return CGRect{bounds.origin, size};
}

void TrueTypeLabel::drawTextInRect(CGRect rect) {
    if (attributedText_) drawAttributedTextInRect(rect);
    else if (zFont_) drawPlainTextInRect(rect);
    else UILabel::drawTextInRect(rect);
}

void TrueTypeLabel::drawAttributedTextInRect(CGRect rect) {
    ns::Ref<ZAttributedString> drawn = attributedText_;
    if (drawn->length() == 0) return;
    if (isHighlighted()) {
        // Text with no colour of its own is white; coloured text stays.
        auto copy = ns::adopt(drawn->mutableCopy());
        // Ranges are collected first and coloured afterwards, so the string is not modified while
        // it is being enumerated.
        std::vector<NSRange> uncoloured;
        copy->enumerateAttributesInRange(NSMakeRange(0, copy->length()), 0,
                                         [&](const ZAttributes& attributes, NSRange range, bool&) {
                                             if (!attributes.contains(ZForegroundColorAttributeName))
                                                 uncoloured.push_back(range);
                                         });
        for (const NSRange& range : uncoloured)
            copy->addAttribute(ZForegroundColorAttributeName, uikit::UIColorObject::withColor(UIColor::whiteColor()),
                               range);
        drawn = copy.get();
    }
    const int mode = int(lineBreakMode()), lines = numberOfLines();
    const CGSize size = drawn->sizeConstrainedToSize(rect.size, mode, lines);
    // Centres the laid-out block vertically, rounded to whole points; for example, a rect 30 high
    // and text 20 high give an offset of 5.
    const float y = rect.origin.y + std::round((rect.size.height - size.height) * 0.5f);
    drawn->drawInRect(CGRectMake(rect.origin.x, y, rect.size.width, size.height), mode, int(textAlignment()), lines);
}

void TrueTypeLabel::drawPlainTextInRect(CGRect rect) {
    CGContext* context = cg::currentContext();
    if (!context) return;
    context->saveGState();
    // The guard restores the graphics state on every return, including the early multi-line one.
    struct Restore {
        CGContext* c;
        ~Restore() { c->restoreGState(); }
    } restore{context};
    const UIColor colour = isHighlighted() ? highlightedTextColor() : textColor();
    context->setRGBFillColor(colour.r, colour.g, colour.b, colour.a);

    ZFont* font = zFont_.get();
    const int mode = int(lineBreakMode());
    if (numberOfLines() != 1) {
        const CGSize size = TrueTypeStringDrawing::sizeWithZFont(text(), font, rect.size, mode, numberOfLines());
        const float y = rect.origin.y + std::round((rect.size.height - size.height) * 0.5f);
        TrueTypeStringDrawing::drawInRect(text(), CGRectMake(rect.origin.x, y, rect.size.width, size.height), font, mode,
                                          int(textAlignment()), numberOfLines());
        return;
    }

    // One line is centred on the font's leading, not on the measured text height.
    float y = rect.origin.y + std::round((rect.size.height - font->leading()) * 0.5f);
    CGSize size = TrueTypeStringDrawing::sizeWithZFont(text(), font);
    if (adjustsFontSizeToFitWidth() && minimumFontSize() < font->pointSize() && size.width > rect.size.width) {
        // Shrunk to the width, down to the minimum size (and 1 point).
        const float oldAscender = font->ascender(), oldLeading = font->leading();
        // The size scales with the width ratio: 20 points and text 300 wide in a rect 200 wide
        // give 13.33. It is raised to the minimum font size when that is larger, and never goes
        // below 1.
        const float shrunk = std::max({minimumFontSize(), font->pointSize() * rect.size.width / size.width, 1.0f});
        font = font->fontWithSize(shrunk);
        size = TrueTypeStringDrawing::sizeWithZFont(text(), font);
        // When the shrunk text differs in size, AlignBaselines keeps the old baseline by adding
        // the ascender difference, and AlignCenters keeps the old centre by adding half the height
        // difference.
        if (size.width != rect.size.width || size.height != oldLeading) {
            if (baselineAdjustment() == UIBaselineAdjustment::AlignBaselines)
                y += oldAscender - font->ascender();
            else if (baselineAdjustment() == UIBaselineAdjustment::AlignCenters)
                y += std::round((oldLeading - size.height) * 0.5f);
        }
    }
    // Text still wider than the rect gets the rect's width, and drawAtPoint handles it with the
    // line break mode; the alignment offset uses this clamped width.
    const float width = std::min(rect.size.width, size.width);
    float x = rect.origin.x;
    if (textAlignment() == UITextAlignment::Center) x += (rect.size.width - width) * 0.5f;
    else if (textAlignment() == UITextAlignment::Right) x += rect.size.width - width;
    TrueTypeStringDrawing::drawAtPoint(text(), CGPointMake(x, y), width, font, mode);
}
