// The TMX reader: encodings, properties at every level, object groups,
// tilesets inline and external, and the refusal of bad files.
#include <gtest/gtest.h>

#include <functional>

#include "tmx_support.h"

namespace {

using tmx::Encoding;

class TMXParser : public TileMapTest {};

TEST_F(TMXParser, EveryEncodingGivesTheSameTilesAndEachLayerKeepsItsOwn) {
    // Twelve GIDs fill the 4 x 3 layers, and the zeros are empty cells. gidBytes writes 0x01020304
    // low byte first, and its four bytes all differ, so a decoder that reads the bytes in any
    // other order gets a different value.
    const std::vector<std::uint32_t> gids = {1, 2, 0, 3, 0x01020304u, 0, 7, 8, 5, 6, 1, 0};
    // A gzip layer, then a plain one, a zlib one and a plain one again: no
    // layer's compression may leak into the next.
    const std::string body = tmx::tileset("t", 1, 32, 32, "tiles.png") +
                             tmx::layer("gzip", 4, 3, gids, Encoding::Gzip) +
                             tmx::layer("plain", 4, 3, gids, Encoding::Base64) +
                             tmx::layer("zlib", 4, 3, gids, Encoding::Zlib) +
                             tmx::layer("plain again", 4, 3, gids, Encoding::Base64);
    // formatWithTMXFile reads the map back from the path writeMap returns. The map's 4 x 3 size
    // matches every layer's.
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(writeMap("enc.tmx", tmx::map("orthogonal", 4, 3, 32, 32, body)));
    ASSERT_EQ(info->layers().size(), 4u);
    for (const auto& layer : info->layers()) {
        SCOPED_TRACE(layer->name);
        // Every layer is compared with the same gids, so each encoding must decode to an identical
        // vector. SCOPED_TRACE names the layer that fails.
        EXPECT_EQ(layer->tiles, gids);
        EXPECT_EQ(layer->layerSize.width, 4);
        EXPECT_EQ(layer->layerSize.height, 3);
    }
}

TEST_F(TMXParser, MapLayersGroupsObjectsAndTilesCarryTheirProperties) {
    const std::string body =
        " <properties><property name=\"music\" value=\"harbour\"/></properties>\n" +
        tmx::tileset("t", 1, 32, 32, "tiles.png", "",
                     "  <tile id=\"3\"><properties><property name=\"kind\" value=\"water\"/></properties></tile>\n") +
        tmx::layer("shown", 10, 10, std::vector<std::uint32_t>(100, 1), Encoding::Gzip, " opacity=\"0.5\" visible=\"1\"",
                   "<properties><property name=\"cc_vertexz\" value=\"-3\"/></properties>\n  ") +
        tmx::layer("hidden", 10, 10, std::vector<std::uint32_t>(100, 2), Encoding::Base64, " visible=\"0\"") +
        tmx::layer("yes", 10, 10, std::vector<std::uint32_t>(100, 0), Encoding::Base64, " visible=\"yes\" x=\"2\" y=\"3\"") +
        " <objectgroup name=\"spawns\" x=\"1\" y=\"2\">\n"
        "  <properties><property name=\"team\" value=\"red\"/></properties>\n"
        "  <object name=\"gate\" type=\"door\" x=\"0\" y=\"0\" width=\"32\" height=\"32\">\n"
        "   <properties><property name=\"locked\" value=\"yes\"/></properties>\n"
        "  </object>\n"
        "  <object name=\"tower\" x=\"10\" y=\"20\"/>\n"
        " </objectgroup>\n";
    CCTMXMapInfo* info =
        CCTMXMapInfo::formatWithTMXFile(writeMap("props.tmx", tmx::map("orthogonal", 10, 10, 32, 32, body)));
    EXPECT_EQ(info->properties().at("music"), "harbour");
    ASSERT_EQ(info->layers().size(), 3u);
    EXPECT_EQ(info->layers()[0]->properties.at("cc_vertexz"), "-3");
    // Opacity 0.5 of 255 is 127.5 and comes out as 127.
    EXPECT_EQ(info->layers()[0]->opacity, 127);
    EXPECT_TRUE(info->layers()[0]->visible);
    EXPECT_FALSE(info->layers()[1]->visible);
    // Here visible="yes" counts as visible, and "0" in the layer before counts as hidden.
    EXPECT_TRUE(info->layers()[2]->visible);
    // With no opacity attribute, the layer is fully opaque at 255.
    EXPECT_EQ(info->layers()[2]->opacity, 255);
    // The layer's x and y are kept as written, not scaled by the tile size as the group's offset
    // is below.
    EXPECT_EQ(info->layers()[2]->offset.x, 2);
    EXPECT_EQ(info->layers()[2]->offset.y, 3);
    // Tile 3 of a tileset starting at 1 is GID 4.
    ASSERT_EQ(info->tileProperties().count(4), 1u);
    // Tile properties are a map from GID to the tile's own property map.
    EXPECT_EQ(info->tileProperties().at(4).at("kind"), "water");

    ASSERT_EQ(info->objectGroups().size(), 1u);
    CCTMXObjectGroup* group = info->objectGroups()[0].get();
    EXPECT_EQ(group->groupName, "spawns");
    // The group's x = 1 and y = 2 come out as 32 and 64, multiplied by the 32-pixel tile size.
    EXPECT_EQ(group->positionOffset.x, 32);
    EXPECT_EQ(group->positionOffset.y, 64);
    EXPECT_EQ(*group->propertyNamed("team"), "red");
    EXPECT_EQ(group->propertyNamed("none"), nullptr);
    const ns::plist::Dictionary* gate = group->objectNamed("gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->at("type").asString(), "door");
    // The object's x is 0 plus the group's 32-pixel offset.
    EXPECT_EQ(gate->at("x").asInteger(), 32);
    // 10 x 32 - (0 + 64) - 32: y counts up from the map's bottom.
    EXPECT_EQ(gate->at("y").asInteger(), 224);
    // Width stays the string "32" as written. Only x and y are shifted and flipped.
    EXPECT_EQ(gate->at("width").asString(), "32");
    EXPECT_EQ(gate->at("locked").asString(), "yes");
    const ns::plist::Dictionary* tower = group->objectNamed("tower");
    ASSERT_NE(tower, nullptr);
    // The tower's x is 10 plus the group's 32.
    EXPECT_EQ(tower->at("x").asInteger(), 42);
    // The tower's y is 320 - (20 + 64). It has no height, so nothing more is subtracted.
    EXPECT_EQ(tower->at("y").asInteger(), 320 - 84);
    // The object has no type attribute, so there is no key at all, not an empty value.
    EXPECT_EQ(tower->count("type"), 0u);
    EXPECT_EQ(group->objectNamed("nobody"), nullptr);
}

TEST_F(TMXParser, ObjectYCountsUpFromTheBottom) {
    const std::string body = tmx::tileset("t", 1, 32, 32, "tiles.png") +
                             " <objectgroup name=\"g\"><object name=\"o\" x=\"0\" y=\"0\" height=\"32\"/></objectgroup>\n";
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(writeMap("y.tmx", tmx::map("orthogonal", 10, 10, 32, 32, body)));
    // The map is 10 tiles x 32 pixels high, and the group has no offset, so y is 320 - 0 - 32 =
    // 288.
    EXPECT_EQ(info->objectGroups()[0]->objectNamed("o")->at("y").asInteger(), 288);
}

TEST_F(TMXParser, TilesetsInlineAndExternal) {
    writeText("outside.tsx",
              "<?xml version=\"1.0\"?>\n<tileset name=\"outside\" tilewidth=\"16\" tileheight=\"16\" spacing=\"2\" "
              "margin=\"1\">\n <image source=\"tiles.png\"/>\n"
              " <tile id=\"3\"><properties><property name=\"kind\" value=\"sand\"/></properties></tile>\n</tileset>\n");
    const std::string body = tmx::tileset("inline", 1, 32, 32, "tiles.png", " spacing=\"2\" margin=\"1\"") +
                             " <tileset firstgid=\"50\" source=\"outside.tsx\"/>\n";
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(writeMap("ts.tmx", tmx::map("isometric", 2, 2, 32, 32, body)));
    EXPECT_EQ(info->orientation(), CCTMXOrientationIso);
    ASSERT_EQ(info->tilesets().size(), 2u);
    CCTMXTilesetInfo* inlined = info->tilesets()[0].get();
    EXPECT_EQ(inlined->name, "inline");
    EXPECT_EQ(inlined->firstGid, 1u);
    // The image source comes out joined to the scratch folder dir_, where the map and tiles.png
    // were written.
    EXPECT_EQ(inlined->sourceImage, (dir_ / "tiles.png").string());
    CCTMXTilesetInfo* outside = info->tilesets()[1].get();
    EXPECT_EQ(outside->name, "outside");
    EXPECT_EQ(outside->firstGid, 50u);  // the map's firstgid reaches the external tileset
    EXPECT_EQ(outside->tileSize.width, 16);
    EXPECT_EQ(outside->spacing, 2u);
    // The external tileset takes its tile size and spacing from the .tsx file, and its image also
    // ends up in dir_.
    EXPECT_EQ(outside->sourceImage, (dir_ / "tiles.png").string());
    // Its tiles' properties are keyed by GID (50 + 3), as an inline
    // tileset's are, not by the file's local id.
    ASSERT_EQ(info->tileProperties().count(53), 1u);
    EXPECT_EQ(info->tileProperties().at(53).at("kind"), "sand");
    // The local id 3 is not also stored, so each tile's properties appear once, under its GID.
    EXPECT_EQ(info->tileProperties().count(3), 0u);

    // Margin 1, spacing 2, 32-pixel tiles in a 104-pixel image: 3 per row;
    // the fifth tile is the second of the second row.
    inlined->imageSize = CGSizeMake(104, 104);
    // Three tiles need 1 + 3 x 32 + 2 x 2 + 1 = 102 pixels. A fourth would need 136, more than the
    // image's 104.
    EXPECT_EQ(inlined->tilesPerRow(), 3u);
    // GID 5 is local index 4, which is row 1, column 1 with 3 per row. Its origin is 1 + 1 x (32 +
    // 2) = 35 on both axes.
    const CGRect r = inlined->rectForGID(1 + 4);
    EXPECT_EQ(r.origin.x, 35);
    EXPECT_EQ(r.origin.y, 35);
    EXPECT_EQ(r.size.width, 32);
    inlined->imageSize = CGSizeMake(30, 30);  // narrower than one tile
    EXPECT_EQ(inlined->tilesPerRow(), 0u);
    // With no whole tile per row, rectForGID stops with an assertion instead of returning a
    // rectangle.
    EXPECT_CC_ASSERT(inlined->rectForGID(1), "TMX: the tileset image holds no whole tile per row");
}

TEST_F(TMXParser, DataThatDoesNotDecodeLeavesTheLayerEmpty) {
    // The first layer's text is not valid base64. The second is six bytes under a gzip compression
    // attribute that do not inflate to tile data.
    const std::string body = tmx::tileset("t", 1, 32, 32, "tiles.png") +
                             " <layer name=\"broken\" width=\"2\" height=\"2\"><data encoding=\"base64\">A=</data></layer>\n" +
                             " <layer name=\"cut\" width=\"2\" height=\"2\"><data encoding=\"base64\" compression=\"gzip\">" +
                             tmx::base64({0x1f, 0x8b, 8, 0, 0, 0}) + "</data></layer>\n";
    // The parser's messages are taken by LogCapture and checked below. Anything printed to stdout
    // or stderr is captured and then thrown away, to keep the test output quiet.
    ns::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(writeMap("empty.tmx", tmx::map("orthogonal", 2, 2, 32, 32, body)));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Both layers are still created, but with no tiles, so a decoding failure is not a refusal of
    // the file.
    ASSERT_EQ(info->layers().size(), 2u);
    EXPECT_TRUE(info->layers()[0]->tiles.empty());
    EXPECT_TRUE(info->layers()[1]->tiles.empty());
    EXPECT_TRUE(log.contains("stays empty"));
}

// One case of a file that must be refused: its name for the trace, the file's text and the
// assertion message expected.
struct BadMap {
    const char* name;
    std::string text;
    std::string message;  // empty: "Error parsing file: <path>."
};

TEST_F(TMXParser, BadFilesAreRefusedWithAClearError) {
    const std::string ts = tmx::tileset("t", 1, 32, 32, "tiles.png");
    const std::vector<std::uint32_t> four = {1, 1, 1, 1};
    // loop.tsx names itself, so following it never ends by itself. The parser stops it at more
    // than 4 levels deep.
    writeText("loop.tsx", "<tileset source=\"loop.tsx\"/>");
    // Three levels of 20 references each: 8,420 files to read.
    for (int level = 1; level <= 3; ++level) {
        std::string fan;
        // Each fanN.tsx holds 20 references to fanN+1.tsx.
        for (int i = 0; i < 20; ++i) fan += "<tileset source=\"fan" + std::to_string(level + 1) + ".tsx\"/>\n";
        writeText("fan" + std::to_string(level) + ".tsx", "<tilesets>\n" + fan + "</tilesets>\n");
    }
    // fan4.tsx is a real tileset. So only the limit of 256 files read can stop the fan, not the
    // depth limit.
    writeText("fan4.tsx", tmx::tileset("leaf", 0, 32, 32, "tiles.png"));
    // Short data: a 2 x 3 layer needs 2 x 3 x 4 = 24 bytes, but four GIDs give 16. Long data: 1 x
    // 1 needs 4.
    const BadMap cases[] = {
        {"not XML", "<map><layer></map>", ""},
        {"empty file", "", ""},
        {"bzip2 data",
         tmx::map("orthogonal", 2, 2, 32, 32,
                  ts + " <layer name=\"l\" width=\"2\" height=\"2\"><data encoding=\"base64\" compression=\"bzip2\">AAAA</data></layer>\n"),
         "TMX: unsupported compression method"},
        {"csv data",
         tmx::map("orthogonal", 2, 2, 32, 32, ts + " <layer name=\"l\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,1,1,1</data></layer>\n"),
         "TMX tile map: Only base64 and/or gzip maps are supported"},
        {"short data", tmx::map("orthogonal", 2, 2, 32, 32, ts + tmx::layer("l", 2, 3, four)),
         "TMX: the data of layer \"l\" has 16 bytes instead of 24 (width x height x 4)"},
        {"long data", tmx::map("orthogonal", 2, 2, 32, 32, ts + tmx::layer("l", 1, 1, four, Encoding::Gzip)),
         "TMX: the data of layer \"l\" has 16 bytes instead of 4 (width x height x 4)"},
        {"negative width", tmx::map("orthogonal", -2, 2, 32, 32, ts), "TMX: the map size -2 x 2 is out of range"},
        {"huge layer", tmx::map("orthogonal", 2, 2, 32, 32, ts + " <layer name=\"l\" width=\"60000\" height=\"60000\"/>\n"),
         "TMX: the layer size 60000 x 60000 is out of range"},
        {"huge tiles", tmx::map("orthogonal", 2, 2, 32, 99999, ts),
         "TMX: the map's tile size \"tileheight\" of 99999 is outside 0 to 4096"},
        {"tilesets in a loop", tmx::map("orthogonal", 2, 2, 32, 32, " <tileset firstgid=\"1\" source=\"loop.tsx\"/>\n"),
         "TMX: tilesets nested more than 4 deep in " + (dir_ / "loop.tsx").string()},
        {"tilesets fanning out", tmx::map("orthogonal", 2, 2, 32, 32, " <tileset firstgid=\"1\" source=\"fan1.tsx\"/>\n"),
         "TMX: more than 256 tileset files read for " + (dir_ / "bad_10.tmx").string()},
        {"missing tileset", tmx::map("orthogonal", 2, 2, 32, 32, " <tileset firstgid=\"1\" source=\"none.tsx\"/>\n"),
         "Error parsing file: " + (dir_ / "none.tsx").string() + "."},
    };
    for (const BadMap& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written as bad_N.tmx, with N its index in cases. That is why the fanning
        // case, the eleventh (index 10), expects bad_10.tmx in its message.
        const std::string path = writeText(std::string("bad_") + std::to_string(&c - cases) + ".tmx", c.text);
        // An empty message stands for the generic parse error naming this case's own path.
        const std::string expected = c.message.empty() ? "Error parsing file: " + path + "." : c.message;
        // Every case must stop at a CC assertion with exactly this message.
        EXPECT_CC_ASSERT(CCTMXMapInfo::formatWithTMXFile(path), expected.c_str());
    }
    // missing.tmx is never written, so reading a nonexistent file gives the same generic error as
    // unparsable text.
    const std::string missing = (dir_ / "missing.tmx").string();
    EXPECT_CC_ASSERT(CCTMXMapInfo::formatWithTMXFile(missing), ("Error parsing file: " + missing + ".").c_str());
}

}  // namespace
