// Tiled maps and their layers on a headless view: placement by orientation,
// depth, the atlas-index bookkeeping under edits, and the map node.
#include <gtest/gtest.h>

#include <random>

#include "tmx_support.h"

namespace {

using tmx::Encoding;

// Each test here builds its map from TMX text written into the test folder, so every layer comes
// through the full loader.
class TMXLayers : public TileMapTest {
protected:
    // A one-layer map of w x h cells of tw x th on "tiles.png" (8 tiles).
    CCTMXTiledMap* oneLayer(const std::string& orientation, int w, int h, int tw, int th,
                            const std::vector<std::uint32_t>& gids, const std::string& layerExtra = "",
                            const std::string& layerInner = "") {
        // One tileset starting at GID 1 and one gzip layer named "ground"; the tests pass
        // attribute text such as an offset as layerExtra and a properties element as layerInner.
        const std::string body =
            tmx::tileset("t", 1, tw, th, "tiles.png") + tmx::layer("ground", w, h, gids, Encoding::Gzip, layerExtra, layerInner);
        const std::string path = writeMap(orientation + ".tmx", tmx::map(orientation, w, h, tw, th, body), tw, th);
        CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile(path);
        EXPECT_NE(map, nullptr);
        return map;
    }
    // n cells that all hold gid, so full(16, 2) fills a 4 x 4 layer with GID 2.
    static std::vector<std::uint32_t> full(int n, std::uint32_t gid = 1) { return std::vector<std::uint32_t>(std::size_t(n), gid); }

    // Every quad of the layer's atlas is the quad of the cell the index
    // array names, showing that cell's GID; the index array ascends; every
    // tile sprite sits on its own cell's quad.
    static void expectConsistent(CCTMXLayer* layer) {
        const auto& index = layer->atlasIndexArray();
        const auto& tiles = layer->tiles();
        const unsigned w = unsigned(layer->layerSize().width);
        // One quad per non-empty cell: the atlas, the index array and the count of non-zero GIDs
        // all have the same size.
        ASSERT_EQ(layer->textureAtlas()->totalQuads(), index.size());
        ASSERT_EQ(std::size_t(std::count_if(tiles.begin(), tiles.end(), [](auto g) { return g != 0; })), index.size());
        // Sorted with no equal neighbours means strictly ascending, so quad i belongs to the i-th
        // occupied cell in row-major order.
        ASSERT_TRUE(std::is_sorted(index.begin(), index.end()));
        ASSERT_TRUE(std::adjacent_find(index.begin(), index.end()) == index.end());
        const float texW = float(layer->texture()->pixelsWide());
        for (std::size_t i = 0; i < index.size(); ++i) {
            const std::uint32_t z = index[i];
            ASSERT_NE(tiles[z], 0u) << "cell " << z;
            // An index entry is the cell number x + y * width; with width 4, z = 11 is cell (3,
            // 2).
            const CGPoint cell = CGPointMake(float(z % w), float(z / w));
            const CGPoint at = layer->positionAt(cell);
            const ccV3F_C4B_T2F_Quad& q = layer->textureAtlas()->quads()[i];
            EXPECT_FLOAT_EQ(q.bl.vertices.x, at.x) << "quad " << i;
            EXPECT_FLOAT_EQ(q.bl.vertices.y, at.y) << "quad " << i;
            // This is the rectangle the cell's GID selects in the tileset, checked against the
            // sprite's rectangle or the quad's left texture coordinate.
            const CGRect r = layer->tileset()->rectForGID(tiles[z]);
            // A tile sprite rewrites its quad when the sheet draws; until
            // then its own rectangle tells what it shows.
            if (auto* sprite = static_cast<CCSprite*>(layer->getChildByTag(int(z))))
                EXPECT_EQ(sprite->textureRect().origin.x, r.origin.x) << "sprite of cell " << z;
            else
                EXPECT_FLOAT_EQ(q.bl.texCoords.u, r.origin.x / texW) << "quad " << i;
        }
        // Every child is taken as a tile sprite whose tag is its cell number; its atlas index must
        // point at the index slot that holds that cell.
        if (CCArray* children = layer->children())
            for (ns::Object* obj : *children) {
                auto* sprite = static_cast<CCSprite*>(obj);
                ASSERT_LT(sprite->atlasIndex(), index.size());
                EXPECT_EQ(index[sprite->atlasIndex()], std::uint32_t(sprite->tag()));
            }
    }
};

struct Placement {
    const char* orientation;
    int w, h, tw, th;
    CGPoint cell, position;
};

TEST_F(TMXLayers, CellsArePlacedByOrientation) {
    // The rows fit these rules: orthogonal x = 32x, y = 32(h − 1 − y); isometric x = 32(w − 1 + x
    // − y), y = 16(2h − 2 − x − y), so (9, 0) gives (576, 144); hexagonal columns step 24 and odd
    // columns drop 16.
    const Placement table[] = {
        {"orthogonal", 10, 10, 32, 32, {0, 0}, {0, 288}},
        {"orthogonal", 10, 10, 32, 32, {9, 9}, {288, 0}},
        {"orthogonal", 10, 10, 32, 32, {3, 1}, {96, 256}},
        {"isometric", 10, 10, 64, 32, {0, 0}, {288, 288}},
        {"isometric", 10, 10, 64, 32, {9, 0}, {576, 144}},
        {"isometric", 10, 10, 64, 32, {0, 9}, {0, 144}},
        {"isometric", 10, 10, 64, 32, {9, 9}, {288, 0}},
        {"hexagonal", 10, 10, 32, 32, {0, 0}, {0, 288}},
        {"hexagonal", 10, 10, 32, 32, {1, 0}, {24, 272}},  // odd columns half a tile lower
        {"hexagonal", 10, 10, 32, 32, {2, 3}, {48, 192}},
    };
    for (const Placement& p : table) {
        // Names the row in any failure, as in "isometric 9,0".
        SCOPED_TRACE(std::string(p.orientation) + " " + std::to_string(int(p.cell.x)) + "," + std::to_string(int(p.cell.y)));
        // Every cell holds GID 1, so each position can also be checked on a real quad and sprite.
        CCTMXTiledMap* map = oneLayer(p.orientation, p.w, p.h, p.tw, p.th, full(p.w * p.h));
        ASSERT_NE(map, nullptr);
        CCTMXLayer* layer = map->layerNamed("ground");
        ASSERT_NE(layer, nullptr);
        const CGPoint at = layer->positionAt(p.cell);
        EXPECT_EQ(at.x, p.position.x);
        EXPECT_EQ(at.y, p.position.y);
        // The quad in the atlas is there too, and so is the sprite tileAt makes.
        CCSprite* tile = layer->tileAt(p.cell);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->position().x, p.position.x);
        EXPECT_EQ(tile->position().y, p.position.y);
        // Runs after tileAt, so the new sprite's tag and atlas index are checked too.
        expectConsistent(layer);
    }
}

TEST_F(TMXLayers, DepthAndOffsetsFollowTheLayerProperties) {
    // "automatic" asks for depth from the cell position; cc_alpha_func comes back as the layer's
    // alpha value.
    const std::string automatic = "<properties><property name=\"cc_vertexz\" value=\"automatic\"/>"
                                  "<property name=\"cc_alpha_func\" value=\"0.5\"/></properties>\n  ";
    CCTMXLayer* iso = oneLayer("isometric", 10, 10, 64, 32, full(100), " x=\"1\" y=\"2\"", automatic)->layerNamed("ground");
    EXPECT_TRUE(iso->useAutomaticVertexZ());
    EXPECT_EQ(iso->alphaFuncValue(), 0.5f);
    // The values fit −(w + h − x − y): (0, 0) gives −20 and (3, 4) gives −(20 − 7) = −13, and the
    // first quad carries that depth as its z.
    EXPECT_EQ(iso->vertexZForPos(CGPointMake(0, 0)), -20);
    EXPECT_EQ(iso->vertexZForPos(CGPointMake(3, 4)), -13);
    EXPECT_EQ(iso->textureAtlas()->quads()[0].bl.vertices.z, -20);
    // Offset (1, 2) cells: (32 x (1 - 2), 16 x (-1 - 2)).
    EXPECT_EQ(iso->position().x, -32);
    EXPECT_EQ(iso->position().y, -48);

    CCTMXLayer* ortho = oneLayer("orthogonal", 4, 4, 32, 32, full(16), " x=\"1\" y=\"2\"", automatic)->layerNamed("ground");
    // Orthogonal depth fits −(h − y), so row 1 of a 4-row layer gives −3.
    EXPECT_EQ(ortho->vertexZForPos(CGPointMake(0, 1)), -3);
    // The orthogonal offset (1, 2) is one tile right and two tiles down, so y is −2 × 32.
    EXPECT_EQ(ortho->position().x, 32);
    EXPECT_EQ(ortho->position().y, -64);

    const std::string fixed = "<properties><property name=\"cc_vertexz\" value=\"-7\"/></properties>\n  ";
    CCTMXLayer* flat = oneLayer("orthogonal", 2, 2, 32, 32, full(4), "", fixed)->layerNamed("ground");
    EXPECT_FALSE(flat->useAutomaticVertexZ());
    // A number in cc_vertexz gives every cell the same depth, and the property text stays
    // readable.
    EXPECT_EQ(flat->vertexZForPos(CGPointMake(1, 1)), -7);
    EXPECT_EQ(*flat->propertyNamed("cc_vertexz"), "-7");

    CCTMXLayer* hex = oneLayer("hexagonal", 2, 2, 32, 32, full(4))->layerNamed("ground");
    // Without the property, the hexagonal cells have depth 0; asking this orientation for
    // automatic depth or an offset asserts.
    EXPECT_EQ(hex->vertexZForPos(CGPointMake(1, 1)), 0);
    EXPECT_CC_ASSERT(oneLayer("hexagonal", 2, 2, 32, 32, full(4), "", automatic), "TMX Hexa zOrder not supported");
    EXPECT_CC_ASSERT(oneLayer("hexagonal", 2, 2, 32, 32, full(4), " x=\"1\""),
                     "offset for hexagonal map not implemented yet");
}

TEST_F(TMXLayers, TileSpritesAndSimpleEdits) {
    std::vector<std::uint32_t> gids = full(16, 2);
    // Cell 5 of a 4-wide layer is (1, 1), left empty.
    gids[5] = 0;
    CCTMXLayer* layer = oneLayer("orthogonal", 4, 4, 32, 32, gids)->layerNamed("ground");
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1)), 0u);
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(2, 1)), 2u);
    EXPECT_EQ(layer->tileAt(CGPointMake(1, 1)), nullptr);
    CCSprite* a = layer->tileAt(CGPointMake(3, 2));
    EXPECT_EQ(layer->tileAt(CGPointMake(3, 2)), a);  // the same sprite twice
    // The sprite's tag is its cell number, 3 + 2 × 4 = 11.
    EXPECT_EQ(a->tag(), 3 + 2 * 4);
    EXPECT_EQ(a->opacity(), 255);

    const unsigned quads = layer->textureAtlas()->totalQuads();
    // Writing the GID a cell already holds adds or removes no quad.
    layer->setTileGID(2, CGPointMake(0, 0));  // the GID already there: nothing
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), quads);
    layer->setTileGID(3, CGPointMake(3, 2));  // a cell with a sprite: the sprite shows the new tile
    // GID 3 is two tiles past first GID 1, so its rectangle starts (3 − 1) × 32 = 64 pixels in.
    EXPECT_EQ(a->textureRect().origin.x, 64);
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(3, 2)), 3u);
    layer->setTileGID(0, CGPointMake(3, 2));  // 0 empties the cell and drops its sprite
    EXPECT_EQ(layer->tileAt(CGPointMake(3, 2)), nullptr);
    // Sprite a was the only child, so clearing its cell leaves none.
    EXPECT_EQ(layer->children()->count(), 0u);
    // Cells 4 and 6 on either side are occupied, so the new quad must go mid-atlas for the index
    // array to stay ascending.
    layer->setTileGID(4, CGPointMake(1, 1));  // between two occupied cells
    expectConsistent(layer);

    // Removing a tile sprite empties its cell.
    CCSprite* b = layer->tileAt(CGPointMake(0, 3));
    // Removing a tile sprite is itself an edit: the cell's GID drops to 0 and its quad leaves the
    // atlas.
    layer->removeChild(b, true);
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(0, 3)), 0u);
    expectConsistent(layer);

    EXPECT_CC_ASSERT(layer->setTileGID(9, CGPointMake(0, 0)), "TMXLayer: invalid gid");  // 8 tiles from GID 1
    // Column 4 lies past the last column, 3.
    EXPECT_CC_ASSERT(layer->tileAt(CGPointMake(4, 0)), "TMXLayer: invalid position");
    EXPECT_CC_ASSERT(layer->tileGIDAt(CGPointMake(0, -1)), "TMXLayer: invalid position");
    EXPECT_CC_ASSERT(layer->addChild(CCSprite::sprite(), 0, 0),
                     "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
    EXPECT_CC_ASSERT(layer->removeChild(CCSprite::sprite(), true), "Tile does not belong to TMXLayer");
    // After releaseMap the GID array is gone, so every GID query asserts.
    layer->releaseMap();
    EXPECT_CC_ASSERT(layer->tileGIDAt(CGPointMake(0, 0)), "TMXLayer: the tiles map has been released");
}

TEST_F(TMXLayers, AScriptedEditSequenceKeepsTheAtlasInCellOrder) {
    const int w = 12, h = 9;
    // A fixed seed makes the starting cells and all 600 steps the same on every run.
    std::mt19937 rng(35);
    std::vector<std::uint32_t> gids(std::size_t(w * h));
    // About a third of the cells start empty, and the rest get GIDs 1 to 8, the tileset's whole
    // range.
    for (auto& g : gids) g = rng() % 3 == 0 ? 0 : 1 + rng() % 8;
    CCTMXLayer* layer = oneLayer("orthogonal", w, h, 32, 32, gids)->layerNamed("ground");
    expectConsistent(layer);
    std::vector<std::uint32_t> expected = gids;
    for (int step = 0; step < 600; ++step) {
        const CGPoint cell = CGPointMake(float(rng() % w), float(rng() % h));
        const std::size_t z = std::size_t(cell.x) + std::size_t(cell.y) * w;
        // There are five values but three named cases, so setTileGID runs on two steps in five,
        // with GID 0 among its values.
        switch (rng() % 5) {
            case 0:
                layer->removeTileAt(cell);
                expected[z] = 0;
                break;
            case 1:
                // This only makes a sprite and must change no GID; the periodic checks cover its
                // bookkeeping.
                layer->tileAt(cell);  // a sprite on the cell, if it has a tile
                break;
            case 2:
                if (CCSprite* s = layer->tileAt(cell)) {
                    layer->removeChild(s, true);
                    expected[z] = 0;
                }
                break;
            default: {
                const std::uint32_t g = rng() % 9;  // 0 removes
                layer->setTileGID(g, cell);
                expected[z] = g;
            }
        }
        // The GID array is compared on every step; the slower full check runs every 50 steps and
        // once at the end.
        ASSERT_EQ(layer->tiles(), expected) << "step " << step;
        if (step % 50 == 0) expectConsistent(layer);
    }
    expectConsistent(layer);

    // The edited layer draws what a layer loaded with the final cells draws.
    Frame edited = render(layer);
    // A layer loaded fresh from the final GIDs is the reference.
    CCTMXLayer* fresh = oneLayer("orthogonal", w, h, 32, 32, expected)->layerNamed("ground");
    Frame loaded = render(fresh);
    std::size_t differing = 0;
    // Any differing pixel means an edit left a quad in the wrong place or showing the wrong tile.
    for (std::size_t i = 0; i < edited.pixels.size(); ++i) differing += edited.pixels[i] != loaded.pixels[i];
    EXPECT_EQ(differing, 0u);
}

// A tileset in its own ".tsx" file, as Tiled writes it: the map answers its
// tiles' properties under their GIDs, and the layer finds the tileset.
TEST_F(TMXLayers, AnExternalTilesetsTilePropertiesGoUnderTheirGIDs) {
    writeText("ground.tsx",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<tileset name=\"ground\" tilewidth=\"32\" tileheight=\"32\">\n"
              " <image source=\"tiles.png\" width=\"256\" height=\"32\"/>\n"
              " <tile id=\"0\"><properties><property name=\"solid\" value=\"0\"/></properties></tile>\n"
              " <tile id=\"2\"><properties><property name=\"solid\" value=\"1\"/></properties></tile>\n"
              "</tileset>\n");
    // firstgid 5 moves the file's local tile ids 0 and 2 to GIDs 5 and 7.
    const std::string body =
        " <tileset firstgid=\"5\" source=\"ground.tsx\"/>\n" + tmx::layer("ground", 2, 2, {5, 7, 7, 5}, Encoding::Gzip);
    CCTMXTiledMap* map =
        CCTMXTiledMap::tiledMapWithTMXFile(writeMap("ext.tmx", tmx::map("orthogonal", 2, 2, 32, 32, body)));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->propertiesForGID(5), nullptr);
    EXPECT_EQ(map->propertiesForGID(5)->at("solid"), "0");
    ASSERT_NE(map->propertiesForGID(7), nullptr);
    EXPECT_EQ(map->propertiesForGID(7)->at("solid"), "1");
    EXPECT_EQ(map->propertiesForGID(0), nullptr);  // not under the file's local ids
    EXPECT_EQ(map->propertiesForGID(2), nullptr);
    CCTMXLayer* ground = map->layerNamed("ground");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->tileset(), nullptr);
    // The external tileset takes its first GID from the map's reference, since the file states
    // none.
    EXPECT_EQ(ground->tileset()->firstGid, 5u);
    EXPECT_EQ(ground->tileGIDAt(CGPointMake(1, 0)), 7u);
}

TEST_F(TMXLayers, TheMapMakesVisibleLayersAndKeepsItsData) {
    const std::string body =
        " <properties><property name=\"name\" value=\"quay\"/></properties>\n" +
        tmx::tileset("t", 1, 32, 32, "tiles.png", "",
                     "  <tile id=\"1\"><properties><property name=\"solid\" value=\"1\"/></properties></tile>\n") +
        tmx::layer("back", 4, 2, full(8, 1), Encoding::Zlib) +
        tmx::layer("hidden", 4, 2, full(8, 2), Encoding::Base64, " visible=\"0\"") +
        tmx::layer("front", 6, 3, full(18, 3), Encoding::Gzip) +
        tmx::layer("empty", 4, 2, full(8, 0)) +
        " <objectgroup name=\"spots\"><object name=\"a\" x=\"5\" y=\"6\"/></objectgroup>\n";
    // "hidden" has visible="0", so only back, front and empty become children.
    CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile(writeMap("m.tmx", tmx::map("orthogonal", 4, 2, 32, 32, body)));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->children()->count(), 3u);  // the hidden layer is not made
    EXPECT_EQ(map->layerNamed("hidden"), nullptr);
    CCTMXLayer* front = map->layerNamed("front");
    ASSERT_NE(front, nullptr);
    // zOrder and tag count only the layers made: back is 0, front 1 and empty 2.
    EXPECT_EQ(front->zOrder(), 1);
    EXPECT_EQ(front->tag(), 1);
    EXPECT_EQ(map->layerNamed("empty")->zOrder(), 2);
    // The map is declared 4 x 2, yet its content size is the front layer's 6 x 3 tiles.
    EXPECT_EQ(map->contentSize().width, 6 * 32);
    EXPECT_EQ(map->contentSize().height, 3 * 32);
    EXPECT_EQ(*map->propertyNamed("name"), "quay");
    // Tile id 1 in a tileset starting at GID 1 is GID 2; GID 3 has no properties.
    EXPECT_EQ(map->propertiesForGID(2)->at("solid"), "1");
    EXPECT_EQ(map->propertiesForGID(3), nullptr);
    EXPECT_EQ(map->objectGroupNamed("spots")->objectNamed("a")->at("x").asInteger(), 5);
    EXPECT_EQ(map->groupNamed("none"), nullptr);

    // The empty layer has no tileset and stays empty; it refuses tiles.
    CCTMXLayer* empty = map->layerNamed("empty");
    // With every GID 0, no tileset is chosen, so the layer has no quads and refuses any non-zero
    // GID.
    EXPECT_EQ(empty->tileset(), nullptr);
    EXPECT_EQ(empty->textureAtlas()->totalQuads(), 0u);
    EXPECT_EQ(empty->tileAt(CGPointMake(1, 1)), nullptr);
    EXPECT_CC_ASSERT(empty->setTileGID(1, CGPointMake(0, 0)), "TMXLayer: invalid gid");
    render(map);
}

// A layer finds its tileset in one pass over its cells: thousands of
// tilesets and a layer of the largest size load at once.
TEST_F(TMXLayers, ManyTilesetsAndALargeLayerLoadInOnePass) {
    constexpr int kTilesets = 3000, kSide = 2048;
    std::string body;
    // Tileset i starts at GID 1 + 8i and covers eight GIDs, so t5 covers 41 to 48.
    for (int i = 0; i < kTilesets; ++i) body += tmx::tileset("t" + std::to_string(i), 1 + 8 * i, 32, 32, "tiles.png");
    // GIDs 41 and 43 both fall in t5.
    body += tmx::layer("small", 2, 1, {41, 43}, Encoding::Zlib);
    // 2048 x 2048 = 4,194,304 empty cells: no tileset is found for this layer.
    body += tmx::layer("large", kSide, kSide, std::vector<std::uint32_t>(std::size_t(kSide) * kSide, 0), Encoding::Zlib);
    CCTMXTiledMap* map =
        CCTMXTiledMap::tiledMapWithTMXFile(writeMap("many.tmx", tmx::map("orthogonal", kSide, kSide, 32, 32, body)));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->layerNamed("small")->tileset(), nullptr);
    EXPECT_EQ(map->layerNamed("small")->tileset()->name, "t5");
    EXPECT_EQ(map->layerNamed("large")->tileset(), nullptr);
    EXPECT_EQ(map->layerNamed("large")->tileGIDAt(CGPointMake(kSide - 1, kSide - 1)), 0u);
}

TEST_F(TMXLayers, LayersThatCannotBeMadeAreRefused) {
    // A layer whose data failed to decode is an empty layer.
    const std::string broken = tmx::tileset("t", 1, 32, 32, "tiles.png") +
                               " <layer name=\"b\" width=\"3\" height=\"3\"><data encoding=\"base64\">A=</data></layer>\n";
    // The layer's data fails to decode; the log, stdout and stderr are captured so the failure's
    // messages stay out of the test output.
    ns::LogCapture quiet;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile(writeMap("b.tmx", tmx::map("orthogonal", 3, 3, 32, 32, broken)));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->layerNamed("b")->tileGIDAt(CGPointMake(2, 2)), 0u);

    // A tileset narrower than one tile: refused, not a division by zero.
    writePNG("narrow.png", solid(16, 16, {255, 255, 255, 255}));
    // The 16-pixel image is narrower than one 32-pixel tile, so no tile fits per row; the loader
    // asserts with the image path.
    const std::string narrow = tmx::tileset("n", 1, 32, 32, "narrow.png") + tmx::layer("l", 2, 2, full(4));
    EXPECT_CC_ASSERT(CCTMXTiledMap::tiledMapWithTMXFile(writeText("n.tmx", tmx::map("orthogonal", 2, 2, 32, 32, narrow))),
                     ("TMX: the tileset image " + (dir_ / "narrow.png").string() + " holds no whole tile per row").c_str());

    // The tileset image file does not exist.
    const std::string noImage = tmx::tileset("m", 1, 32, 32, "nothing.png") + tmx::layer("l", 2, 2, full(4));
    EXPECT_CC_ASSERT(CCTMXTiledMap::tiledMapWithTMXFile(writeText("i.tmx", tmx::map("orthogonal", 2, 2, 32, 32, noImage))),
                     ("TMX: the tileset image " + (dir_ / "nothing.png").string() + " cannot be loaded").c_str());

    // Two tilesets in one layer.
    const std::string two = tmx::tileset("a", 1, 32, 32, "tiles.png") + tmx::tileset("b", 5, 32, 32, "tiles.png") +
                            tmx::layer("l", 2, 1, {1, 6});
    // GID 1 lies below b's first GID 5 and GID 6 lies above it, so the layer's cells span two
    // tilesets.
    EXPECT_CC_ASSERT(CCTMXTiledMap::tiledMapWithTMXFile(writeText("two.tmx", tmx::map("orthogonal", 2, 1, 32, 32, two))),
                     "TMX: Only 1 tilset per layer is supported");
    // A map body with no tilesets and no layers asserts.
    EXPECT_CC_ASSERT(CCTMXTiledMap::tiledMapWithTMXFile(writeText("none.tmx", tmx::map("orthogonal", 2, 1, 32, 32, ""))),
                     "TMXTiledMap: Map not found. Please check the filename.");
    // An empty path asserts.
    EXPECT_CC_ASSERT(CCTMXTiledMap::tiledMapWithTMXFile(""), "TMXTiledMap: tmx file should not bi nil");
}

}  // namespace
