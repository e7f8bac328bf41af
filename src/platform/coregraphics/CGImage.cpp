/*
 * Decodes PNG and JPEG bytes or files into 8-bit RGBA Images and encodes Images back to PNG or
 * JPEG. loadImageFile reads a bounded regular file into memory. decodeImage sniffs the signature
 * and picks decodePNG or decodeJPEG. Those set up caller-owned state and call readPNG or readJPEG,
 * where libpng and libjpeg report errors by longjmp back to a setjmp. Encoding packs the four-byte
 * pixels down to the channel count the format needs: PNG output is unpremultiplied and JPEG output
 * is composited over black. premultiplyAlpha converts straight alpha in place.
 */
#include "platform/coregraphics/CGImage.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/Format.h"

namespace cg {
namespace {

// A null error pointer means the caller does not want the reason; the text is dropped.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Each side is checked on its own, not the area: with maxSide 16384, an image of 20000x10 is
// refused and one of 16384x16384 is allowed.
bool sizeAllowed(std::uint32_t w, std::uint32_t h, const DecodeLimits& limits, std::string* error) {
    if (w == 0 || h == 0) {
        setError(error, "the image is empty");
        return false;
    }
    if (w > limits.maxSide || h > limits.maxSide) {
        setError(error, ns::format("the image is too large (%ux%u, at most %u on a side)", w, h, limits.maxSide));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- PNG ----
//
// libpng reports errors by longjmp back to the setjmp in readPNG. Everything
// with a destructor lives in PNGState, made before the setjmp and left to its
// owner; between setjmp and the end only C calls run, so the jump skips no
// destructor. Nothing that is read after a jump is changed after the setjmp
// except through memory (state), so no local needs to be volatile.

struct PNGState {
    // Read cursor over the input: offset never exceeds bytes.size(), because pngRead advances it
    // only after a successful bounds check.
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    // A fixed C buffer rather than a std::string, so the message survives the longjmp without any
    // destructor being involved.
    char message[256] = {};
    std::jmp_buf jump;
    Image* image = nullptr;
    // Row pointers for png_read_image; they live in decodePNG so they are freed normally after a
    // failed read.
    std::vector<png_bytep>* rows = nullptr;
    DecodeLimits limits;
};

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<PNGState*>(png_get_io_ptr(png));
    // Written as a subtraction so it cannot overflow: with 100 bytes, offset 96 and count 8, the
    // remaining 4 is less than 8, and png_error jumps away before the memcpy.
    if (count > s->bytes.size() - s->offset) png_error(png, "the file is truncated");
    std::memcpy(out, s->bytes.data() + s->offset, count);
    s->offset += count;
}

// libpng requires its error callback never to return, so the message is copied first and the
// function leaves by longjmp.
[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    auto* s = static_cast<PNGState*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message ? message : "unknown error");
    std::longjmp(s->jump, 1);
}

// Warnings are ignored; only errors end the read.
void pngWarn(png_structp, png_const_charp) {}

// Returns false with state.message set on failure. May allocate into
// *state.image / *state.rows (owned by the caller) before failing.
bool readPNG(PNGState& state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    // Reached again on any libpng error; only the libpng structs are freed here, while image and
    // rows are freed by their owners in decodePNG.
    if (setjmp(state.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, pngRead);
#ifdef VELMORA_FUZZING_IGNORE_CRC
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    // libpng's own dimension limits are raised to the maximum so that the maxSide check below
    // decides, with its own message.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // our own limit is checked below
    png_set_chunk_malloc_max(png, 8u << 20);  // ancillary chunks (text, ICC) up to 8 MiB
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Checked before any pixel memory is allocated, so an oversized header costs nothing.
    if (width > state.limits.maxSide || height > state.limits.maxSide) {
        std::snprintf(state.message, sizeof state.message, "the image is too large (%ux%u, at most %u on a side)",
                      unsigned(width), unsigned(height), state.limits.maxSide);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    // A tRNS chunk makes even a grey or RGB image count as having alpha, because png_set_expand
    // turns it into an alpha channel.
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTRNS;

    Image& image = *state.image;
    image.width = width;
    image.height = height;
    image.colorModel = grey ? ColorModel::Gray : ColorModel::RGB;
    image.alphaInfo = alpha ? AlphaInfo::Last : AlphaInfo::None;
    // Records the source depth (a palette counts as 8) for the caller's information; the stored
    // pixels are always 8 bits per channel.
    image.bitsPerComponent = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : bitDepth;

    // Everything to 8-bit RGBA: palettes and small grey depths expanded,
    // tRNS to an alpha channel, 16 bits cut to their high byte, grey copied
    // to R, G and B, opaque pictures given alpha 255.
    png_set_expand(png);
    png_set_strip_16(png);
    if (grey) png_set_gray_to_rgb(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image deinterlace Adam7 images into the row buffers.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Guards the row pointers below: each row buffer holds exactly width x 4 bytes, so a differing
    // layout would let libpng write past a row.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected row layout");

    image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    state.rows->resize(height);
    // Row y starts at y x width x 4 bytes; for width 3, row 2 starts at byte 24.
    for (png_uint_32 y = 0; y < height; ++y) (*state.rows)[y] = image.pixels.data() + std::size_t(y) * width * 4;
    png_read_image(png, state.rows->data());
    // Reads the chunks after the image data, so damage there still fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --------------------------------------------------------------- JPEG ----
//
// The same discipline as for PNG: libjpeg's error_exit jumps back to the
// setjmp in readJPEG; its warnings (corrupt data, a premature end of the
// file, which libjpeg would otherwise pad with grey) are errors here too.

struct JPEGError {
    // mgr is the first member so that cinfo->err, which points at it, can be cast back to the
    // whole JPEGError in jpegFail.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JPEGError*>(cinfo->err);
    // format_message writes libjpeg's own text for the current error code into the buffer before
    // the jump.
    e->mgr.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
    // libjpeg uses level -1 for warnings about damaged data; levels 0 and up are trace messages
    // and are ignored.
    if (level < 0) jpegFail(cinfo);  // a warning: the data is damaged
}

struct JPEGState {
    std::span<const std::uint8_t> bytes;
    Image* image = nullptr;
    DecodeLimits limits;
    char message[JMSG_LENGTH_MAX] = {};
};

bool readJPEG(JPEGState& state) {
    jpeg_decompress_struct cinfo;
    JPEGError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    // Both libjpeg errors and the checks below arrive here; err.message is copied out before cinfo
    // is destroyed.
    if (setjmp(err.jump)) {
        std::snprintf(state.message, sizeof state.message, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, state.bytes.data(), static_cast<unsigned long>(state.bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Only grey, YCbCr and RGB sources are taken; anything else goes through the same longjmp
    // failure path with its own text.
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
        cinfo.jpeg_color_space != JCS_RGB) {
        std::snprintf(err.message, sizeof err.message, "unsupported JPEG colour space (CMYK or YCCK)");
        std::longjmp(err.jump, 1);
    }
    // Zero and oversized sides are refused after the header and before jpeg_start_decompress
    // allocates anything for the image.
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > state.limits.maxSide ||
        cinfo.image_height > state.limits.maxSide) {
        std::snprintf(err.message, sizeof err.message, "the image is too large (%ux%u, at most %u on a side)",
                      unsigned(cinfo.image_width), unsigned(cinfo.image_height), state.limits.maxSide);
        std::longjmp(err.jump, 1);
    }
    Image& image = *state.image;
    // The model records the source; a grey source still comes out as RGBA with R = G = B.
    image.colorModel = cinfo.jpeg_color_space == JCS_GRAYSCALE ? ColorModel::Gray : ColorModel::RGB;
    image.alphaInfo = AlphaInfo::None;
    image.bitsPerComponent = 8;
    cinfo.out_color_space = JCS_EXT_RGBA;  // libjpeg-turbo: alpha bytes 255
    jpeg_start_decompress(&cinfo);
    // The output size is read only after jpeg_start_decompress, which is where libjpeg works it
    // out.
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        // One scanline per call, written into row output_scanline of the packed RGBA buffer.
        JSAMPROW row = image.pixels.data() + std::size_t(cinfo.output_scanline) * image.width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ------------------------------------------------------- PNG encoding ----

struct PNGWriteState {
    std::vector<std::uint8_t>* out = nullptr;
    char message[256] = {};
    std::jmp_buf jump;
};

// Appends each block libpng emits, so the whole file builds up in the caller's vector.
void pngWrite(png_structp png, png_bytep data, png_size_t count) {
    auto* s = static_cast<PNGWriteState*>(png_get_io_ptr(png));
    s->out->insert(s->out->end(), data, data + count);
}

// Nothing to flush, because the output is an in-memory vector.
void pngFlush(png_structp) {}

[[noreturn]] void pngWriteFail(png_structp png, png_const_charp message) {
    auto* s = static_cast<PNGWriteState*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message ? message : "unknown error");
    std::longjmp(s->jump, 1);
}

// ------------------------------------------------------ JPEG encoding ----

struct JPEGWriteState {
    // Set by jpeg_mem_dest; it may hold memory even after a failure, which is why encodeJPEG frees
    // it in every case.
    unsigned char* buffer = nullptr;  // malloc'ed by libjpeg; freed by the caller
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

// `rows` are packed rows of `components` bytes a pixel (1 grey, 3 RGB).
bool writeJPEG(JPEGWriteState& state, std::uint32_t width, std::uint32_t height, int components,
               std::vector<JSAMPROW>& rows, int quality) {
    jpeg_compress_struct cinfo;
    JPEGError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    if (setjmp(err.jump)) {
        std::snprintf(state.message, sizeof state.message, "%s", err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &state.buffer, &state.size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // The input colour space has to be set before jpeg_set_defaults, which bases its choices on
    // it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, &rows[cinfo.next_scanline], 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// `rows` are packed rows of `channels` bytes a pixel, prepared by the caller.
bool writePNG(PNGWriteState& state, std::uint32_t width, std::uint32_t height, int colorType,
              std::vector<png_bytep>& rows) {
    // If creation fails, no message is written, so the caller's message stays empty.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngWriteFail, pngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, pngWrite, pngFlush);
    // Always 8 bits per channel and non-interlaced; the colour type decides how many bytes each
    // pixel in the rows has.
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

ImageFormat sniffImageFormat(std::span<const std::uint8_t> bytes) {
    // The full 8-byte PNG signature; JPEG is recognised by its start-of-image marker FF D8
    // followed by the FF of the next marker.
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) return ImageFormat::PNG;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::JPEG;
    return ImageFormat::Unknown;
}

std::optional<Image> decodePNG(std::span<const std::uint8_t> bytes, std::string* error,
                               const DecodeLimits& limits) {
    if (sniffImageFormat(bytes) != ImageFormat::PNG) {
        setError(error, "not a PNG file");
        return std::nullopt;
    }
    // image, rows and state are made here, before readPNG's setjmp, so they are destroyed normally
    // whichever way the read ends.
    Image image;
    std::vector<png_bytep> rows;
    PNGState state;
    state.bytes = bytes;
    state.image = &image;
    state.rows = &rows;
    state.limits = limits;
    if (!readPNG(state)) {
        setError(error, ns::format("bad PNG file: %s", state.message));
        return std::nullopt;
    }
    // Catches a zero width or height, which readPNG does not check itself.
    if (!sizeAllowed(image.width, image.height, limits, error)) return std::nullopt;
    return image;
}

std::optional<Image> decodeJPEG(std::span<const std::uint8_t> bytes, std::string* error,
                                const DecodeLimits& limits) {
    if (sniffImageFormat(bytes) != ImageFormat::JPEG) {
        setError(error, "not a JPEG file");
        return std::nullopt;
    }
    Image image;
    JPEGState state;
    state.bytes = bytes;
    state.image = &image;
    state.limits = limits;
    if (!readJPEG(state)) {
        setError(error, ns::format("bad JPEG file: %s", state.message));
        return std::nullopt;
    }
    if (!sizeAllowed(image.width, image.height, limits, error)) return std::nullopt;
    return image;
}

std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes, std::string* error,
                                 const DecodeLimits& limits) {
    // Chosen by signature only; the file name plays no part.
    switch (sniffImageFormat(bytes)) {
    case ImageFormat::PNG: return decodePNG(bytes, error, limits);
    case ImageFormat::JPEG: return decodeJPEG(bytes, error, limits);
    case ImageFormat::Unknown: break;
    }
    setError(error, "not a PNG or JPEG file");
    return std::nullopt;
}

std::optional<Image> loadImageFile(const std::string& path, std::string* error, const DecodeLimits& limits) {
    // Only regular files of a bounded size: a name from a data file could
    // point at a device ("/dev/zero") that never ends.
    std::error_code ec;
    // A missing path also reports false, so it gets the same "not a regular file" message.
    if (!std::filesystem::is_regular_file(path, ec)) {
        setError(error, ns::format("cannot open %@: not a regular file", path));
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A file_size error is reported with the size message as well.
    if (ec || size > kMaxImageFileBytes) {
        setError(error, ns::format("cannot read %@: larger than %d MiB", path, int(kMaxImageFileBytes >> 20)));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, ns::format("cannot open %@", path));
        return std::nullopt;
    }
    // Reads the whole file; reaching the end sets eof and fail, which is normal here, so only
    // bad() counts as a read error.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, ns::format("cannot read %@", path));
        return std::nullopt;
    }
    std::string reason;
    auto image = decodeImage(bytes, &reason, limits);
    if (!image) setError(error, ns::format("%@: %@", path, reason));
    return image;
}

std::vector<std::uint8_t> encodePNG(const Image& image, std::string* error) {
    // Every encoder input must be exactly width x height x 4 bytes; an empty image is refused as
    // well.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        setError(error, "the image's pixels do not match its size");
        return {};
    }
    bool grey = image.colorModel == ColorModel::Gray;
    bool alpha = image.hasAlpha();
    // Grey gives 1 or 2 channels and colour gives 3 or 4: an RGB image with alpha packs 4 bytes
    // per pixel as PNG_COLOR_TYPE_RGBA.
    int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    int colorType = grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                         : (alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    std::vector<std::uint8_t> packed(std::size_t(image.width) * image.height * std::size_t(channels));
    std::uint8_t* o = packed.data();
    // PNG stores straight alpha, so premultiplied colour is unpremultiplied by each pixel's alpha
    // before packing.
    bool premultiplied = image.alphaInfo == AlphaInfo::PremultipliedLast;
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 4;
        std::uint8_t a = p[3];
        auto colour = [&](std::uint8_t c) { return premultiplied ? unpremultiply(c, a) : c; };
        if (grey) {
            *o++ = colour(p[0]);
        } else {
            *o++ = colour(p[0]);
            *o++ = colour(p[1]);
            *o++ = colour(p[2]);
        }
        // Alpha is copied unchanged and goes after the colour, matching the GRAY_ALPHA and RGBA
        // layouts.
        if (alpha) *o++ = a;
    }
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = packed.data() + std::size_t(y) * image.width * std::size_t(channels);
    std::vector<std::uint8_t> out;
    PNGWriteState state;
    state.out = &out;
    if (!writePNG(state, image.width, image.height, colorType, rows)) {
        setError(error, ns::format("cannot encode PNG: %s", state.message));
        return {};
    }
    return out;
}

bool writePNGFile(const std::string& path, const Image& image, std::string* error) {
    auto bytes = encodePNG(image, error);
    // An empty result means encodePNG failed and has already set the error.
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // Checked after close, so a failed open, write or close all give the same error.
    if (!out) {
        setError(error, ns::format("cannot write %@", path));
        return false;
    }
    return true;
}

std::vector<std::uint8_t> encodeJPEG(const Image& image, int quality, std::string* error) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        setError(error, "the image's pixels do not match its size");
        return {};
    }
    const bool grey = image.colorModel == ColorModel::Gray;
    const int components = grey ? 1 : 3;
    // Only straight alpha is multiplied out; premultiplied pixels already are colour over black,
    // and images without alpha pass through unchanged.
    const bool straight = image.alphaInfo == AlphaInfo::Last;
    std::vector<std::uint8_t> packed(std::size_t(image.width) * image.height * std::size_t(components));
    std::uint8_t* o = packed.data();
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 4;
        // Over black: premultiplied colour as it is, straight colour times alpha.
        auto colour = [&](std::uint8_t c) { return straight ? premultiply(c, p[3]) : c; };
        *o++ = colour(p[0]);
        if (!grey) {
            *o++ = colour(p[1]);
            *o++ = colour(p[2]);
        }
    }
    std::vector<JSAMPROW> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = packed.data() + std::size_t(y) * image.width * std::size_t(components);
    JPEGWriteState state;
    // The quality is clamped to 1 to 100, so 0 becomes 1 and 150 becomes 100.
    const bool ok = writeJPEG(state, image.width, image.height, components, rows, std::clamp(quality, 1, 100));
    std::vector<std::uint8_t> out;
    if (ok) out.assign(state.buffer, state.buffer + state.size);
    // Freed whether or not encoding succeeded, because libjpeg may have allocated it before
    // failing.
    std::free(state.buffer);
    if (!ok) setError(error, ns::format("cannot encode JPEG: %s", state.message));
    return out;
}

void premultiplyAlpha(Image& image) {
    if (image.alphaInfo != AlphaInfo::Last) return;
    // Bounded by both the buffer length and width x height, so a short pixel buffer is not read
    // past its end.
    std::size_t n = std::min(image.pixels.size() / 4, std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = image.pixels.data() + i * 4;
        p[0] = premultiply(p[0], p[3]);
        p[1] = premultiply(p[1], p[3]);
        p[2] = premultiply(p[2], p[3]);
    }
    // Marking the image premultiplied makes a second call do nothing.
    image.alphaInfo = AlphaInfo::PremultipliedLast;
}

}  // namespace cg
