// Arbitrary bytes through the JPEG decoder.
#include <cstdlib>

#include "platform/coregraphics/CGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto image = cg::decodeJPEG(std::span(data, size), &error, {.maxSide = 512});
    if (!image) {
        // A refused input must come with a reason; an empty error message aborts.
        if (error.empty()) std::abort();
        return 0;
    }
    // Each pixel takes four bytes, so a 3 by 2 image must hold exactly 24.
    if (image->pixels.size() != std::size_t(image->width) * image->height * 4) std::abort();
    return 0;
}
