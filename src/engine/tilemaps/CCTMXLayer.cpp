/*
 * Builds a tile-map layer on a sprite sheet. tiles_ holds one GID per cell in row-major order, at
 * index x + y * width, with 0 meaning empty. Each used cell has one atlas quad, and
 * atlasIndexArray_ lists the used cells' indexes in ascending order, so a quad's atlas index is
 * its cell's position in that list. initWithTilesetInfo takes the tiles and settings, setupTiles
 * adds the quads, and the edit calls keep the cells, the list, the quads and the child sprites'
 * atlas indexes in step. releaseMap frees both arrays, after which cell access asserts.
 */
#include "engine/tilemaps/CCTMXLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace {

// Logs the message, then throws. Layer errors therefore surface as exceptions rather than a false
// return.
[[noreturn]] void refuse(const std::string& message) {
    ns::Log("%@", message);
    throw ns::AssertionError(message);
}

// What a layer without a tileset draws with: nothing (a 2 x 2 clear texture
// keeps the sheet's atlas valid).
CCTexture2D* clearTexture() {
    auto* texture = new CCTexture2D();
    // 2 x 2 pixels of 4 bytes each, all zero, which makes them fully transparent.
    const std::uint8_t pixels[16] = {};
    if (!texture->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CGSizeMake(2, 2))) {
        texture->release();
        return nullptr;
    }
    return ns::autoreleased(texture);
}

}  // namespace

CCTMXLayer* CCTMXLayer::layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo,
                                             CCTMXMapInfo* mapInfo) {
    auto* layer = new CCTMXLayer();
    try {
        if (!layer->initWithTilesetInfo(tileset, layerInfo, mapInfo)) {
            layer->release();
            return nullptr;
        }
    } catch (...) {
        layer->release();
        throw;
    }
    return ns::autoreleased(layer);
}

bool CCTMXLayer::initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
    NS_ASSERT(layerInfo != nullptr && mapInfo != nullptr, "Argument must be non-nil");
    CCTexture2D* texture = nullptr;
    if (tileset) {
        // The texture is cached under the path exactly as the tileset gives it. An image that
        // cannot be loaded throws.
        texture = CCTextureCache::sharedTextureCache()->addImage(tileset->sourceImage);
        if (!texture) refuse(ns::format("TMX: the tileset image %s cannot be loaded", tileset->sourceImage.c_str()));
    } else {
        texture = clearTexture();
    }
    const CGSize size = layerInfo->layerSize;
    const std::size_t cells = std::size_t(size.width) * std::size_t(size.height);
    // Starts the atlas at about a third of the cells. For example, a 30 x 20 layer gives 1 + 600 *
    // 0.35 = 211 quads, capped at kCCTextureAtlasMaxQuads. A 0 x 0 layer still gets 1.
    const double wanted = 1 + double(cells) * 0.35;
    const unsigned capacity = unsigned(std::min(wanted, double(kCCTextureAtlasMaxQuads)));
    if (!CCSpriteSheet::initWithTexture(texture, capacity)) return false;

    layerName_ = layerInfo->name;
    layerSize_ = size;
    // A layer whose data is missing is an empty layer, not a missing array.
    tiles_ = std::move(layerInfo->tiles);
    layerInfo->tiles.clear();
    layerInfo->ownTiles = false;
    // Tile data whose length is not width * height becomes all zeros. For example, a 10 x 10 layer
    // with an empty array gets 100 empty cells.
    if (tiles_.size() != cells) tiles_.assign(cells, 0);
    minGID_ = layerInfo->minGID;
    maxGID_ = layerInfo->maxGID;
    opacity_ = layerInfo->opacity;
    properties_ = layerInfo->properties;
    tileset_ = tileset;
    mapTileSize_ = mapInfo->tileSize();
    layerOrientation_ = mapInfo->orientation();
    setPosition(calculateLayerOffset(layerInfo->offset));
    atlasIndexArray_.reserve(std::max<std::size_t>(cells, 1));
    setContentSize(CGSizeMake(layerSize_.width * mapTileSize_.width, layerSize_.height * mapTileSize_.height));
    // These are defaults; parseInternalProperties in setupTiles may override them.
    useAutomaticVertexZ_ = false;
    vertexZvalue_ = 0;
    alphaFuncValue_ = 0;
    return true;
}

void CCTMXLayer::setupTiles() {
    if (tileset_) {
        // The tileset learns its image size here, which tilesPerRow and rectForGID need.
        tileset_->imageSize = texture()->contentSize();
        texture()->setAliasTexParameters();
        // A tileset narrower than one tile would address no tile at all.
        if (tileset_->tilesPerRow() == 0)
            refuse(ns::format("TMX: the tileset image %s holds no whole tile per row", tileset_->sourceImage.c_str()));
    }
    parseInternalProperties();
    // Both limits are checked before any quad is added, so a refused layer's atlas is left
    // untouched.
    const std::size_t used = std::size_t(std::count_if(tiles_.begin(), tiles_.end(), [](std::uint32_t g) { return g; }));
    if (used > kCCTextureAtlasMaxQuads)
        refuse(ns::format("TMX: layer \"%s\" has %zu tiles, more than %u", layerName_.c_str(), used,
                          kCCTextureAtlasMaxQuads));
    if (used && !tileset_) refuse(ns::format("TMX: layer \"%s\" has tiles but no tileset", layerName_.c_str()));

    const int w = int(layerSize_.width), h = int(layerSize_.height);
    // Visiting rows, then columns, gives ascending cell indexes. Each quad can therefore be
    // appended and atlasIndexArray_ stays sorted by push_back alone.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t gid = tiles_[std::size_t(x) + std::size_t(y) * std::size_t(w)];
            if (gid == 0) continue;
            appendTileForGID(gid, CGPointMake(float(x), float(y)));
            // The bounds widen from the layer info's values and never shrink.
            minGID_ = std::min(gid, minGID_);
            maxGID_ = std::max(gid, maxGID_);
        }
    if (tileset_)
        NS_ASSERT(maxGID_ >= tileset_->firstGid && minGID_ >= tileset_->firstGid,
                  "TMX: Only 1 tilset per layer is supported");
}

void CCTMXLayer::releaseMap() {
    // Assigning empty containers frees their storage, unlike clear.
    tiles_ = {};
    atlasIndexArray_ = {};
    released_ = true;
}

void CCTMXLayer::parseInternalProperties() {
    if (const std::string* z = propertyNamed("cc_vertexz")) {
        // "automatic" makes vertexZForPos derive Z from the cell, and makes draw use the alpha
        // test. Any other text goes through atoi, so a non-number gives 0.
        if (*z == "automatic")
            useAutomaticVertexZ_ = true;
        else
            vertexZvalue_ = std::atoi(z->c_str());
    }
    if (const std::string* alpha = propertyNamed("cc_alpha_func")) alphaFuncValue_ = float(std::atof(alpha->c_str()));
}

const std::string* CCTMXLayer::propertyNamed(const std::string& name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : &it->second;
}

// ---- cells -----------------------------------------------------------------

std::uint32_t CCTMXLayer::cellIndex(CGPoint pos) const {
    NS_ASSERT(pos.x >= 0 && pos.x < layerSize_.width && pos.y >= 0 && pos.y < layerSize_.height,
              "TMXLayer: invalid position");
    NS_ASSERT(!released_, "TMXLayer: the tiles map has been released");
    // For example, on a layer 10 wide, cell (3, 2) maps to 3 + 2 * 10 = 23. Fractional positions
    // truncate toward zero.
    return std::uint32_t(int(pos.x) + int(pos.y) * int(layerSize_.width));
}

std::uint32_t CCTMXLayer::tileGIDAt(CGPoint pos) const { return tiles_[cellIndex(pos)]; }

CCSprite* CCTMXLayer::tileAt(CGPoint pos) {
    const std::uint32_t z = cellIndex(pos);
    const std::uint32_t gid = tiles_[z];
    if (gid == 0) return nullptr;
    // Promoted tiles are tagged with their cell index, so a second call returns the same sprite.
    if (auto* tile = static_cast<CCSprite*>(getChildByTag(int(z)))) return tile;
    CCSprite* tile = createSpriteWithRect(tileset_->rectForGID(gid));
    tile->setPosition(positionAt(pos));
    tile->setVertexZ(float(vertexZForPos(pos)));
    tile->setAnchorPoint(CGPointZero);
    tile->setOpacity(opacity_);
    // The cell's quad already sits at this atlas index, so the sprite is attached to it rather
    // than given a new one.
    addSpriteWithoutQuad(tile, atlasIndexForExistantZ(z), int(z));
    return tile;
}

void CCTMXLayer::setTileGID(std::uint32_t gid, CGPoint pos) {
    const std::uint32_t z = cellIndex(pos);
    // The sum is taken in 64 bits so that firstGid + tileCount cannot wrap past 2^32.
    NS_ASSERT(gid == 0 || (tileset_ && gid >= tileset_->firstGid &&
                           std::uint64_t(gid) < std::uint64_t(tileset_->firstGid) + tileset_->tileCount()),
              "TMXLayer: invalid gid");
    const std::uint32_t current = tiles_[z];
    if (current == gid) return;
    // There are four cases. Setting 0 removes the tile. Filling an empty cell inserts a quad. A
    // promoted sprite gets a new rectangle. Otherwise the existing quad is rewritten in place.
    if (gid == 0) {
        removeTileAt(pos);
    } else if (current == 0) {
        insertTileForGID(gid, pos);
    } else if (auto* sprite = static_cast<CCSprite*>(getChildByTag(int(z)))) {
        sprite->setTextureRect(tileset_->rectForGID(gid));
        tiles_[z] = gid;
    } else {
        updateTileForGID(gid, pos);
    }
}

void CCTMXLayer::removeTileAt(CGPoint pos) {
    const std::uint32_t z = cellIndex(pos);
    if (tiles_[z] == 0) return;
    // The atlas index is found before the cell is cleared and its entry erased.
    const std::uint32_t i = atlasIndexForExistantZ(z);
    tiles_[z] = 0;
    atlasIndexArray_.erase(atlasIndexArray_.begin() + i);
    if (CCNode* sprite = getChildByTag(int(z))) {
        // This calls the sheet's removeChild, not this class's override, which would clear the
        // cell and erase the list entry a second time.
        CCSpriteSheet::removeChild(sprite, true);
    } else {
        // With no sprite on the quad, it is removed here, and every child after it moves down one
        // place.
        textureAtlas_->removeQuadAtIndex(i);
        shiftChildAtlasIndexes(i, -1);
    }
}

void CCTMXLayer::shiftChildAtlasIndexes(std::uint32_t from, int delta) {
    if (!children_) return;
    for (ns::Object* obj : *children_) {
        auto* sprite = static_cast<CCSprite*>(obj);
        // Children at atlas index `from` or later move by delta. Those before it keep theirs.
        if (sprite->atlasIndex() >= from) sprite->setAtlasIndex(std::uint32_t(int(sprite->atlasIndex()) + delta));
    }
}

std::uint32_t CCTMXLayer::atlasIndexForExistantZ(std::uint32_t z) const {
    // For example, with cells {3, 7, 12} listed, cell 7 sits at atlas index 1. A cell that has no
    // quad fails the assertion.
    auto it = std::lower_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z);
    NS_ASSERT(it != atlasIndexArray_.end() && *it == z, "TMX atlas index not found. Shall not happen");
    return std::uint32_t(it - atlasIndexArray_.begin());
}

std::uint32_t CCTMXLayer::atlasIndexForNewZ(std::uint32_t z) const {
    // This is the insertion point after any equal entry. For example, cell 9 in {3, 7, 12} goes at
    // index 2.
    return std::uint32_t(std::upper_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z) -
                         atlasIndexArray_.begin());
}

// The scratch sprite, out of the atlas while it is set up (so that its
// colour and rectangle changes write nothing), showing the GID at the cell.
void CCTMXLayer::prepareScratchTile(std::uint32_t gid, CGPoint pos) {
    const CGRect rect = tileset_->rectForGID(gid);
    // One sprite is reused for every quad written through it, so adding or editing tiles makes no
    // new sprites.
    if (!reusedTile_) {
        reusedTile_ = createSpriteWithRect(rect);
    } else {
        reusedTile_->setAtlasIndex(CCSpriteIndexNotInitialized);
        reusedTile_->setTextureRect(rect);
    }
    // This is set again so that a newly created sprite is also detached before its position and
    // colour change.
    reusedTile_->setAtlasIndex(CCSpriteIndexNotInitialized);
    reusedTile_->setPosition(positionAt(pos));
    reusedTile_->setVertexZ(float(vertexZForPos(pos)));
    reusedTile_->setAnchorPoint(CGPointZero);
    reusedTile_->setOpacity(opacity_);
}

void CCTMXLayer::appendTileForGID(std::uint32_t gid, CGPoint pos) {
    prepareScratchTile(gid, pos);
    const std::uint32_t z = std::uint32_t(int(pos.x) + int(pos.y) * int(layerSize_.width));
    const std::uint32_t n = std::uint32_t(atlasIndexArray_.size());
    // Appending at the end is correct only because setupTiles visits cells in ascending order.
    addQuadFromSprite(reusedTile_.get(), n);
    atlasIndexArray_.push_back(z);
}

void CCTMXLayer::insertTileForGID(std::uint32_t gid, CGPoint pos) {
    prepareScratchTile(gid, pos);
    const std::uint32_t z = std::uint32_t(int(pos.x) + int(pos.y) * int(layerSize_.width));
    NS_ASSERT(textureAtlas_->totalQuads() < kCCTextureAtlasMaxQuads, "TMX: a layer holds at most 16384 tiles");
    const std::uint32_t i = atlasIndexForNewZ(z);
    addQuadFromSprite(reusedTile_.get(), i);
    // The quad is inserted first, then the cell index, then later children move up one place. This
    // keeps each sprite's atlas index pointing at its own quad.
    atlasIndexArray_.insert(atlasIndexArray_.begin() + i, z);
    shiftChildAtlasIndexes(i, +1);
    tiles_[z] = gid;
}

void CCTMXLayer::updateTileForGID(std::uint32_t gid, CGPoint pos) {
    prepareScratchTile(gid, pos);
    const std::uint32_t z = std::uint32_t(int(pos.x) + int(pos.y) * int(layerSize_.width));
    // updateTransform writes the scratch sprite's rectangle and position into the cell's existing
    // quad.
    reusedTile_->setAtlasIndex(atlasIndexForExistantZ(z));
    reusedTile_->updateTransform();
    tiles_[z] = gid;
}

// ---- geometry ----------------------------------------------------------------

CGPoint CCTMXLayer::positionAt(CGPoint pos) const {
    const float tw = mapTileSize_.width, th = mapTileSize_.height;
    const float W = layerSize_.width, H = layerSize_.height;
    switch (layerOrientation_) {
        case CCTMXOrientationOrtho:
            // Row 0 is at the top. For example, with 32 x 32 tiles and H = 10, cell (2, 3) lands
            // at (64, 192).
            return CGPointMake(float(int(0.49f + tw * pos.x)), float(int(0.49f + (H - pos.y - 1) * th)));
        case CCTMXOrientationIso:
            // For example, with 64 x 32 tiles and W = H = 10, cell (0, 0) lands at (288, 288), the
            // top corner of the diamond.
            return CGPointMake(float(int(0.49f + tw / 2 * (W + pos.x - pos.y - 1))),
                               float(int(0.49f + th / 2 * (H * 2 - pos.x - pos.y - 2))));
        case CCTMXOrientationHex: {
            // Columns sit 3/4 of a tile apart, and odd columns drop half a tile.
            const float dy = int(pos.x) % 2 == 1 ? -th / 2 : 0;
            return CGPointMake(float(int(0.49f + pos.x * tw * 3 / 4)),
                               float(int(dy + (H - pos.y - 1) * th + 0.49f)));
        }
        default:
            return CGPointZero;
    }
}

int CCTMXLayer::vertexZForPos(CGPoint pos) const {
    if (!useAutomaticVertexZ_) return vertexZvalue_;
    switch (layerOrientation_) {
        case CCTMXOrientationIso:
            // Cells further down and right get a higher Z. For example, with W = H = 10, cell (2,
            // 3) gives -(20 - 5) = -15.
            return -(int(layerSize_.width + layerSize_.height) - int(pos.x + pos.y));
        case CCTMXOrientationOrtho:
            // For example, with H = 10, row 3 gives -7, and rows lower on screen get higher
            // values.
            return -int(layerSize_.height - pos.y);
        case CCTMXOrientationHex:
            NS_ASSERT(false, "TMX Hexa zOrder not supported");
        default:
            NS_ASSERT(false, "TMX invalid value");
    }
    return 0;
}

CGPoint CCTMXLayer::calculateLayerOffset(CGPoint offset) const {
    const float tw = mapTileSize_.width, th = mapTileSize_.height;
    switch (layerOrientation_) {
        case CCTMXOrientationOrtho:
            // Offsets are in tiles. Y is negated because the layer's rows run downward.
            return CGPointMake(offset.x * tw, -offset.y * th);
        case CCTMXOrientationIso:
            return CGPointMake(tw / 2 * (offset.x - offset.y), th / 2 * (-offset.x - offset.y));
        case CCTMXOrientationHex:
            NS_ASSERT(offset.x == 0 && offset.y == 0, "offset for hexagonal map not implemented yet");
            return CGPointZero;
        default:
            return CGPointZero;
    }
}

// ---- children and drawing ------------------------------------------------------

CCNode* CCTMXLayer::addChild(CCNode*, int, int) {
    // Tiles become children only through tileAt, which attaches them to existing quads.
    NS_ASSERT(false, "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
    return this;
}

void CCTMXLayer::removeChild(CCNode* child, bool cleanup) {
    if (!child) return;
    NS_ASSERT(children_ && children_->containsObject(child), "Tile does not belong to TMXLayer");
    NS_ASSERT(!released_, "TMXLayer: the tiles map has been released");
    auto* sprite = static_cast<CCSprite*>(child);
    const std::uint32_t i = sprite->atlasIndex();
    NS_ASSERT(i < atlasIndexArray_.size(), "TMX atlas index not found. Shall not happen");
    // The sprite's atlas index leads to its cell, which is cleared before the sheet removes the
    // sprite.
    tiles_[atlasIndexArray_[i]] = 0;
    atlasIndexArray_.erase(atlasIndexArray_.begin() + i);
    CCSpriteSheet::removeChild(child, cleanup);
}

void CCTMXLayer::draw() {
    if (useAutomaticVertexZ_) {
        // Fragments whose alpha is not above the cc_alpha_func value are discarded, so they write
        // neither colour nor depth.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, alphaFuncValue_);
    }
    CCSpriteSheet::draw();
    if (useAutomaticVertexZ_) glDisable(GL_ALPHA_TEST);
}
