// Feeds arbitrary bytes to the ".fnt" reader. The reader may refuse a file
// with the engine's assertion (ns::AssertionError) and nothing else: no
// crash, no undefined behaviour, no leak. A headless GL context is made once
// so that the page-size limit is the real one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/labels/CCBitmapFontAtlas.h"
#include "engine/base/CCConfiguration.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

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
    ns::Ref<CCBitmapFontConfiguration> config = ns::adopt(new CCBitmapFontConfiguration());
    try {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        if (config->parseConfigText(text, "fonts/fuzz.fnt")) {
            // Every lookup the layout makes.
            // The total is kept in 64 bits: a descriptor may hold advances and
            // amounts near the int limits, which the engine sums safely.
            volatile long long sink = 0;
            for (unsigned c = 0; c < kCCBitmapFontAtlasMaxChars; c += 7) sink = sink + config->definition(c).xAdvance;
            for (std::size_t i = 0; i + 1 < size && i < 256; ++i)
                sink = sink + config->kerningAmount(data[i], data[i + 1]);
            (void)config->description();
        }
    } catch (const ns::AssertionError&) {
        // A refused descriptor.
    }
    return 0;
}
