/*
 * Reads TGA images from a file or a memory buffer through one path. load allocates the result and
 * prepare checks the header and sizes imageData. Then the raw or run-length reader fills the
 * pixels, and tgaFlipImage turns top-down images bottom-up. Every outcome is reported in status,
 * and imageData is emptied whenever status is not TGA_OK, so callers check status before reading
 * pixels. Once a file is handed to load, load closes it in every case.
 */
#include "engine/tilemaps/TGAlib.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// True only when all n bytes arrive, so a short file counts as a read failure.
bool readBytes(std::FILE* f, void* out, std::size_t n) { return std::fread(out, 1, n, f) == n; }

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// TGA stores true-colour pixels as B, G, R(, A); swapping bytes 0 and 2 gives R, G, B.
void swapRedBlue(std::uint8_t* pixel) { std::swap(pixel[0], pixel[2]); }

// Checks the header and skips the ID field and colour map; sets status.
bool prepare(std::FILE* f, sImageTGA* info) {
    if (!tgaLoadHeader(f, info)) {
        info->status = TGA_ERROR_READING_FILE;
        return false;
    }
    // Colour-mapped images (type 1) get their own status.
    if (info->type == 1) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return false;
    }
    const bool grey = info->type == 3;
    const bool trueColour = info->type == 2 || info->type == 10;
    const bool depthOk = grey ? info->pixelDepth == 8 : (info->pixelDepth == 24 || info->pixelDepth == 32);
    // Every other type, depth or size is refused under TGA_ERROR_COMPRESSED_FILE. This includes
    // widths or heights of 32768 and up, which the 16-bit signed fields read as negative.
    if (!(grey || trueColour) || !depthOk || info->width <= 0 || info->height <= 0) {
        info->status = TGA_ERROR_COMPRESSED_FILE;
        return false;
    }
    const std::size_t bytes = std::size_t(info->width) * std::size_t(info->height) * std::size_t(info->bytesPerPixel());
    if (bytes > kTGAMaxImageBytes) {
        info->status = TGA_ERROR_MEMORY;
        return false;
    }
    // The image-ID field and a colour map (allowed beside true colour) come
    // before the pixels.
    std::size_t skip = info->idLength;
    // Each colour-map entry takes whole bytes: 256 entries of 15 bits skip 256 * 2 = 512 bytes.
    if (info->colorMapType == 1) skip += std::size_t(info->colorMapLength) * ((info->colorMapEntrySize + 7u) / 8u);
    if (skip && std::fseek(f, long(skip), SEEK_CUR) != 0) {
        info->status = TGA_ERROR_READING_FILE;
        return false;
    }
    try {
        // The buffer is zero-filled, so a run-length file that ends early leaves its missing
        // pixels at zero.
        info->imageData.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        info->status = TGA_ERROR_MEMORY;
        return false;
    }
    return true;
}

sImageTGA* load(std::FILE* f) {
    // With nothrow, a failed allocation returns null: that is the one case with no result to carry
    // a status, and the file is still closed.
    auto* info = new (std::nothrow) sImageTGA();
    if (!info) {
        if (f) std::fclose(f);
        return nullptr;
    }
    // A file that could not be opened, or was refused by tgaLoad, arrives here as null.
    if (!f) {
        info->status = TGA_ERROR_FILE_OPEN;
        return info;
    }
    if (prepare(f, info)) {
        const bool ok = info->type == 10 ? tgaLoadRLEImageData(f, info) : tgaLoadImageData(f, info);
        if (!ok) {
            info->status = TGA_ERROR_READING_FILE;
        } else {
            info->status = TGA_OK;
            // tgaFlipImage clears flipped only when it could mirror the rows; if flipped is still
            // set, its buffer allocation failed.
            if (info->flipped) {
                tgaFlipImage(info);
                if (info->flipped) info->status = TGA_ERROR_MEMORY;
            }
        }
    }
    std::fclose(f);
    if (info->status != TGA_OK) info->imageData.clear();
    return info;
}

}  // namespace

// Reads fields at fixed offsets of the 18-byte header, 16-bit values little-endian; bit 0x20 of
// the last byte marks rows stored top-down.
bool tgaLoadHeader(std::FILE* f, sImageTGA* info) {
    std::uint8_t h[18];
    if (!readBytes(f, h, sizeof h)) return false;
    info->idLength = h[0];
    info->colorMapType = h[1];
    info->type = h[2];
    info->colorMapLength = le16(h + 5);
    info->colorMapEntrySize = h[7];
    info->width = std::int16_t(le16(h + 12));
    info->height = std::int16_t(le16(h + 14));
    info->pixelDepth = h[16];
    info->flipped = (h[17] & 0x20) ? 1 : 0;
    return true;
}

bool tgaLoadImageData(std::FILE* f, sImageTGA* info) {
    if (!readBytes(f, info->imageData.data(), info->imageData.size())) return false;
    const int bpp = info->bytesPerPixel();
    // The i + 2 < size bound keeps each swap inside a whole pixel.
    if (bpp >= 3)
        for (std::size_t i = 0; i + 2 < info->imageData.size(); i += std::size_t(bpp)) swapRedBlue(&info->imageData[i]);
    return true;
}

// Each packet starts with a byte whose low seven bits give count - 1, so 1 to 128 pixels. With the
// top bit set, one pixel follows and is repeated; otherwise count pixels follow. The result is
// always true, so a truncated run-length image still loads with zeros at the end.
bool tgaLoadRLEImageData(std::FILE* f, sImageTGA* info) {
    const std::size_t bpp = std::size_t(info->bytesPerPixel());
    const std::size_t total = std::size_t(info->width) * std::size_t(info->height);
    std::uint8_t pixel[4] = {};
    std::size_t written = 0;
    while (written < total) {
        std::uint8_t header = 0;
        if (!readBytes(f, &header, 1)) break;  // a short file: the rest stays zero
        // A run is clamped to the pixels left.
        const std::size_t count = std::min<std::size_t>((header & 0x7F) + 1u, total - written);
        if (header & 0x80) {
            if (!readBytes(f, pixel, bpp)) break;
            if (bpp >= 3) swapRedBlue(pixel);
            for (std::size_t k = 0; k < count; ++k, ++written)
                std::memcpy(&info->imageData[written * bpp], pixel, bpp);
        } else {
            for (std::size_t k = 0; k < count; ++k, ++written) {
                // A short raw packet also ends the image early, leaving the rest zero.
                if (!readBytes(f, pixel, bpp)) return true;
                if (bpp >= 3) swapRedBlue(pixel);
                std::memcpy(&info->imageData[written * bpp], pixel, bpp);
            }
        }
    }
    return true;
}

// Swaps row y with row h - 1 - y. With an odd height the middle row stays put: height 5 swaps rows
// 0 and 4, then 1 and 3.
void tgaFlipImage(sImageTGA* info) {
    const std::size_t row = std::size_t(info->width) * std::size_t(info->bytesPerPixel());
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(row);
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves flipped set, which load reports as TGA_ERROR_MEMORY.
        return;
    }
    const int h = info->height;
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* a = &info->imageData[std::size_t(y) * row];
        std::uint8_t* b = &info->imageData[std::size_t(h - 1 - y) * row];
        std::memcpy(buffer.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, buffer.data(), row);
    }
    info->flipped = 0;
}

void tgaDestroy(sImageTGA* info) { delete info; }

sImageTGA* tgaLoad(const char* path) {
    // Regular files only: a device or a pipe could block or never end.
    std::error_code ec;
    // The error_code form does not throw, and any error counts as not regular. A null path or a
    // refused file reaches load as a null file, which gives TGA_ERROR_FILE_OPEN.
    const bool regular = path && std::filesystem::is_regular_file(path, ec);
    return load(regular ? std::fopen(path, "rb") : nullptr);
}

sImageTGA* tgaLoadBuffer(const std::uint8_t* data, std::size_t size) {
    // An empty buffer is reported as a read error without opening a stream.
    if (size == 0) {
        auto* info = new (std::nothrow) sImageTGA();
        if (info) info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    // fmemopen is POSIX. The buffer is only read through the "rb" stream, and a stream that fails
    // to open becomes TGA_ERROR_FILE_OPEN in load.
    return load(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
}
