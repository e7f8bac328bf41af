// CGContext: the Core Graphics stand-in's bitmap context, what text and
// simple shapes are drawn into before they become a texture.
//
// Pixel formats: 8-bit grey without alpha (one byte a pixel) and 32-bit RGBA
// with premultiplied alpha (bytes R, G, B, A). Rows are stored top row first,
// `bytesPerRow` apart. Device space is Core Graphics': origin at the bottom
// left, y up, one unit a pixel. The current transformation matrix (CTM) maps
// user space to device space; callers that want y down translate by the
// height and scale by (1, -1), as the engine's text textures do.
//
// Drawing covers pixels by area (anti-aliased, FreeType's rasteriser) and
// blends the fill colour over what is there ("normal" blending):
//   grey:  d = g·a·c + d·(1 − a·c)
//   RGBA:  d = C·a·c + d·(1 − a·c) per channel, alpha likewise,
// with c the pixel's coverage, a the fill alpha and C a colour component.
//
// Graphics state (saveGState / restoreGState): CTM, fill colour, font, font
// size and text drawing mode. As in Core Graphics the text matrix and the
// text position are not part of it.
//
// Text: showGlyphsAtPoint draws glyphs by index with the current font and
// size, the first glyph's origin at the point in text space; each glyph's
// origin is the previous one's moved by its design advance x size / units
// per em, so drawn widths equal widths measured from the same advances.
// Glyph outlines are unhinted. The text matrix (linear part) turns text space
// before the CTM; (1, 0, 0, -1, 0, 0) makes glyphs upright in a y-down CTM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGFont.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

struct FT_Outline_;

enum class CGBitmapFormat { Gray8, RGBA8Premultiplied };

// Fill draws glyphs; Invisible moves the text position only.
enum class CGTextDrawingMode { Fill = 0, Invisible = 3 };

class CGContext : public ns::Object {
public:
    // Larger bitmaps are refused.
    static constexpr int kMaxSide = 16384;

    // An owned (+1) context drawing into `data` (not owned, at least
    // bytesPerRow x height bytes), or into a zero-filled buffer of its own
    // when data is null (bytesPerRow 0 = tightly packed). Null for sides
    // below 1 or above kMaxSide, or rows shorter than a pixel row.
    static CGContext* createBitmap(void* data, int width, int height, int bytesPerRow, CGBitmapFormat format);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }
    CGBitmapFormat format() const { return format_; }
    std::uint8_t* data() const { return data_; }

    void saveGState();
    // Does nothing when nothing was saved.
    void restoreGState();

    // Each puts its operation before the current CTM (as Core Graphics does).
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(CGAffineTransform transform);
    CGAffineTransform getCTM() const { return state_.ctm; }

    void setGrayFillColor(CGFloat gray, CGFloat alpha);
    void setRGBFillColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // Null leaves the fill colour as it is.
    void setFillColorWithColor(const CGColor* color);
    // The current fill colour (red, green, blue, alpha; a grey as r = g = b).
    void getFillColor(CGFloat rgba[4]) const;

    void fillRect(CGRect rect);

    void setFont(CGFont* font);
    CGFont* font() const { return state_.font.get(); }
    void setFontSize(CGFloat size);
    CGFloat fontSize() const { return state_.fontSize; }
    void setTextMatrix(CGAffineTransform matrix);
    CGAffineTransform getTextMatrix() const { return textMatrix_; }
    void setTextPosition(CGFloat x, CGFloat y);
    CGPoint getTextPosition() const { return CGPoint{textMatrix_.tx, textMatrix_.ty}; }
    void setTextDrawingMode(CGTextDrawingMode mode) { state_.textMode = mode; }

    // Draws the glyphs from the text position; moves it past the last one.
    void showGlyphs(const CGGlyph* glyphs, std::size_t count);
    void showGlyphsAtPoint(CGFloat x, CGFloat y, const CGGlyph* glyphs, std::size_t count);

protected:
    ~CGContext() override;

private:
    struct State {
        CGAffineTransform ctm = CGAffineTransformIdentity;
        CGFloat fill[4] = {0, 0, 0, 1};
        ns::Ref<CGFont> font;
        CGFloat fontSize = 0;
        CGTextDrawingMode textMode = CGTextDrawingMode::Fill;
    };
    struct Affine;  // double-precision transform used while drawing
    CGContext() = default;
    void fillPolygon(const double (*points)[2], int count);  // at most 8 points
    void renderPath(const cg::GlyphPath& path, const Affine& transform);
    void render(FT_Outline_& outline);  // in the fill colour, under FreeType's lock

    std::uint8_t* data_ = nullptr;
    std::vector<std::uint8_t> owned_;
    int width_ = 0, height_ = 0, bytesPerRow_ = 0;
    CGBitmapFormat format_ = CGBitmapFormat::Gray8;
    State state_;
    std::vector<State> saved_;
    CGAffineTransform textMatrix_ = CGAffineTransformIdentity;
};

namespace cg {

// The current graphics context of this thread, as the platform's drawing
// sees it (its push / pop / current-context calls end here). Pushing retains
// the context until it is popped; popping an empty stack does nothing.
void pushContext(CGContext* context);
void popContext();
// The innermost pushed context, or null.
CGContext* currentContext();

}  // namespace cg
