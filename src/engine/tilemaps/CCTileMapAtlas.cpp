/*
 * Builds an atlas node from a TGA map. Loading fills tgaInfo_, each pixel whose first byte is
 * non-zero gets one quad, and posToAtlasIndex_ records which quad belongs to which cell.
 * initWithTileFile runs loadTGAfile and then calculateItemsToRender, so the atlas is sized for
 * exactly that many quads before updateAtlasValues fills them. tileAt and setTile later read and
 * write the loaded pixels in place, and setTile redraws only the one quad it changes. releaseMap
 * frees the image and the index, after which tileAt and setTile fail their assertions.
 */
#include "engine/tilemaps/CCTileMapAtlas.h"

#include "engine/base/CCFileUtils.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

CCTileMapAtlas* CCTileMapAtlas::tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile,
                                                         int tileWidth, int tileHeight) {
    auto* atlas = new CCTileMapAtlas();
    // An exception from loading the map or from the atlas would otherwise leak the new object, so
    // it is released and the exception passes on.
    try {
        if (!atlas->initWithTileFile(tile, mapFile, tileWidth, tileHeight)) {
            atlas->release();
            return nullptr;
        }
    } catch (...) {
        atlas->release();
        throw;
    }
    return ns::autoreleased(atlas);
}

bool CCTileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                      int tileHeight) {
    loadTGAfile(mapFile);
    calculateItemsToRender();
    if (!CCAtlasNode::initWithTileFile(tile, tileWidth, tileHeight, itemsToRender_)) return false;
    // itemsPerRow_ is the divisor in updateAtlasValueAt, so a tile image narrower than one tile is
    // refused here.
    if (itemsPerRow_ <= 0) {
        ns::Log("CCTileMapAtlas: the tile image %@ holds no whole tile of %d x %d", tile, tileWidth, tileHeight);
        return false;
    }
    posToAtlasIndex_.clear();
    hasIndex_ = true;
    updateAtlasValues();
    // The content size is the map in pixels: a 32 x 16 map of 8 x 8 tiles gives 256 x 128.
    setContentSize(CGSizeMake(float(tgaInfo_->width) * float(itemWidth_), float(tgaInfo_->height) * float(itemHeight_)));
    return true;
}

CCTileMapAtlas::~CCTileMapAtlas() { tgaDestroy(tgaInfo_); }

void CCTileMapAtlas::releaseMap() {
    tgaDestroy(tgaInfo_);
    tgaInfo_ = nullptr;
    posToAtlasIndex_.clear();
    hasIndex_ = false;
}

// Any previous image is freed first. A failed load still leaves its result in tgaInfo_, and the
// destructor or the next load frees it.
void CCTileMapAtlas::loadTGAfile(const std::string& file) {
    NS_ASSERT(!file.empty(), "file must be non-nil");
    const std::string path = CCFileUtils::fullPathFromRelativePath(file);
    tgaDestroy(tgaInfo_);
    tgaInfo_ = tgaLoad(path.c_str());
    if (!tgaInfo_ || tgaInfo_->status != TGA_OK)
        throw ns::Exception("TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
}

// There is no bounds check, so callers keep x and y inside the image. Row y = 0 is the first row
// of imageData, the bottom row. With width 4 and 3 bytes per pixel, cell (1, 2) starts at byte (1
// + 2*4)*3 = 27.
const std::uint8_t* CCTileMapAtlas::pixelAt(int x, int y) const {
    const std::size_t bpp = std::size_t(tgaInfo_->bytesPerPixel());
    return &tgaInfo_->imageData[(std::size_t(x) + std::size_t(y) * std::size_t(tgaInfo_->width)) * bpp];
}

// Counts the cells whose first byte (red, or the grey value) is non-zero; the atlas is created
// with this quad capacity.
void CCTileMapAtlas::calculateItemsToRender() {
    itemsToRender_ = 0;
    for (int y = 0; y < tgaInfo_->height; ++y)
        for (int x = 0; x < tgaInfo_->width; ++x)
            if (pixelAt(x, y)[0] != 0) ++itemsToRender_;
}

// Quads are numbered column by column, x outer and y inner. In a 2 x 2 map with only (0, 0), (0,
// 1) and (1, 1) filled, they get 0, 1 and 2. The total < itemsToRender_ bound keeps every index
// inside the atlas capacity.
void CCTileMapAtlas::updateAtlasValues() {
    unsigned total = 0;
    for (int x = 0; x < tgaInfo_->width; ++x)
        for (int y = 0; y < tgaInfo_->height && int(total) < itemsToRender_; ++y) {
            const std::uint8_t* p = pixelAt(x, y);
            if (p[0] == 0) continue;
            updateAtlasValueAt(CGPointMake(float(x), float(y)), tileAt(CGPointMake(float(x), float(y))), total);
            posToAtlasIndex_[{x, y}] = total;
            ++total;
        }
}

// Only the red value picks the tile, counted row by row through the tile image: with 8 tiles per
// row, red 10 is column 2, row 1. The quad spans itemWidth_ by itemHeight_ pixels from pos times
// the item size. Its upper vertices take the tile's top texture coordinate.
void CCTileMapAtlas::updateAtlasValueAt(CGPoint pos, ccColor3B value, unsigned index) {
    const int r = value.r;
    const int column = r % itemsPerRow_;
    const int row = r / itemsPerRow_;
    const float left = float(column) * texStepX_;
    const float right = left + texStepX_;
    const float top = float(row) * texStepY_;
    const float bottom = top + texStepY_;
    const float x0 = pos.x * float(itemWidth_), x1 = x0 + float(itemWidth_);
    const float y0 = pos.y * float(itemHeight_), y1 = y0 + float(itemHeight_);
    ccV3F_C4B_T2F_Quad quad{};
    quad.tl.vertices = {x0, y1, 0};
    quad.tl.texCoords = {left, top};
    quad.bl.vertices = {x0, y0, 0};
    quad.bl.texCoords = {left, bottom};
    quad.tr.vertices = {x1, y1, 0};
    quad.tr.texCoords = {right, top};
    quad.br.vertices = {x1, y0, 0};
    quad.br.texCoords = {right, bottom};
    textureAtlas_->updateQuad(&quad, index);
}

ccColor3B CCTileMapAtlas::tileAt(CGPoint pos) const {
    NS_ASSERT(tgaInfo_ != nullptr, "tgaInfo must not be nil");
    NS_ASSERT(pos.x >= 0 && pos.x < tgaInfo_->width, "Invalid position.x");
    NS_ASSERT(pos.y >= 0 && pos.y < tgaInfo_->height, "Invalid position.y");
    const std::uint8_t* p = pixelAt(int(pos.x), int(pos.y));
    // Grey maps: the one byte is the tile.
    if (tgaInfo_->bytesPerPixel() < 3) return ccColor3B{p[0], p[0], p[0]};
    return ccColor3B{p[0], p[1], p[2]};
}

void CCTileMapAtlas::setTile(ccColor3B tile, CGPoint pos) {
    NS_ASSERT(tgaInfo_ != nullptr, "tgaInfo must not be nil");
    NS_ASSERT(hasIndex_, "posToAtlasIndex must not be nil");
    NS_ASSERT(pos.x >= 0 && pos.x < tgaInfo_->width, "Invalid position.x");
    NS_ASSERT(pos.y >= 0 && pos.y < tgaInfo_->height, "Invalid position.y");
    NS_ASSERT(tile.r != 0, "R component must be non 0");
    const int x = int(pos.x), y = int(pos.y);
    // The cast writes into the loaded image itself, so later tileAt calls see the new tile.
    auto* p = const_cast<std::uint8_t*>(pixelAt(x, y));
    // Empty cells have neither a quad nor a posToAtlasIndex_ entry, so they are left untouched.
    if (p[0] == 0) {
        ns::Log("CCTileMapAtlas: a tile cannot be set on an empty cell");
        return;
    }
    p[0] = tile.r;
    if (tgaInfo_->bytesPerPixel() >= 3) {
        p[1] = tile.g;
        p[2] = tile.b;
    }
    // The cell was non-empty at load and stays non-empty, since red is asserted non-zero, so its
    // index entry exists.
    updateAtlasValueAt(pos, tile, posToAtlasIndex_.at({x, y}));
}

int CCTileMapAtlas::atlasIndexAt(int x, int y) const {
    auto it = posToAtlasIndex_.find({x, y});
    return it == posToAtlasIndex_.end() ? -1 : int(it->second);
}
