#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextLayout.h"

namespace uikit {

UILabel* UILabel::labelWithFrame(CGRect frame) { return ns::create<UILabel>(frame); }

bool UILabel::init() { return init(CGRectZero); }

bool UILabel::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::whiteColor());
    return true;
}

void UILabel::textChanged() {
    dirty_ = true;
    setNeedsDisplay();
}

void UILabel::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    textChanged();
}

void UILabel::setFont(const UIFont& font) {
    if (font == font_) return;
    font_ = font;
    textChanged();
}

void UILabel::setTextColor(UIColor color) {
    textColor_ = color;
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(UIColor color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void UILabel::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UILabel::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(UITextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    textChanged();
}

void UILabel::setNumberOfLines(int lines) {
    lines = std::max(lines, 0);
    if (lines == numberOfLines_) return;
    numberOfLines_ = lines;
    textChanged();
}

void UILabel::setLineBreakMode(UILineBreakMode mode) {
    if (mode == lineBreakMode_) return;
    lineBreakMode_ = mode;
    textChanged();
}

UIColor UILabel::currentColor() const {
    UIColor c = highlighted_ ? highlightedTextColor_ : textColor_;
    if (!enabled_) c.a *= 0.5f;
    return c;
}

UILabel::RenderedText UILabel::renderText(float maxWidth, float maxHeight, float scale) const {
    RenderedText out;
    auto font = font_.cgFont(scale);
    if (!font || text_.empty()) return out;
    int lines = numberOfLines_;
    // Only whole lines that fit the height (at least one).
    const int fit = std::max(1, int(std::floor(maxHeight / float(std::max(font->lineHeight(), 1)))));
    if (lines == 0 || lines > fit) lines = fit;
    TextBlock block = layoutText(*font, text_, maxWidth, lines, lineBreakMode_);
    out.lines = block.lines;
    out.width = block.width;
    out.height = block.height();
    out.coverage = drawTextBlock(*font, block, alignment_);
    return out;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    auto font = font_.cgFont();
    if (!font || text_.empty()) return CGSizeZero;
    const float maxW = size.width > 0 ? size.width : 0;
    TextBlock block = layoutText(*font, text_, numberOfLines_ == 1 ? 0 : maxW, numberOfLines_, lineBreakMode_);
    return CGSizeMake(float(block.width), float(block.height()));
}

void UILabel::drawContent(UIRenderer& renderer) {
    const CGRect b = presentationBounds();
    if (text_.empty() || b.size.width <= 0 || b.size.height <= 0) return;
    const float scale = renderer.scale();
    if (dirty_ || !CGSizeEqualToSize(renderedFor_, b.size) || renderedScale_ != scale || !texture_.isValid()) {
        const bool relayout = dirty_ || !CGSizeEqualToSize(renderedFor_, b.size) || renderedScale_ != scale;
        if (relayout) {
            rendered_ = renderText(b.size.width * scale, b.size.height * scale, scale);
            ++renderCount_;
        }
        if (rendered_.width > 0 && rendered_.height > 0) texture_.uploadCoverage(rendered_.coverage);
        else texture_.reset();
        dirty_ = false;
        renderedFor_ = b.size;
        renderedScale_ = scale;
    }
    if (!texture_.isValid()) return;
    const float w = float(rendered_.width) / scale, h = float(rendered_.height) / scale;
    float x = b.origin.x;
    if (alignment_ == UITextAlignment::Center) x += (b.size.width - w) / 2;
    else if (alignment_ == UITextAlignment::Right) x += b.size.width - w;
    float y = b.origin.y + (b.size.height - h) / 2;
    // Whole pixels keep the glyphs sharp.
    x = std::floor(x * scale + 0.5f) / scale;
    y = std::floor(y * scale + 0.5f) / scale;
    renderer.drawTexture(texture_, CGRectMake(0, 0, float(rendered_.coverage.width), float(rendered_.coverage.height)),
                         CGRectMake(x, y, float(rendered_.coverage.width) / scale,
                                    float(rendered_.coverage.height) / scale),
                         currentColor());
}

bool UILabel::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "text") setText(value);
    else if (name == "font") setFont(ctx.parseFont(value));
    else if (name == "textColor") setTextColor(ctx.parseColor(value));
    else if (name == "highlightedTextColor") setHighlightedTextColor(ctx.parseColor(value));
    else if (name == "textAlignment") setTextAlignment(ctx.parseAlignment(value));
    else if (name == "numberOfLines") {
        const int n = ctx.parseInt(value);
        if (n < 0) ctx.fail("numberOfLines below 0: '" + value + "'");
        setNumberOfLines(n);
    } else if (name == "lineBreakMode") setLineBreakMode(ctx.parseLineBreakMode(value));
    else if (name == "enabled") setEnabled(ctx.parseBool(value));
    else if (name == "highlighted") setHighlighted(ctx.parseBool(value));
    else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
