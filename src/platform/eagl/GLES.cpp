/*
 * Fills the process-wide table of OES framebuffer and related entry points once, under
 * std::call_once, and answers extension-string queries. loadGLExtensions builds the table in a
 * local and clears it entirely unless GL_OES_framebuffer_object is advertised. It then publishes
 * the table and records whether every framebuffer function arrived. The result of that first call
 * is what every later call returns, since the lambda never runs again. gl() hands out the table by
 * reference.
 */
#include "platform/eagl/GLES.h"

#include <mutex>

namespace eagl {
namespace {

GLExtensionFunctions table;
std::once_flag loaded;
// This is written inside call_once, and std::call_once makes the write visible to every caller
// that returns from it.
bool complete = false;

// Casts the loader's void pointer to the slot's function-pointer type; a null result leaves the
// slot null.
template <class F> void load(F& slot, GLProcLoader loader, const char* name) {
    slot = reinterpret_cast<F>(loader(name));
}

}  // namespace

bool GLExtensionFunctions::hasFramebufferObject() const {
    return isRenderbufferOES && bindRenderbufferOES && deleteRenderbuffersOES && genRenderbuffersOES &&
           renderbufferStorageOES && getRenderbufferParameterivOES && isFramebufferOES && bindFramebufferOES &&
           deleteFramebuffersOES && genFramebuffersOES && checkFramebufferStatusOES && framebufferRenderbufferOES &&
           framebufferTexture2DOES && getFramebufferAttachmentParameterivOES;
}

const GLExtensionFunctions& gl() { return table; }

bool loadGLExtensions(GLProcLoader loader) {
    std::call_once(loaded, [loader] {
        GLExtensionFunctions t;
        load(t.isRenderbufferOES, loader, "glIsRenderbufferOES");
        load(t.bindRenderbufferOES, loader, "glBindRenderbufferOES");
        load(t.deleteRenderbuffersOES, loader, "glDeleteRenderbuffersOES");
        load(t.genRenderbuffersOES, loader, "glGenRenderbuffersOES");
        load(t.renderbufferStorageOES, loader, "glRenderbufferStorageOES");
        load(t.getRenderbufferParameterivOES, loader, "glGetRenderbufferParameterivOES");
        load(t.isFramebufferOES, loader, "glIsFramebufferOES");
        load(t.bindFramebufferOES, loader, "glBindFramebufferOES");
        load(t.deleteFramebuffersOES, loader, "glDeleteFramebuffersOES");
        load(t.genFramebuffersOES, loader, "glGenFramebuffersOES");
        load(t.checkFramebufferStatusOES, loader, "glCheckFramebufferStatusOES");
        load(t.framebufferRenderbufferOES, loader, "glFramebufferRenderbufferOES");
        load(t.framebufferTexture2DOES, loader, "glFramebufferTexture2DOES");
        load(t.getFramebufferAttachmentParameterivOES, loader, "glGetFramebufferAttachmentParameterivOES");
        load(t.generateMipmapOES, loader, "glGenerateMipmapOES");
        // Asking for the discard function only when the extension is advertised keeps the loader's
        // stubs out of that slot.
        if (hasExtension(currentExtensions(), "GL_EXT_discard_framebuffer"))
            load(t.discardFramebufferEXT, loader, "glDiscardFramebufferEXT");
        // Clearing also drops the mipmap and discard functions loaded above, so without the
        // framebuffer extension the whole table stays null and complete is false.
        if (!hasExtension(currentExtensions(), "GL_OES_framebuffer_object")) {
            // A loader may hand out stubs for functions the driver lacks.
            t = GLExtensionFunctions{};
        }
        table = t;
        complete = table.hasFramebufferObject();
    });
    return complete;
}

bool hasExtension(std::string_view extensions, std::string_view name) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    // Example: searching for "GL_AB" in "GL_ABC GL_AB" skips the prefix in the first word and
    // matches the second word. Repeated spaces yield empty words, which never match because empty
    // names were refused above. After the last word, pos passes the size and the loop ends.
    while (pos <= extensions.size()) {
        std::size_t end = extensions.find(' ', pos);
        if (end == std::string_view::npos) end = extensions.size();
        if (extensions.substr(pos, end - pos) == name) return true;
        pos = end + 1;
    }
    return false;
}

std::string_view currentExtensions() {
    const GLubyte* s = glGetString(GL_EXTENSIONS);
    // The view points at the string the driver returns. A null result, as without a current
    // context, gives an empty view.
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

}  // namespace eagl
