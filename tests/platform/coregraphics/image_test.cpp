/*
 * Checks cg's PNG and JPEG codecs against files written directly with libpng and libjpeg, so
 * decoding is tested on input cg did not produce. Decoded images are read as four bytes per pixel,
 * rows top first. colorModel, alphaInfo and bitsPerComponent record what the file held. Encoders
 * are checked by round trips through the decoders, and premultiply against exact rounding for
 * every pair. The decoders' refusals are checked with truncations, corrupted bytes, size limits
 * and non-regular files, and each refusal must leave a reason in the error string.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <filesystem>

#include "platform/coregraphics/CGImage.h"

namespace {

using cg::AlphaInfo;
using cg::ColorModel;
using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;

Pixel at(const cg::Image& image, std::uint32_t x, std::uint32_t y) {
    // Every decoded image is addressed as four bytes per pixel, whatever the file held.
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A PNG written straight with libpng, so the decoder is checked against
// files it did not make: `packed` holds the rows as the colour type and bit
// depth lay them out.
Bytes writeRawPNG(std::uint32_t w, std::uint32_t h, int colorType, int bitDepth, const Bytes& packed,
                  bool interlaced = false, const std::vector<png_color>& palette = {}, const Bytes& trns = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handling longjmps to this buffer. Without the setjmp, a libpng error
    // would have nowhere to return to.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed writing the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The callback appends each chunk to out, so the fixture never touches the file system.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is given only for palette images. tRNS then gives alpha per palette entry in
    // order; entries beyond it stay opaque.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    // packed must hold h rows of equal length, already padded for sub-byte depths. Two 4-bit grey
    // pixels are the one byte 0x8F.
    std::size_t stride = packed.size() / h;
    std::vector<png_bytep> rows(h);
    // libpng takes non-const row pointers but only reads them while writing.
    for (std::uint32_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(packed.data() + y * stride);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes writeJPEG(std::uint32_t w, std::uint32_t h, int components, const Bytes& samples) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself. Its bytes are copied out and then freed
    // below.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // The defaults subsample chroma. Setting every factor to 1 keeps sharp colour edges, such as
    // the red–blue split, within a step or two.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h) {
        // Rows are packed with no padding, so row k starts at k × w × components.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(c.next_scanline) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

TEST(CoreGraphicsImage, DecodesRGBAPngExactly) {
    // 3 x 2: red, half-transparent green, clear blue / white, black, grey 50%.
    Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 64};
    auto png = writeRawPNG(3, 2, PNG_COLOR_TYPE_RGBA, 8, rgba);
    std::string error;
    auto image = cg::decodePNG(png, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->alphaInfo, AlphaInfo::Last);
    EXPECT_EQ(image->colorModel, ColorModel::RGB);
    EXPECT_EQ(image->bitsPerComponent, 8);
    // Straight alpha is kept: the half-transparent green still reads 0, 255, 0, not premultiplied
    // values.
    EXPECT_EQ(image->pixels, rgba);  // straight alpha, rows top first

    // decodeImage finds the format by its signature.
    auto again = cg::decodeImage(png);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels, rgba);
}

TEST(CoreGraphicsImage, PngColourTypesBecomeRGBA) {
    struct Case {
        const char* name;
        Bytes file;
        ColorModel model;
        AlphaInfo alpha;
        int bits;
        Pixel first, last;
    };
    std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
    // "grey 4": 0x8F holds samples 8 and 15, widened by × 17 to 0x88 and 255. "rgb 16": 0x0102,
    // 0x0304 and 0x0506 keep their high bytes 1, 3 and 5. "palette + tRNS": index 1 gives (200,
    // 100, 50), opaque because tRNS lists only entry 0, and index 0 gets alpha 77.
    Case cases[] = {
        {"grey 8", writeRawPNG(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 250}), ColorModel::Gray, AlphaInfo::None, 8,
         {7, 7, 7, 255}, {250, 250, 250, 255}},
        {"grey 4", writeRawPNG(2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x8F}), ColorModel::Gray, AlphaInfo::None, 4,
         {0x88, 0x88, 0x88, 255}, {255, 255, 255, 255}},
        {"grey + alpha", writeRawPNG(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50, 200, 255}), ColorModel::Gray,
         AlphaInfo::Last, 8, {100, 100, 100, 50}, {200, 200, 200, 255}},
        {"rgb 16 (high bytes kept)", writeRawPNG(2, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6, 255, 255, 0, 0, 127, 200}),
         ColorModel::RGB, AlphaInfo::None, 16, {1, 3, 5, 255}, {255, 0, 127, 255}},
        {"palette + tRNS", writeRawPNG(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, false, palette, {77}),
         ColorModel::RGB, AlphaInfo::Last, 8, {200, 100, 50, 255}, {10, 20, 30, 77}},
        {"interlaced rgb", writeRawPNG(2, 1, PNG_COLOR_TYPE_RGB, 8, {9, 8, 7, 6, 5, 4}, true), ColorModel::RGB,
         AlphaInfo::None, 8, {9, 8, 7, 255}, {6, 5, 4, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto image = cg::decodePNG(c.file, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->colorModel, c.model);
        EXPECT_EQ(image->alphaInfo, c.alpha);
        EXPECT_EQ(image->bitsPerComponent, c.bits);
        EXPECT_EQ(at(*image, 0, 0), c.first);
        EXPECT_EQ(at(*image, image->width - 1, image->height - 1), c.last);
    }
}

TEST(CoreGraphicsImage, JpegDecodesOpaqueRGBAndGrey) {
    // 16 x 16: left half pure red, right half pure blue; high quality without
    // subsampling keeps flat areas within a step or two.
    Bytes rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Green is never set and stays 0 from the zero-filled vector.
            std::uint8_t* p = rgb.data() + (y * 16 + x) * 3;
            p[0] = x < 8 ? 255 : 0;
            p[2] = x < 8 ? 0 : 255;
        }
    std::string error;
    auto image = cg::decodeJPEG(writeJPEG(16, 16, 3, rgb), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    EXPECT_EQ(image->alphaInfo, AlphaInfo::None);
    EXPECT_EQ(image->colorModel, ColorModel::RGB);
    auto near = [](Pixel p, Pixel q) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(int(p[i]) - int(q[i])) > 2) return false;
        return true;
    };
    EXPECT_PRED2(near, at(*image, 2, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_PRED2(near, at(*image, 13, 12), (Pixel{0, 0, 255, 255}));

    Bytes grey(8 * 8, 93);
    auto g = cg::decodeImage(writeJPEG(8, 8, 1, grey), &error);
    ASSERT_TRUE(g) << error;
    EXPECT_EQ(g->colorModel, ColorModel::Gray);
    // A flat grey picture is compared exactly, with no tolerance.
    EXPECT_EQ(at(*g, 4, 4), (Pixel{93, 93, 93, 255}));
}

TEST(CoreGraphicsImage, EncodeKeepsTheAlphaInformation) {
    cg::Image opaque;
    opaque.width = 2;
    opaque.height = 1;
    opaque.pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    // alphaInfo is left at its default, which the test expects to come back as None.
    auto png = cg::encodePNG(opaque);
    ASSERT_FALSE(png.empty());
    auto back = cg::decodePNG(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->alphaInfo, AlphaInfo::None);  // an opaque picture stays opaque
    EXPECT_EQ(back->pixels, opaque.pixels);

    cg::Image grey = opaque;
    grey.colorModel = ColorModel::Gray;
    grey.pixels = {9, 9, 9, 255, 200, 200, 200, 255};
    back = cg::decodePNG(cg::encodePNG(grey));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->colorModel, ColorModel::Gray);
    EXPECT_EQ(back->pixels, grey.pixels);

    // Premultiplied colour goes into the file straight and comes back so.
    cg::Image straight = opaque;
    straight.alphaInfo = AlphaInfo::Last;
    straight.pixels = {200, 100, 0, 128, 255, 255, 255, 0};
    cg::Image pre = straight;
    cg::premultiplyAlpha(pre);
    EXPECT_EQ(pre.alphaInfo, AlphaInfo::PremultipliedLast);
    // Premultiplying by 128/255: 200 gives 100.4, which rounds to 100, and 100 gives 50.2, which
    // rounds to 50. Alpha 0 zeroes the colour.
    EXPECT_EQ(pre.pixels, (Bytes{100, 50, 0, 128, 0, 0, 0, 0}));
    back = cg::decodePNG(cg::encodePNG(pre));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->alphaInfo, AlphaInfo::Last);
    // Undoing the premultiplication: 100 × 255 / 128 = 199.2, which rounds to 199. The colour of
    // the fully clear pixel cannot be recovered.
    EXPECT_EQ(at(*back, 0, 0), (Pixel{199, 100, 0, 128}));  // within the rounding of 8 bits
    EXPECT_EQ(at(*back, 1, 0), (Pixel{0, 0, 0, 0}));

    cg::Image broken = opaque;
    // One byte short of width × height × 4 makes the encoder refuse instead of reading past the
    // pixels.
    broken.pixels.pop_back();
    std::string error;
    EXPECT_TRUE(cg::encodePNG(broken, &error).empty());
    EXPECT_FALSE(error.empty());
}

// JPEG files are written over black at the quality asked for; the decoder
// reads back what was written, within the loss of the format.
TEST(CoreGraphicsImage, JpegEncodingRoundTrips) {
    struct Case {
        const char* name;
        AlphaInfo alpha;
        ColorModel model;
        Pixel in, out;  // a flat 16 x 16 picture of `in` decodes near `out`
    };
    const Case cases[] = {
        {"opaque RGB", AlphaInfo::None, ColorModel::RGB, {200, 40, 90, 255}, {200, 40, 90, 255}},
        {"straight alpha over black", AlphaInfo::Last, ColorModel::RGB, {200, 100, 0, 128}, {100, 50, 0, 255}},
        {"premultiplied", AlphaInfo::PremultipliedLast, ColorModel::RGB, {100, 50, 0, 128}, {100, 50, 0, 255}},
        {"grey", AlphaInfo::None, ColorModel::Gray, {77, 77, 77, 255}, {77, 77, 77, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cg::Image image;
        image.width = image.height = 16;
        image.alphaInfo = c.alpha;
        image.colorModel = c.model;
        // 256 copies make the flat 16 × 16 picture.
        for (int i = 0; i < 256; ++i) image.pixels.insert(image.pixels.end(), c.in.begin(), c.in.end());
        Bytes jpeg = cg::encodeJPEG(image);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(cg::sniffImageFormat(jpeg), cg::ImageFormat::JPEG);
        auto back = cg::decodeJPEG(jpeg);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 16u);
        EXPECT_EQ(back->colorModel, c.model);
        // Straight 200 at alpha 128 over black is 200 × 128 / 255 ≈ 100. The premultiplied case
        // already holds 100 and 50, and both come out opaque.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(at(*back, 7, 7)[k], c.out[k], 2) << k;
    }
    // A lower quality makes a smaller file of a detailed picture.
    cg::Image noise;
    noise.width = noise.height = 64;
    for (int i = 0; i < 64 * 64; ++i)
        noise.pixels.insert(noise.pixels.end(), {std::uint8_t(i * 37), std::uint8_t(i * 11), std::uint8_t(i), 255});
    EXPECT_LT(cg::encodeJPEG(noise, 30).size(), cg::encodeJPEG(noise, 100).size());

    // No pixels at all for a 2 × 2 image, so encoding must fail with a reason.
    cg::Image broken;
    broken.width = 2;
    broken.height = 2;
    std::string error;
    EXPECT_TRUE(cg::encodeJPEG(broken, 100, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(CoreGraphicsImage, PremultiplicationRoundsToNearest) {
    struct {
        std::uint8_t c, a, expected;
    } table[] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {128, 128, 64}, {1, 127, 0},
                 {1, 128, 1},     {200, 100, 78}, {254, 1, 1}, {127, 2, 1}};
    for (auto t : table) EXPECT_EQ(cg::premultiply(t.c, t.a), t.expected) << int(t.c) << " x " << int(t.a);
    // Every pair agrees with exact rounding.
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a)
            ASSERT_EQ(cg::premultiply(std::uint8_t(c), std::uint8_t(a)), std::lround(c * a / 255.0)) << c << "," << a;
    // Images that are opaque or premultiplied already are left alone.
    cg::Image opaque;
    opaque.width = opaque.height = 1;
    // The default alphaInfo marks this image opaque, so its alpha byte of 10 is ignored and
    // nothing is multiplied.
    opaque.pixels = {100, 100, 100, 10};
    cg::premultiplyAlpha(opaque);
    EXPECT_EQ(opaque.pixels[0], 100);
    EXPECT_EQ(opaque.alphaInfo, AlphaInfo::None);
}

TEST(CoreGraphicsImage, BadFilesAreRefusedWithAReason) {
    Bytes rgba(4 * 4 * 4, 0x5A);
    auto png = writeRawPNG(4, 4, PNG_COLOR_TYPE_RGBA, 8, rgba);
    Bytes grey(16 * 16, 40);
    auto jpeg = writeJPEG(16, 16, 1, grey);
    // Every truncation fails cleanly.
    for (std::size_t n = 0; n < png.size(); ++n) {
        std::string error;
        EXPECT_FALSE(cg::decodePNG(std::span(png.data(), n), &error)) << n;
        EXPECT_FALSE(error.empty());
    }
    // The final two bytes, the end-of-image marker, are left out. A file missing only part of that
    // marker is not required to fail.
    for (std::size_t n = 0; n < jpeg.size() - 2; ++n) {
        std::string error;
        EXPECT_FALSE(cg::decodeJPEG(std::span(jpeg.data(), n), &error)) << n;
        EXPECT_FALSE(error.empty());
    }

    struct Case {
        const char* name;
        Bytes bytes;
        const char* needle;
    };
    Bytes badCrc = png;
    // The signature (8), IHDR length and type (4 + 4) and its 13 data bytes end at 29, where the
    // CRC begins.
    badCrc[29] ^= 0xFF;  // the IHDR checksum
    Bytes badJpeg = jpeg;
    // The second half is overwritten but the last two bytes are kept, so the marker at the end is
    // intact.
    for (std::size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i) badJpeg[i] = 0xFF;
    Case cases[] = {
        {"empty", {}, "not a PNG or JPEG"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG or JPEG"},
        {"bad crc", badCrc, "bad PNG file"},
        {"damaged jpeg", badJpeg, "bad JPEG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cg::decodeImage(c.bytes, &error));
        EXPECT_NE(error.find(c.needle), std::string::npos) << error;
    }

    // Larger than allowed: refused before the pixels are allocated.
    std::string error;
    // The sides of 4 and 16 exceed the limits of 3 and 15 by one.
    EXPECT_FALSE(cg::decodePNG(png, &error, {.maxSide = 3}));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(cg::decodeJPEG(jpeg, &error, {.maxSide = 15}));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    EXPECT_FALSE(cg::loadImageFile("/nonexistent/velmora.png", &error));
    EXPECT_NE(error.find("/nonexistent/velmora.png"), std::string::npos) << error;
    // Devices and folders are not read at all (/dev/zero would never end).
    for (const char* path : {"/dev/zero", "/tmp"}) {
        // Both paths exist, so only the file-type check can produce this reason.
        EXPECT_FALSE(cg::loadImageFile(path, &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

TEST(CoreGraphicsImage, FilesRoundTrip) {
    // The directory is under the build tree given by VELMORA_BUILD_DIR and is created if missing.
    auto dir = std::filesystem::path(VELMORA_BUILD_DIR) / "test-home" / "coregraphics";
    std::filesystem::create_directories(dir);
    cg::Image image;
    image.width = 1;
    image.height = 2;
    image.alphaInfo = AlphaInfo::Last;
    image.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string path = (dir / "round.png").string(), error;
    ASSERT_TRUE(cg::writePNGFile(path, image, &error)) << error;
    auto back = cg::loadImageFile(path, &error);
    ASSERT_TRUE(back) << error;
    // Straight alpha written to a file comes back byte for byte.
    EXPECT_EQ(back->pixels, image.pixels);
}

}  // namespace
