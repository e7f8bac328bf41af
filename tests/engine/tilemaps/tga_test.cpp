// The TGA reader (raw, run-length, bottom-up and top-down, grey) and the
// tile-map atlas drawn from a TGA map.
#include <gtest/gtest.h>

#include "tmx_support.h"
#include "engine/tilemaps/CCTileMapAtlas.h"
#include "engine/tilemaps/TGAlib.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 18-byte header.
Bytes header(int type, int w, int h, int depth, bool topDown = false, int idLength = 0, int mapType = 0,
             int mapLength = 0, int mapEntryBits = 0) {
    return {std::uint8_t(idLength), std::uint8_t(mapType), std::uint8_t(type), 0, 0,
            std::uint8_t(mapLength), std::uint8_t(mapLength >> 8), std::uint8_t(mapEntryBits), 0, 0, 0, 0,
            std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(depth),
            std::uint8_t(topDown ? 0x20 : 0)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 3 x 2 picture, top row first, as RGB.
const std::uint8_t kTop[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
const std::uint8_t kBottom[3][3] = {{10, 11, 12}, {13, 14, 15}, {16, 17, 18}};

// The pixels of a row as BGR.
Bytes bgr(const std::uint8_t (&row)[3][3]) {
    Bytes b;
    for (const auto& p : row) b.insert(b.end(), {p[2], p[1], p[0]});
    return b;
}

// What the reader must give: bottom row first, RGB.
Bytes expectedPixels() {
    Bytes b;
    for (const auto& p : kBottom) b.insert(b.end(), p, p + 3);
    for (const auto& p : kTop) b.insert(b.end(), p, p + 3);
    return b;
}

struct Loaded {
    explicit Loaded(const Bytes& file) : info(tgaLoadBuffer(file.data(), file.size())) {}
    ~Loaded() { tgaDestroy(info); }
    sImageTGA* info;
};

TEST(EngineTGA, RawRunLengthAndTopDownGiveTheSamePixels) {
    const Bytes id = {'m', 'a', 'p', '!'};
    const Bytes bottomUp = header(2, 3, 2, 24) + bgr(kBottom) + bgr(kTop);
    const Bytes topDown = header(2, 3, 2, 24, true) + bgr(kTop) + bgr(kBottom);
    // RLE: the bottom row as one raw packet of three, the top row as three
    // raw packets of one.
    const Bytes rle = header(10, 3, 2, 24) + Bytes{0x02} + bgr(kBottom) + Bytes{0x00, 3, 2, 1, 0x00, 6, 5, 4, 0x00, 9, 8, 7};
    // The ID field and a colour map come before the pixels and are skipped.
    const Bytes withId = header(2, 3, 2, 24, false, 4, 1, 2, 24) + id + Bytes(6, 0xEE) + bgr(kBottom) + bgr(kTop);
    for (const auto& [name, file] : {std::pair{"bottom-up", bottomUp}, std::pair{"top-down", topDown},
                                     std::pair{"run-length", rle}, std::pair{"id and colour map", withId}}) {
        SCOPED_TRACE(name);
        Loaded l(file);
        ASSERT_NE(l.info, nullptr);
        ASSERT_EQ(l.info->status, TGA_OK);
        EXPECT_EQ(l.info->width, 3);
        EXPECT_EQ(l.info->height, 2);
        EXPECT_EQ(l.info->flipped, 0);
        EXPECT_EQ(l.info->imageData, expectedPixels());
    }
}

TEST(EngineTGA, RunLengthPacketsAreClampedAndShortFilesZeroFilled) {
    // 0x83: four copies of the next pixel; 0x03: the next four pixels.
    Loaded runs(header(10, 8, 1, 24) + Bytes{0x83, 3, 2, 1, 0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    ASSERT_EQ(runs.info->status, TGA_OK);
    EXPECT_EQ(runs.info->imageData,
              (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
    // A run of 128 into a 2-pixel image writes two pixels only.
    Loaded clamped(header(10, 2, 1, 32) + Bytes{0xFF, 3, 2, 1, 9});
    ASSERT_EQ(clamped.info->status, TGA_OK);
    EXPECT_EQ(clamped.info->imageData, (Bytes{1, 2, 3, 9, 1, 2, 3, 9}));
    // The file ends after one pixel: the rest is zero.
    Loaded shortFile(header(10, 3, 1, 24) + Bytes{0x02, 3, 2, 1});
    ASSERT_EQ(shortFile.info->status, TGA_OK);
    EXPECT_EQ(shortFile.info->imageData, (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0}));
    // Grey images keep their one byte.
    Loaded grey(header(3, 2, 1, 8) + Bytes{7, 9});
    ASSERT_EQ(grey.info->status, TGA_OK);
    EXPECT_EQ(grey.info->imageData, (Bytes{7, 9}));
}

TEST(EngineTGA, BadFilesAreRefused) {
    const struct {
        const char* name;
        Bytes file;
        int status;
    } cases[] = {
        {"empty", {}, TGA_ERROR_READING_FILE},
        {"short header", Bytes(10, 0), TGA_ERROR_READING_FILE},
        {"colour-mapped", header(1, 2, 2, 8) + Bytes(4, 0), TGA_ERROR_INDEXED_COLOR},
        {"unknown type", header(9, 2, 2, 8) + Bytes(4, 0), TGA_ERROR_COMPRESSED_FILE},
        {"16-bit true colour", header(2, 2, 2, 16) + Bytes(8, 0), TGA_ERROR_COMPRESSED_FILE},
        {"grey of 24 bits", header(3, 2, 2, 24) + Bytes(12, 0), TGA_ERROR_COMPRESSED_FILE},
        {"negative width", header(2, 0xFFFE, 2, 24) + Bytes(12, 0), TGA_ERROR_COMPRESSED_FILE},
        {"zero height", header(2, 2, 0, 24), TGA_ERROR_COMPRESSED_FILE},
        {"too large", header(2, 30000, 30000, 32), TGA_ERROR_MEMORY},
        {"pixels cut short", header(2, 3, 2, 24) + bgr(kBottom), TGA_ERROR_READING_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(c.file);
        ASSERT_NE(l.info, nullptr);
        EXPECT_EQ(l.info->status, c.status);
        EXPECT_TRUE(l.info->imageData.empty());
    }
    sImageTGA* missing = tgaLoad("/nonexistent/map.tga");
    EXPECT_EQ(missing->status, TGA_ERROR_FILE_OPEN);
    tgaDestroy(missing);
    sImageTGA* device = tgaLoad("/dev/zero");
    EXPECT_EQ(device->status, TGA_ERROR_FILE_OPEN);
    tgaDestroy(device);
}

class TileMapAtlasTest : public TileMapTest {
protected:
    // A 4 x 2 map: (0, 0) tile 1, (2, 0) tile 5, (3, 1) tile 2, the rest empty.
    std::string writeTGA() {
        Bytes pixels(4 * 2 * 3, 0);
        auto set = [&](int x, int y, std::uint8_t r) { pixels[std::size_t(x + y * 4) * 3 + 2] = r; };  // BGR
        set(0, 0, 1);
        set(2, 0, 5);
        set(3, 1, 2);
        return writeBytes("map.tga", header(2, 4, 2, 24) + pixels);
    }
    std::string writeBytes(const std::string& name, const Bytes& bytes) {
        return writeText(name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(TileMapAtlasTest, CellsShowTheTileTheirRedSelects) {
    // Tiles of 16 x 16 in a 64 x 64 image: 4 per row.
    writePNG("tiles16.png", solid(64, 64, {255, 255, 255, 255}));
    CCTileMapAtlas* atlas =
        CCTileMapAtlas::tileMapAtlasWithTileFile((dir_ / "tiles16.png").string(), writeTGA(), 16, 16);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->itemsToRender(), 3);
    EXPECT_EQ(atlas->contentSize().width, 64);
    EXPECT_EQ(atlas->contentSize().height, 32);
    // Columns first: (0, 0) quad 0, (2, 0) quad 1, (3, 1) quad 2.
    EXPECT_EQ(atlas->atlasIndexAt(0, 0), 0);
    EXPECT_EQ(atlas->atlasIndexAt(2, 0), 1);
    EXPECT_EQ(atlas->atlasIndexAt(3, 1), 2);
    EXPECT_EQ(atlas->atlasIndexAt(1, 0), -1);
    // Red 5 with 4 tiles per row: column 1, row 1.
    const ccV3F_C4B_T2F_Quad& q = atlas->textureAtlas()->quads()[1];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.25f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.5f);
    EXPECT_EQ(q.bl.vertices.x, 32);
    EXPECT_EQ(q.bl.vertices.y, 0);
    EXPECT_EQ(q.tr.vertices.x, 48);
    EXPECT_EQ(q.tr.vertices.y, 16);
    EXPECT_EQ(atlas->tileAt(CGPointMake(2, 0)).r, 5);

    atlas->setTile(ccc3(6, 0, 0), CGPointMake(2, 0));
    EXPECT_EQ(atlas->tileAt(CGPointMake(2, 0)).r, 6);
    EXPECT_FLOAT_EQ(atlas->textureAtlas()->quads()[1].tl.texCoords.u, 0.5f);
    // An empty cell stays empty.
    atlas->setTile(ccc3(3, 0, 0), CGPointMake(1, 0));
    EXPECT_EQ(atlas->tileAt(CGPointMake(1, 0)).r, 0);
    EXPECT_EQ(atlas->textureAtlas()->totalQuads(), 3u);

    EXPECT_CC_ASSERT(atlas->setTile(ccc3(0, 1, 1), CGPointMake(2, 0)), "R component must be non 0");
    EXPECT_CC_ASSERT(atlas->tileAt(CGPointMake(4, 0)), "Invalid position.x");
    EXPECT_CC_ASSERT(atlas->tileAt(CGPointMake(0, 2)), "Invalid position.y");
    atlas->releaseMap();
    EXPECT_CC_ASSERT(atlas->tileAt(CGPointMake(0, 0)), "tgaInfo must not be nil");

    Frame f = render(atlas);
    (void)f;
}

TEST_F(TileMapAtlasTest, MapsThatCannotBeUsedAreRefused) {
    writePNG("tiles16.png", solid(64, 64, {255, 255, 255, 255}));
    const std::string tiles = (dir_ / "tiles16.png").string();
    EXPECT_NS_EXCEPTION(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles, (dir_ / "none.tga").string(), 16, 16),
                        "TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
    const std::string mapped = writeBytes("indexed.tga", header(1, 2, 2, 8) + Bytes(4, 0));
    EXPECT_NS_EXCEPTION(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles, mapped, 16, 16), "TileMapAtlasLoadTGA",
                        "TileMapAtas cannot load TGA file");
    EXPECT_CC_ASSERT(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles, "", 16, 16), "file must be non-nil");
    // Tiles wider than the image: no whole tile per row, no atlas.
    ns::LogCapture quiet;
    EXPECT_EQ(CCTileMapAtlas::tileMapAtlasWithTileFile(tiles, writeTGA(), 128, 16), nullptr);
}

}  // namespace
