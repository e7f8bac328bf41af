// PVR files: the level table, refused files, and the "not supported" path
// that Mesa (no PVRTC) takes.
#include "engine/textures/CCTexturePVR.h"
#include "texture_support.h"

namespace {

// Writes v as four bytes, lowest first, at b[at] to b[at + 3]; the caller must have sized b to
// hold them.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A version-2 PVR file; `fileData` bytes follow the header (default: dataLength).
std::vector<std::uint8_t> pvrFile(std::uint32_t w, std::uint32_t h, std::uint32_t type, std::uint32_t dataLength,
                                  std::uint32_t alphaMask = 0xFF, long fileData = -1, char lastTag = '!') {
    // The buffer is the 52-byte header plus fileData bytes of non-zero filler, or dataLength bytes
    // when fileData is negative; dataLength 128 with fileData 100 gives 152 bytes, 28 fewer than
    // the header promises.
    std::vector<std::uint8_t> b(52 + std::size_t(fileData < 0 ? dataLength : std::uint32_t(fileData)), 0xA5);
    // The header is zeroed so every field the helper does not write reads as zero.
    for (std::size_t i = 0; i < 52; ++i) b[i] = 0;
    put32(b, 0, 52);
    put32(b, 4, h);
    put32(b, 8, w);
    put32(b, 16, type);
    put32(b, 20, dataLength);
    put32(b, 40, alphaMask);
    // The first three tag bytes are fixed; lastTag lets a case give the file a wrong fourth byte.
    b[44] = 'P', b[45] = 'V', b[46] = 'R', b[47] = std::uint8_t(lastTag);
    return b;
}

// Copies out only each level's byte count, in stored order, so a whole level table compares in one
// EXPECT_EQ.
std::vector<std::size_t> levelSizes(const CCPVRTexture* t) {
    std::vector<std::size_t> sizes;
    for (const auto& level : t->imageData()) sizes.push_back(level.size());
    return sizes;
}

}  // namespace

TEST(EnginePVR, LevelsAreCutByTheDataLength) {
    auto* t = new CCPVRTexture();
    // The data length is the sum of the expected levels, 768 bytes: each level is a quarter of the
    // one before until the last four, which each stay at 32 bytes.
    ASSERT_TRUE(t->unpackPVRData(pvrFile(32, 32, 25, 512 + 128 + 32 + 32 + 32 + 32)));
    EXPECT_EQ(levelSizes(t), (std::vector<std::size_t>{512, 128, 32, 32, 32, 32}));
    EXPECT_EQ(t->width(), 32u);
    EXPECT_EQ(t->internalFormat(), GLenum(0x8C02));
    EXPECT_TRUE(t->hasAlpha());

    // The same object is unpacked again; the single expected level shows the earlier table is
    // replaced, not appended to, and alpha mask 0 turns hasAlpha off.
    ASSERT_TRUE(t->unpackPVRData(pvrFile(16, 16, 24, 64, 0)));
    EXPECT_EQ(levelSizes(t), (std::vector<std::size_t>{64}));  // 2 x 4 blocks of 8 bytes
    EXPECT_EQ(t->internalFormat(), GLenum(0x8C03));
    EXPECT_FALSE(t->hasAlpha());
    t->release();
}

TEST(EnginePVR, BadFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A well-formed header with no data, kept only so its first 40 bytes can make a file cut
    // inside the 52-byte header.
    std::vector<std::uint8_t> header = pvrFile(16, 16, 25, 0);
    // For "level beyond the data", a 16 x 16 file of this type needs 128 bytes for its first level
    // but declares and holds only 100.
    const Case cases[] = {
        {"question mark tag", pvrFile(16, 16, 25, 128, 0, -1, '?')},
        {"pixel type 0x10", pvrFile(16, 16, 0x10, 128)},
        {"shorter than the data length", pvrFile(16, 16, 25, 128, 0, 100)},
        {"shorter than the header", std::vector<std::uint8_t>(header.begin(), header.begin() + 40)},
        {"level beyond the data", pvrFile(16, 16, 25, 100)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        auto* t = new CCPVRTexture();
        // Each refused file also leaves no levels behind.
        EXPECT_FALSE(t->unpackPVRData(c.bytes)) << c.what;
        EXPECT_TRUE(t->imageData().empty()) << c.what;
        t->release();
    }
}

using EnginePVRTexture = TextureTest;

TEST_F(EnginePVRTexture, WithoutPVRTCSupportEveryPathGivesNil) {
    ASSERT_FALSE(CCConfiguration::sharedConfiguration()->supportsPVRTC());  // Mesa
    std::string path = writeBytes("a.pvr", pvrFile(32, 32, 25, 512 + 128 + 32 * 4));
    EXPECT_FALSE(newTexture()->initWithPVRTCFile(path));
    std::vector<std::uint8_t> raw(512, 0);
    // The later test says a 32-wide level at 4 bpp needs 512 bytes, so here only the missing PVRTC
    // support can refuse this data.
    EXPECT_FALSE(newTexture()->initWithPVRTCData(raw, 0, 4, true, 32));
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->addImage(path), nullptr);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->addPVRTCImage(path), nullptr);
    // Failed loads register nothing in the shared cache.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureCount(), 0u);
}

// With PVRTC claimed, a valid file reaches the upload; Mesa rejects the
// compressed format, which is logged and fails the texture.
TEST_F(EnginePVRTexture, UploadErrorsAreLoggedAndFail) {
    pretendPVRTC();
    std::string path = writeBytes("a.pvr", pvrFile(32, 32, 25, 512 + 128 + 32 * 4));
    ns::LogCapture log;
    EXPECT_EQ(ns::create<CCPVRTexture>(path), nullptr);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "Error uploading compressed texture level: 0. glError: 0x0500");
    EXPECT_FALSE(newTexture()->initWithPVRTCFile(path));
    // glGetError reports one queued error per call, so it is drained until empty; otherwise this
    // upload error would reach the next test.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(EnginePVRTexture, FilesAndURLsThatCannotBeReadGiveNil) {
    pretendPVRTC();
    EXPECT_EQ(CCPVRTexture::pvrTextureWithContentsOfFile((dir_ / "missing.pvr").string()), nullptr);
    // The header promises 800 bytes of data, but only 100 follow.
    std::string path = writeBytes("short.pvr", pvrFile(32, 32, 25, 800, 0xFF, 100));
    EXPECT_EQ(CCPVRTexture::pvrTextureWithContentsOfFile(path), nullptr);
    EXPECT_EQ(CCPVRTexture::pvrTextureWithContentsOfURL("http://example.invalid/a.pvr"), nullptr);
    EXPECT_EQ(CCPVRTexture::pvrTextureWithContentsOfURL("file://" + path), nullptr);
    // Raw data shorter than its level is refused before GL reads it.
    std::vector<std::uint8_t> raw(100, 0);
    EXPECT_FALSE(newTexture()->initWithPVRTCData(raw, 0, 4, true, 32));  // needs 512
    EXPECT_FALSE(newTexture()->initWithPVRTCData(raw, 0, 3, true, 8));   // bpp 3
    std::string rawPath = writeBytes("raw.pvrtc", raw);
    // Through the cache, raw data that is too short gives nil, while an unsupported bpp is an
    // assertion rather than a nil result.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->addPVRTCImage(rawPath, 4, true, 32), nullptr);
    EXPECT_CC_ASSERT(CCTextureCache::sharedTextureCache()->addPVRTCImage(rawPath, 3, true, 32),
                     "TextureCache: bpp must be either 2 or 4");
}
