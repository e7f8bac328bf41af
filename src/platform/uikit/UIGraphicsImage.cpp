/*
 * Turns code-drawn pictures into UIImages and reads a UIImage's pixels back out. imageFromDrawing
 * makes an ARGB32 cairo surface sized in pixels and lets the callback draw in points through a
 * UIGraphicsContext. It then repacks cairo's native-endian words into the premultiplied RGBA byte
 * order that UIImage::imageWithImage takes. pixelsOfImage goes the other way, through
 * UIImage::pixelAt.
 */
#include "platform/uikit/UIGraphicsImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {
// Largest pixel width or height imageFromDrawing will allocate; 2100 points at scale 2 is 4200
// pixels and gives nullptr.
constexpr int kMaxSide = 4096;
}

ns::Ref<UIImage> imageFromDrawing(CGSize size, float scale, const std::function<void(UIGraphicsContext&)>& draw) {
    if (!std::isfinite(scale) || scale <= 0 || !std::isfinite(size.width) || !std::isfinite(size.height)) return {};
    // Pixel sizes round up, so 40.2 points at scale 2 become 81 pixels; negative sizes clamp to 0
    // and are refused below.
    const int w = int(std::ceil(std::max(0.0f, size.width) * scale));
    const int h = int(std::ceil(std::max(0.0f, size.height) * scale));
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return {};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
        // The block ends the wrapper's lifetime before cairo_destroy frees the cairo_t it was
        // given.
        UIGraphicsContext g(cr, scale);
        if (draw) draw(g);
    }
    cairo_destroy(cr);
    // Flushing brings the surface memory up to date before it is read directly.
    cairo_surface_flush(s);
    cg::Image image;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.alphaInfo = cg::AlphaInfo::PremultipliedLast;
    image.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are read at cairo's stride, which can be wider than w*4; each 32-bit word holds
        // premultiplied alpha in its top byte, then red, green and blue.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* out = image.pixels.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            out[x * 4 + 0] = std::uint8_t(p >> 16), out[x * 4 + 1] = std::uint8_t(p >> 8);
            out[x * 4 + 2] = std::uint8_t(p), out[x * 4 + 3] = std::uint8_t(p >> 24);
        }
    }
    cairo_surface_destroy(s);
    return ns::Ref<UIImage>(UIImage::imageWithImage(image, scale));
}

cg::Image pixelsOfImage(const UIImage* image) {
    cg::Image out;
    if (!image) return out;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    if (w <= 0 || h <= 0) return out;
    out.width = std::uint32_t(w);
    out.height = std::uint32_t(h);
    out.alphaInfo = cg::AlphaInfo::PremultipliedLast;
    out.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
    // pixelAt gives components in 0..1; each is rounded back to a byte and clamped, so 0.5 becomes
    // 128.
    auto q = [](float v) { return std::uint8_t(std::clamp(int(std::lround(v * 255)), 0, 255)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UIColor c = image->pixelAt(x, y);
            std::uint8_t* o = out.pixels.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            o[0] = q(c.r), o[1] = q(c.g), o[2] = q(c.b), o[3] = q(c.a);
        }
    return out;
}

}  // namespace uikit
