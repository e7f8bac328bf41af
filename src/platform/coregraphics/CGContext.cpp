/*
 * Draws filled polygons and glyph outlines into a bitmap with FreeType's anti-aliasing rasteriser.
 * Each shape is mapped through the current transform to device coordinates, turned into an
 * FT_Outline in 26.6 fixed point and passed to render, which blends the fill colour into the
 * pixels through the spans callback. saveGState and restoreGState push and pop the graphics state
 * (transform, fill, font) as a value; the text matrix lies outside it and advances with each
 * showGlyphs. A per-thread stack of referenced contexts supplies the current context.
 */
#include "platform/coregraphics/CGContext.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/coregraphics/CGFreeType.h"
#include FT_OUTLINE_H

// Points map as x' = a·x + c·y + tx and y' = b·x + d·y + ty.
struct CGContext::Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // this first, then `next`.
    Affine then(const Affine& n) const {
        // Composition in application order: a translation by (5, 0) followed by a scale of 2 gives
        // tx = 10.
        return Affine{a * n.a + b * n.c,       a * n.b + b * n.d,       c * n.a + d * n.c,
                      c * n.b + d * n.d,       tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    static Affine of(const CGAffineTransform& t) { return Affine{t.a, t.b, t.c, t.d, t.tx, t.ty}; }
};

namespace {

// Device coordinates are kept far inside what FreeType's 26.6 numbers and
// the rasteriser's arithmetic hold; a shape this far off the bitmap draws
// nothing anyway.
constexpr double kCoordinateLimit = double(1 << 22);

// Clamped, then rounded to the nearest 1/64: 1.5 becomes 96.
FT_Pos toF26Dot6(double v) { return FT_Pos(std::lround(std::clamp(v, -kCoordinateLimit, kCoordinateLimit) * 64.0)); }

// Everything the spans callback needs, passed to it through the user pointer; rgba selects 4-byte
// pixels over 1-byte grey.
struct Blend {
    std::uint8_t* data;
    int height;
    int bytesPerRow;
    bool rgba;
    unsigned color[3];  // 0..255, straight
    unsigned alpha;     // 0..255
};

// A rounded weighted average: sa 255 gives src, 0 gives dst, and src 255, dst 0, sa 128 gives
// (32640 + 127) / 255 = 128.
inline std::uint8_t mix(unsigned src, unsigned dst, unsigned sa) {
    return std::uint8_t((src * sa + dst * (255 - sa) + 127) / 255);
}

// Called by FreeType with the covered runs of one scanline.
void spans(int y, int count, const FT_Span* span, void* user) {
    const Blend& b = *static_cast<const Blend*>(user);
    // FreeType's y grows upward from the bottom row; rows outside the bitmap are dropped.
    if (y < 0 || y >= b.height) return;
    // Rows are flipped: with height 10, y = 0 is memory row 9, the last.
    std::uint8_t* row = b.data + std::ptrdiff_t(b.height - 1 - y) * b.bytesPerRow;
    for (int i = 0; i < count; ++i) {
        // Coverage is scaled by the fill alpha: alpha 128 at full coverage gives 128.
        const unsigned sa = (b.alpha * span[i].coverage + 127) / 255;
        if (sa == 0) continue;
        const int x0 = span[i].x;
        // The x range stays inside the row only because render asks FreeType to clip spans to the
        // bitmap.
        const int x1 = x0 + span[i].len;
        if (b.rgba) {
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* p = row + std::ptrdiff_t(x) * 4;
                p[0] = mix(b.color[0], p[0], sa);
                p[1] = mix(b.color[1], p[1], sa);
                p[2] = mix(b.color[2], p[2], sa);
                // With the colour weighted by sa this is source-over for premultiplied pixels, and
                // alpha moves toward opaque.
                p[3] = mix(255, p[3], sa);
            }
        } else {
            // Grey pixels take the luminance that render puts in color[0].
            for (int x = x0; x < x1; ++x) row[x] = mix(b.color[0], row[x], sa);
        }
    }
}

float unit(CGFloat v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// lround rounds half away from zero: 0.5 gives 127.5, which becomes 128.
unsigned byteOf(float v) { return unsigned(std::lround(unit(v) * 255.0f)); }

}  // namespace

// Returns null for sides outside 1..kMaxSide or rows too short for the pixels; a bytesPerRow of 0
// means tightly packed only when the context allocates the buffer.
CGContext* CGContext::createBitmap(void* data, int width, int height, int bytesPerRow, CGBitmapFormat format) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    const int pixel = format == CGBitmapFormat::Gray8 ? 1 : 4;
    if (bytesPerRow == 0 && !data) bytesPerRow = width * pixel;
    if (bytesPerRow < width * pixel) return nullptr;
    auto* context = new CGContext();
    context->width_ = width;
    context->height_ = height;
    context->bytesPerRow_ = bytesPerRow;
    context->format_ = format;
    if (data) {
        // The caller's buffer is not copied or owned, so it must outlive the context.
        context->data_ = static_cast<std::uint8_t*>(data);
    } else {
        // Multiplied in size_t so a large row times height cannot overflow int; the buffer starts
        // zeroed.
        context->owned_.assign(std::size_t(bytesPerRow) * std::size_t(height), 0);
        context->data_ = context->owned_.data();
    }
    return context;
}

CGContext::~CGContext() = default;

void CGContext::saveGState() { saved_.push_back(state_); }

void CGContext::restoreGState() {
    // A restore without a matching save is ignored.
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) { state_.ctm = CGAffineTransformTranslate(state_.ctm, tx, ty); }
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) { state_.ctm = CGAffineTransformScale(state_.ctm, sx, sy); }
void CGContext::rotateCTM(CGFloat angle) { state_.ctm = CGAffineTransformRotate(state_.ctm, angle); }
// t acts on user coordinates before the existing transform, so it works in the current user space.
void CGContext::concatCTM(CGAffineTransform t) { state_.ctm = CGAffineTransformConcat(t, state_.ctm); }

void CGContext::setGrayFillColor(CGFloat gray, CGFloat alpha) { setRGBFillColor(gray, gray, gray, alpha); }

void CGContext::setRGBFillColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    state_.fill[0] = unit(red);
    state_.fill[1] = unit(green);
    state_.fill[2] = unit(blue);
    state_.fill[3] = unit(alpha);
}

void CGContext::setFillColorWithColor(const CGColor* color) {
    // A null colour leaves the fill unchanged.
    if (color) setRGBFillColor(color->red(), color->green(), color->blue(), color->alpha());
}

// rgba must hold four values.
void CGContext::getFillColor(CGFloat rgba[4]) const { std::copy(state_.fill, state_.fill + 4, rgba); }

void CGContext::setFont(CGFont* font) { state_.font = font; }
void CGContext::setFontSize(CGFloat size) { state_.fontSize = size; }
// The text matrix is not part of state_, so saving and restoring leaves it alone.
void CGContext::setTextMatrix(CGAffineTransform matrix) { textMatrix_ = matrix; }
// Only the translation is replaced; the rest of the text matrix stays.
void CGContext::setTextPosition(CGFloat x, CGFloat y) {
    textMatrix_.tx = x;
    textMatrix_.ty = y;
}

// All four corners are transformed so that a rotated or sheared rectangle fills as the right
// quadrilateral.
void CGContext::fillRect(CGRect rect) {
    const Affine m = Affine::of(state_.ctm);
    const double x0 = rect.origin.x, y0 = rect.origin.y;
    const double x1 = x0 + double(rect.size.width), y1 = y0 + double(rect.size.height);
    double corners[4][2];
    const double user[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = m.a * user[i][0] + m.c * user[i][1] + m.tx;
        corners[i][1] = m.b * user[i][0] + m.d * user[i][1] + m.ty;
    }
    fillPolygon(corners, 4);
}

void CGContext::fillPolygon(const double (*points)[2], int count) {
    // The outline lives in fixed arrays of 8 points; any other count draws nothing.
    if (count < 3 || count > 8) return;
    FT_Vector vectors[8];
    char tags[8];
    using Contour = std::remove_pointer_t<decltype(FT_Outline::contours)>;
    // One closed contour ending at the last point; every point is on the curve, so the edges are
    // straight.
    Contour end = Contour(count - 1);
    for (int i = 0; i < count; ++i) {
        // A single non-finite point drops the whole polygon.
        if (!std::isfinite(points[i][0]) || !std::isfinite(points[i][1])) return;
        vectors[i] = FT_Vector{toF26Dot6(points[i][0]), toF26Dot6(points[i][1])};
        tags[i] = FT_CURVE_TAG_ON;
    }
    FT_Outline outline{};
    outline.n_contours = 1;
    outline.n_points = decltype(outline.n_points)(count);
    outline.points = vectors;
    outline.tags = tags;
    outline.contours = &end;
    outline.flags = FT_OUTLINE_NONE;

    render(outline);
}

void CGContext::renderPath(const cg::GlyphPath& path, const Affine& m) {
    if (path.empty()) return;
    // Cull glyphs whose box misses the bitmap.
    const double box[4][2] = {{double(path.xMin), double(path.yMin)},
                              {double(path.xMax), double(path.yMin)},
                              {double(path.xMin), double(path.yMax)},
                              {double(path.xMax), double(path.yMax)}};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const auto& p : box) {
        const double x = m.a * p[0] + m.c * p[1] + m.tx, y = m.b * p[0] + m.d * p[1] + m.ty;
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Culled only when the transformed box lies wholly outside 0..width by 0..height; transforming
    // all four corners also covers rotation.
    if (maxX < 0 || maxY < 0 || minX > width_ || minY > height_) return;

    std::vector<FT_Vector> points(path.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = path.points[i].x, y = path.points[i].y;
        points[i] = FT_Vector{toF26Dot6(m.a * x + m.c * y + m.tx), toF26Dot6(m.b * x + m.d * y + m.ty)};
    }
    using Contour = std::remove_pointer_t<decltype(FT_Outline::contours)>;
    // Contour end indices are converted to FreeType's own index type.
    std::vector<Contour> contours(path.contourEnds.begin(), path.contourEnds.end());
    // Copied because FT_Outline takes a writable tags pointer.
    std::vector<char> tags(path.tags);
    FT_Outline outline{};
    outline.n_contours = decltype(outline.n_contours)(contours.size());
    outline.n_points = decltype(outline.n_points)(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    // A mirroring transform reverses the contours' direction; FreeType's
    // non-zero fill does not mind.
    outline.flags = FT_OUTLINE_NONE;

    render(outline);
}

void CGContext::render(FT_Outline& outline) {
    Blend blend{data_, height_, bytesPerRow_, format_ == CGBitmapFormat::RGBA8Premultiplied, {}, byteOf(state_.fill[3])};
    // A fully transparent fill draws nothing.
    if (blend.alpha == 0) return;
    if (blend.rgba) {
        for (int i = 0; i < 3; ++i) blend.color[i] = byteOf(state_.fill[i]);
    } else {
        // A colour on a grey context: its luminance.
        blend.color[0] = byteOf(0.299f * state_.fill[0] + 0.587f * state_.fill[1] + 0.114f * state_.fill[2]);
    }
    FT_Raster_Params params{};
    params.source = &outline;
    // DIRECT hands spans to the callback instead of a target bitmap, and CLIP with clip_box keeps
    // every span inside the bitmap.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = spans;
    params.user = &blend;
    params.clip_box = FT_BBox{0, 0, width_, height_};
    // The library is shared, so rendering is serialised; without a library nothing is drawn.
    std::lock_guard lock(cg::detail::freeTypeLock());
    if (FT_Library library = cg::detail::freeTypeLibrary()) FT_Outline_Render(library, &outline, &params);
}

void CGContext::showGlyphsAtPoint(CGFloat x, CGFloat y, const CGGlyph* glyphs, std::size_t count) {
    setTextPosition(x, y);
    showGlyphs(glyphs, count);
}

void CGContext::showGlyphs(const CGGlyph* glyphs, std::size_t count) {
    CGFont* font = state_.font.get();
    if (!font || count == 0 || !glyphs) return;
    // Converts design units to text space: size 12 with 1000 units per em gives 0.012.
    const double scale = double(state_.fontSize) / double(font->unitsPerEm());
    // Design units -> text space (scale, then the pen along x) -> user space
    // (the text matrix, its translation being the text position) -> device.
    const Affine textToDevice = Affine::of(textMatrix_).then(Affine::of(state_.ctm));
    double penX = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int advance = 0;
        // Advances are fetched one glyph at a time, in design units.
        font->getGlyphAdvances(std::span<const CGGlyph>(glyphs + i, 1), std::span<int>(&advance, 1));
        // Other drawing modes draw nothing but still move the pen.
        if (state_.textMode == CGTextDrawingMode::Fill) {
            if (const cg::GlyphPath* path = font->glyphPath(glyphs[i]))
                renderPath(*path, Affine{scale, 0, 0, scale, penX, 0}.then(textToDevice));
        }
        penX += double(advance) * scale;
    }
    // The new text position: the pen moved along the text matrix.
    textMatrix_.tx = CGFloat(double(textMatrix_.tx) + double(textMatrix_.a) * penX);
    textMatrix_.ty = CGFloat(double(textMatrix_.ty) + double(textMatrix_.b) * penX);
}

namespace cg {

namespace {
// Each thread has its own stack, and each Ref keeps its context alive while it is pushed.
thread_local std::vector<ns::Ref<CGContext>> contextStack;
}

void pushContext(CGContext* context) { contextStack.emplace_back(context); }

void popContext() {
    // Popping an empty stack is ignored.
    if (!contextStack.empty()) contextStack.pop_back();
}

CGContext* currentContext() { return contextStack.empty() ? nullptr : contextStack.back().get(); }

}  // namespace cg
