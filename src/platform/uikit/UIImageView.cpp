/*
 * Shows one of two images, picked by the highlighted flag, placed within the view's bounds by
 * placeContent according to the content mode. Setters only request a redisplay, and drawContent
 * works out the placement afresh on every draw.
 */
#include "platform/uikit/UIImageView.h"

#include <algorithm>

#include "platform/uikit/UINib.h"

namespace uikit {

UIImageView* UIImageView::imageViewWithImage(UIImage* image) { return ns::create<UIImageView>(image); }

bool UIImageView::init() { return init(CGRectZero); }

bool UIImageView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    setUserInteractionEnabled(false);
    return true;
}

bool UIImageView::init(UIImage* image) {
    const CGSize size = image ? image->size() : CGSizeZero;
    if (!init(CGRectMake(0, 0, size.width, size.height))) return false;
    // Set after init, so no redisplay is requested; the frame already matches the image size, or
    // is empty for nullptr.
    image_ = image;
    return true;
}

void UIImageView::setImage(UIImage* image) {
    // Setting the same image again does nothing, while the highlighted setters always redraw.
    if (image == image_.get()) return;
    image_ = image;
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(UIImage* image) {
    highlightedImage_ = image;
    setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSizeZero; }

CGRect UIImageView::placeContent(UIViewContentMode mode, CGSize size, CGRect b) {
    const float bw = b.size.width, bh = b.size.height, w = size.width, h = size.height;
    const float x0 = b.origin.x, y0 = b.origin.y;
    switch (mode) {
    case UIViewContentMode::ScaleAspectFit:
    case UIViewContentMode::ScaleAspectFill: {
        // A picture with no area cannot be scaled, so it fills the bounds.
        if (w <= 0 || h <= 0) return b;
        // Fit takes the smaller ratio and fill the larger. Bounds of 100×50 and a 40×40 picture
        // give 1.25 (50×50 at x+25) or 2.5 (100×100 at y−25), centred either way.
        const float k = mode == UIViewContentMode::ScaleAspectFit ? std::min(bw / w, bh / h) : std::max(bw / w, bh / h);
        return CGRectMake(x0 + (bw - w * k) / 2, y0 + (bh - h * k) / 2, w * k, h * k);
    }
    // Unscaled modes keep the picture's size, so a picture larger than the bounds gets negative
    // offsets and spills past them.
    case UIViewContentMode::Center: return CGRectMake(x0 + (bw - w) / 2, y0 + (bh - h) / 2, w, h);
    case UIViewContentMode::Top: return CGRectMake(x0 + (bw - w) / 2, y0, w, h);
    case UIViewContentMode::Bottom: return CGRectMake(x0 + (bw - w) / 2, y0 + bh - h, w, h);
    case UIViewContentMode::Left: return CGRectMake(x0, y0 + (bh - h) / 2, w, h);
    case UIViewContentMode::Right: return CGRectMake(x0 + bw - w, y0 + (bh - h) / 2, w, h);
    case UIViewContentMode::TopLeft: return CGRectMake(x0, y0, w, h);
    case UIViewContentMode::TopRight: return CGRectMake(x0 + bw - w, y0, w, h);
    case UIViewContentMode::BottomLeft: return CGRectMake(x0, y0 + bh - h, w, h);
    case UIViewContentMode::BottomRight: return CGRectMake(x0 + bw - w, y0 + bh - h, w, h);
    case UIViewContentMode::ScaleToFill:
    case UIViewContentMode::Redraw:
    // ScaleToFill, Redraw and any other value stretch the picture to the bounds.
    default: return b;
    }
}

void UIImageView::drawContent(UIRenderer& renderer) {
    // The highlighted image is used only while highlighted and when one is set; otherwise the
    // plain image is used.
    UIImage* image = highlighted_ && highlightedImage_ ? highlightedImage_.get() : image_.get();
    if (!image) return;
    image->drawInRect(renderer, placeContent(contentMode(), image->size(), presentationBounds()));
}

bool UIImageView::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "image") setImage(ctx.image(value));
    else if (name == "highlightedImage") setHighlightedImage(ctx.image(value));
    else if (name == "highlighted") setHighlighted(ctx.parseBool(value));
    else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
