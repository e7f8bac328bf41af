// How views draw: OpenGL ES 1.1 into the device surface, in window points.
//
// A UIRenderer brackets one stretch of view drawing inside a frame. Its
// constructor notes the GL state it changes (viewport, depth test, blending,
// scissor, client arrays, texture binding, colour, both matrix stacks) and
// sets its own: an orthographic projection of the window in points with y
// down, no depth test, premultiplied-alpha blending. Its destructor (or
// finish()) puts everything back, so the engine draws before and after it as
// if nothing had happened.
//
// Few GL state changes per view: a software renderer pays for each one on
// the drawing thread. Views' transforms are applied here (the modelview
// stays the identity), colours go as colour arrays, and untextured shapes
// wait in one batch of triangles, drawn in order before the next picture,
// clip change or suspension.
//
// Textures: a UITexture is made for the surface whose frame is being drawn
// (GL names are per context). Each composed frame names its surface
// (beginSurface); a texture of another surface counts as gone and its owner
// makes it again from the pixels it keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGText.h"
#include "platform/eagl/GLES.h"
#include "platform/uikit/UIKitTypes.h"

namespace eagl {
class GLSurface;
}

namespace uikit {

class UITexture {
public:
    UITexture() = default;
    ~UITexture();
    UITexture(const UITexture&) = delete;
    UITexture& operator=(const UITexture&) = delete;

    // Whether the texture exists for the surface being drawn.
    bool isValid() const;
    // Premultiplied RGBA rows, top first.
    void uploadRGBA(const std::uint8_t* pixels, int width, int height);
    // Coverage as luminance + alpha (both the coverage): drawn with a colour,
    // it gives that colour at the coverage's strength.
    void uploadCoverage(const cg::GrayBitmap& bitmap);
    void reset();

    GLuint name() const { return name_; }
    int width() const { return width_; }  // of the content, in pixels
    int height() const { return height_; }
    float maxS() const { return maxS_; }
    float maxT() const { return maxT_; }

    // The surface serial textures are made for now (the last frame's).
    static std::uint64_t currentSurfaceSerial();
    // Counts of live GL texture names made here (tests, leaks).
    static std::size_t liveCount();

private:
    void upload(GLenum format, const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
    GLuint name_ = 0;
    int width_ = 0, height_ = 0;
    float maxS_ = 1, maxT_ = 1;
    std::uint64_t serial_ = 0;
};

class UIRenderer {
public:
    // Starts drawing into `surface`, whose full size shows the window of
    // `pointSize` (points); the surface's framebuffer must be bound.
    UIRenderer(eagl::GLSurface* surface, CGSize pointSize);
    ~UIRenderer();
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    // Marks `surface` as the one textures are made for; call at the start of
    // each composed frame.
    static void beginSurface(eagl::GLSurface* surface);

    // Gives the GL state back (also for the engine's part of a frame) and
    // takes it again.
    void suspend();
    void resume();

    // The transform of the view being drawn (its points -> window points)
    // and its opacity (its own times its ancestors').
    void setTransform(const CGAffineTransform& toWindow);
    const CGAffineTransform& transform() const { return transform_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    float alpha() const { return alpha_; }
    // Window points -> surface pixels.
    float scale() const { return scale_; }

    void fillRect(CGRect rect, UIColor color);
    void fillRoundedRect(CGRect rect, float radius, UIColor color);
    // An outline of the given width inside the rectangle.
    void strokeRoundedRect(CGRect rect, float radius, float width, UIColor color);
    // The part `source` (texture pixels) of the texture into `dest` (points
    // of the current view), tinted (white keeps the picture as it is).
    void drawTexture(const UITexture& texture, CGRect source, CGRect dest, UIColor tint = UIColor::whiteColor());
    void drawTexture(const UITexture& texture, CGRect dest, UIColor tint = UIColor::whiteColor()) {
        drawTexture(texture, CGRectMake(0, 0, float(texture.width()), float(texture.height())), dest, tint);
    }
    // A convex polygon (fan from the first point), points of the current view.
    void fillPolygon(const std::vector<CGPoint>& points, UIColor color);

    // Clipping to a rectangle of the current view (intersected with the
    // clip in force). Views turned by right angles keep rectangles upright,
    // so this is a scissor box.
    void pushClip(CGRect rect);
    void popClip();
    // The clip in force is empty: nothing drawn can show.
    bool clipIsEmpty() const;

    // Quads drawn so far (benchmarks, tests).
    unsigned quadCount() const { return quads_; }

private:
    void take();
    void give();
    void applyScissor();
    CGPoint toWindow(float x, float y) const;
    void premultiplied(UIColor color, GLfloat rgba[4]) const;
    void addTriangle(CGPoint a, CGPoint b, CGPoint c, const GLfloat rgba[4]);
    // Draws the untextured triangles waiting in the batch.
    void flush();
    // Premultiplied `color` with the renderer's opacity for the next
    // `vertices` vertices.
    void setColor(UIColor color, std::size_t vertices);

    eagl::GLSurface* surface_;
    CGSize pointSize_;
    float scale_ = 1;
    float scaleY_ = 1;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    float alpha_ = 1;
    std::vector<CGRect> clips_;  // in window points
    std::vector<GLfloat> colours_;
    // Untextured triangles not drawn yet: window points, premultiplied colours.
    std::vector<GLfloat> batchVertices_, batchColours_;
    bool active_ = false;
    unsigned quads_ = 0;
    struct SavedState {
        GLint viewport[4] = {};
        GLboolean depth = 0, blend = 0, scissor = 0, texture2D = 0;
        GLboolean vertexArray = 0, colorArray = 0, texCoordArray = 0;
        GLint blendSrc = 0, blendDst = 0, boundTexture = 0, matrixMode = 0;
        GLint scissorBox[4] = {};
        GLfloat color[4] = {1, 1, 1, 1};
    } saved_;
};

}  // namespace uikit
