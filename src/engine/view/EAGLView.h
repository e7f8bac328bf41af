// EAGLView: the one OpenGL ES 1.1 surface the engine draws into.
//
// A view of a frame (in points, portrait: 768 x 1024 on the device) whose
// drawable is rendered by its ES1Renderer: headless, or shown in a desktop
// window (turned to landscape and letterboxed by the platform layer). It
// presents each frame (swapBuffers) and passes the touches it receives
// (uikit::TouchReceiver) unchanged to its touch delegate, the engine's touch
// dispatcher once the director has the view.
//
// Layout: the platform lays a view out when its size or scale changes; here
// setFrame/setContentScaleFactor mark the view and layoutIfNeeded() (or
// layoutSubviews() directly, or the window before its next frame) does it:
// the backing store gets the bounds times the content scale, and the director
// recomputes its sizes and draws a frame.
//
// In a window the view is one of the window's views (uikit::UIView): the
// window draws into this view's surface, the engine's frame where this view
// lies in the tree (then this view's subviews), and presents through
// swapBuffers. Touches reach it by the window's hit-testing.
#pragma once

#include <string>

#include "engine/touch/CCTouchDelegateProtocol.h"
#include "engine/view/ES1Renderer.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIView.h"

// The drawable's colour formats (the view's pixelFormat strings).
inline constexpr const char* kEAGLColorFormatRGB565 = "RGB565";
inline constexpr const char* kEAGLColorFormatRGBA8 = "RGBA8";

class EAGLView : public uikit::UIView {
public:
    // Autoreleased views; nil when the surface cannot be made. The defaults
    // are RGB565 colour and no depth buffer. The back buffer is never
    // preserved between frames, whatever `preserveBackbuffer` says.
    static EAGLView* viewWithFrame(CGRect frame);
    static EAGLView* viewWithFrame(CGRect frame, const std::string& pixelFormat);
    static EAGLView* viewWithFrame(CGRect frame, const std::string& pixelFormat, GLenum depthFormat,
                                   bool preserveBackbuffer, const EAGLDrawable& drawable = {});
    bool init(CGRect frame, const std::string& pixelFormat = kEAGLColorFormatRGB565, GLenum depthFormat = 0,
              bool preserveBackbuffer = false, const EAGLDrawable& drawable = {});

    // ---- the platform view ------------------------------------------------------
    // Frame, bounds, hidden, touches: uikit::UIView's. A new scale asks for a
    // layout.
    void setContentScaleFactor(float scale) override;

    // ---- surface ------------------------------------------------------------------
    // Resizes the backing store to the bounds times the content scale, then
    // the director's sizes and projection follow and one frame is drawn
    // (unless the window is composing one now).
    void layoutSubviews() override;
    // Ends a frame: discards the depth attachment where the driver allows it,
    // then presents the colour buffer. A failed present is ignored.
    void swapBuffers();

    // The surface size in pixels.
    CGSize surfaceSize() const { return size_; }
    const std::string& pixelFormat() const { return pixelFormat_; }
    GLenum depthFormat() const { return depthFormat_; }
    ES1Renderer* renderer() const { return renderer_.get(); }
    // The context with its drawable (readPixels, window, shared contexts).
    eagl::GLSurface* context() const { return renderer_ ? renderer_->context() : nullptr; }
    bool discardFramebufferSupported() const { return discardFramebufferSupported_; }
    // How many times the depth attachment was discarded at the end of a frame.
    unsigned discardCount() const { return discards_; }

    // View point -> surface pixel (scaled by surface size / bounds size).
    CGPoint convertPointFromViewToSurface(CGPoint point) const;
    CGRect convertRectFromViewToSurface(CGRect rect) const;

    // ---- touches ----------------------------------------------------------------------
    // Not retained.
    EAGLTouchDelegate* touchDelegate() const { return touchDelegate_; }
    void setTouchDelegate(EAGLTouchDelegate* delegate) { touchDelegate_ = delegate; }
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    // ---- in the window --------------------------------------------------------------
    eagl::GLSurface* hostedGLSurface() const override { return context(); }
    // The engine's scene, when this is the director's view.
    void drawGLContent() override;
    void presentGLSurface() override { swapBuffers(); }

    std::string description() const override;

protected:
    ~EAGLView() override;

private:
    bool setupSurface(const EAGLDrawable& drawable);

    ns::Ref<ES1Renderer> renderer_;
    std::string pixelFormat_;
    GLenum depthFormat_ = 0;
    CGSize size_;
    bool discardFramebufferSupported_ = false;
    unsigned discards_ = 0;
    EAGLTouchDelegate* touchDelegate_ = nullptr;  // not retained
};
