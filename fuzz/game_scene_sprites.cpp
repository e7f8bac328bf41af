// Arbitrary bytes as "Sprites.plist": read as a property list, then every
// definition and frame is asked for what the scene asks of it (rectangles,
// frame counts, images), without a GL context. The bytes are also read as
// one "{x, y}" string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/scene/SpriteManager.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/plist/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parsePointString(text);
    (void)parseSizeString(text);

    ns::plist::Value root;
    try {
        root = ns::plist::read(std::span<const std::uint8_t>(data, size));
    } catch (const ns::plist::Error&) {
        return 0;
    }
    ns::AutoreleasePool pool;
    auto* sprites = new SpriteManager;
    sprites->initWithDefinitions(std::move(root));
    float sum = 0;
    for (const auto& [name, value] : sprites->spriteDefs()) {
        const unsigned frames = sprites->numberOfFramesForSpriteWithName(name);
        CGRect r = sprites->textureRectForSpriteWithName(name);
        sum += r.origin.x + r.size.height;
        for (unsigned i = 0; i <= frames; ++i) {
            r = sprites->textureRectForSpriteWithName(name, int(i));
            sum += r.origin.y + r.size.width;
            if (const SpriteManager::Definition* frame = sprites->frameDefinition(name, int(i)))
                sum += SpriteManager::hasRect(*frame) ? 1.0f : 0.0f;
        }
    }
    sprites->release();
    return sum == 12345.0f ? 1 : 0;
}
