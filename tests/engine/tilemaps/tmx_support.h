// Helpers of the tile-map tests: TMX files and their tile images written by
// the test into its scratch folder, in every layer encoding.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects_support.h"
#include "support/Packing.h"
#include "engine/tilemaps/CCTMXTiledMap.h"

namespace tmx {

using packing::base64;
using packing::deflated;

inline std::vector<std::uint8_t> gidBytes(const std::vector<std::uint32_t>& gids) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t g : gids)
        for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(g >> (8 * k)));
    return b;
}

enum class Encoding { Base64, Gzip, Zlib };

// A <data> element of the GIDs in the encoding (text wrapped like Tiled's).
inline std::string data(const std::vector<std::uint32_t>& gids, Encoding e) {
    std::vector<std::uint8_t> b = gidBytes(gids);
    std::string attrs = "encoding=\"base64\"";
    if (e == Encoding::Gzip) b = deflated(b, 31), attrs += " compression=\"gzip\"";
    if (e == Encoding::Zlib) b = deflated(b, 15), attrs += " compression=\"zlib\"";
    return "<data " + attrs + ">\n   " + base64(b) + "\n  </data>";
}

inline std::string layer(const std::string& name, int w, int h, const std::vector<std::uint32_t>& gids,
                         Encoding e = Encoding::Base64, const std::string& extra = "", const std::string& inner = "") {
    return " <layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"" +
           extra + ">\n  " + inner + data(gids, e) + "\n </layer>\n";
}

inline std::string map(const std::string& orientation, int w, int h, int tw, int th, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"" + orientation +
           "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" +
           std::to_string(tw) + "\" tileheight=\"" + std::to_string(th) + "\">\n" + body + "</map>\n";
}

inline std::string tileset(const std::string& name, int firstgid, int tw, int th, const std::string& image,
                           const std::string& extra = "", const std::string& inner = "") {
    return " <tileset name=\"" + name + "\" firstgid=\"" + std::to_string(firstgid) + "\" tilewidth=\"" +
           std::to_string(tw) + "\" tileheight=\"" + std::to_string(th) + "\"" + extra + ">\n  <image source=\"" +
           image + "\"/>\n" + inner + " </tileset>\n";
}

// A tile image of `count` tiles of w x h in a row; tile i is a solid colour
// with red = 40 * (i + 1), green = 255 - 30 * i, blue = 20 * i.
inline cg::Image tileImage(int count, int w, int h) {
    return patternImage(unsigned(count * w), unsigned(h), [&](unsigned x, unsigned) {
        const int i = int(x) / w;
        return std::array<std::uint8_t, 4>{std::uint8_t(40 * (i + 1)), std::uint8_t(255 - 30 * i),
                                           std::uint8_t(20 * i), 255};
    });
}

}  // namespace tmx

class TileMapTest : public EffectsTest {
protected:
    // Writes the map (and the tile image "tiles.png" of 8 tiles of tw x th)
    // into the scratch folder; returns the map's path.
    std::string writeMap(const std::string& name, const std::string& text, int tw = 32, int th = 32) {
        writePNG("tiles.png", tmx::tileImage(8, tw, th));
        return writeText(name, text);
    }
};
