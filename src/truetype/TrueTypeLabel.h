// TrueTypeLabel: a UILabel that draws its text with a ZFont, or draws an
// attributed string, through the TrueType layout, keeping the label's own
// settings (text, colours, highlight, alignment, line break mode, number of
// lines, font-size adjustment, baseline adjustment). With neither a ZFont
// nor attributed text it is a plain UILabel.
//
//   auto* label = ns::create<TrueTypeLabel>(CGRectMake(20, 20, 200, 30), "Velmora", 20.f);
//   label->setText("Runway 27 clear");
//   label->setAdjustsFontSizeToFitWidth(true);
//   label->setMinimumFontSize(10);
//
// Text in a ZFont is drawn in the text colour (the highlighted text colour
// while highlighted), centred vertically: one line is shrunk to the width,
// when adjusting is on, down to the minimum font size (and never below 1
// point), with its baseline or centre held as baselineAdjustment says; more
// lines are laid out in the bounds and centred as a block. Attributed text
// is drawn in its own colours, centred as a block; while highlighted, text
// without a foreground colour is white.
//
// textRectForBounds measures what is drawn: the attributed text when there
// is one, else the text in the ZFont. One line is limited to the bounds;
// with a limit of n lines the height allowed is n lines of the font.
#pragma once

#include <string>

#include "platform/uikit/UILabel.h"
#include "truetype/ZAttributedString.h"
#include "truetype/ZFont.h"

class TrueTypeLabel : public uikit::UILabel {
public:
    using UILabel::init;
    // The label's frame initialiser, then the font (which may be null).
    bool init(CGRect frame, ZFont* font);
    // The font at that size.
    bool init(CGRect frame, CGFont* font, float pointSize);
    // The registry's font of that name (FontManager); none when it has no
    // such font.
    bool init(CGRect frame, const std::string& fontName, float pointSize);
    bool init(CGRect frame, const char* fontName, float pointSize) { return init(frame, std::string(fontName), pointSize); }

    ZFont* zFont() const { return zFont_.get(); }
    void setZFont(ZFont* font);
    // A copy of what was set (an immutable string is kept as it is).
    ZAttributedString* zAttributedText() const { return attributedText_.get(); }
    void setZAttributedText(const ZAttributedString* text);

    // The ZFont's size (0 without one); a new size gives a ZFont of the same
    // face at that size (nothing without a ZFont). Asserts a positive size.
    float pointSize() const { return zFont_ ? zFont_->pointSize() : 0.0f; }
    void setPointSize(float size);
    // The ZFont's face; a new face gives a ZFont of it at the current size
    // (the label's UIFont size without a ZFont). Null removes the ZFont.
    CGFont* cgFont() const { return zFont_ ? zFont_->cgFont() : nullptr; }
    void setCGFont(CGFont* font);

    CGRect textRectForBounds(CGRect bounds, int numberOfLines) const override;
    bool drawsTextInContext() const override { return zFont_ || attributedText_; }
    void drawTextInRect(CGRect rect) override;

private:
    void drawAttributedTextInRect(CGRect rect);
    void drawPlainTextInRect(CGRect rect);

    ns::Ref<ZFont> zFont_;
    ns::Ref<ZAttributedString> attributedText_;
};
