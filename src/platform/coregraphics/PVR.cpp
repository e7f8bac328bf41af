/*
 * Parses a version-2 PVR header into a PVRFile and cuts its pixel data into PVRTC mip levels.
 * parsePVR checks the length and the tag, reads the fields, picks the GL format from the pixel
 * type, and validates the lengths before it walks the levels. Every refusal goes through refuse,
 * which fills *error when one is given and returns an empty optional. Level offsets count from the
 * start of the file, so callers can index the same bytes directly.
 */
#include "platform/coregraphics/PVR.h"

#include <algorithm>

#include "platform/foundation/Format.h"

namespace cg {
namespace {

// There is no bounds check here: parsePVR calls this only after checking that all 52 header bytes
// are present, and every offset it passes is at most 40.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::optional<PVRFile> refuse(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

}  // namespace

std::optional<PVRFile> parsePVR(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.size() < kPVRHeaderSize)
        return refuse(error, ns::format("the PVR file is shorter than its header (%u bytes)", unsigned(bytes.size())));
    if (bytes[44] != 'P' || bytes[45] != 'V' || bytes[46] != 'R' || bytes[47] != '!')
        return refuse(error, "not a PVR file (no \"PVR!\" tag)");
    PVRFile f;
    f.height = le32(bytes, 4);
    f.width = le32(bytes, 8);
    f.pixelType = le32(bytes, 16) & 0xFF;
    f.dataLength = le32(bytes, 20);
    f.hasAlpha = le32(bytes, 40) != 0;
    if (f.pixelType == kPVRTypePVRTC4) {
        f.bitsPerPixel = 4;
        f.internalFormat = kGLCompressedRGBAPVRTC4;
    } else if (f.pixelType == kPVRTypePVRTC2) {
        f.bitsPerPixel = 2;
        f.internalFormat = kGLCompressedRGBAPVRTC2;
    } else {
        return refuse(error, ns::format("unsupported PVR pixel type 0x%02X", f.pixelType));
    }
    if (f.width == 0 || f.height == 0) return refuse(error, "the PVR image is empty");
    if (f.dataLength == 0) return refuse(error, "the PVR file holds no pixel data");
    if (std::uint64_t(bytes.size()) < std::uint64_t(kPVRHeaderSize) + f.dataLength)
        return refuse(error, ns::format("the PVR file is truncated (%u bytes of pixel data, %u announced)",
                                        unsigned(bytes.size() - kPVRHeaderSize), f.dataLength));

    // Example, a 16x16 file at 4 bpp: level 16x16 has 4x4 blocks (128 bytes), then 8x8, 4x4, 2x2
    // and 1x1 have 2x2 blocks (32 bytes each). A data length of 256 ends the loop right after the
    // 1x1 level. A length that falls between such sums makes the next level run past it, and the
    // file is refused.
    std::uint64_t offset = 0;
    std::uint32_t w = f.width, h = f.height;
    while (offset < f.dataLength) {
        std::uint64_t across = f.bitsPerPixel == 4 ? w / 4 : w / 8;
        std::uint64_t down = h / 4;
        across = std::max<std::uint64_t>(across, 2);
        down = std::max<std::uint64_t>(down, 2);
        std::uint64_t size = across * down * 8;  // at most 2^30 * 2^30 * 8: no overflow
        if (offset + size > f.dataLength)
            return refuse(error, ns::format("PVR mip level %u (%ux%u) runs past the pixel data",
                                            unsigned(f.levels.size()), w, h));
        // The offset includes the 52-byte header because the pixel data always starts there.
        f.levels.push_back(PVRLevel{w, h, std::size_t(kPVRHeaderSize + offset), std::size_t(size)});
        offset += size;
        w = std::max<std::uint32_t>(w / 2, 1);
        h = std::max<std::uint32_t>(h / 2, 1);
    }
    return f;
}

}  // namespace cg
