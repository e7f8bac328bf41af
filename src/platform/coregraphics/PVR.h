// PVR texture files, version-2 header: parsing and validation only (drivers
// without PVRTC, like Mesa's, cannot upload them; the engine then takes its
// "not supported" path).
//
// The header is 52 bytes of unsigned 32-bit little-endian fields: header
// length (0, not read), height (4), width (8), mipmap count (12, not read),
// flags (16, low byte = pixel type: 24 PVRTC 2 bpp, 25 PVRTC 4 bpp), data
// length (20), bits per pixel (24, not read), red/green/blue masks (28-36,
// not read), alpha mask (40, non-zero = alpha), the tag "PVR!" (44) and the
// surface count (48, not read). The pixel data starts at byte 52 whatever the
// header-length field says, and is cut into mip levels by the data length:
// each level has max(2, w / 4) x max(2, h / 4) blocks at 4 bpp or
// max(2, w / 8) x max(2, h / 4) at 2 bpp, of 8 bytes each; w and h halve
// (down to 1) from level to level.
//
// A file is refused when it is shorter than 52 bytes, has another tag or
// pixel type, a width or height of 0, no pixel data, is shorter than
// 52 + data length, or when a mip level would run past the data length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cg {

inline constexpr std::uint32_t kPVRHeaderSize = 52;
inline constexpr std::uint32_t kPVRTypePVRTC2 = 24;
inline constexpr std::uint32_t kPVRTypePVRTC4 = 25;
// The GL formats of the OpenGL ES PVRTC extension.
inline constexpr std::uint32_t kGLCompressedRGBPVRTC4 = 0x8C00;
inline constexpr std::uint32_t kGLCompressedRGBPVRTC2 = 0x8C01;
inline constexpr std::uint32_t kGLCompressedRGBAPVRTC4 = 0x8C02;
inline constexpr std::uint32_t kGLCompressedRGBAPVRTC2 = 0x8C03;

struct PVRLevel {
    std::uint32_t width = 0, height = 0;  // pixels of this level
    std::size_t offset = 0;               // from the start of the file
    std::size_t size = 0;                 // bytes
};

struct PVRFile {
    std::uint32_t width = 0, height = 0;  // level 0
    std::uint32_t pixelType = 0;          // 24 or 25
    int bitsPerPixel = 0;                 // 2 or 4
    bool hasAlpha = false;
    std::uint32_t dataLength = 0;
    std::uint32_t internalFormat = 0;     // 0x8C03 (2 bpp) or 0x8C02 (4 bpp), RGBA as the engine uploads
    std::vector<PVRLevel> levels;         // level 0 first
};

std::optional<PVRFile> parsePVR(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

}  // namespace cg
