// The EAGL / Core Animation drawable stand-in: an OpenGL ES 1.1 context and
// the render target the engine draws one frame into.
//
// Both forms render into a framebuffer object of the device's surface size
// (768 x 1024 on the original device): a colour texture (RGBA8 or RGB565) and
// an optional depth render buffer (16 or 24 bits).
//  - headless: EGL on Mesa's surfaceless platform, no window at all; tests
//    and CI use it. present() flushes; readPixels() reads the frame back.
//  - windowed: an SDL2 window with its own OpenGL ES 1.1 context. present()
//    shows the surface in the window turned to landscape and letterboxed
//    (eagl::DeviceScreen) and swaps; it never waits for the display's
//    refresh, the display link paces the frames.
//
// Everything here runs on the thread that made the surface (the main thread),
// except SharedContext::makeCurrent, meant for a texture-loading thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/eagl/GLES.h"
#include "platform/eagl/Screen.h"

struct SDL_Window;

namespace eagl {

enum class ColorFormat { RGBA8, RGB565 };

struct SurfaceOptions {
    int width = 768;  // backing size in pixels
    int height = 1024;
    ColorFormat color = ColorFormat::RGBA8;
    // 0 (no depth buffer), GL_DEPTH_COMPONENT16_OES or GL_DEPTH_COMPONENT24_OES.
    GLenum depthFormat = GL_DEPTH_COMPONENT16_OES;
};

struct WindowOptions {
    std::string title = "Velmora";
    int windowWidth = 1024;  // initial window size in window pixels
    int windowHeight = 768;
    // Instead: the largest size of the shown picture's aspect for which the
    // whole window, title bar and borders included, lies in the display's
    // usable area (without panels), placed in its middle. The frame is
    // known once the window manager has taken the window: until it tells,
    // the window fills the area (fitWindowToFrame then shrinks it).
    bool fitToDisplay = false;
    bool resizable = true;
    DeviceScreen screen;  // how the surface is turned and fitted into the window
};

// How a view's surface is shown when its maker does not say: headless
// (tests, tools) unless the application loop asked for a desktop window.
struct DefaultPresentation {
    bool windowed = false;
    WindowOptions window;
};
DefaultPresentation& defaultPresentation();

// Starts SDL's video subsystem as windowed surfaces need it: OpenGL ES
// comes through EGL on X11 too, and SDL must hear that before its video
// starts (told later, it loads the GL driver through GLX first, only to load
// it again through EGL). An application loop calls it before anything else
// of SDL's video; the first windowed surface calls it too. False, with
// SDL's reason in *error, when there is no video.
bool startVideoSubsystem(std::string* error = nullptr);

// A second context on the surface's share group: textures made in it can be
// used by the main context. Make it current on one other thread at a time.
class SharedContext {
public:
    virtual ~SharedContext() = default;
    // Makes the context current on the calling thread.
    virtual bool makeCurrent() = 0;
    // Makes no context current on the calling thread.
    virtual void clearCurrent() = 0;
};

class GLSurface {
public:
    // The headless form; null on failure, with the reason in *error.
    static std::unique_ptr<GLSurface> createHeadless(const SurfaceOptions& options, std::string* error = nullptr);
    // The windowed form; initialises SDL's video subsystem itself.
    static std::unique_ptr<GLSurface> createWindowed(const SurfaceOptions& options, const WindowOptions& window,
                                                     std::string* error = nullptr);

    virtual ~GLSurface();
    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    // Makes the main context current on the calling thread (the surface's
    // framebuffer is then bound).
    bool makeCurrent();
    void clearCurrent();

    // (Re)allocates the colour and depth attachments at the given size; the
    // framebuffer is left bound. Returns whether it is complete. The previous
    // content is lost.
    bool resize(int width, int height);
    int backingWidth() const { return width_; }
    int backingHeight() const { return height_; }

    ColorFormat colorFormat() const { return options_.color; }
    GLenum depthFormat() const { return options_.depthFormat; }
    // The framebuffer object to draw into and its attachments' names.
    GLuint framebuffer() const { return framebuffer_; }
    GLuint colorTexture() const { return colorTexture_; }
    GLuint depthRenderbuffer() const { return depthRenderbuffer_; }

    // Shows the frame: headless flushes, windowed composes into the window
    // and swaps. Returns false when the frame could not be shown.
    bool present();
    unsigned presentedFrames() const { return presented_; }

    // The current frame as RGBA rows, top row first (width x height x 4
    // bytes), read with the main context current.
    std::vector<std::uint8_t> readPixels();

    // A context that shares textures with this one, for a loading thread.
    std::unique_ptr<SharedContext> createSharedContext(std::string* error = nullptr);

    // The SDL window of the windowed form (null when headless), for the
    // input pump; and how that window shows the surface.
    virtual SDL_Window* window() const { return nullptr; }
    virtual void setScreen(const DeviceScreen& screen) {}
    // A window made with fitToDisplay: once the window manager has told the
    // frame it put around the window, shrinks and places the window so that
    // all of it, title bar included, lies in the display's usable area. True
    // once done (or when there is nothing to do); false while the frame is
    // not known yet, so the caller asks again a little later.
    virtual bool fitWindowToFrame() { return true; }
    // What the window shows for the current frame (turned and letterboxed,
    // bars black), RGBA rows top first, with its size in window pixels;
    // empty when headless. For screenshots and tests.
    virtual std::vector<std::uint8_t> readWindowPixels(int* width, int* height) {
        *width = *height = 0;
        return {};
    }

    // GL_EXTENSIONS of the main context.
    const std::string& extensions() const { return extensions_; }

    // A number no other surface of the process has had: GL object names
    // made in one surface's context mean nothing in another's, so caches of
    // textures note the surface they were made for.
    std::uint64_t serial() const { return serial_; }

protected:
    explicit GLSurface(const SurfaceOptions& options);
    // Creates the framebuffer and its attachments; the context must be current.
    bool setUpFramebuffer(std::string* error);
    void tearDownFramebuffer();

    virtual bool platformMakeCurrent() = 0;
    virtual void platformClearCurrent() = 0;
    virtual bool platformPresent() = 0;
    virtual std::unique_ptr<SharedContext> platformCreateShared(std::string* error) = 0;

    SurfaceOptions options_;
    std::string extensions_;

private:
    int width_ = 0, height_ = 0;
    GLuint framebuffer_ = 0, colorTexture_ = 0, depthRenderbuffer_ = 0;
    unsigned presented_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace eagl
