/*
 * Implements the offscreen surface the engine draws into: a framebuffer object with a colour
 * texture and an optional depth renderbuffer, sized by resize and read back by readPixels. Making
 * a context current, presenting and creating shared contexts go through the platform hooks; this
 * code adds the framebuffer binding and the bookkeeping around them. setUpFramebuffer needs the
 * extension table loaded and a context current, and tearDownFramebuffer deletes what it and resize
 * created.
 */
#include "platform/eagl/GLSurface.h"

#include <atomic>
#include <cstring>

#include "platform/foundation/Format.h"

namespace eagl {

// A function-local static, built on first use and shared by every caller.
DefaultPresentation& defaultPresentation() {
    static DefaultPresentation presentation;
    return presentation;
}

GLSurface::GLSurface(const SurfaceOptions& options) : options_(options) {
    // The atomic counter gives each surface a distinct serial from any thread, starting at 1, so 0
    // is never handed out.
    static std::atomic<std::uint64_t> next{1};
    serial_ = next.fetch_add(1);
}

GLSurface::~GLSurface() = default;

bool GLSurface::makeCurrent() {
    if (!platformMakeCurrent()) return false;
    // Rebinding after the context switch sends the engine's drawing into this surface's
    // framebuffer instead of the context's default one.
    if (framebuffer_) gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    return true;
}

void GLSurface::clearCurrent() { platformClearCurrent(); }

bool GLSurface::setUpFramebuffer(std::string* error) {
    const GLExtensionFunctions& f = gl();
    if (!f.hasFramebufferObject()) {
        if (error) *error = "the OpenGL ES driver offers no framebuffer objects (GL_OES_framebuffer_object)";
        return false;
    }
    extensions_ = std::string(currentExtensions());
    f.genFramebuffersOES(1, &framebuffer_);
    glGenTextures(1, &colorTexture_);
    // A zero name means generation failed. The texture gets its storage only in resize below.
    if (framebuffer_ == 0 || colorTexture_ == 0) {
        if (error) *error = "cannot create the frame buffer";
        return false;
    }
    if (!resize(options_.width, options_.height)) {
        if (error) *error = ns::format("the frame buffer of %ix%i is not complete", options_.width, options_.height);
        return false;
    }
    return true;
}

void GLSurface::tearDownFramebuffer() {
    const GLExtensionFunctions& f = gl();
    if (framebuffer_) {
        // Unbinding first leaves no deleted framebuffer bound. Each name is reset to 0, so a
        // second call does nothing.
        f.bindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        f.deleteFramebuffersOES(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (depthRenderbuffer_) {
        f.deleteRenderbuffersOES(1, &depthRenderbuffer_);
        depthRenderbuffer_ = 0;
    }
    if (colorTexture_) {
        glDeleteTextures(1, &colorTexture_);
        colorTexture_ = 0;
    }
}

bool GLSurface::resize(int width, int height) {
    const GLExtensionFunctions& f = gl();
    if (width <= 0 || height <= 0 || framebuffer_ == 0) return false;
    GLint maxRenderbuffer = 0, maxTexture = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // A limit of 0 or less means the driver reported none, and it is not enforced.
    for (GLint limit : {maxRenderbuffer, maxTexture})
        if (limit > 0 && (width > limit || height > limit)) return false;

    // Drains errors left by earlier calls so that the glGetError check at the end reflects only
    // the calls made here.
    while (glGetError() != GL_NO_ERROR) {
    }
    f.bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);

    GLint boundTexture = 0;
    // The previous 2D texture binding is saved and restored around the set-up, so the texture the
    // engine has bound stays unchanged.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (options_.color == ColorFormat::RGB565)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    f.framebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, colorTexture_, 0);

    if (options_.depthFormat != 0) {
        // The depth renderbuffer is generated once, and its storage is replaced at the new size on
        // each resize.
        if (depthRenderbuffer_ == 0) f.genRenderbuffersOES(1, &depthRenderbuffer_);
        f.bindRenderbufferOES(GL_RENDERBUFFER_OES, depthRenderbuffer_);
        f.renderbufferStorageOES(GL_RENDERBUFFER_OES, options_.depthFormat, width, height);
        f.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                     depthRenderbuffer_);
        f.bindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    }
    bool ok = glGetError() == GL_NO_ERROR &&
              f.checkFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    // The recorded size changes only on success, and readPixels reads that size.
    if (ok) {
        width_ = width;
        height_ = height;
    }
    return ok;
}

bool GLSurface::present() {
    if (!platformPresent()) return false;
    ++presented_;
    return true;
}

std::vector<std::uint8_t> GLSurface::readPixels() {
    // Four bytes per RGBA pixel; a zero width or height returns an empty vector.
    std::vector<std::uint8_t> pixels(std::size_t(width_) * std::size_t(height_) * 4);
    if (pixels.empty()) return pixels;
    gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    // Pack alignment 1 keeps rows tightly packed, matching the width-times-4 stride that the flip
    // below uses.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL returns the bottom row first; hand out the top row first.
    std::size_t stride = std::size_t(width_) * 4;
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from both ends toward the middle. With a height of 5, rows 0 and 4 trade places,
    // then rows 1 and 3, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        std::uint8_t* a = pixels.data() + std::size_t(y) * stride;
        std::uint8_t* b = pixels.data() + std::size_t(height_ - 1 - y) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return pixels;
}

std::unique_ptr<SharedContext> GLSurface::createSharedContext(std::string* error) {
    return platformCreateShared(error);
}

}  // namespace eagl
