/*
 * Gives drawing code a context over cairo, and gives views that draw themselves an ARGB32 cairo
 * image redrawn only when marked dirty or when their size or scale changes. renderIfNeeded sizes
 * the image in pixels from the bounds and the scale, hands drawRect a context scaled to points,
 * then repacks cairo's native-endian words into premultiplied RGBA bytes. drawContent renders
 * first, uploads those bytes to the texture only after a new render or when the texture is not
 * valid, and draws it at the bounds' origin. Pixel sides are clamped to, or rejected above,
 * kMaxSide.
 */
#include "platform/uikit/UIDrawnView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/coregraphics/CGText.h"
#include "platform/uikit/UITextLayout.h"

namespace uikit {

namespace {
// Largest pixel side of any surface made here: view images are clamped to it, while images and
// text masks larger than it are not drawn.
constexpr int kMaxSide = 4096;

void setSource(cairo_t* cr, UIColor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// A font the stand-in knows: names holding a path take the system font.
UIFont safeFont(const UIFont& font) {
    // Any slash, backslash or dot counts as a path, e.g. "fonts/a.ttf" or "Arial.ttf", and falls
    // back to the system font at the same point size.
    const std::string& name = font.fontName();
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find('.') != std::string::npos)
        return UIFont::systemFontOfSize(font.pointSize());
    return font;
}

// Turns NaN or infinite sizes, radii and widths into a default before clamping, because casting
// them to int is undefined.
float finiteOr(float v, float d) { return std::isfinite(v) ? v : d; }
}  // namespace

// ---- the context

void UIGraphicsContext::saveGState() { cairo_save(cr_); }
void UIGraphicsContext::restoreGState() { cairo_restore(cr_); }
void UIGraphicsContext::setFillColor(UIColor color) { setSource(cr_, color); }

void UIGraphicsContext::fillRect(CGRect rect) {
    // Uses whatever source was set last, e.g. by setFillColor, and the fill consumes the path.
    addRect(rect);
    fillPath();
}

void UIGraphicsContext::clearRect(CGRect rect) {
    // The CLEAR operator makes the rectangle transparent; save and restore put the previous
    // operator back.
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    addRect(rect);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void UIGraphicsContext::addRect(CGRect r) {
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void UIGraphicsContext::addRoundedRect(CGRect r, float radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The radius is clamped to half the shorter side, e.g. a 20×10 rect with radius 8 gets corners
    // of 5. A zero, negative or NaN radius gives a plain rectangle.
    const double rad = std::clamp(double(finiteOr(radius, 0)), 0.0, std::min(w, h) / 2);
    if (rad <= 0) return addRect(r);
    // A new sub-path keeps the first arc from joining the current point with a line. In y-down
    // coordinates the corners run clockwise from the top right.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void UIGraphicsContext::moveTo(CGPoint p) { cairo_move_to(cr_, p.x, p.y); }
void UIGraphicsContext::lineTo(CGPoint p) { cairo_line_to(cr_, p.x, p.y); }
void UIGraphicsContext::addArc(CGPoint c, float radius, float a0, float a1) {
    // Angles are in radians, as cairo takes them; a negative or non-finite radius becomes zero.
    cairo_arc(cr_, c.x, c.y, std::max(0.0f, finiteOr(radius, 0)), a0, a1);
}
void UIGraphicsContext::fillPath() { cairo_fill(cr_); }
void UIGraphicsContext::clip() { cairo_clip(cr_); }

void UIGraphicsContext::strokePath(UIColor color, float width, bool antialias) {
    cairo_save(cr_);
    setSource(cr_, color);
    // A non-finite width becomes 1 and a negative one becomes 0. Restore puts source, width and
    // antialiasing back, while the stroke has consumed the path.
    cairo_set_line_width(cr_, std::max(0.0f, finiteOr(width, 1)));
    cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void UIGraphicsContext::strokeLine(CGPoint a, CGPoint b, UIColor color, float width, bool antialias) {
    // Starts a fresh path, so anything built earlier is dropped rather than stroked along with the
    // line.
    cairo_new_path(cr_);
    moveTo(a);
    lineTo(b);
    strokePath(color, width, antialias);
}

void UIGraphicsContext::fillLinearGradient(CGPoint start, CGPoint end, UIColor from, UIColor to, bool extendBefore,
                                           bool extendAfter) {
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    // PAD continues the end colours beyond the stops; the clip below removes each side that should
    // not be continued.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    // One-sided extension: clip away the side that is not continued.
    const double dx = end.x - start.x, dy = end.y - start.y;
    // A zero-length gradient has no direction, so it gets no clip and paints padded over the whole
    // clip.
    if ((!extendBefore || !extendAfter) && (dx != 0 || dy != 0)) {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
        // Four times the clip's furthest coordinate, and at least 4, so the clipping quad reaches
        // past the whole clip in every direction; e.g. a clip of 0..100 gives 400.
        const double big = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2), 1.0}) * 4;
        // u is the unit direction and n its normal; the quad spans s0..s1 along u and ±big along
        // n. E.g. from (0,0) to (0,20) with only extendAfter: s0 = 0 and s1 = 20 + big, so nothing
        // above y = 0 is painted.
        const double len = std::hypot(dx, dy), ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
        const double s0 = extendBefore ? -big : 0, s1 = extendAfter ? len + big : len;
        cairo_move_to(cr_, start.x + ux * s0 + nx * big, start.y + uy * s0 + ny * big);
        cairo_line_to(cr_, start.x + ux * s1 + nx * big, start.y + uy * s1 + ny * big);
        cairo_line_to(cr_, start.x + ux * s1 - nx * big, start.y + uy * s1 - ny * big);
        cairo_line_to(cr_, start.x + ux * s0 - nx * big, start.y + uy * s0 - ny * big);
        cairo_close_path(cr_);
        cairo_clip(cr_);
    }
    cairo_set_source(cr_, p);
    cairo_paint(cr_);
    cairo_restore(cr_);
    // Freed after restore has taken it out as the source.
    cairo_pattern_destroy(p);
}

void UIGraphicsContext::drawImage(const UIImage* image, CGPoint at, float alpha) {
    if (!image) return;
    // Drawn at the image's size() in points, not at its pixel size.
    drawImage(image, CGRect{at, image->size()}, alpha);
}

void UIGraphicsContext::drawImage(const UIImage* image, CGRect rect, float alpha) {
    if (!image) return;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    // Empty or oversized images and zero-area targets are skipped without drawing.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // A failed surface is destroyed and nothing is drawn.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return cairo_surface_destroy(s);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // cairo's ARGB32 pixels are native-endian 32-bit words, so each pixel is written as one
        // word with alpha in the top byte. Rows start at the stride, which may exceed w*4.
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < w; ++x) {
            const UIColor c = image->pixelAt(x, y);  // premultiplied
            // Components are already premultiplied, as cairo expects, and are rounded to 0..255;
            // e.g. 0.5 becomes 128.
            auto q = [](float v) { return std::uint32_t(std::clamp(int(std::lround(v * 255)), 0, 255)); };
            row[x] = (q(c.a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    cairo_translate(cr_, rect.origin.x, rect.origin.y);
    // Maps the pixel grid onto the rect, e.g. a 64-pixel image into a 32-point rect at factor 0.5.
    cairo_scale(cr_, rect.size.width / w, rect.size.height / h);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // Alpha is clamped to 0..1, and NaN is treated as 1.
    cairo_paint_with_alpha(cr_, std::clamp(finiteOr(alpha, 1), 0.0f, 1.0f));
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

CGSize UIGraphicsContext::drawText(const std::string& text, CGRect rect, const UIFont& font, UIColor color,
                                   UITextAlignment alignment) {
    // NaN rect sides fail the > 0 tests, so nothing is drawn.
    if (text.empty() || !(rect.size.width > 0) || !(rect.size.height > 0)) return CGSizeZero;
    // Layout works in pixels: the font is made at scale_ times its size, and the width is
    // multiplied by scale_.
    const auto f = safeFont(font).cgFont(scale_);
    if (!f) return CGSizeZero;
    TextBlock block = layoutText(*f, text, rect.size.width * scale_, 0, UILineBreakMode::WordWrap);
    // The number of lines that fit the rect's pixel height, at least one; e.g. height 30 at scale
    // 2 with 18-pixel lines gives 60/18 = 3, and further lines are cut.
    const int fit = std::max(1, int(rect.size.height * scale_) / std::max(1, block.lineHeight));
    if (int(block.lines.size()) > fit) block.lines.resize(std::size_t(fit));
    const int boxW = std::min(kMaxSide, int(std::ceil(rect.size.width * scale_)));
    // Widening the block to the rect's pixel width lets alignment place lines across the whole
    // rect rather than within the longest line.
    block.width = std::max(block.width, boxW);
    cg::GrayBitmap cov = drawTextBlock(*f, block, alignment);
    if (cov.width <= 0 || cov.height <= 0 || cov.width > kMaxSide || cov.height > kMaxSide) return CGSizeZero;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, cov.width, cov.height);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(mask);
        unsigned char* data = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        // Copied row by row because the A8 surface rows are padded to its stride, while the
        // coverage rows are packed at cov.width.
        for (int y = 0; y < cov.height; ++y)
            std::copy_n(cov.pixels.data() + std::size_t(y) * std::size_t(cov.width), cov.width,
                        data + std::size_t(y) * std::size_t(stride));
        cairo_surface_mark_dirty(mask);
        cairo_save(cr_);
        cairo_translate(cr_, rect.origin.x, rect.origin.y);
        // The mask is in pixels, so the device scale is undone after moving to the rect's origin;
        // the colour is then painted through the mask's coverage.
        cairo_scale(cr_, 1.0 / scale_, 1.0 / scale_);
        setSource(cr_, color);
        cairo_mask_surface(cr_, mask, 0, 0);
        cairo_restore(cr_);
    }
    cairo_surface_destroy(mask);
    // Laid out again with fit passed in place of 0, and converted back to points by dividing by
    // scale_.
    TextBlock measured = layoutText(*f, text, rect.size.width * scale_, fit, UILineBreakMode::WordWrap);
    return CGSizeMake(float(measured.width) / scale_, float(measured.height()) / scale_);
}

CGSize UIGraphicsContext::sizeOfText(const std::string& text, const UIFont& font, CGSize constraint) {
    if (text.empty()) return CGSizeZero;
    const auto f = safeFont(font).cgFont(1);
    if (!f) return CGSizeZero;
    // Measured at scale 1, so the result is in points; a non-finite width is passed as 0.
    TextBlock block = layoutText(*f, text, std::isfinite(constraint.width) ? constraint.width : 0, 0,
                                 UILineBreakMode::WordWrap);
    // Only a positive, finite height limits the lines; e.g. height 40 with 18-point lines keeps 2
    // at most.
    if (constraint.height > 0 && std::isfinite(constraint.height) && block.lineHeight > 0) {
        const int fit = std::max(1, int(constraint.height) / block.lineHeight);
        if (int(block.lines.size()) > fit) block.lines.resize(std::size_t(fit));
    }
    return CGSizeMake(float(block.width), float(block.height()));
}

// ---- the view

void UIDrawnView::setNeedsDisplay() {
    // Marks the image out of date so the next renderIfNeeded draws it, then asks UIView for a
    // frame.
    dirty_ = true;
    UIView::setNeedsDisplay();
}

void UIDrawnView::boundsSizeDidChange(CGSize oldSize) {
    dirty_ = true;
    UIView::boundsSizeDidChange(oldSize);
}

void UIDrawnView::renderIfNeeded(float scale) {
    const CGSize size = bounds().size;
    // Skipped when nothing changed; the first call always draws, because dirty_ starts true.
    if (!dirty_ && renderedScale_ == scale && CGSizeEqualToSize(renderedSize_, size)) return;
    dirty_ = false;
    renderedScale_ = scale;
    renderedSize_ = size;
    // Any new render makes drawContent upload again.
    uploaded_ = false;
    // Pixel sides round up, e.g. 10.3 points at scale 2 gives 21 pixels, capped at kMaxSide;
    // non-finite or negative sizes give 0.
    const int w = std::min(kMaxSide, int(std::ceil(std::max(0.0f, finiteOr(size.width, 0)) * scale)));
    const int h = std::min(kMaxSide, int(std::ceil(std::max(0.0f, finiteOr(size.height, 0)) * scale)));
    width_ = w, height_ = h;
    pixels_.clear();
    // With a zero side, pixels_ stays empty and drawContent draws nothing.
    if (w <= 0 || h <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        width_ = height_ = 0;
        return;
    }
    cairo_t* cr = cairo_create(s);
    // drawRect works in points, and this scale maps them to pixels.
    cairo_scale(cr, scale, scale);
    UIGraphicsContext g(cr, scale);
    // Counts only drawings that actually ran, not skipped calls.
    ++drawCount_;
    drawRect(g, CGRectMake(0, 0, size.width, size.height));
    // The context is destroyed and the surface flushed before its memory is read.
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    pixels_.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* out = pixels_.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            // Each native-endian ARGB word becomes the bytes R, G, B, A, still premultiplied.
            out[x * 4 + 0] = std::uint8_t(p >> 16), out[x * 4 + 1] = std::uint8_t(p >> 8);
            out[x * 4 + 2] = std::uint8_t(p), out[x * 4 + 3] = std::uint8_t(p >> 24);
        }
    }
    cairo_surface_destroy(s);
}

void UIDrawnView::drawContent(UIRenderer& renderer) {
    renderIfNeeded(renderer.scale());
    if (pixels_.empty()) return;
    // A texture that is no longer valid is uploaded again from the kept pixels.
    if (!uploaded_ || !texture_.isValid()) {
        texture_.uploadRGBA(pixels_.data(), width_, height_);
        uploaded_ = true;
    }
    if (!texture_.isValid()) return;
    const CGRect b = presentationBounds();
    // Draws the whole image onto a rect of its pixel size divided by the render scale. Because of
    // rounding up, it can reach slightly past the bounds: 21 pixels at scale 2 is 10.5 points
    // against bounds of 10.3.
    renderer.drawTexture(texture_, CGRectMake(0, 0, float(width_), float(height_)),
                         CGRectMake(b.origin.x, b.origin.y, float(width_) / renderedScale_,
                                    float(height_) / renderedScale_));
}

}  // namespace uikit
