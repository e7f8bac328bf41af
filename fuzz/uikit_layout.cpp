// Arbitrary bytes as a layout file: parsed with libxml2 and built into views
// (every platform class, attributes, states, ids and bindings) or refused
// with a LayoutError; never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        uikit::UINib::loadText(text, "Fuzz.layout", nullptr);
    } catch (const uikit::LayoutError&) {
    }
    uikit::UIApplication::resetSharedApplication();
    return 0;
}
