// Arbitrary bytes through CCPVRTexture's unpacking: a file it accepts has
// levels that together fit inside the file after the 52-byte header; a file
// it refuses leaves no levels behind.
#include <cstdlib>

#include "engine/textures/CCTexturePVR.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* pvr = new CCPVRTexture();
    if (pvr->unpackPVRData(std::span(data, size))) {
        std::size_t total = 0;
        for (const auto& level : pvr->imageData()) total += level.size();
        if (pvr->imageData().empty() || 52 + total > size) std::abort();
        if (pvr->internalFormat() != 0x8C02 && pvr->internalFormat() != 0x8C03) std::abort();
    } else if (!pvr->imageData().empty()) {
        std::abort();
    }
    pvr->release();  // no GL name was made: nothing touches GL
    return 0;
}
