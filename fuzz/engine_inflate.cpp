// Arbitrary bytes through the Base64 decoder and the inflater: neither may
// read or write outside its buffers, hang, or grow without end; a success
// must agree between the pointer and the vector forms, and the decoded
// length must fit the buffer the decoder allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/support/ZipUtils.h"
#include "engine/support/base64.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoder's complaints go nowhere.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char* out = nullptr;
    unsigned length = 0;
    const int status = inflateMemory_(data, unsigned(size), &out, &length);
    if ((status == 0) != (out != nullptr)) std::abort();
    auto v = ccInflate(std::span(data, size));
    if (bool(v) != (status == 0)) std::abort();
    if (v && (v->size() != length || std::memcmp(v->data(), out, length) != 0)) std::abort();
    std::free(out);

    unsigned char* decoded = nullptr;
    const unsigned n = base64Decode(data, unsigned(size), &decoded);
    if (decoded && n > size * 3 / 4 + 1) std::abort();
    // Base64 text of a compressed stream, as the data files embed it.
    if (decoded) {
        unsigned char* inflated = nullptr;
        inflateMemory(decoded, n, &inflated);
        std::free(inflated);
    }
    std::free(decoded);
    return 0;
}
