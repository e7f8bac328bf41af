/*
 * Draws label text into a texture that is rebuilt only when needed. Text and layout changes set
 * dirty_. Colour changes set it only when drawsTextInContext is true, because that path bakes
 * colours into an RGBA bitmap, while the default path renders glyph coverage that drawContent
 * tints with currentColor. drawContent compares bounds size and scale with the last render to
 * choose between re-laying out and re-uploading.
 */
#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/coregraphics/CGContext.h"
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

void UILabel::appearanceChanged() {
    // Coverage is tinted at draw time, so only the baked RGBA bitmap needs redrawing for colour or
    // shrink settings.
    if (drawsTextInContext()) dirty_ = true;
    setNeedsDisplay();
}

void UILabel::setTextColor(UIColor color) {
    if (color == textColor_) return;
    textColor_ = color;
    appearanceChanged();
}

void UILabel::setHighlightedTextColor(UIColor color) {
    if (color == highlightedTextColor_) return;
    highlightedTextColor_ = color;
    appearanceChanged();
}

void UILabel::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    appearanceChanged();
}

void UILabel::setEnabled(bool enabled) {
    // No dirty flag is set, because disabling only halves alpha at draw time on both paths.
    enabled_ = enabled;
    setNeedsDisplay();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (adjusts == adjustsFontSizeToFitWidth_) return;
    adjustsFontSizeToFitWidth_ = adjusts;
    appearanceChanged();
}

void UILabel::setMinimumFontSize(float size) {
    if (size == minimumFontSize_) return;
    minimumFontSize_ = size;
    appearanceChanged();
}

void UILabel::setBaselineAdjustment(UIBaselineAdjustment adjustment) {
    if (adjustment == baselineAdjustment_) return;
    baselineAdjustment_ = adjustment;
    appearanceChanged();
}

void UILabel::setTextAlignment(UITextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    textChanged();
}

void UILabel::setNumberOfLines(int lines) {
    // Negative counts become 0, which renderText and textRectForBounds treat as as many lines as
    // fit.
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

CGRect UILabel::textRectForBounds(CGRect bounds, int numberOfLines) const {
    auto font = font_.cgFont();
    if (!font || text_.empty() || bounds.size.width <= 0 || bounds.size.height <= 0)
        return CGRect{bounds.origin, CGSizeZero};
    // As drawn: whole lines that fit the height (at least one).
    int lines = std::max(numberOfLines, 0);
    const int fit = std::max(1, int(std::floor(bounds.size.height / float(std::max(font->lineHeight(), 1)))));
    if (lines == 0 || lines > fit) lines = fit;
    const TextBlock block = layoutText(*font, text_, bounds.size.width, lines, lineBreakMode_);
    // The block is clamped to the bounds, so long text never reports a rect larger than them.
    return CGRectMake(bounds.origin.x, bounds.origin.y, std::min(float(block.width), bounds.size.width),
                      std::min(float(block.height()), bounds.size.height));
}

UILabel::RenderedText UILabel::renderInContext(CGSize size, float scale) {
    RenderedText out;
    // The bitmap is sized in whole pixels, rounding up: 50.5×20 points at scale 2 give 101×40.
    const int w = int(std::ceil(size.width * scale)), h = int(std::ceil(size.height * scale));
    ns::Ref<CGContext> context =
        ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, w, h, 0, CGBitmapFormat::RGBA8Premultiplied));
    if (!context) return out;
    // Together the translate and scale map point (x, y) to pixel (x·scale, h − y·scale), flipping
    // the bitmap's vertical axis while drawTextInRect works in points.
    context->translateCTM(0, CGFloat(h));
    context->scaleCTM(scale, -scale);
    cg::pushContext(context.get());
    // The guard pops the pushed context on every exit from this scope, including an exception
    // thrown from drawTextInRect.
    struct Pop {
        ~Pop() { cg::popContext(); }
    } pop;
    drawTextInRect(CGRectMake(0, 0, size.width, size.height));
    out.width = w;
    out.height = h;
    out.rgba.assign(context->data(), context->data() + std::size_t(context->bytesPerRow()) * std::size_t(h));
    return out;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    auto font = font_.cgFont();
    if (!font || text_.empty()) return CGSizeZero;
    // A one-line label, or an offered width of 0 or less, passes 0 as the width to layoutText.
    const float maxW = size.width > 0 ? size.width : 0;
    TextBlock block = layoutText(*font, text_, numberOfLines_ == 1 ? 0 : maxW, numberOfLines_, lineBreakMode_);
    return CGSizeMake(float(block.width), float(block.height()));
}

void UILabel::drawContent(UIRenderer& renderer) {
    const CGRect b = presentationBounds();
    const bool inContext = drawsTextInContext();
    // Empty text returns early only on the coverage path; the context path still runs
    // drawTextInRect.
    if ((text_.empty() && !inContext) || b.size.width <= 0 || b.size.height <= 0) return;
    const float scale = renderer.scale();
    // A lost texture alone only re-uploads rendered_. A dirty flag, a new bounds size or a new
    // scale also re-lays out the text, and renderCount_ counts those re-layouts.
    if (dirty_ || !CGSizeEqualToSize(renderedFor_, b.size) || renderedScale_ != scale || !texture_.isValid()) {
        const bool relayout = dirty_ || !CGSizeEqualToSize(renderedFor_, b.size) || renderedScale_ != scale;
        if (relayout) {
            rendered_ = inContext ? renderInContext(b.size, scale)
                                  : renderText(b.size.width * scale, b.size.height * scale, scale);
            ++renderCount_;
        }
        // An empty render drops the texture; RGBA output uploads as colour and coverage goes
        // through uploadCoverage.
        if (rendered_.width <= 0 || rendered_.height <= 0) texture_.reset();
        else if (!rendered_.rgba.empty()) texture_.uploadRGBA(rendered_.rgba.data(), rendered_.width, rendered_.height);
        else texture_.uploadCoverage(rendered_.coverage);
        dirty_ = false;
        renderedFor_ = b.size;
        renderedScale_ = scale;
    }
    if (!texture_.isValid()) return;
    if (!rendered_.rgba.empty()) {
        // Already in its colours; the bitmap covers the bounds pixel for pixel.
        const float x = std::floor(b.origin.x * scale + 0.5f) / scale, y = std::floor(b.origin.y * scale + 0.5f) / scale;
        renderer.drawTexture(texture_, CGRectMake(0, 0, float(rendered_.width), float(rendered_.height)),
                             CGRectMake(x, y, float(rendered_.width) / scale, float(rendered_.height) / scale),
                             UIColor::whiteColor().colorWithAlphaComponent(enabled_ ? 1.f : 0.5f));
        return;
    }
    const float w = float(rendered_.width) / scale, h = float(rendered_.height) / scale;
    float x = b.origin.x;
    // Alignment moves the text block inside the bounds. With a width of 100 and text 60 wide,
    // Right puts it at x + 40 and Center at x + 20; vertically it is always centred.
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
        // If fail returns, setNumberOfLines still runs and clamps the value to 0.
        if (n < 0) ctx.fail("numberOfLines below 0: '" + value + "'");
        setNumberOfLines(n);
    } else if (name == "lineBreakMode") setLineBreakMode(ctx.parseLineBreakMode(value));
    else if (name == "enabled") setEnabled(ctx.parseBool(value));
    else if (name == "highlighted") setHighlighted(ctx.parseBool(value));
    else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
