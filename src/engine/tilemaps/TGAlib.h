// A small TGA reader for tile maps: uncompressed true-colour (type 2) and
// grey (type 3) images and run-length true-colour images (type 10), loaded
// into memory with rows bottom-up and pixels in R, G, B(, A) order.
//
// Files are untrusted. The image-ID field and any colour map are skipped;
// grey images must be 8 bits deep and true-colour ones 24 or 32; widths
// and heights must be positive and the pixels at most kTGAMaxImageBytes;
// run-length packets never write past the image, and pixels a short
// run-length file leaves out are zero.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,  // also: any image this reader does not take
};

inline constexpr std::size_t kTGAMaxImageBytes = std::size_t(64) << 20;

struct sImageTGA {
    int status = TGA_OK;
    std::uint8_t type = 0;
    std::uint8_t pixelDepth = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::vector<std::uint8_t> imageData;  // width * height * pixelDepth / 8 bytes, bottom row first
    int flipped = 0;  // 1 while the rows are top-down (cleared once mirrored)
    // header fields that only tell how much to skip
    std::uint8_t idLength = 0;
    std::uint8_t colorMapType = 0;
    std::uint16_t colorMapLength = 0;
    std::uint8_t colorMapEntrySize = 0;

    int bytesPerPixel() const { return pixelDepth / 8; }
};

// Loads a file; never null. status says how it went.
sImageTGA* tgaLoad(const char* path);
// The same from memory (tests, fuzzing).
sImageTGA* tgaLoadBuffer(const std::uint8_t* data, std::size_t size);
// Reads the 18-byte header; false on a short read.
bool tgaLoadHeader(std::FILE* file, sImageTGA* info);
// Reads width * height pixels; false on a short read.
bool tgaLoadImageData(std::FILE* file, sImageTGA* info);
// Reads run-length packets until every pixel is written or the file ends.
bool tgaLoadRLEImageData(std::FILE* file, sImageTGA* info);
// Mirrors the rows (top-down to bottom-up).
void tgaFlipImage(sImageTGA* info);
void tgaDestroy(sImageTGA* info);
