// OpenGL ES 1.1 for the engine: the core headers plus a table of the
// extension entry points that Debian's libGLESv1_CM does not export (the OES
// framebuffer-object functions, mipmap generation, framebuffer discard).
//
// The table is filled once per process, when the first context is made, from
// the platform's loader (eglGetProcAddress or SDL_GL_GetProcAddress). Call the
// functions through eagl::gl() with a context current:
//
//   eagl::gl().genFramebuffersOES(1, &name);
//
// A function the driver lacks stays null; discardFramebufferEXT is only
// offered where GL_EXT_discard_framebuffer is in the extension string.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string_view>

namespace eagl {

struct GLExtensionFunctions {
    PFNGLISRENDERBUFFEROESPROC isRenderbufferOES = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbufferOES = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffersOES = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffersOES = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorageOES = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameterivOES = nullptr;
    PFNGLISFRAMEBUFFEROESPROC isFramebufferOES = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebufferOES = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffersOES = nullptr;
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffersOES = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatusOES = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbufferOES = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2DOES = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC getFramebufferAttachmentParameterivOES = nullptr;
    PFNGLGENERATEMIPMAPOESPROC generateMipmapOES = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT = nullptr;

    // Every framebuffer-object function is there.
    bool hasFramebufferObject() const;
};

using GLProcLoader = void* (*)(const char* name);

// The process-wide table (all null until a context has been made).
const GLExtensionFunctions& gl();

// Fills the table from `loader`; needs a current context (the extension
// string decides whether the discard function is offered). Later calls keep
// the table already loaded. Returns whether the framebuffer-object functions
// are all there.
bool loadGLExtensions(GLProcLoader loader);

// Whether `name` is one whole space-separated word of `extensions`.
bool hasExtension(std::string_view extensions, std::string_view name);

// Reads GL_EXTENSIONS of the current context ("" without one).
std::string_view currentExtensions();

}  // namespace eagl
