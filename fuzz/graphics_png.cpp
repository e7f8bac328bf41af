// Arbitrary bytes through the PNG decoder; a decoded image must survive a
// round trip through the encoder unchanged.
#include <cstdlib>

#include "platform/coregraphics/CGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto image = cg::decodePNG(std::span(data, size), &error, {.maxSide = 512});
    if (!image) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (image->pixels.size() != std::size_t(image->width) * image->height * 4) std::abort();
    auto png = cg::encodePNG(*image);
    auto again = cg::decodePNG(png);
    if (!again || again->pixels != image->pixels || again->alphaInfo != image->alphaInfo) std::abort();
    return 0;
}
