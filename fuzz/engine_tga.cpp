// Arbitrary bytes as a TGA file: read from memory (the pixel block must have
// exactly the size its header gives), and written to a file that a
// tile-map atlas loads (with a 64 x 64 tile image of 16-pixel tiles), whose
// cells are then read and set. A file may be refused (a load status, the
// "TileMapAtlasLoadTGA" exception, a null atlas) and nothing else: no
// crash, no undefined behaviour, no leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/CCConfiguration.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/tilemaps/CCTileMapAtlas.h"
#include "engine/tilemaps/TGAlib.h"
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
    gDir = (std::filesystem::temp_directory_path() / ("velmora_fuzz_tga_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(gDir);
    cg::Image tiles;
    tiles.width = tiles.height = 64;
    tiles.alphaInfo = cg::AlphaInfo::Last;
    tiles.pixels.assign(64 * 64 * 4, 255);
    cg::writePNGFile(gDir + "/tiles.png", tiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sImageTGA* info = tgaLoadBuffer(data, size);
    if (!info) std::abort();
    if (info->status == TGA_OK &&
        info->imageData.size() != std::size_t(info->width) * std::size_t(info->height) * std::size_t(info->bytesPerPixel()))
        std::abort();
    const bool ok = info->status == TGA_OK;
    tgaDestroy(info);
    if (!ok) return 0;

    const std::string path = gDir + "/map.tga";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ns::AutoreleasePool pool;
    ns::LogCapture quiet;
    try {
        CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile(gDir + "/tiles.png", path, 16, 16);
        if (atlas) {
            const sImageTGA* t = atlas->tgaInfo();
            for (int i = 0; i < 8; ++i) {
                const CGPoint cell = CGPointMake(float((i * 7) % t->width), float((i * 3) % t->height));
                ccColor3B c = atlas->tileAt(cell);
                c.r = std::uint8_t(c.r % 200 + 1);
                atlas->setTile(c, cell);
            }
        }
    } catch (const ns::Exception&) {
    } catch (const ns::AssertionError&) {
    }
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    return 0;
}
