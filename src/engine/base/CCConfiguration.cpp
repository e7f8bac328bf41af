/*
 * Keeps one process-wide configuration, created lazily under a mutex. init asks GL for the maximum
 * texture size, the model-view stack depth and the extension string. readExtensions then sets each
 * feature flag by a whole-word search of that string. The destructor clears the shared pointer
 * only when it is the shared instance.
 */
#include "engine/base/CCConfiguration.h"

#include <GLES/gl.h>

#include <mutex>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Exception.h"

namespace {
CCConfiguration* gSharedConfiguration = nullptr;
std::mutex gSharedConfigurationLock;
}  // namespace

CCConfiguration::CCConfiguration() {
    NS_ASSERT(gSharedConfiguration == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCConfiguration::~CCConfiguration() {
    if (gSharedConfiguration == this) gSharedConfiguration = nullptr;
}

CCConfiguration* CCConfiguration::sharedConfiguration() {
    std::lock_guard lock(gSharedConfigurationLock);
    // The lock stops two first calls from both creating an instance and tripping the constructor's
    // assertion.
    if (!gSharedConfiguration) gSharedConfiguration = ns::make<CCConfiguration>();
    return gSharedConfiguration;
}

bool CCConfiguration::init() {
    loadingBundle_ = ns::Bundle::mainBundle();
    // glGetString can return null. The empty string used then leaves every feature flag false.
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    maxTextureSize_ = value;
    // Reset before the query, so a query that writes nothing leaves 0 rather than the texture
    // size.
    value = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &value);
    maxModelviewStackDepth_ = value;
    readExtensions(ext ? ext : "");
    return true;
}

void CCConfiguration::readExtensions(std::string extensions) {
    extensions_ = std::move(extensions);
    supportsPVRTC_ = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    supportsNPOT_ = checkForGLExtension("GL_APPLE_texture_2D_limited_npot");
    supportsBGRA8888_ = checkForGLExtension("GL_IMG_texture_format_BGRA8888");
    supportsDiscardFramebuffer_ = checkForGLExtension("GL_EXT_discard_framebuffer");
}

// Splits on single spaces and compares each word whole. With "GL_AB GL_A", a search for "GL_A"
// skips "GL_AB" and matches the second word. An empty string gives false for any non-empty name.
bool CCConfiguration::checkForGLExtension(std::string_view name) const {
    std::string_view rest = extensions_;
    while (true) {
        std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) return false;
        rest.remove_prefix(space + 1);
    }
}
