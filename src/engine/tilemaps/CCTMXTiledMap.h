// CCTMXTiledMap: the node of a TMX map. Each visible tile layer becomes a
// CCTMXLayer child (z order and tag = its place among the visible layers:
// 0, 1, 2 ...); invisible layers are not made at all. Object groups, the
// map's properties and the per-tile properties stay data.
//
//   CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile("harbour.tmx");
//   CCTMXLayer* ground = map->layerNamed("ground");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/nodes/CCNode.h"
#include "engine/tilemaps/CCTMXLayer.h"
#include "engine/tilemaps/CCTMXXMLParser.h"

class CCTMXTiledMap : public CCNode {
public:
    // Autoreleased. Unreadable maps fail an assertion (see CCTMXXMLParser.h);
    // a map without any tileset fails "TMXTiledMap: Map not found. Please
    // check the filename.".
    static CCTMXTiledMap* tiledMapWithTMXFile(const std::string& file);
    bool initWithTMXFile(const std::string& file);

    CCTMXLayer* layerNamed(const std::string& name) const;
    CCTMXObjectGroup* objectGroupNamed(const std::string& name) const;
    CCTMXObjectGroup* groupNamed(const std::string& name) const { return objectGroupNamed(name); }
    const std::string* propertyNamed(const std::string& name) const;
    // The properties of a tile GID; null if it has none.
    const CCTMXProperties* propertiesForGID(std::uint32_t gid) const;

    CGSize mapSize() const { return mapSize_; }
    CGSize tileSize() const { return tileSize_; }
    int mapOrientation() const { return mapOrientation_; }
    const std::vector<ns::Ref<CCTMXObjectGroup>>& objectGroups() const { return objectGroups_; }
    const CCTMXProperties& properties() const { return properties_; }

    // The tileset of a layer: the last one (in file order) below whose first
    // GID some cell's GID is not; null when the layer has no tiles.
    static CCTMXTilesetInfo* tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

protected:
    ~CCTMXTiledMap() override = default;

private:
    CCTMXLayer* parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

    CGSize mapSize_;
    CGSize tileSize_;
    int mapOrientation_ = CCTMXOrientationOrtho;
    std::vector<ns::Ref<CCTMXObjectGroup>> objectGroups_;
    CCTMXProperties properties_;
    std::map<std::uint32_t, CCTMXProperties> tileProperties_;
};
