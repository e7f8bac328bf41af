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
// draw text their own way (other fonts) override renderText.
#pragma once

#include <string>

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
    };

protected:
    // Lays out and draws the label's text at `scale` pixels a point into a
    // block at most `maxWidth` x `maxHeight` pixels.
    virtual RenderedText renderText(float maxWidth, float maxHeight, float scale) const;
    // Asks for the text to be drawn again (a subclass's own setting changed).
    void textChanged();

private:
    UIColor currentColor() const;

    std::string text_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_ = UIColor::blackColor();
    UIColor highlightedTextColor_ = UIColor::whiteColor();
    bool highlighted_ = false;
    bool enabled_ = true;
    UITextAlignment alignment_ = UITextAlignment::Left;
    int numberOfLines_ = 1;
    UILineBreakMode lineBreakMode_ = UILineBreakMode::TailTruncation;

    bool dirty_ = true;
    CGSize renderedFor_;  // bounds size the texture was laid out for
    float renderedScale_ = 0;
    RenderedText rendered_;
    UITexture texture_;
    unsigned renderCount_ = 0;
};

}  // namespace uikit
