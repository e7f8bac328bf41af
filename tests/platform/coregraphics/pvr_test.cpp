/*
 * Checks that cg::parsePVR reads a 52-byte header and its pixel data into a description of the
 * file (size, bits per pixel, alpha, internal format) and cuts that data into mip levels. It also
 * checks that malformed input is refused with an error naming the reason. The pvr() helper builds
 * every input in memory from known header fields and a known payload length.
 */
#include <gtest/gtest.h>

#include "platform/coregraphics/PVR.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v little-endian into the four bytes starting at at; b must already hold at least at + 4
// bytes, because indexing does not grow it.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A header followed by `payload` bytes of pixel data.
Bytes pvr(std::uint32_t w, std::uint32_t h, std::uint32_t type, std::uint32_t dataLength, std::size_t payload,
          std::uint32_t alphaMask = 0, const char* tag = "PVR!") {
    // Payload bytes are filled with 0xAB rather than zero. The first 44 header bytes are then
    // cleared, so header fields that are not set read as zero.
    Bytes b(52 + payload, 0xAB);
    for (std::size_t i = 0; i < 44; ++i) b[i] = 0;
    put32(b, 0, 52);
    put32(b, 4, h);
    put32(b, 8, w);
    put32(b, 16, 0x8000 | type);  // flags beyond the low byte are ignored
    put32(b, 20, dataLength);
    put32(b, 40, alphaMask);
    for (int i = 0; i < 4; ++i) b[44 + std::size_t(i)] = std::uint8_t(tag[i]);
    put32(b, 48, 1);
    return b;
}

TEST(CoreGraphicsPVR, CutsMipLevels) {
    // 32 x 32 at 4 bpp: 512, 128, then 32 bytes for every smaller level.
    std::uint32_t length = 512 + 128 + 32 + 32 + 32 + 32;
    auto file = cg::parsePVR(pvr(32, 32, 25, length, length, 0xFF000000));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, 32u);
    EXPECT_EQ(file->height, 32u);
    EXPECT_EQ(file->bitsPerPixel, 4);
    EXPECT_TRUE(file->hasAlpha);
    EXPECT_EQ(file->internalFormat, 0x8C02u);
    ASSERT_EQ(file->levels.size(), 6u);
    std::size_t sizes[] = {512, 128, 32, 32, 32, 32};
    std::uint32_t sides[] = {32, 16, 8, 4, 2, 1};
    // Levels lie back to back right after the 52-byte header, so each offset is 52 plus the sizes
    // before it: 52, 564, 692, 724 and so on.
    std::size_t offset = 52;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(file->levels[i].size, sizes[i]) << i;
        EXPECT_EQ(file->levels[i].offset, offset) << i;
        EXPECT_EQ(file->levels[i].width, sides[i]) << i;
        offset += sizes[i];
    }

    // 16 x 16 at 2 bpp: 2 x 4 blocks = 64 bytes; no alpha.
    file = cg::parsePVR(pvr(16, 16, 24, 64, 64));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bitsPerPixel, 2);
    EXPECT_FALSE(file->hasAlpha);
    EXPECT_EQ(file->internalFormat, 0x8C03u);
    ASSERT_EQ(file->levels.size(), 1u);
    EXPECT_EQ(file->levels[0].size, 64u);

    // Bytes after the announced data are ignored.
    EXPECT_TRUE(cg::parsePVR(pvr(16, 16, 24, 64, 100)));
}

TEST(CoreGraphicsPVR, RefusesBadFiles) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* needle;
    };
    Bytes shortHeader = pvr(8, 8, 25, 32, 32);
    shortHeader.resize(51);
    Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"51 bytes", shortHeader, "shorter than its header"},
        {"question mark", pvr(8, 8, 25, 32, 32, 0, "PVR?"), "PVR!"},
        {"pixel type 0x10", pvr(8, 8, 0x10, 32, 32), "pixel type"},
        {"zero width", pvr(0, 8, 25, 32, 32), "empty"},
        {"no data", pvr(8, 8, 25, 0, 0), "no pixel data"},
        {"truncated data", pvr(32, 32, 25, 512, 511), "truncated"},
        {"huge data length", pvr(32, 32, 25, 0xFFFFFFFF, 16), "truncated"},
        {"level past the data", pvr(32, 32, 25, 512 + 100, 612), "runs past"},
        {"huge picture", pvr(0xFFFFFFFF, 0xFFFFFFFF, 25, 64, 64), "runs past"},
    };
    // Every case must be refused with an error that contains its needle. In "level past the data"
    // the 32 x 32 level takes 512 bytes and the 16 x 16 level another 128, so 640 bytes are needed
    // but only 612 are announced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cg::parsePVR(c.bytes, &error));
        EXPECT_NE(error.find(c.needle), std::string::npos) << error;
    }
}

}  // namespace
