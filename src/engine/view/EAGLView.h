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
// layoutSubviews() directly) does it: the backing store gets the bounds times
// the content scale, and the director recomputes its sizes and draws a frame.
#pragma once

#include <string>

#include "engine/touch/CCTouchDelegateProtocol.h"
#include "engine/view/ES1Renderer.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

// The drawable's colour formats (the view's pixelFormat strings).
inline constexpr const char* kEAGLColorFormatRGB565 = "RGB565";
inline constexpr const char* kEAGLColorFormatRGBA8 = "RGBA8";

class EAGLView : public ns::Object, public uikit::TouchReceiver {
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
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float scale);
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // ---- surface ------------------------------------------------------------------
    // Resizes the backing store to the bounds times the content scale, then
    // the director's sizes and projection follow and one frame is drawn.
    void layoutSubviews();
    // layoutSubviews() when the size or scale changed since the last layout.
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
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

    std::string description() const override;

protected:
    ~EAGLView() override;

private:
    bool setupSurface(const EAGLDrawable& drawable);

    CGRect frame_;
    CGRect bounds_;
    float contentScaleFactor_ = 1;
    bool multipleTouchEnabled_ = false;
    bool userInteractionEnabled_ = true;
    bool hidden_ = false;
    bool needsLayout_ = true;

    ns::Ref<ES1Renderer> renderer_;
    std::string pixelFormat_;
    GLenum depthFormat_ = 0;
    CGSize size_;
    bool discardFramebufferSupported_ = false;
    unsigned discards_ = 0;
    EAGLTouchDelegate* touchDelegate_ = nullptr;  // not retained
};
