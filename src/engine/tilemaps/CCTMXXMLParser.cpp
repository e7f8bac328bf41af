/*
 * Reads a TMX file into a CCTMXMapInfo from streamed XML events. TMXReader forwards each start,
 * end and character event to the map info. startElement builds tilesets, layers, object groups,
 * objects and tile properties, and parentElement_ records which of these the next property element
 * attaches to. External tilesets recurse through parseXMLFile, bounded in both depth and file
 * count, and externalFirstGid_ carries the referring first GID into them. Text inside a base64
 * data element is collected, then endData decodes it, inflates it when compressed and unpacks
 * little-endian 32-bit GIDs. Malformed input goes to refuse.
 */
#include "engine/tilemaps/CCTMXXMLParser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/base/CCFileUtils.h"
#include "engine/support/ZipUtils.h"
#include "engine/support/base64.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "zentor/xml/Parser.h"

namespace {

// Logs the message and then throws, so every range check ends the parse; the factory functions
// release their half-built object and rethrow.
[[noreturn]] void refuse(const std::string& message) {
    ns::Log("%@", message);
    throw ns::AssertionError(message);
}

// The platform's intValue: leading blanks, a sign and digits; 0 when there
// are none; saturated at the int range.
long long intOf(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    // No digits gives 0, so a missing attribute and a text such as "abc" both read as 0; "-5px"
    // reads as -5 because parsing stops at the first non-digit.
    if (end == p) return 0;
    return std::clamp<long long>(v, INT_MIN, INT_MAX);
}

float floatOf(const std::string& s) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // A text with no numeric prefix gives 0; strtod skips leading blanks itself and stops at
    // trailing text.
    return end == s.c_str() ? 0.0f : float(d);
}

const std::string& attr(const std::map<std::string, std::string>& a, const char* name) {
    static const std::string empty;
    auto it = a.find(name);
    // A missing attribute returns a static empty string so the reference stays valid. Missing and
    // empty look the same here, so callers that must tell them apart check a.count first.
    return it == a.end() ? empty : it->second;
}

long long intAttr(const std::map<std::string, std::string>& a, const char* name) { return intOf(attr(a, name)); }

// A tileset's "firstgid" (named by the tileset's name, or the file an
// external one is read from); never negative.
std::uint32_t firstGidOf(const std::map<std::string, std::string>& a, const std::string& tileset) {
    const long long gid = intAttr(a, "firstgid");
    if (gid < 0) refuse(ns::format("TMX: tileset \"%s\" has a negative firstgid", tileset.c_str()));
    // intOf saturates at the int range, so a non-negative value always fits in 32 bits without
    // wrapping.
    return std::uint32_t(gid);
}

// A size, spacing or margin of a tile in 0 .. kCCTMXMaxTileSide.
int tileMeasure(const std::map<std::string, std::string>& a, const char* name, const char* what) {
    // A missing attribute reads as 0 and is accepted.
    const long long v = intAttr(a, name);
    if (v < 0 || v > kCCTMXMaxTileSide)
        refuse(ns::format("TMX: the %s \"%s\" of %lld is outside 0 to %d", what, name, v, kCCTMXMaxTileSide));
    return int(v);
}

// A width and height in cells: each in 0 .. kCCTMXMaxSide, kCCTMXMaxCells at most.
CGSize cellSize(const std::map<std::string, std::string>& a, const char* what) {
    const long long w = intAttr(a, "width"), h = intAttr(a, "height");
    // Missing width and height read as 0, so a 0 x 0 size passes; the product is taken in long
    // long.
    if (w < 0 || h < 0 || w > kCCTMXMaxSide || h > kCCTMXMaxSide || w * h > kCCTMXMaxCells)
        refuse(ns::format("TMX: the %s size %lld x %lld is out of range", what, w, h));
    return CGSizeMake(float(w), float(h));
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For example, "maps/harbour.tmx" gives "maps/", and a name without a slash gives "", which
    // resolves against the working directory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Object coordinates are sums and differences of int-range values, so the long long result is
// saturated before it is stored as an int.
int clampToInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The XML events of one file, handed to the map description.
class TMXReader : public Zentor::XML::Parser {
public:
    explicit TMXReader(CCTMXMapInfo* info) : info_(info) {}
    void startElement(Zentor::XML::Element const& element) override {
        std::map<std::string, std::string> attributes;
        // Only the attribute values are kept, in a name-to-value map, which is what
        // CCTMXMapInfo::startElement takes.
        for (const auto& [name, a] : element.attributes) attributes[name] = a.value;
        info_->startElement(element.name, attributes);
    }
    void endElement(std::string const& name, Zentor::XML::Namespace const&) override { info_->endElement(name); }
    void characters(char const* chars, unsigned long length) override { info_->characters(chars, length); }

private:
    CCTMXMapInfo* info_;
};

}  // namespace

// ---- tilesets --------------------------------------------------------------

unsigned CCTMXTilesetInfo::tilesPerRow() const {
    // One spacing is added back because the last tile in a row has none after it. With image width
    // 256, margin 2, spacing 1 and tile width 32, (256 − 4 + 1) / 33 = 7.67, which floors to 7
    // tiles.
    const double step = double(tileSize.width) + spacing;
    // A tile width of 0 with spacing 0 gives a step of 0, and returning 0 here avoids dividing by
    // it.
    if (step <= 0) return 0;
    const double n = std::floor((double(imageSize.width) - 2.0 * margin + spacing) / step);
    // The cap keeps the conversion to unsigned in range for very wide images.
    return n < 1 ? 0u : unsigned(std::min(n, 1e9));
}

unsigned CCTMXTilesetInfo::tileCount() const {
    const double step = double(tileSize.height) + spacing;
    if (step <= 0) return 0;
    const double rows = std::floor((double(imageSize.height) - 2.0 * margin + spacing) / step);
    if (rows < 1) return 0;
    // Rows times columns is capped below the unsigned 32-bit maximum before the conversion.
    return unsigned(std::min(rows * tilesPerRow(), 4e9));
}

CGRect CCTMXTilesetInfo::rectForGID(std::uint32_t gid) const {
    const unsigned n = tilesPerRow();
    // Checked before the division and modulo by n below.
    NS_ASSERT(n > 0, "TMX: the tileset image holds no whole tile per row");
    // With first GID 1, 7 tiles per row, margin 2, spacing 1 and 32-pixel tiles, GID 10 gives g =
    // 9, so column 2 and row 1, and the rect starts at x = 2 + 2·33 = 68, y = 2 + 33 = 35.
    const std::uint32_t g = gid - firstGid;
    const float x = float(margin) + float(g % n) * (tileSize.width + float(spacing));
    const float y = float(margin) + float(g / n) * (tileSize.height + float(spacing));
    return CGRectMake(x, y, tileSize.width, tileSize.height);
}

// ---- the map ---------------------------------------------------------------

CCTMXMapInfo* CCTMXMapInfo::formatWithTMXFile(const std::string& file) {
    auto* info = new CCTMXMapInfo();
    try {
        if (!info->initWithTMXFile(file)) {
            info->release();
            return nullptr;
        }
    } catch (...) {
        // The description is released before the exception propagates, as in tiledMapWithTMXFile.
        info->release();
        throw;
    }
    return ns::autoreleased(info);
}

bool CCTMXMapInfo::initWithTMXFile(const std::string& file) {
    filename_ = CCFileUtils::fullPathFromRelativePath(file);
    // Parse state is reset before reading: no text is collected, layerAttribs_ 1 means no data
    // encoding has been seen yet, and property elements attach to nothing.
    storingCharacters_ = false;
    layerAttribs_ = 1;
    parentElement_ = TMXPropertyNone;
    parseXMLFile(filename_);
    // Every failure inside the parse throws, so reaching here means success.
    return true;
}

void CCTMXMapInfo::parseXMLFile(const std::string& path) {
    // nesting_ counts the files being read at the moment and is checked before this file adds to
    // it.
    if (nesting_ > kCCTMXMaxTilesetNesting)
        refuse(ns::format("TMX: tilesets nested more than %d deep in %s", kCCTMXMaxTilesetNesting, path.c_str()));
    // Each file may name the next many times over: the files read, not only
    // their depth, are bounded.
    if (nesting_ > 0 && ++tilesetFiles_ > kCCTMXMaxTilesetFiles)
        refuse(ns::format("TMX: more than %d tileset files read for %s", kCCTMXMaxTilesetFiles, filename_.c_str()));
    std::error_code ec;
    // Passing an error_code keeps the filesystem query from throwing; a missing path or a
    // directory is refused before the XML parser runs.
    if (!std::filesystem::is_regular_file(path, ec)) refuse(ns::format("Error parsing file: %@.", path));
    ++nesting_;
    // The guard lowers the depth again however the parse ends, including by exception, so sibling
    // tilesets at the same level are not counted as deeper.
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{nesting_};
    TMXReader reader(this);
    try {
        reader.parseFile(path);
    } catch (const Zentor::XML::ParserError& e) {
        ns::Log("TMX: %s: %s", path.c_str(), e.what());
        refuse(ns::format("Error parsing file: %@.", path));
    }
}

void CCTMXMapInfo::characters(const char* chars, std::size_t length) {
    // Text is kept only between the start and end of a base64 data element.
    if (storingCharacters_) currentString_.append(chars, length);
}

void CCTMXMapInfo::startElement(const std::string& name, const std::map<std::string, std::string>& a) {
    if (name == "map") {
        const std::string& orientation = attr(a, "orientation");
        if (orientation == "orthogonal")
            orientation_ = CCTMXOrientationOrtho;
        else if (orientation == "isometric")
            orientation_ = CCTMXOrientationIso;
        else if (orientation == "hexagonal")
            orientation_ = CCTMXOrientationHex;
        else
            ns::Log("TMXFomat: Unsupported orientation: %@", orientation);
        mapSize_ = cellSize(a, "map");
        tileSize_ = CGSizeMake(float(tileMeasure(a, "tilewidth", "map's tile size")),
                               float(tileMeasure(a, "tileheight", "map's tile size")));
        parentElement_ = TMXPropertyMap;
    } else if (name == "tileset") {
        const std::string& source = attr(a, "source");
        if (!source.empty()) {
            // The external file's tileset takes the first GID given here (a
            // ".tsx" file has none of its own), before the file is read: its
            // tiles' properties are keyed by their GIDs.
            const std::uint32_t outer = externalFirstGid_;
            // Without its own firstgid, the reference passes the outer value through, so nested
            // external tilesets inherit it.
            if (a.count("firstgid")) externalFirstGid_ = firstGidOf(a, source);
            struct Restore {
                std::uint32_t& gid;
                std::uint32_t value;
                ~Restore() { gid = value; }
            } restore{externalFirstGid_, outer};
            // The source is resolved against the directory of filename_, the top map file, even
            // when the reference sits inside a nested tileset file.
            parseXMLFile(directoryOf(filename_) + source);
        } else {
            auto tileset = ns::Ref<CCTMXTilesetInfo>::adopt(ns::make<CCTMXTilesetInfo>());
            tileset->name = attr(a, "name");
            // An inline firstgid wins; otherwise the value passed down by an enclosing external
            // reference is used.
            tileset->firstGid = a.count("firstgid") ? firstGidOf(a, tileset->name) : externalFirstGid_;
            tileset->spacing = unsigned(tileMeasure(a, "spacing", "tileset's"));
            tileset->margin = unsigned(tileMeasure(a, "margin", "tileset's"));
            tileset->tileSize = CGSizeMake(float(tileMeasure(a, "tilewidth", "tileset's")),
                                           float(tileMeasure(a, "tileheight", "tileset's")));
            // Kept in file order; tilesetForLayer relies on that order when it scans backwards.
            tilesets_.push_back(tileset);
        }
    } else if (name == "tile") {
        if (tilesets_.empty()) {
            parentElement_ = TMXPropertyNone;  // a tile outside any tileset: its properties go nowhere
            return;
        }
        // A negative id is treated as 0, and the sum is taken in 64 bits before it is cut to 32,
        // so first GID 65 and id 3 give GID 68.
        const long long id = std::max(0ll, intAttr(a, "id"));
        parentGID_ = std::uint32_t(tilesets_.back()->firstGid + std::uint64_t(id));
        // A repeated tile id starts over with empty properties instead of merging with the earlier
        // ones.
        tileProperties_[parentGID_] = {};
        parentElement_ = TMXPropertyTile;
    } else if (name == "layer") {
        auto layer = ns::Ref<CCTMXLayerInfo>::adopt(ns::make<CCTMXLayerInfo>());
        layer->name = attr(a, "name");
        layer->layerSize = cellSize(a, "layer");
        // Only the exact text "0" hides a layer; a missing attribute or any other value leaves it
        // visible.
        layer->visible = attr(a, "visible") != "0";
        if (a.count("opacity")) {
            const float o = 255 * floatOf(attr(a, "opacity"));
            // An opacity of 0.5 gives 127.5, which truncates to 127; values outside 0 to 1 are
            // clamped, and a NaN gives 255.
            layer->opacity = std::isnan(o) ? 255 : std::uint8_t(std::clamp(o, 0.0f, 255.0f));
        } else {
            layer->opacity = 255;
        }
        // The layer's x and y stay raw numbers, while the object group offset below is turned into
        // pixels.
        layer->offset = CGPointMake(float(intAttr(a, "x")), float(intAttr(a, "y")));
        layers_.push_back(layer);
        parentElement_ = TMXPropertyLayer;
    } else if (name == "objectgroup") {
        auto group = ns::Ref<CCTMXObjectGroup>::adopt(ns::make<CCTMXObjectGroup>());
        group->groupName = attr(a, "name");
        // Uses the tile size read from the map element, so x = 2 with 32-pixel tiles gives a
        // 64-pixel offset.
        group->positionOffset = CGPointMake(float(intAttr(a, "x")) * tileSize_.width,
                                            float(intAttr(a, "y")) * tileSize_.height);
        objectGroups_.push_back(group);
        parentElement_ = TMXPropertyObjectGroup;
    } else if (name == "image") {
        // The image belongs to the most recent tileset and is resolved against the top map's
        // directory; an image before any tileset is ignored.
        if (!tilesets_.empty()) tilesets_.back()->sourceImage = directoryOf(filename_) + attr(a, "source");
    } else if (name == "data") {
        // Every data element is read with its own encoding.
        layerAttribs_ = 1;
        const std::string& encoding = attr(a, "encoding");
        if (encoding == "base64") {
            // Bit 2 marks base64, and bits 4 and 8 mark gzip and zlib; endElement and endData test
            // these bits.
            layerAttribs_ |= 2;
            storingCharacters_ = true;
            // Text left over from an earlier data element is dropped so it cannot mix with this
            // one.
            currentString_.clear();
            if (a.count("compression")) {
                const std::string& compression = attr(a, "compression");
                if (compression == "gzip")
                    layerAttribs_ |= 4;
                else if (compression == "zlib")
                    layerAttribs_ |= 8;
                else
                    NS_ASSERT(false, "TMX: unsupported compression method");
            }
        }
        // Any data element not marked base64 leaves the value at 1 and fails here.
        NS_ASSERT(layerAttribs_ != 1, "TMX tile map: Only base64 and/or gzip maps are supported");
    } else if (name == "object") {
        if (objectGroups_.empty()) {
            // An object outside any group is dropped, and its properties go nowhere.
            parentElement_ = TMXPropertyNone;
            return;
        }
        CCTMXObjectGroup* group = objectGroups_.back().get();
        ns::plist::Dictionary object;
        for (const char* key : {"name", "type", "width", "height"})
            if (a.count(key)) object[key] = attr(a, key);
        const long long x = intAttr(a, "x") + (long long)group->positionOffset.x;
        const long long y = intAttr(a, "y") + (long long)group->positionOffset.y;
        object["x"] = clampToInt(x);
        // Flips y to count from the map's bottom to the object's lower edge. For a map of 10 rows
        // of 32 pixels, an object at y 64 with height 32 gets 320 − 64 − 32 = 224.
        object["y"] = clampToInt((long long)mapSize_.height * (long long)tileSize_.height - y - intAttr(a, "height"));
        group->objects.push_back(std::move(object));
        parentElement_ = TMXPropertyObject;
    } else if (name == "property") {
        const std::string& key = attr(a, "name");
        const std::string& value = attr(a, "value");
        switch (parentElement_) {
            case TMXPropertyMap:
                properties_[key] = value;
                break;
            case TMXPropertyLayer:
                // Each branch checks that its target exists, so a stray property element is
                // ignored instead of touching an empty list.
                if (!layers_.empty()) layers_.back()->properties[key] = value;
                break;
            case TMXPropertyObjectGroup:
                if (!objectGroups_.empty()) objectGroups_.back()->properties[key] = value;
                break;
            case TMXPropertyObject:
                if (!objectGroups_.empty() && !objectGroups_.back()->objects.empty())
                    objectGroups_.back()->objects.back()[key] = value;
                break;
            case TMXPropertyTile:
                // parentGID_ is the GID of the latest tile element, whose entry startElement
                // already created.
                tileProperties_[parentGID_][key] = value;
                break;
            default:
                break;
        }
    }
}

void CCTMXMapInfo::endElement(const std::string& name) {
    // Only a base64 data element collected text, so only it is decoded.
    if (name == "data" && (layerAttribs_ & 2)) {
        endData();
    } else if (name == "map" || name == "layer" || name == "objectgroup" || name == "object") {
        // After these elements close, later property elements no longer attach to them.
        parentElement_ = TMXPropertyNone;
    }
}

void CCTMXMapInfo::endData() {
    storingCharacters_ = false;
    // Data with no layer to receive it is discarded.
    if (layers_.empty()) return;
    CCTMXLayerInfo* layer = layers_.back().get();
    auto decoded = ccBase64Decode(std::span(reinterpret_cast<const std::uint8_t*>(currentString_.data()),
                                            currentString_.size()));
    if (!decoded) {
        // The layer keeps no tiles, so tilesetForLayer finds no tileset for it and it stays empty.
        ns::Log("TMX: the data of layer %@ is not Base64: the layer stays empty", layer->name);
        return;
    }
    if (layerAttribs_ & (4 | 8)) {
        // Both gzip and zlib data go through this same inflate call.
        decoded = ccInflate(*decoded);
        if (!decoded) {
            ns::Log("TMX: the data of layer %@ cannot be inflated: the layer stays empty", layer->name);
            return;
        }
    }
    const std::size_t cells = std::size_t(layer->layerSize.width) * std::size_t(layer->layerSize.height);
    // A 10 x 10 layer must decode to exactly 400 bytes; any other length is refused instead of
    // being padded or cut.
    if (decoded->size() != cells * 4)
        refuse(ns::format("TMX: the data of layer \"%s\" has %zu bytes instead of %zu (width x height x 4)",
                          layer->name.c_str(), decoded->size(), cells * 4));
    layer->tiles.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const std::uint8_t* b = decoded->data() + i * 4;
        // Four bytes per cell, lowest first: bytes 05 00 00 00 give GID 5.
        layer->tiles[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                          std::uint32_t(b[3]) << 24;
    }
    currentString_.clear();
}

// ---- object groups ----------------------------------------------------------

const ns::plist::Dictionary* CCTMXObjectGroup::objectNamed(const std::string& name) const {
    for (const ns::plist::Dictionary& object : objects) {
        auto it = object.find("name");
        // Objects whose name is missing or not a string are skipped; the first match in file order
        // is returned.
        if (it != object.end() && it->second.isString() && it->second.asString() == name) return &object;
    }
    return nullptr;
}

const std::string* CCTMXObjectGroup::propertyNamed(const std::string& name) const {
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : &it->second;
}
