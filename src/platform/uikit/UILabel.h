// UILabel: a text in one font and colour, broken into at most
// `numberOfLines` lines (0: as many as fit) the width of the label, each line
// aligned left, centred or right, the block centred vertically. Text that
// does not fit is cut by the line-break mode (tail truncation by default).
//
// As on the platform a label starts with the system font of 17 points,
// black text, one line and a WHITE background; labels over pictures set a
// clear background. It takes no touches unless told to.
//
// The text is drawn into a texture only when text, font, size, line settings
// or the screen scale changed; a colour change only tints it. Subclasses that
// draw text their own way (other fonts) override renderText, or answer
// drawsTextInContext and draw through Core Graphics in drawTextInRect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/coregraphics/CGText.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIView.h"

namespace uikit {

class UILabel : public UIView {
public:
    static UILabel* labelWithFrame(CGRect frame);
    bool init();
    bool init(CGRect frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    UIColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(UIColor color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    UILineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(UILineBreakMode mode);
    // Shrinking a one-line text to the width, down to minimumFontSize, and
    // where the shrunk line then sits. Kept for subclasses that draw their
    // own text (TrueTypeLabel); the plain label does not shrink its text.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    float minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(float size);
    UIBaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    void setBaselineAdjustment(UIBaselineAdjustment adjustment);

    // The rectangle the text takes inside `bounds` (at its origin) when laid
    // out in at most `numberOfLines` lines (0: as many as fit).
    virtual CGRect textRectForBounds(CGRect bounds, int numberOfLines) const;

    // Labels whose subclass answers true draw their text through Core
    // Graphics: drawTextInRect(the bounds, origin 0) draws into the current
    // context (cg::currentContext), a premultiplied RGBA bitmap of the
    // bounds' pixels whose user space is the label's points, y down. The
    // bitmap becomes the label's texture; it is drawn again when the text,
    // a setting, a colour, the highlight, the size or the scale changed.
    virtual bool drawsTextInContext() const { return false; }
    // The plain label draws nothing here (its text is drawn by renderText).
    virtual void drawTextInRect(CGRect rect) {}

    // The size of the text laid out in `size` (the lines it would take).
    CGSize sizeThatFits(CGSize size) const override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

    // The lines as last laid out for drawing (tests).
    const std::vector<std::string>& renderedLines() const { return rendered_.lines; }
    // Times the text was drawn into a texture (tests: re-rendering only on change).
    unsigned renderCount() const { return renderCount_; }

    // What a subclass gets to draw: the text laid out into lines within
    // `width` pixels at `scale`, as coverage, with the block's size in pixels.
    struct RenderedText {
        cg::GrayBitmap coverage;
        std::vector<std::string> lines;
        int width = 0, height = 0;
        // Drawn through drawTextInRect: premultiplied RGBA of the bounds'
        // pixels (width x height), already in its colours.
        std::vector<std::uint8_t> rgba;
    };

protected:
    // Lays out and draws the label's text at `scale` pixels a point into a
    // block at most `maxWidth` x `maxHeight` pixels.
    virtual RenderedText renderText(float maxWidth, float maxHeight, float scale) const;
    // Asks for the text to be drawn again (a subclass's own setting changed).
    void textChanged();

private:
    UIColor currentColor() const;
    // A colour or the highlight changed: drawn again when it is in the bitmap.
    void appearanceChanged();
    RenderedText renderInContext(CGSize size, float scale);

    std::string text_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_ = UIColor::blackColor();
    UIColor highlightedTextColor_ = UIColor::whiteColor();
    bool highlighted_ = false;
    bool enabled_ = true;
    UITextAlignment alignment_ = UITextAlignment::Left;
    int numberOfLines_ = 1;
    UILineBreakMode lineBreakMode_ = UILineBreakMode::TailTruncation;
    bool adjustsFontSizeToFitWidth_ = false;
    float minimumFontSize_ = 0;
    UIBaselineAdjustment baselineAdjustment_ = UIBaselineAdjustment::AlignBaselines;

    bool dirty_ = true;
    CGSize renderedFor_;  // bounds size the texture was laid out for
    float renderedScale_ = 0;
    RenderedText rendered_;
    UITexture texture_;
    unsigned renderCount_ = 0;
};

}  // namespace uikit
