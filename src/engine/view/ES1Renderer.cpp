/*
 * Makes the renderer's GL surface from the view's drawable: headless or windowed as the drawable
 * says, with its size and colour format and the given depth format. Init then makes the surface's
 * context current. The backing width and height are read back from the surface after init and
 * after each resize, so they follow what the surface really allocated.
 */
#include "engine/view/ES1Renderer.h"

#include <cstdio>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

bool ES1Renderer::init(GLenum depthFormat, const EAGLDrawable& drawable) {
    eagl::SurfaceOptions options;
    options.width = drawable.width;
    options.height = drawable.height;
    options.color = drawable.color;
    options.depthFormat = depthFormat;
    std::string error;
    surface_ = drawable.windowed ? eagl::GLSurface::createWindowed(options, drawable.window, &error)
                                 : eagl::GLSurface::createHeadless(options, &error);
    // A failed create or makeCurrent drops the surface, so context() then returns null and
    // resizeFromLayer returns false.
    if (!surface_ || !surface_->makeCurrent()) {
        ns::Log("ES1Renderer: could not make the OpenGL ES context: %s", error.c_str());
        surface_.reset();
        return false;
    }
    depthFormat_ = depthFormat;
    backingWidth_ = surface_->backingWidth();
    backingHeight_ = surface_->backingHeight();
    // A pending GL error is only printed; init still succeeds.
    if (GLenum e = glGetError(); e != GL_NO_ERROR)
        std::printf("OpenGL error 0x%04X in %s\n", e, "-[ES1Renderer initWithDepthFormat:]");
    return true;
}

ES1Renderer::~ES1Renderer() = default;

bool ES1Renderer::resizeFromLayer(int width, int height) {
    if (!surface_) return false;
    // The backing sizes are refreshed even when the frame buffer comes back incomplete.
    bool complete = surface_->resize(width, height);
    backingWidth_ = surface_->backingWidth();
    backingHeight_ = surface_->backingHeight();
    return complete;
}

std::string ES1Renderer::description() const {
    return ns::format("<%@ = %@ | size = %ix%i>", className(), addressString(), backingWidth_, backingHeight_);
}
