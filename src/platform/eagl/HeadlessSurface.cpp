// The headless form of GLSurface: EGL on Mesa's surfaceless platform (or the
// default display when that platform is missing), contexts made current
// without any EGL surface, drawing into the framebuffer object.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

#include "platform/eagl/GLSurface.h"
#include "platform/foundation/Format.h"

namespace eagl {
namespace {

// eglGetError returns the thread's last error and resets it, so this must be called right after
// the failing EGL call, before any other EGL call.
std::string eglErrorText(const char* what) { return ns::format("%s failed (EGL error 0x%04X)", what, eglGetError()); }

// One EGL display for the process, initialised by the first surface and kept
// to the end: terminating it unloads the driver while it still holds
// per-process state (which the leak checker then reports as lost).
class Display {
public:
    // A function-local static, so it is built once even when the first calls race, and it is never
    // destroyed before exit.
    static Display& instance() {
        static Display d;
        return d;
    }

    // The mutex lets two threads that ask for the display at the same time get one handle. A
    // failed attempt leaves display_ empty, so a later call tries again from the start.
    EGLDisplay acquire(std::string* error) {
        std::lock_guard lock(mutex_);
        if (display_ != EGL_NO_DISPLAY) return display_;
        EGLDisplay dpy = EGL_NO_DISPLAY;
        // Client extensions are queried with no display; a null answer means the client has none,
        // and the default display is used.
        const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (clientExt && hasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
            auto getPlatformDisplay =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay) {
                dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                // A surfaceless display that fails to initialise is dropped, so the default
                // display below is tried instead of failing.
                if (dpy != EGL_NO_DISPLAY && !eglInitialize(dpy, nullptr, nullptr)) dpy = EGL_NO_DISPLAY;
            }
        }
        if (dpy == EGL_NO_DISPLAY) {
            dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
                if (error) *error = eglErrorText("eglInitialize");
                return EGL_NO_DISPLAY;
            }
        }
        display_ = dpy;
        return display_;
    }

private:
    std::mutex mutex_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
};

// A config for OpenGL ES 1 contexts; EGL_NO_CONFIG_KHR where the display has
// none but allows contexts without a config (Mesa's surfaceless platform).
bool chooseConfig(EGLDisplay dpy, EGLConfig* config, std::string* error) {
    // Asks for an ES 1 renderable config with pbuffer support and keeps only the first match.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_NONE};
    EGLint count = 0;
    if (eglChooseConfig(dpy, attributes, config, 1, &count) && count > 0) return true;
    const char* ext = eglQueryString(dpy, EGL_EXTENSIONS);
    if (ext && hasExtension(ext, "EGL_KHR_no_config_context")) {
        *config = EGL_NO_CONFIG_KHR;
        return true;
    }
    if (error) *error = "no EGL config for OpenGL ES 1";
    return false;
}

EGLContext createContext(EGLDisplay dpy, EGLConfig config, EGLContext share) {
    // Client version 1 selects OpenGL ES 1.x; with EGL_NO_CONTEXT as share the context stands
    // alone.
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    return eglCreateContext(dpy, config, share, attributes);
}

void* eglLoader(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

class HeadlessShared final : public SharedContext {
public:
    HeadlessShared(EGLDisplay dpy, EGLContext ctx) : dpy_(dpy), ctx_(ctx) {}
    ~HeadlessShared() override {
        if (eglGetCurrentContext() == ctx_) eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy_, ctx_);
    }
    bool makeCurrent() override {
        // The bound API is per-thread EGL state, so a loading thread binds ES itself; the main
        // thread's binding does not carry over.
        eglBindAPI(EGL_OPENGL_ES_API);
        return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_) == EGL_TRUE;
    }
    void clearCurrent() override {
        eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // Frees the thread's EGL state; a loading thread ends soon after.
        eglReleaseThread();
    }

private:
    EGLDisplay dpy_;
    EGLContext ctx_;
};

class HeadlessSurface final : public GLSurface {
public:
    explicit HeadlessSurface(const SurfaceOptions& options) : GLSurface(options) {}

    // GL names can be deleted only with their context current, so the framebuffer goes first. The
    // display is kept for the process.
    ~HeadlessSurface() override {
        if (ctx_ != EGL_NO_CONTEXT) {
            if (platformMakeCurrent()) tearDownFramebuffer();
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(dpy_, ctx_);
        }
    }

    // The steps run in this order because each needs the one before: a display, ES bound, a
    // config, a context that is current, extension entry points through eglLoader, and only then
    // the framebuffer.
    bool init(std::string* error) {
        dpy_ = Display::instance().acquire(error);
        if (dpy_ == EGL_NO_DISPLAY) return false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            if (error) *error = eglErrorText("eglBindAPI");
            return false;
        }
        if (!chooseConfig(dpy_, &config_, error)) return false;
        ctx_ = createContext(dpy_, config_, EGL_NO_CONTEXT);
        if (ctx_ == EGL_NO_CONTEXT) {
            if (error) *error = eglErrorText("eglCreateContext");
            return false;
        }
        if (!platformMakeCurrent()) {
            if (error) *error = eglErrorText("eglMakeCurrent");
            return false;
        }
        loadGLExtensions(eglLoader);
        return setUpFramebuffer(error);
    }

protected:
    bool platformMakeCurrent() override {
        return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_) == EGL_TRUE;
    }
    void platformClearCurrent() override { eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    bool platformPresent() override {
        // Called on a thread where this context is not current, it would flush some other context;
        // it reports failure instead.
        if (eglGetCurrentContext() != ctx_) return false;
        glFlush();
        return true;
    }
    // The new context shares with ctx_ and uses the same config_, which may be EGL_NO_CONFIG_KHR.
    // Nothing is made current here, so the calling thread keeps its context.
    std::unique_ptr<SharedContext> platformCreateShared(std::string* error) override {
        EGLDisplay dpy = Display::instance().acquire(error);
        if (dpy == EGL_NO_DISPLAY) return nullptr;
        EGLContext ctx = createContext(dpy, config_, ctx_);
        if (ctx == EGL_NO_CONTEXT) {
            if (error) *error = eglErrorText("eglCreateContext (shared)");
            return nullptr;
        }
        return std::make_unique<HeadlessShared>(dpy, ctx);
    }

private:
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext ctx_ = EGL_NO_CONTEXT;
};

}  // namespace

// When any init step fails the surface is destroyed here, and its destructor releases whatever
// context was already made.
std::unique_ptr<GLSurface> GLSurface::createHeadless(const SurfaceOptions& options, std::string* error) {
    auto surface = std::make_unique<HeadlessSurface>(options);
    if (!surface->init(error)) return nullptr;
    return surface;
}

}  // namespace eagl
