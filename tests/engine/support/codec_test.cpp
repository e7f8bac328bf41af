// Base64 decoding and in-memory inflation of embedded data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/support/ZipUtils.h"
#include "engine/support/base64.h"

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// `data` deflated with a zlib (windowBits 15) or gzip (31) wrapper.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data, int windowBits) {
    // windowBits 15 writes a zlib wrapper, 31 a gzip one; the 32 spare bytes past deflateBound let
    // a single Z_FINISH call finish, and the vector is then cut to total_out.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(data.size())) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Pseudo-random bytes that do not compress much.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // A fixed seed gives the same bytes on every run; taking bits 16 to 23 of the state avoids the
    // weak low bits.
    std::uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return v;
}

struct Base64Case {
    const char* name;
    std::string input;
    bool ok;
    std::string expected;
};

class Base64Table : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Table, DecodesOrRefuses) {
    const Base64Case& c = GetParam();
    const std::vector<std::uint8_t> in = bytes(c.input);
    // Both streams are captured so that success can be checked to print nothing and failure to
    // print exactly the decoder's two messages.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    unsigned char* out = nullptr;
    const unsigned n = base64Decode(in.data(), unsigned(in.size()), &out);
    const std::string said = testing::internal::GetCapturedStdout();
    const std::string complained = testing::internal::GetCapturedStderr();
    if (c.ok) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.expected);
        EXPECT_EQ(said, "");
        EXPECT_EQ(complained, "");
        // The vector form agrees.
        auto v = ccBase64Decode(in);
        ASSERT_TRUE(v);
        EXPECT_EQ(std::string(v->begin(), v->end()), c.expected);
    } else {
        // On failure the decoder hands back no buffer and length 0, and the vector form returns an
        // empty optional.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(said, "Base64Utils: error decoding\n");
        EXPECT_NE(complained.find("base64Decode: encoding incomplete: at least 2 bits missing"), std::string::npos);
        EXPECT_FALSE(ccBase64Decode(in));
    }
    // Freeing a null pointer is a no-op, so this also covers the failing cases.
    std::free(out);
}

// The first '=' ends decoding ("TQ==TWFu" gives just "M"), and a lone leftover character gives no
// byte; a pad after a single pending character leaves only 6 bits, so it fails.
INSTANTIATE_TEST_SUITE_P(
    EngineCodec, Base64Table,
    ::testing::Values(
        Base64Case{"Empty", "", true, ""},
        Base64Case{"FourCharacters", "TWFu", true, "Man"},
        Base64Case{"LineBreakSkipped", "TWFu\nTWFu", true, "ManMan"},
        Base64Case{"BlanksAndJunkSkipped", " T W\tF*u\r\n", true, "Man"},
        Base64Case{"TwoPendingThenPad", "TWFuTQ==", true, "ManM"},
        Base64Case{"ThreePendingThenPad", "TWFuTWE=", true, "ManMa"},
        Base64Case{"PadEndsTheText", "TQ==TWFu", true, "M"},
        Base64Case{"ThreeAtTheEndWithoutPad", "TWFuTWE", true, "Man"},
        Base64Case{"OneAtTheEndWithoutPad", "TWFuT", true, "Man"},
        Base64Case{"HighBitsAndAlphabetEnds", "+/+/", true, "\xfb\xff\xbf"},
        Base64Case{"OnePendingThenPad", "TWFuT=", false, ""},
        Base64Case{"OneCharacterThenPad", "T=", false, ""}),
    [](const auto& info) { return info.param.name; });

TEST(EngineCodec, Base64OutputNeverPassesItsBuffer) {
    // The buffer is 1 + len * 3 / 4: the worst case of every length fits
    // (ASan watches the malloc'd buffer).
    for (unsigned len = 0; len < 40; ++len) {
        std::string text(len, 'A');
        // For each length, up to two trailing characters become '='; for example len 4 with 2 pads
        // checks n <= 4 * 3 / 4 + 1 = 4.
        for (int pad = 0; pad <= 2 && pad <= int(len); ++pad) {
            std::string t = text;
            for (int i = 0; i < pad; ++i) t[len - 1 - unsigned(i)] = '=';
            unsigned char* out = nullptr;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const unsigned n = base64Decode(reinterpret_cast<const unsigned char*>(t.data()), len, &out);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            EXPECT_LE(n, len * 3 / 4 + 1);
            std::free(out);
        }
    }
}

TEST(EngineCodec, GzipAndZlibInflateToTheSameBytes) {
    const std::vector<std::uint8_t> data = bytes("The quick brown fox jumps over the lazy dog. ");
    for (int windowBits : {15, 31}) {
        SCOPED_TRACE(windowBits);
        const std::vector<std::uint8_t> packed = deflated(data, windowBits);
        unsigned char* out = nullptr;
        // inflateMemory detects the zlib or gzip wrapper itself, so both packings must give the
        // same bytes back.
        const unsigned n = inflateMemory(packed.data(), unsigned(packed.size()), &out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), data);
        std::free(out);
    }
}

TEST(EngineCodec, LargeOutputGrowsTheBufferByDoubling) {
    // 1 MiB + 7 bytes of noise: past 262144 the buffer doubles three times.
    const std::vector<std::uint8_t> data = noise((1u << 20) + 7);
    for (int windowBits : {15, 31}) {
        unsigned char* out = nullptr;
        unsigned n = 0;
        const std::vector<std::uint8_t> packed = deflated(data, windowBits);
        // The underscore form returns zlib's status and reports the length through `n`.
        ASSERT_EQ(inflateMemory_(packed.data(), unsigned(packed.size()), &out, &n), Z_OK);
        ASSERT_EQ(n, data.size());
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), data);
        std::free(out);
    }
}

struct BadStream {
    const char* name;
    std::vector<std::uint8_t> input;
    int status;
};

TEST(EngineCodec, BadStreamsFailWithADataError) {
    const std::vector<std::uint8_t> big = noise(600000);
    const std::vector<std::uint8_t> gz = deflated(big, 31);
    const std::vector<std::uint8_t> zl = deflated(bytes("hello hello hello hello"), 15);
    std::vector<std::uint8_t> corrupt = zl;
    // Byte 4 lies past the 2-byte zlib header, inside the deflate data; the last byte belongs to
    // the Adler-32 trailer, so flipping one of its bits breaks only the checksum.
    corrupt[4] ^= 0xFF;
    std::vector<std::uint8_t> badChecksum = zl;
    badChecksum.back() ^= 0x01;
    // A zlib header that asks for a preset dictionary (FDICT set, check bits right).
    std::vector<std::uint8_t> needsDict = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
    const BadStream cases[] = {
        {"empty", {}, Z_DATA_ERROR},
        {"not compressed", bytes("plain text, no header"), Z_DATA_ERROR},
        {"gzip cut in half", {gz.begin(), gz.begin() + std::ptrdiff_t(gz.size() / 2)}, Z_DATA_ERROR},
        {"gzip without its trailer", {gz.begin(), gz.end() - 8}, Z_DATA_ERROR},
        {"zlib header only", {zl.begin(), zl.begin() + 2}, Z_DATA_ERROR},
        {"corrupt deflate data", corrupt, Z_DATA_ERROR},
        {"bad checksum", badChecksum, Z_DATA_ERROR},
        {"needs a dictionary", needsDict, Z_DATA_ERROR},
    };
    for (const BadStream& c : cases) {
        SCOPED_TRACE(c.name);
        // `out` and `n` start as non-null and non-zero values so the test proves that every
        // failure resets both.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        unsigned n = 99;
        EXPECT_EQ(inflateMemory_(c.input.data(), unsigned(c.input.size()), &out, &n), c.status);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(inflateMemory(c.input.data(), unsigned(c.input.size()), &out), 0u);
        EXPECT_EQ(out, nullptr);
        // The vector form reports failure as an empty result.
        EXPECT_FALSE(ccInflate(c.input));
    }
}

TEST(EngineCodec, OutputBeyondTheLimitIsRefused) {
    // 300 MiB of zeros packs into about 300 KiB; inflating it would pass the
    // 256 MiB limit.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> zeros(1 << 20, 0), packed;
    std::vector<std::uint8_t> chunk(1 << 16);
    // 300 blocks of 1 MiB are fed in, and output is drained in 64 KiB pieces until deflate leaves
    // room spare; the last block finishes the gzip stream.
    for (int i = 0; i < 300; ++i) {
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            deflate(&z, i == 299 ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    unsigned char* out = nullptr;
    unsigned n = 0;
    // Running past the limit is reported as Z_MEM_ERROR, and no buffer is handed back.
    EXPECT_EQ(inflateMemory_(packed.data(), unsigned(packed.size()), &out, &n), Z_MEM_ERROR);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
