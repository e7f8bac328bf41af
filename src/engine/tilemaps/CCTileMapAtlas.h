// CCTileMapAtlas: a whole tile map drawn in one call from an atlas node. The
// map is a TGA image: each pixel is one cell, and its red component selects
// the tile in the tile image, row by row (0 = empty cell). Cell (0, 0) is the
// bottom-left pixel of the picture.
//
// Only cells that held a tile when the map was loaded have a quad: setTile
// changes such a cell's tile and leaves empty cells empty.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/nodes/CCAtlasNode.h"
#include "engine/tilemaps/TGAlib.h"

class CCTileMapAtlas : public CCAtlasNode {
public:
    // Autoreleased; null when the tile image cannot be loaded, holds no
    // whole tile, or the map has more non-empty cells than an atlas holds.
    // A map file that cannot be loaded throws ns::Exception
    // "TileMapAtlasLoadTGA" ("TileMapAtas cannot load TGA file").
    static CCTileMapAtlas* tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile,
                                                    int tileWidth, int tileHeight);
    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);

    // The cell's colour (failing "tgaInfo must not be nil", "Invalid
    // position.x", "Invalid position.y").
    ccColor3B tileAt(CGPoint pos) const;
    // A new tile for a non-empty cell ("R component must be non 0" for an
    // empty tile); an empty cell stays empty.
    void setTile(ccColor3B tile, CGPoint pos);
    void releaseMap();

    void updateAtlasValues() override;
    const sImageTGA* tgaInfo() const { return tgaInfo_; }
    int itemsToRender() const { return itemsToRender_; }
    // The quad of a cell; -1 for an empty cell.
    int atlasIndexAt(int x, int y) const;

protected:
    ~CCTileMapAtlas() override;

private:
    void loadTGAfile(const std::string& file);
    void calculateItemsToRender();
    void updateAtlasValueAt(CGPoint pos, ccColor3B value, unsigned index);
    const std::uint8_t* pixelAt(int x, int y) const;

    sImageTGA* tgaInfo_ = nullptr;  // owned
    std::map<std::pair<int, int>, unsigned> posToAtlasIndex_;
    bool hasIndex_ = false;
    int itemsToRender_ = 0;
};
