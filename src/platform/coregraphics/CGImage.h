// The Core Graphics image stand-in: decoded pictures as 8-bit RGBA rows.
//
// PNG (libpng) and JPEG (libjpeg) files decode into cg::Image: width x height
// pixels, 4 bytes each in the order R, G, B, A, rows top first, tightly
// packed. The image also tells what the texture code needs to choose a pixel
// format: its colour model (grey or RGB), the bits per component of the file
// and its alpha information:
//   - AlphaInfo::None: opaque, every alpha byte is 255;
//   - AlphaInfo::Last: straight alpha in the fourth byte;
//   - AlphaInfo::PremultipliedLast: colour already multiplied by alpha.
// Decoders give None or Last; premultiply() turns Last into
// PremultipliedLast. A grey file is expanded to R = G = B.
//
// Bad input (not an image, truncated, corrupt, too large) gives nullopt and
// a one-line reason in *error; it never crashes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cg {

enum class AlphaInfo { None, PremultipliedLast, Last };
enum class ColorModel { Gray, RGB };

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, RGBA, top row first
    AlphaInfo alphaInfo = AlphaInfo::None;
    ColorModel colorModel = ColorModel::RGB;
    int bitsPerComponent = 8;  // of the file (1, 2, 4, 8 or 16); pixels are always 8-bit

    bool hasAlpha() const { return alphaInfo != AlphaInfo::None; }
    std::size_t bytesPerRow() const { return std::size_t(width) * 4; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + std::size_t(y) * bytesPerRow() + std::size_t(x) * 4;
    }
};

struct DecodeLimits {
    // Larger pictures are refused before any pixel memory is taken (no
    // texture could hold them).
    std::uint32_t maxSide = 8192;
};

enum class ImageFormat { Unknown, PNG, JPEG };

// The format by the file's first bytes.
ImageFormat sniffImageFormat(std::span<const std::uint8_t> bytes);

std::optional<Image> decodePNG(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                               const DecodeLimits& limits = {});
std::optional<Image> decodeJPEG(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                const DecodeLimits& limits = {});
// PNG or JPEG by the first bytes.
std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                 const DecodeLimits& limits = {});
// Image files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t(256) << 20;

// Reads and decodes a regular file; a missing file, or a device, folder or
// other non-regular file, is an error too.
std::optional<Image> loadImageFile(const std::string& path, std::string* error = nullptr,
                                   const DecodeLimits& limits = {});

// A PNG file of the image: grey or RGB, with an alpha channel only when the
// image has alpha. Premultiplied colour is divided back (PNG holds straight
// alpha), so decoding gives AlphaInfo::Last. Empty on failure (an image
// whose pixel buffer does not match its size, or of size 0).
std::vector<std::uint8_t> encodePNG(const Image& image, std::string* error = nullptr);
bool writePNGFile(const std::string& path, const Image& image, std::string* error = nullptr);

// A baseline JPEG file of the image at `quality` (1-100): grey or RGB, the
// colour over black (JPEG has no alpha). Empty on failure, like encodePNG.
std::vector<std::uint8_t> encodeJPEG(const Image& image, int quality = 100, std::string* error = nullptr);

// Premultiplication, rounded to nearest: (c * a + 127) / 255 in integers.
// Exact for every pair: c * a / 255 is never halfway between two integers.
constexpr std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    return std::uint8_t((unsigned(c) * unsigned(a) + 127u) / 255u);
}
// Its inverse as far as it goes: (c * 255 + a / 2) / a, at most 255; 0 for a = 0.
constexpr std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    if (a == 0) return 0;
    unsigned v = (unsigned(c) * 255u + unsigned(a) / 2u) / unsigned(a);
    return std::uint8_t(v > 255u ? 255u : v);
}
// Multiplies the colour of an image with straight alpha (Last) by its alpha
// and marks it PremultipliedLast; other images are left as they are.
void premultiplyAlpha(Image& image);

}  // namespace cg
