/*
 * Builds a map node from a parsed map description. tiledMapWithTMXFile creates and initializes the
 * node; initWithTMXFile copies the description's sizes, orientation, object groups and properties,
 * then turns each visible layer into a CCTMXLayer child through parseLayer. parseLayer picks the
 * tileset with tilesetForLayer, builds the layer, hands the tiles over and fills the atlas. The
 * map's content size grows to cover the largest child. The later lookups search the children or
 * the copied data by name or GID.
 */
#include "engine/tilemaps/CCTMXTiledMap.h"

#include <algorithm>

#include "platform/foundation/Exception.h"

CCTMXTiledMap* CCTMXTiledMap::tiledMapWithTMXFile(const std::string& file) {
    auto* map = new CCTMXTiledMap();
    // A false init returns null and an exception is rethrown; both paths release the half-built
    // node first so it is not leaked.
    try {
        if (!map->initWithTMXFile(file)) {
            map->release();
            return nullptr;
        }
    } catch (...) {
        map->release();
        throw;
    }
    return ns::autoreleased(map);
}

bool CCTMXTiledMap::initWithTMXFile(const std::string& file) {
    NS_ASSERT(!file.empty(), "TMXTiledMap: tmx file should not bi nil");
    if (!CCNode::init()) return false;
    setContentSize(CGSizeMake(0, 0));
    CCTMXMapInfo* mapInfo = CCTMXMapInfo::formatWithTMXFile(file);
    NS_ASSERT(mapInfo && !mapInfo->tilesets().empty(), "TMXTiledMap: Map not found. Please check the filename.");
    mapSize_ = mapInfo->mapSize();
    tileSize_ = mapInfo->tileSize();
    mapOrientation_ = mapInfo->orientation();
    objectGroups_ = mapInfo->objectGroups();
    properties_ = mapInfo->properties();
    tileProperties_ = mapInfo->tileProperties();

    // idx counts only the layers that are kept, so z order and tag stay 0, 1, 2 … with no gaps
    // where invisible layers were skipped.
    int idx = 0;
    for (const ns::Ref<CCTMXLayerInfo>& layerInfo : mapInfo->layers()) {
        if (!layerInfo->visible) continue;
        CCTMXLayer* child = parseLayer(layerInfo.get(), mapInfo);
        // One layer that cannot be built makes the whole map fail; tiledMapWithTMXFile then
        // releases the node.
        if (!child) return false;
        CCNode::addChild(child, idx, idx);
        ++idx;
        const CGSize childSize = child->contentSize();
        const CGSize current = contentSize();
        // The content size is the per-axis maximum, so layers of 320 x 160 and 160 x 480 give a
        // map of 320 x 480.
        setContentSize(CGSizeMake(std::max(current.width, childSize.width), std::max(current.height, childSize.height)));
    }
    return true;
}

CCTMXLayer* CCTMXTiledMap::parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
    CCTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    CCTMXLayer* layer = CCTMXLayer::layerWithTilesetInfo(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // Set only after the layer was built from the tiles, so the layer info no longer counts as
    // their owner.
    layerInfo->ownTiles = false;
    layer->setupTiles();
    return layer;
}

CCTMXTilesetInfo* CCTMXTiledMap::tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
    // The last tileset that the layer's highest GID reaches: one pass over
    // the cells, whatever the number of tilesets.
    const std::vector<std::uint32_t>& tiles = layerInfo->tiles;
    // A layer with no cells or only empty cells has a highest GID of 0 and gets no tileset. With
    // tilesets at first GIDs 1 and 65, a highest GID of 70 meets 65 first in the reverse scan; a
    // highest GID of 40 falls through to 1.
    const std::uint32_t highest = tiles.empty() ? 0 : *std::max_element(tiles.begin(), tiles.end());
    if (highest == 0) return nullptr;
    const auto& tilesets = mapInfo->tilesets();
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it)
        if (highest >= (*it)->firstGid) return it->get();
    return nullptr;
}

CCTMXLayer* CCTMXTiledMap::layerNamed(const std::string& name) const {
    // children_ stays null until a child is added, so a map without visible layers finds nothing.
    if (!children_) return nullptr;
    for (ns::Object* obj : *children_)
        if (auto* layer = dynamic_cast<CCTMXLayer*>(obj); layer && layer->layerName() == name) return layer;
    return nullptr;
}

CCTMXObjectGroup* CCTMXTiledMap::objectGroupNamed(const std::string& name) const {
    for (const ns::Ref<CCTMXObjectGroup>& group : objectGroups_)
        if (group->groupName == name) return group.get();
    return nullptr;
}

const std::string* CCTMXTiledMap::propertyNamed(const std::string& name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : &it->second;
}

const CCTMXProperties* CCTMXTiledMap::propertiesForGID(std::uint32_t gid) const {
    auto it = tileProperties_.find(gid);
    return it == tileProperties_.end() ? nullptr : &it->second;
}
