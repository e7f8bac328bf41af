// The windowed form of GLSurface: an SDL2 window with two OpenGL ES 1.1
// contexts on one share group. The engine's context draws into the
// framebuffer object of the device's size; at present() a second, private
// context draws that colour texture into the window, turned and letterboxed
// as eagl::DeviceScreen says, and swaps. The engine's GL state is never
// touched by the presentation.
#include <SDL.h>

#include <algorithm>

#include "platform/eagl/GLSurface.h"
#include "platform/foundation/Format.h"

namespace eagl {
namespace {

std::string sdlErrorText(const char* what) { return ns::format("%s failed: %s", what, SDL_GetError()); }

void* sdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// SDL's video subsystem and its GL library, started by the first window and
// kept for the process: closing them unloads the GL driver while it still
// holds per-process state (the same reason the headless display is never
// terminated), which the leak checker reports as lost.
bool startVideo(std::string* error) {
    static bool started = false;
    if (started) return true;
    std::string reason;
    if (!startVideoSubsystem(&reason)) {
        if (error) *error = "SDL_InitSubSystem(SDL_INIT_VIDEO) failed: " + reason;
        return false;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        if (error) *error = sdlErrorText("SDL_GL_LoadLibrary");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    started = true;
    return true;
}

void setContextAttributes(bool share) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the framebuffer object has its own
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
}

// The loading thread's context: a hidden window of its own (a window can be
// current on one thread only) and a context sharing with the main one.
class WindowShared final : public SharedContext {
public:
    WindowShared(SDL_Window* window, SDL_GLContext ctx) : window_(window), ctx_(ctx) {}
    ~WindowShared() override {
        SDL_GL_DeleteContext(ctx_);
        SDL_DestroyWindow(window_);
    }
    bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, ctx_) == 0; }
    void clearCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }

private:
    SDL_Window* window_;
    SDL_GLContext ctx_;
};

class WindowSurface final : public GLSurface {
public:
    WindowSurface(const SurfaceOptions& options, const WindowOptions& window)
        : GLSurface(options), windowOptions_(window), screen_(window.screen) {}

    ~WindowSurface() override {
        if (engine_) {
            if (platformMakeCurrent()) tearDownFramebuffer();
            SDL_GL_MakeCurrent(window_, nullptr);
        }
        if (compositor_) SDL_GL_DeleteContext(compositor_);
        if (engine_) SDL_GL_DeleteContext(engine_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool init(std::string* error) {
        if (!startVideo(error)) return false;
        setContextAttributes(false);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
        if (windowOptions_.resizable) flags |= SDL_WINDOW_RESIZABLE;
        int width = windowOptions_.windowWidth, height = windowOptions_.windowHeight;
        SDL_Rect area;
        if (windowOptions_.fitToDisplay && SDL_GetDisplayUsableBounds(0, &area) == 0) {
            // The frame is not known before the window manager takes the
            // window: fill the area for now.
            const WindowSize size = screen_.fittedWindowSize(area.w, area.h);
            width = size.width;
            height = size.height;
        }
        window_ = SDL_CreateWindow(windowOptions_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
        if (!window_) {
            if (error) *error = sdlErrorText("SDL_CreateWindow");
            return false;
        }
        engine_ = SDL_GL_CreateContext(window_);
        if (!engine_) {
            if (error) *error = sdlErrorText("SDL_GL_CreateContext");
            return false;
        }
        setContextAttributes(true);
        compositor_ = SDL_GL_CreateContext(window_);  // current now
        if (!compositor_) {
            if (error) *error = sdlErrorText("SDL_GL_CreateContext (presentation)");
            return false;
        }
        // The display link paces the frames: never wait for the refresh.
        SDL_GL_SetSwapInterval(0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClearColor(0, 0, 0, 1);
        if (!platformMakeCurrent()) {
            if (error) *error = sdlErrorText("SDL_GL_MakeCurrent");
            return false;
        }
        loadGLExtensions(sdlLoader);
        return setUpFramebuffer(error);
    }

    SDL_Window* window() const override { return window_; }
    void setScreen(const DeviceScreen& screen) override { screen_ = screen; }

    bool fitWindowToFrame() override {
        if (!windowOptions_.fitToDisplay || !window_ || fitted_) return true;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
            fitted_ = true;  // the video driver cannot tell: the window stays as placed
            return true;
        }
        if (top == 0 && left == 0 && bottom == 0 && right == 0) return false;  // not told yet
        fitted_ = true;
        SDL_Rect area;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0) return true;
        const WindowSize size = screen_.fittedWindowSize(area.w, area.h, left + right, top + bottom);
        SDL_SetWindowSize(window_, size.width, size.height);
        // SDL places the window's inside; the frame goes around it.
        SDL_SetWindowPosition(window_, area.x + (area.w - size.width - left - right) / 2 + left,
                              area.y + (area.h - size.height - top - bottom) / 2 + top);
        return true;
    }

protected:
    bool platformMakeCurrent() override { return SDL_GL_MakeCurrent(window_, engine_) == 0; }
    void platformClearCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }

    bool platformPresent() override {
        if (!compose()) return false;
        SDL_GL_SwapWindow(window_);
        return backToEngine();
    }

    std::vector<std::uint8_t> readWindowPixels(int* width, int* height) override {
        *width = *height = 0;
        std::vector<std::uint8_t> pixels;
        if (!compose()) return pixels;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (w > 0 && h > 0) {
            pixels.resize(std::size_t(w) * std::size_t(h) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            std::size_t stride = std::size_t(w) * 4;
            for (int y = 0; y < h / 2; ++y)
                std::swap_ranges(pixels.begin() + std::ptrdiff_t(std::size_t(y) * stride),
                                 pixels.begin() + std::ptrdiff_t(std::size_t(y + 1) * stride),
                                 pixels.begin() + std::ptrdiff_t(std::size_t(h - 1 - y) * stride));
            *width = w;
            *height = h;
        }
        backToEngine();
        return pixels;
    }

    std::unique_ptr<SharedContext> platformCreateShared(std::string* error) override {
        if (!platformMakeCurrent()) {
            if (error) *error = sdlErrorText("SDL_GL_MakeCurrent");
            return nullptr;
        }
        setContextAttributes(true);
        SDL_Window* hidden = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext ctx = hidden ? SDL_GL_CreateContext(hidden) : nullptr;
        if (!ctx) {
            if (error) *error = sdlErrorText("creating the shared context");
            if (hidden) SDL_DestroyWindow(hidden);
            platformMakeCurrent();
            return nullptr;
        }
        platformMakeCurrent();  // creating made the new context current here
        gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer());
        return std::make_unique<WindowShared>(hidden, ctx);
    }

private:
    // Draws the engine's frame into the window's back buffer with the
    // presentation context, which stays current.
    bool compose() {
        if (SDL_GL_GetCurrentContext() != engine_) return false;
        glFinish();  // the presentation context reads the texture next
        if (SDL_GL_MakeCurrent(window_, compositor_) != 0) return false;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        Letterbox box = screen_.letterbox(w, h);
        if (box.scale > 0) {
            int bx = int(box.x + 0.5f), by = int(box.y + 0.5f);
            int bw = int(box.width + 0.5f), bh = int(box.height + 0.5f);
            glViewport(bx, h - by - bh, bw, bh);
            // Corners of the shown picture: top left, bottom left, top right,
            // bottom right (a strip), each sampled at its view point.
            const float sw = float(screen_.shownWidth()), sh = float(screen_.shownHeight());
            const ScreenPoint shown[4] = {{0, 0}, {0, sh}, {sw, 0}, {sw, sh}};
            const GLfloat vertices[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
            GLfloat texCoords[8];
            for (int i = 0; i < 4; ++i) {
                ScreenPoint v = screen_.shownToView(shown[i]);
                texCoords[2 * i] = v.x / float(screen_.portraitWidth);
                texCoords[2 * i + 1] = 1.0f - v.y / float(screen_.portraitHeight);
            }
            glBindTexture(GL_TEXTURE_2D, colorTexture());
            glVertexPointer(2, GL_FLOAT, 0, vertices);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        return true;
    }

    bool backToEngine() {
        if (!platformMakeCurrent()) return false;
        gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer());
        return true;
    }

    WindowOptions windowOptions_;
    DeviceScreen screen_;
    bool fitted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext engine_ = nullptr;
    SDL_GLContext compositor_ = nullptr;
};

}  // namespace

bool startVideoSubsystem(std::string* error) {
    // GL ES 1.1 comes through EGL on X11 too: GLX offers ES contexts only
    // where the server has the ES-profile extension, which many (Xvfb among
    // them) lack. SDL reads the hint when its video starts, to choose how it
    // loads GL. SDL_VIDEO_X11_FORCE_EGL=0 in the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

std::unique_ptr<GLSurface> GLSurface::createWindowed(const SurfaceOptions& options, const WindowOptions& window,
                                                     std::string* error) {
    auto surface = std::make_unique<WindowSurface>(options, window);
    if (!surface->init(error)) return nullptr;
    return surface;
}

}  // namespace eagl
