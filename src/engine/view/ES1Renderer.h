// ES1Renderer: the OpenGL ES 1.1 context of the engine's view and the frame
// buffer it draws into (colour and optional depth attachment), on the
// platform's drawable (eagl::GLSurface: headless, or shown in an SDL window).
#pragma once

#include <memory>
#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/Object.h"

// What the view's drawable layer is: its colour format, its size in pixels,
// and whether it is shown in a desktop window.
struct EAGLDrawable {
    eagl::ColorFormat color = eagl::ColorFormat::RGB565;
    int width = 768;
    int height = 1024;
    bool windowed = false;
    eagl::WindowOptions window;
};

class ES1Renderer : public ns::Object {
public:
    // Makes the context (current) and the frame buffer with its colour
    // attachment of the drawable's size; the depth buffer comes with the
    // first resize. False (with the reason logged) when that fails.
    bool init(GLenum depthFormat, const EAGLDrawable& drawable);

    // (Re)allocates the attachments at the layer's size in pixels; true when
    // the frame buffer is complete.
    bool resizeFromLayer(int width, int height);
    CGSize backingSize() const { return CGSizeMake(float(backingWidth_), float(backingHeight_)); }
    // The context and its drawable.
    eagl::GLSurface* context() const { return surface_.get(); }
    GLenum depthFormat() const { return depthFormat_; }

    std::string description() const override;

protected:
    ~ES1Renderer() override;

private:
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    GLenum depthFormat_ = 0;
    std::unique_ptr<eagl::GLSurface> surface_;
};
