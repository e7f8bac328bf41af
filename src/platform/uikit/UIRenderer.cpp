/*
 * Wraps GL textures and draws the interface with OpenGL ES 1 client arrays in a y-down point
 * space. Each texture records the surface serial that beginSurface set when it was uploaded, and
 * it counts as valid only while that serial is still current. A UIRenderer saves the GL state it
 * changes in take() and restores it in give(). In between, it batches untextured triangles with
 * per-vertex premultiplied colours. The batch is flushed before a texture draw, a clip change or
 * give(), so the drawing order is kept.
 */
#include "platform/uikit/UIRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/eagl/GLSurface.h"

namespace uikit {
namespace {

// Set by beginSurface. While it is 0, no texture is valid.
std::uint64_t gSurfaceSerial = 0;
// Counts names made by upload and not yet released by reset. A name left to another context is
// still uncounted.
std::atomic<std::size_t> gLiveTextures{0};

// The smallest power of two that is at least v: 100 gives 128, and 1 or less gives 1.
int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}


}  // namespace

// ---- UITexture ---------------------------------------------------------------------------

UITexture::~UITexture() { reset(); }

std::uint64_t UITexture::currentSurfaceSerial() { return gSurfaceSerial; }
std::size_t UITexture::liveCount() { return gLiveTextures.load(); }

// False after a surface change or when no surface is begun, even if a name is held.
bool UITexture::isValid() const { return name_ != 0 && serial_ == gSurfaceSerial && gSurfaceSerial != 0; }

void UITexture::reset() {
    if (name_ != 0) {
        // A name of another surface's context means something else (or
        // nothing) in the current one: leave it to its context.
        if (serial_ == gSurfaceSerial) glDeleteTextures(1, &name_);
        --gLiveTextures;
    }
    name_ = 0;
    serial_ = 0;
}

// Rows must be tightly packed, width × 4 bytes each.
void UITexture::uploadRGBA(const std::uint8_t* pixels, int width, int height) {
    upload(GL_RGBA, pixels, width, height, 4);
}

// Each coverage byte becomes both luminance and alpha, a premultiplied white texel that the tint
// scales. Only bitmap.pixels.size() pixels are copied, and the rest stay 0.
void UITexture::uploadCoverage(const cg::GrayBitmap& bitmap) {
    std::vector<std::uint8_t> la(std::size_t(std::max(bitmap.width, 0)) * std::size_t(std::max(bitmap.height, 0)) * 2);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) la[2 * i] = la[2 * i + 1] = bitmap.pixels[i];
    upload(GL_LUMINANCE_ALPHA, la.data(), bitmap.width, bitmap.height, 2);
}

// Sizes below 1 become 1. With null pixels the texture is all zero. Example: 100×50 pads to
// 128×64, giving maxS 0.78125 and maxT 0.78125.
void UITexture::upload(GLenum format, const std::uint8_t* pixels, int width, int height, int bpp) {
    reset();
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int potW = nextPowerOfTwo(width), potH = nextPowerOfTwo(height);
    // The padding repeats the last column and row once, so that a stretched
    // picture does not fade into the padding at its edges.
    std::vector<std::uint8_t> padded(std::size_t(potW) * std::size_t(potH) * std::size_t(bpp), 0);
    const std::size_t srcStride = std::size_t(width) * std::size_t(bpp);
    const std::size_t dstStride = std::size_t(potW) * std::size_t(bpp);
    if (pixels) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(padded.data() + std::size_t(y) * dstStride, pixels + std::size_t(y) * srcStride, srcStride);
            // The last pixel of the row is copied into the first padding column.
            if (potW > width)
                std::memcpy(padded.data() + std::size_t(y) * dstStride + srcStride,
                            pixels + std::size_t(y) * srcStride + srcStride - std::size_t(bpp), std::size_t(bpp));
        }
        // The last row, including its padded column, is copied into the first padding row.
        if (potH > height)
            std::memcpy(padded.data() + std::size_t(height) * dstStride,
                        padded.data() + std::size_t(height - 1) * dstStride, dstStride);
    }
    GLint previous = 0;
    // The caller's bound texture is saved here and rebound afterwards.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &name_);
    ++gLiveTextures;
    glBindTexture(GL_TEXTURE_2D, name_);
    // Rows of width × bpp bytes need not be multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), potW, potH, 0, format, GL_UNSIGNED_BYTE, padded.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    width_ = width;
    height_ = height;
    maxS_ = float(width) / float(potW);
    maxT_ = float(height) / float(potH);
    // If no surface was begun this is 0, and the texture is never valid.
    serial_ = gSurfaceSerial;
}

// ---- UIRenderer ---------------------------------------------------------------------------------

// The colour goes to GL as a colour array (the same colour at every vertex),
// not as the current colour: a software renderer keeps the current colour
// among the fragment stage's constants and stores all of that state again
// whenever it changes.
void UIRenderer::setColor(UIColor c, std::size_t vertices) {
    // alpha_ scales every colour's alpha, and RGB is premultiplied to match the GL_ONE source
    // blend.
    const float a = std::clamp(c.a * alpha_, 0.f, 1.f);
    const GLfloat rgba[4] = {c.r * a, c.g * a, c.b * a, a};
    // colours_ is a member, so the array GL points at outlives this call until the draw reads it.
    colours_.resize(vertices * 4);
    for (std::size_t i = 0; i < vertices; ++i) std::copy(rgba, rgba + 4, colours_.begin() + std::ptrdiff_t(i * 4));
    glColorPointer(4, GL_FLOAT, 0, colours_.data());
}

// Must precede uploads and draws for a surface, so the textures' serials match it.
void UIRenderer::beginSurface(eagl::GLSurface* surface) { gSurfaceSerial = surface ? surface->serial() : 0; }

// Backing pixels per point: a 2048-pixel backing over 1024 points gives 2. Sizes below 1 count as
// 1 to avoid dividing by zero.
UIRenderer::UIRenderer(eagl::GLSurface* surface, CGSize pointSize) : surface_(surface), pointSize_(pointSize) {
    const float w = std::max(pointSize.width, 1.f), h = std::max(pointSize.height, 1.f);
    scale_ = float(surface->backingWidth()) / w;
    scaleY_ = float(surface->backingHeight()) / h;
    take();
}

UIRenderer::~UIRenderer() { give(); }

// Lets other GL code run in between. give() flushes and restores the saved state, and take() sets
// the renderer's state up again.
void UIRenderer::suspend() { give(); }
void UIRenderer::resume() { take(); }

void UIRenderer::take() {
    // A second take() without a give() would overwrite the saved state and push the matrices
    // twice.
    if (active_) return;
    active_ = true;
    SavedState& s = saved_;
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
    s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.boundTexture);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    glGetFloatv(GL_CURRENT_COLOR, s.color);

    glViewport(0, 0, surface_->backingWidth(), surface_->backingHeight());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Blending for premultiplied colours.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Top edge at 0, so y grows downward in points. The viewport scales points to backing pixels.
    glOrthof(0, pointSize_.width, pointSize_.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Re-applies the current clip stack, which matters on resume.
    applyScissor();
}

void UIRenderer::give() {
    if (!active_) return;
    // Batched triangles are drawn before the state they need is undone.
    flush();
    active_ = false;
    const SavedState& s = saved_;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Both matrices are popped, and then the caller's matrix mode is put back.
    glMatrixMode(GLenum(s.matrixMode));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    if (s.depth) glEnable(GL_DEPTH_TEST);
    if (!s.blend) glDisable(GL_BLEND);
    glBlendFunc(GLenum(s.blendSrc), GLenum(s.blendDst));
    glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
    if (s.scissor) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
    if (s.texture2D) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    // take() turned these two arrays on, so they are turned off only if they were off before.
    // drawTexture may have changed the texture-coordinate array, so it is set either way.
    if (!s.vertexArray) glDisableClientState(GL_VERTEX_ARRAY);
    if (!s.colorArray) glDisableClientState(GL_COLOR_ARRAY);
    if (s.texCoordArray) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, GLuint(s.boundTexture));
    glColor4f(s.color[0], s.color[1], s.color[2], s.color[3]);
}

// Applied to vertices when they are added, so triangles already batched keep their old transform.
void UIRenderer::setTransform(const CGAffineTransform& toWindow) { transform_ = toWindow; }

CGPoint UIRenderer::toWindow(float x, float y) const {
    return CGPointApplyAffineTransform(CGPointMake(x, y), transform_);
}

void UIRenderer::premultiplied(UIColor c, GLfloat rgba[4]) const {
    const float a = std::clamp(c.a * alpha_, 0.f, 1.f);
    rgba[0] = c.r * a, rgba[1] = c.g * a, rgba[2] = c.b * a, rgba[3] = a;
}

// Each vertex gets its own copy of the colour: 4 floats in batchColours_ per 2 in batchVertices_.
void UIRenderer::addTriangle(CGPoint a, CGPoint b, CGPoint c, const GLfloat rgba[4]) {
    for (const CGPoint& p : {a, b, c}) {
        batchVertices_.push_back(p.x);
        batchVertices_.push_back(p.y);
        batchColours_.insert(batchColours_.end(), rgba, rgba + 4);
    }
}

void UIRenderer::flush() {
    if (batchVertices_.empty()) return;
    // Batched triangles are untextured, and a previous drawTexture leaves texturing on.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, batchVertices_.data());
    glColorPointer(4, GL_FLOAT, 0, batchColours_.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(batchVertices_.size() / 2));
    batchVertices_.clear();
    batchColours_.clear();
}

void UIRenderer::fillRect(CGRect r, UIColor color) {
    // Fully transparent fills are skipped. Each drawn rect adds one to quads_.
    if (color.a * alpha_ <= 0) return;
    const float x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    GLfloat rgba[4];
    premultiplied(color, rgba);
    const CGPoint p00 = toWindow(x0, y0), p10 = toWindow(x1, y0), p01 = toWindow(x0, y1), p11 = toWindow(x1, y1);
    addTriangle(p00, p10, p01, rgba);
    addTriangle(p01, p10, p11, rgba);
    ++quads_;
}

namespace {
// The outline of a rounded rectangle, clockwise in y-down space.
std::vector<CGPoint> roundedOutline(CGRect r, float radius) {
    // The radius is clamped to half the shorter side. With a radius each corner gets 7 points (28
    // in all); with none, just the 4 corners. The corners run top-right, bottom-right,
    // bottom-left, top-left.
    radius = std::clamp(radius, 0.f, std::min(r.size.width, r.size.height) / 2);
    std::vector<CGPoint> pts;
    const int steps = radius > 0 ? 6 : 0;
    const float pi = 3.14159265f;
    const float cx[4] = {r.origin.x + r.size.width - radius, r.origin.x + r.size.width - radius, r.origin.x + radius,
                         r.origin.x + radius};
    const float cy[4] = {r.origin.y + radius, r.origin.y + r.size.height - radius, r.origin.y + r.size.height - radius,
                         r.origin.y + radius};
    const float start[4] = {-pi / 2, 0, pi / 2, pi};
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= steps; ++i) {
            const float a = start[corner] + (pi / 2) * (steps ? float(i) / float(steps) : 0);
            pts.push_back(CGPointMake(cx[corner] + radius * std::cos(a), cy[corner] + radius * std::sin(a)));
        }
    }
    return pts;
}
}  // namespace

void UIRenderer::fillRoundedRect(CGRect r, float radius, UIColor color) {
    if (radius <= 0) {
        fillRect(r, color);
        return;
    }
    // The outline is convex, so the triangle fan of fillPolygon covers it.
    fillPolygon(roundedOutline(r, radius), color);
}

void UIRenderer::strokeRoundedRect(CGRect r, float radius, float width, UIColor color) {
    if (color.a * alpha_ <= 0 || width <= 0) return;
    const std::vector<CGPoint> outer = roundedOutline(r, radius);
    const CGRect innerRect = CGRectMake(r.origin.x + width, r.origin.y + width, r.size.width - 2 * width,
                                        r.size.height - 2 * width);
    // The inner outline is inset by the stroke width, and its radius shrinks by the same amount.
    const std::vector<CGPoint> inner = roundedOutline(innerRect, std::max(radius - width, 0.f));
    // Pairing needs equal point counts. When radius > 0 but width ≥ radius, the inner outline has
    // 4 points against 28 and nothing is drawn.
    if (outer.size() != inner.size() || outer.empty()) return;
    // A strip around the outline: outer and inner points in turn.
    std::vector<CGPoint> strip;
    strip.reserve((outer.size() + 1) * 2);
    // Going to outer.size() inclusive wraps back to the first pair and closes the ring.
    for (std::size_t i = 0; i <= outer.size(); ++i) {
        const CGPoint& o = outer[i % outer.size()];
        const CGPoint& n = inner[i % inner.size()];
        strip.push_back(toWindow(o.x, o.y));
        strip.push_back(toWindow(n.x, n.y));
    }
    GLfloat rgba[4];
    premultiplied(color, rgba);
    // A strip emitted as separate triangles. Odd ones swap their first two points to keep one
    // winding, as GL_TRIANGLE_STRIP would.
    for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
        if (i % 2 == 0) addTriangle(strip[i], strip[i + 1], strip[i + 2], rgba);
        else addTriangle(strip[i + 1], strip[i], strip[i + 2], rgba);
    }
    ++quads_;
}

// A fan from the first point, so n points give n − 2 triangles. This is correct only for convex
// outlines.
void UIRenderer::fillPolygon(const std::vector<CGPoint>& points, UIColor color) {
    if (points.size() < 3 || color.a * alpha_ <= 0) return;
    GLfloat rgba[4];
    premultiplied(color, rgba);
    const CGPoint first = toWindow(points[0].x, points[0].y);
    CGPoint previous = toWindow(points[1].x, points[1].y);
    for (std::size_t i = 2; i < points.size(); ++i) {
        const CGPoint next = toWindow(points[i].x, points[i].y);
        addTriangle(first, previous, next, rgba);
        previous = next;
    }
    ++quads_;
}

void UIRenderer::drawTexture(const UITexture& texture, CGRect src, CGRect dst, UIColor tint) {
    if (!texture.isValid() || tint.a * alpha_ <= 0 || texture.width() <= 0 || texture.height() <= 0) return;
    // Converts source texture pixels to coordinates inside the unpadded area. With width 100 and
    // potW 128, src x 50 gives 50 × 0.78125 / 100 = 0.390625.
    const float sw = texture.maxS() / float(texture.width()), th = texture.maxT() / float(texture.height());
    const float s0 = src.origin.x * sw, s1 = (src.origin.x + src.size.width) * sw;
    const float t0 = src.origin.y * th, t1 = (src.origin.y + src.size.height) * th;
    const float x0 = dst.origin.x, y0 = dst.origin.y, x1 = x0 + dst.size.width, y1 = y0 + dst.size.height;
    const CGPoint p00 = toWindow(x0, y0), p10 = toWindow(x1, y0), p01 = toWindow(x0, y1), p11 = toWindow(x1, y1);
    const GLfloat v[8] = {p00.x, p00.y, p10.x, p10.y, p01.x, p01.y, p11.x, p11.y};
    const GLfloat t[8] = {s0, t0, s1, t0, s0, t1, s1, t1};
    // Drawn at once rather than batched, so the earlier triangles are flushed first to stay
    // beneath it.
    flush();
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture.name());
    setColor(tint, 4);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, t);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++quads_;
}

void UIRenderer::pushClip(CGRect rect) {
    flush();
    // Clips are kept in window points, each one intersected with the enclosing clip. A disjoint
    // rect gives zero size.
    CGRect r = CGRectApplyAffineTransform(rect, transform_);
    if (!clips_.empty()) {
        const CGRect& c = clips_.back();
        const float x0 = std::max(r.origin.x, c.origin.x), y0 = std::max(r.origin.y, c.origin.y);
        const float x1 = std::min(r.origin.x + r.size.width, c.origin.x + c.size.width);
        const float y1 = std::min(r.origin.y + r.size.height, c.origin.y + c.size.height);
        r = CGRectMake(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    }
    clips_.push_back(r);
    applyScissor();
}

void UIRenderer::popClip() {
    flush();
    // Popping an empty stack only re-applies the scissor, which leaves it off.
    if (!clips_.empty()) clips_.pop_back();
    applyScissor();
}

bool UIRenderer::clipIsEmpty() const {
    // False when there is no clip at all.
    return !clips_.empty() && (clips_.back().size.width <= 0 || clips_.back().size.height <= 0);
}

void UIRenderer::applyScissor() {
    // While suspended, only the stack changes. resume() calls take(), which applies it.
    if (!active_) return;
    if (clips_.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const CGRect& c = clips_.back();
    const float H = float(surface_->backingHeight());
    const int x0 = int(std::lround(c.origin.x * scale_));
    const int x1 = int(std::lround((c.origin.x + c.size.width) * scale_));
    const int yTop = int(std::lround(c.origin.y * scaleY_));
    const int yBottom = int(std::lround((c.origin.y + c.size.height) * scaleY_));
    glEnable(GL_SCISSOR_TEST);
    // Converts the y-down point rect to GL's bottom-left pixel origin. With a backing height of
    // 1536, scaleY_ 2, and a clip at y 10 of height 20: yTop is 20 and yBottom is 60, giving
    // scissor y 1476 and height 40.
    glScissor(x0, int(H) - yBottom, std::max(0, x1 - x0), std::max(0, yBottom - yTop));
}

}  // namespace uikit
