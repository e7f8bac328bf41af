// Arbitrary bytes as a TMX map file: read by the map reader, then (with a
// headless GL context) made into a tiled map whose layers are queried and
// edited. Beside the file lie "tiles.png" (eight 16 x 16 tiles in a row)
// and "ext.tsx" (an external tileset on it), so maps naming them get real
// tilesets. A map may be refused with the engine's assertion
// (ns::AssertionError) and nothing else: no crash, no undefined behaviour,
// no leak, no read past a layer's data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCScheduler.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/tilemaps/CCTMXTiledMap.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace {
std::unique_ptr<eagl::GLSurface> gSurface;
std::string gDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSurface = eagl::GLSurface::createHeadless({});
    if (gSurface) gSurface->makeCurrent();
    CCConfiguration::sharedConfiguration();
    gDir = (std::filesystem::temp_directory_path() / ("velmora_fuzz_tmx_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(gDir);
    cg::Image tiles;
    tiles.width = 128;
    tiles.height = 16;
    tiles.alphaInfo = cg::AlphaInfo::Last;
    tiles.pixels.assign(128 * 16 * 4, 200);
    cg::writePNGFile(gDir + "/tiles.png", tiles);
    if (FILE* f = std::fopen((gDir + "/ext.tsx").c_str(), "w")) {
        std::fputs("<tileset name=\"ext\" tilewidth=\"16\" tileheight=\"16\"><image source=\"tiles.png\"/></tileset>", f);
        std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = gDir + "/map.tmx";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ns::AutoreleasePool pool;
    ns::LogCapture quiet;
    try {
        CCTMXTiledMap* map = CCTMXTiledMap::tiledMapWithTMXFile(path);
        if (map && map->children()) {
            for (ns::Object* obj : *map->children()) {
                auto* layer = static_cast<CCTMXLayer*>(obj);
                const CGSize s = layer->layerSize();
                if (s.width < 1 || s.height < 1) continue;
                // A few reads and edits on cells the bytes choose.
                for (std::size_t i = 0; i + 2 < size && i < 24; i += 3) {
                    const CGPoint cell = CGPointMake(float(data[i] % int(s.width)), float(data[i + 1] % int(s.height)));
                    layer->tileGIDAt(cell);
                    try {
                        switch (data[i + 2] % 4) {
                            case 0: layer->tileAt(cell); break;
                            case 1: layer->removeTileAt(cell); break;
                            default: layer->setTileGID(data[i + 2] % 12, cell); break;
                        }
                    } catch (const ns::AssertionError&) {
                    }
                }
                layer->draw();
            }
            if (!map->objectGroups().empty()) map->objectGroups()[0]->objectNamed("a");
        }
    } catch (const ns::AssertionError&) {
    }
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    CCScheduler::purgeSharedScheduler();
    return 0;
}
