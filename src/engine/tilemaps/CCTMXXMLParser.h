// The TMX reader: CCTMXMapInfo parses a TMX map file (and its external
// ".tsx" tilesets) into a plain description: orientation and sizes,
// tilesets, layers with their decoded tile arrays, object groups and the
// properties at every level. CCTMXTiledMap (CCTMXTiledMap.h) turns the
// description into nodes.
//
// Layer data must be Base64, optionally compressed with gzip or zlib; the
// decoded bytes are width x height little-endian 32-bit GIDs, the top-left
// cell first, row by row. Every data element is read with its own encoding
// (one layer's compression never applies to the next).
//
// Map files and tilesets are untrusted. What cannot be read fails an
// assertion (ns::AssertionError) with a clear message:
//  - XML errors: "Error parsing file: <path>.";
//  - data that is not Base64: "TMX tile map: Only base64 and/or gzip maps
//    are supported"; other compressions: "TMX: unsupported compression
//    method";
//  - decoded data whose length is not width x height x 4 bytes, sizes out of
//    range, tilesets nested too deep, too many tileset files or files that
//    are not regular files.
// Data that fails to decode (bad Base64, a broken gzip stream) leaves the
// layer without tiles: an empty layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/tilemaps/CCTMXObjectGroup.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

// Map orientations.
enum { CCTMXOrientationOrtho = 0, CCTMXOrientationHex = 1, CCTMXOrientationIso = 2 };

// Limits on what a map may declare (checked before anything is sized by it).
inline constexpr int kCCTMXMaxSide = 65536;             // cells per row or column
inline constexpr long long kCCTMXMaxCells = 1ll << 22;  // cells of one layer
inline constexpr int kCCTMXMaxTileSide = 4096;          // pixels of a tile, a spacing or a margin
inline constexpr int kCCTMXMaxTilesetNesting = 4;       // ".tsx" files read from ".tsx" files
inline constexpr int kCCTMXMaxTilesetFiles = 256;        // ".tsx" files read for one map, all told

// Which element receives "property" children.
enum {
    TMXPropertyNone = 0,
    TMXPropertyMap = 1,
    TMXPropertyLayer = 2,
    TMXPropertyObjectGroup = 3,
    TMXPropertyObject = 4,
    TMXPropertyTile = 5,
};

class CCTMXTilesetInfo : public ns::Object {
public:
    bool init() { return true; }
    // The rectangle (pixels, origin top-left of the image) of a GID of this
    // tileset. Fails "TMX: the tileset image holds no whole tile per row"
    // when tilesPerRow() is 0.
    CGRect rectForGID(std::uint32_t gid) const;
    // Whole tiles in one row of the image (0 when not one fits).
    unsigned tilesPerRow() const;
    // Whole tiles in the image (rows x tiles per row).
    unsigned tileCount() const;

    std::string name;
    std::uint32_t firstGid = 0;
    CGSize tileSize;
    unsigned spacing = 0;
    unsigned margin = 0;
    std::string sourceImage;  // full path
    CGSize imageSize;         // pixels; set from the loaded texture
};

class CCTMXLayerInfo : public ns::Object {
public:
    bool init() { return true; }

    std::string name;
    CGSize layerSize;  // cells
    // width x height GIDs, row by row from the top-left; empty when the layer
    // has no data (or it failed to decode).
    std::vector<std::uint32_t> tiles;
    bool visible = true;
    std::uint8_t opacity = 255;
    bool ownTiles = true;
    std::uint32_t minGID = 100000;
    std::uint32_t maxGID = 0;
    CCTMXProperties properties;
    CGPoint offset;  // cells
};

class CCTMXMapInfo : public ns::Object {
public:
    // Autoreleased; parses at once.
    static CCTMXMapInfo* formatWithTMXFile(const std::string& file);
    bool initWithTMXFile(const std::string& file);
    // Parses one file into this description (used for the map and, in place,
    // for external tilesets).
    void parseXMLFile(const std::string& path);

    // ---- the parser's events ----
    void startElement(const std::string& name, const std::map<std::string, std::string>& attributes);
    void endElement(const std::string& name);
    void characters(const char* chars, std::size_t length);

    const std::string& filename() const { return filename_; }
    int orientation() const { return orientation_; }
    CGSize mapSize() const { return mapSize_; }
    CGSize tileSize() const { return tileSize_; }
    const std::vector<ns::Ref<CCTMXLayerInfo>>& layers() const { return layers_; }
    const std::vector<ns::Ref<CCTMXTilesetInfo>>& tilesets() const { return tilesets_; }
    const std::vector<ns::Ref<CCTMXObjectGroup>>& objectGroups() const { return objectGroups_; }
    const CCTMXProperties& properties() const { return properties_; }
    const std::map<std::uint32_t, CCTMXProperties>& tileProperties() const { return tileProperties_; }
    int parentElement() const { return parentElement_; }

private:
    void endData();

    std::string currentString_;
    bool storingCharacters_ = false;
    int layerAttribs_ = 1;  // 1 none, 2 base64, 4 gzip, 8 zlib: per data element
    int parentElement_ = TMXPropertyNone;
    std::uint32_t parentGID_ = 0;
    std::string filename_;
    int orientation_ = CCTMXOrientationOrtho;
    CGSize mapSize_;
    CGSize tileSize_;
    std::vector<ns::Ref<CCTMXLayerInfo>> layers_;
    std::vector<ns::Ref<CCTMXTilesetInfo>> tilesets_;
    std::vector<ns::Ref<CCTMXObjectGroup>> objectGroups_;
    CCTMXProperties properties_;
    std::map<std::uint32_t, CCTMXProperties> tileProperties_;
    int nesting_ = 0;       // files being parsed
    int tilesetFiles_ = 0;  // ".tsx" files read so far
    // The first GID the map gives the external tileset being read (a ".tsx"
    // file's tileset has none of its own).
    std::uint32_t externalFirstGid_ = 0;
};
