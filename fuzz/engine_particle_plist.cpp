// Feeds arbitrary bytes to the particle-list loader: a property list (either
// form) read into a quad particle system, its embedded image decoded, and
// the loaded emitter stepped and drawn for a few frames. A list may be
// refused with the engine's assertion (ns::AssertionError), or earlier by
// the property-list reader (ns::plist::Error), and nothing else: no crash,
// no undefined behaviour, no leak. A headless GL context is made once so
// that embedded images become real textures.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCScheduler.h"
#include "engine/particles/CCParticleRenderers.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace {
std::unique_ptr<eagl::GLSurface> gSurface;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSurface = eagl::GLSurface::createHeadless({});
    if (gSurface) gSurface->makeCurrent();
    CCConfiguration::sharedConfiguration();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    ns::LogCapture quiet;
    ns::plist::Value list;
    try {
        list = ns::plist::read(std::span(data, size));
    } catch (const ns::plist::Error&) {
        return 0;
    }
    auto* system = new CCQuadParticleSystem();
    try {
        if (system->initWithDictionary(list)) {
            for (int i = 0; i < 4; ++i) {
                system->update(0.1f);
                system->draw();
            }
        }
    } catch (const ns::AssertionError&) {
    }
    system->cleanup();
    system->release();
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    CCScheduler::purgeSharedScheduler();
    return 0;
}
