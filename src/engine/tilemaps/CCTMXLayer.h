// CCTMXLayer: one tile layer of a TMX map, a sprite sheet drawing all its
// tiles from one texture atlas in one call. A tile is only a quad in the
// atlas until someone asks for it: tileAt() then wraps that quad in a real
// sprite child (tag = cell index) that can be moved, tinted or animated.
//
// Cells are addressed (x, y) with y = 0 the top row; the cell index is
// z = x + y * width. The atlas holds the quads in cell order:
// atlasIndexArray()[i] is the cell whose quad is at atlas index i, ascending.
//
// Orthogonal, isometric and hexagonal layers differ only in where a cell is
// placed (positionAt) and in its depth (vertexZForPos, with the layer
// property "cc_vertexz": "automatic" or a fixed integer; "cc_alpha_func" is
// the alpha-test threshold used with automatic depth).
//
// A layer without tiles (its data failed to decode, or it is empty) has no
// tileset and stays empty; every GID given to setTileGID must lie in the
// layer's tileset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/tilemaps/CCTMXXMLParser.h"

class CCTMXLayer : public CCSpriteSheet {
public:
    static CCTMXLayer* layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo,
                                            CCTMXMapInfo* mapInfo);
    // Takes the layer info's tiles. Fails "TMX: the tileset image <path> cannot
    // be loaded" when the tileset's image is missing.
    bool initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
    // Puts every non-empty cell's quad into the atlas.
    void setupTiles();
    void releaseMap();

    // ---- cells (each fails "TMXLayer: invalid position" outside the layer
    // and "TMXLayer: the tiles map has been released" after releaseMap) ----
    std::uint32_t tileGIDAt(CGPoint pos) const;
    // The cell's sprite (made on first request), or null for an empty cell.
    CCSprite* tileAt(CGPoint pos);
    // 0 empties the cell; any other GID must lie in the layer's tileset
    // ("TMXLayer: invalid gid").
    void setTileGID(std::uint32_t gid, CGPoint pos);
    void removeTileAt(CGPoint pos);

    CGPoint positionAt(CGPoint pos) const;
    int vertexZForPos(CGPoint pos) const;
    CGPoint calculateLayerOffset(CGPoint offset) const;
    const std::string* propertyNamed(const std::string& name) const;

    // ---- CCNode ----
    using CCNode::addChild;
    // Refused: "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:".
    CCNode* addChild(CCNode* child, int z, int tag) override;
    // A tile sprite; its cell is emptied.
    void removeChild(CCNode* child, bool cleanup) override;
    void draw() override;

    const std::string& layerName() const { return layerName_; }
    CGSize layerSize() const { return layerSize_; }
    CGSize mapTileSize() const { return mapTileSize_; }
    CCTMXTilesetInfo* tileset() const { return tileset_.get(); }
    int layerOrientation() const { return layerOrientation_; }
    const CCTMXProperties& properties() const { return properties_; }
    std::uint8_t opacity() const { return opacity_; }
    std::uint32_t minGID() const { return minGID_; }
    std::uint32_t maxGID() const { return maxGID_; }
    int vertexZvalue() const { return vertexZvalue_; }
    bool useAutomaticVertexZ() const { return useAutomaticVertexZ_; }
    float alphaFuncValue() const { return alphaFuncValue_; }
    const std::vector<std::uint32_t>& tiles() const { return tiles_; }
    const std::vector<std::uint32_t>& atlasIndexArray() const { return atlasIndexArray_; }

protected:
    ~CCTMXLayer() override = default;

private:
    void parseInternalProperties();
    std::uint32_t cellIndex(CGPoint pos) const;  // with the two checks
    void prepareScratchTile(std::uint32_t gid, CGPoint pos);
    void appendTileForGID(std::uint32_t gid, CGPoint pos);
    void insertTileForGID(std::uint32_t gid, CGPoint pos);
    void updateTileForGID(std::uint32_t gid, CGPoint pos);
    std::uint32_t atlasIndexForExistantZ(std::uint32_t z) const;
    std::uint32_t atlasIndexForNewZ(std::uint32_t z) const;
    // Children whose atlas index is `from` or more move by `delta`.
    void shiftChildAtlasIndexes(std::uint32_t from, int delta);

    ns::Ref<CCTMXTilesetInfo> tileset_;
    std::string layerName_;
    CGSize layerSize_;
    CGSize mapTileSize_;
    std::vector<std::uint32_t> tiles_;
    int layerOrientation_ = CCTMXOrientationOrtho;
    CCTMXProperties properties_;
    std::uint8_t opacity_ = 255;
    std::uint32_t minGID_ = 0, maxGID_ = 0;
    int vertexZvalue_ = 0;
    bool useAutomaticVertexZ_ = false;
    float alphaFuncValue_ = 0;
    ns::Ref<CCSprite> reusedTile_;
    std::vector<std::uint32_t> atlasIndexArray_;
    bool released_ = false;
};
