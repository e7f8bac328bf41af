/*
 * Inflates a whole zlib or gzip stream held in memory into one malloc buffer that doubles whenever
 * the output fills it. inflateMemory_ does the work and reports the zlib status, while
 * inflateMemory and ccInflate wrap it and reduce every failure to 0 and null, or to nullopt.
 */
#include "engine/support/ZipUtils.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>

int inflateMemory_(const unsigned char* in, unsigned inLength, unsigned char** out, unsigned* outLength) {
    *out = nullptr;
    *outLength = 0;
    std::size_t bufferSize = kCCInflateInitialBuffer;
    auto* buffer = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (!buffer) return Z_MEM_ERROR;

    z_stream stream;
    // The zeroed fields leave zalloc, zfree and opaque null, so zlib uses its default allocator.
    std::memset(&stream, 0, sizeof stream);
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = inLength;
    stream.next_out = buffer;
    stream.avail_out = uInt(bufferSize);
    // 15 + 32: a 32 KiB window, zlib or gzip header detected automatically.
    int status = inflateInit2(&stream, 15 + 32);
    if (status != Z_OK) {
        std::free(buffer);
        return status;
    }
    for (;;) {
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        if (status == Z_OK && stream.avail_out != 0) {
            // inflate stops early only when its input is used up: the stream
            // was cut short. More room would not help.
            status = Z_DATA_ERROR;
        }
        // Z_BUF_ERROR means no progress was possible. With room left, the input ran out and the
        // stream is truncated; with no room left, the buffer is only full and the loop grows it.
        if (status == Z_BUF_ERROR) status = stream.avail_out != 0 ? Z_DATA_ERROR : Z_OK;
        if (status != Z_OK) {
            inflateEnd(&stream);
            std::free(buffer);
            return status;
        }
        // The buffer is full: double it and go on at its old end.
        const std::size_t newSize = bufferSize * 2;
        // Starting from 256 KiB, ten doublings reach the 256 MiB cap, which is still allowed; the
        // next doubling, to 512 MiB, fails as out of memory.
        void* grown = newSize <= kCCInflateMaxOutput && newSize <= std::numeric_limits<uInt>::max()
                          ? std::realloc(buffer, newSize)
                          : nullptr;
        if (!grown) {
            inflateEnd(&stream);
            std::free(buffer);
            return Z_MEM_ERROR;
        }
        buffer = static_cast<unsigned char*>(grown);
        // realloc keeps the bytes already written, so output resumes right after them.
        stream.next_out = buffer + bufferSize;
        stream.avail_out = uInt(newSize - bufferSize);
        bufferSize = newSize;
    }
    *outLength = unsigned(bufferSize - stream.avail_out);
    status = inflateEnd(&stream);
    if (status != Z_OK) {
        std::free(buffer);
        *outLength = 0;
        return status;
    }
    *out = buffer;
    return Z_OK;
}

unsigned inflateMemory(const unsigned char* in, unsigned inLength, unsigned char** out) {
    unsigned length = 0;
    if (inflateMemory_(in, inLength, out, &length) != Z_OK) {
        *out = nullptr;
        return 0;
    }
    return length;
}

std::optional<std::vector<std::uint8_t>> ccInflate(std::span<const std::uint8_t> in) {
    // inflateMemory_ takes an unsigned length, so a larger span is refused rather than truncated.
    if (in.size() > std::numeric_limits<unsigned>::max()) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned length = 0;
    if (inflateMemory_(in.data(), unsigned(in.size()), &buffer, &length) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}
