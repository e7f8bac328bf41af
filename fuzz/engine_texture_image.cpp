// Images through the texture conversions of every pixel format: the picture
// must land inside the power-of-two buffer, the buffer must have exactly the
// size of its format, what lies below the picture must be clear, and
// premultiplied colour must never exceed its alpha.
//
// Input that starts like a PNG or JPEG file is decoded (the decoders have
// their own targets, fuzz/graphics_*); anything else is read as a small raw
// image: width, height (1-64 each), alpha kind, bits per component, then
// RGBA pixels (missing bytes are 0).
#include <cstdlib>
#include <optional>

#include "engine/textures/CCTexture2D.h"
#include "platform/coregraphics/CGImage.h"

namespace {

std::optional<cg::Image> rawImage(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return std::nullopt;
    cg::Image img;
    img.width = 1 + data[0] % 64;
    img.height = 1 + data[1] % 64;
    img.alphaInfo = data[2] % 3 == 0 ? cg::AlphaInfo::None : data[2] % 3 == 1 ? cg::AlphaInfo::Last
                                                                                : cg::AlphaInfo::PremultipliedLast;
    static constexpr int kBits[] = {1, 2, 4, 5, 8, 16};
    img.bitsPerComponent = kBits[data[3] % 6];
    img.pixels.assign(std::size_t(img.width) * img.height * 4, 0);
    for (std::size_t i = 0; i < img.pixels.size() && 4 + i < size; ++i) img.pixels[i] = data[4 + i];
    if (img.alphaInfo == cg::AlphaInfo::None)
        for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    if (img.alphaInfo == cg::AlphaInfo::PremultipliedLast)
        for (std::size_t i = 0; i < img.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (img.pixels[i + c] > img.pixels[i + 3]) img.pixels[i + c] = img.pixels[i + 3];
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<cg::Image> image;
    if (cg::sniffImageFormat(std::span(data, size)) != cg::ImageFormat::Unknown) {
        cg::DecodeLimits limits;
        limits.maxSide = 512;  // keeps each run fast
        image = cg::decodeImage(std::span(data, size), nullptr, limits);
    } else {
        image = rawImage(data, size);
    }
    if (!image || image->width == 0 || image->height == 0) return 0;
    const unsigned W = nextPOT(image->width), H = nextPOT(image->height);
    for (int format = 1; format <= 5; ++format) {
        CCTextureImageData d = ccTextureDataFromImage(*image, W, H, format);
        const std::size_t bpp = d.format == 1 ? 4 : d.format == 3 ? 1 : 2;
        if (d.format < 1 || d.format > 5 || d.bytes.size() != std::size_t(W) * H * bpp) std::abort();
        if (H > image->height)
            for (std::size_t i = std::size_t(image->height) * W * bpp; i < d.bytes.size(); ++i)
                if (d.bytes[i] != 0) std::abort();
        if (d.format == 1 && d.premultiplied)
            for (std::size_t i = 0; i < d.bytes.size(); i += 4)
                if (d.bytes[i] > d.bytes[i + 3] || d.bytes[i + 1] > d.bytes[i + 3] || d.bytes[i + 2] > d.bytes[i + 3])
                    std::abort();
    }
    return 0;
}
