// Arbitrary bytes through the PVR header parser: every level it cuts must
// lie inside the file and the announced data.
#include <cstdlib>

#include "platform/coregraphics/PVR.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto file = cg::parsePVR(std::span(data, size), &error);
    if (!file) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::size_t end = cg::kPVRHeaderSize;
    for (const cg::PVRLevel& level : file->levels) {
        if (level.offset != end || level.size < 32) std::abort();
        end += level.size;
        volatile std::uint8_t last = data[level.offset + level.size - 1];  // must be readable
        (void)last;
    }
    if (end > size || end > cg::kPVRHeaderSize + std::size_t(file->dataLength)) std::abort();
    return 0;
}
