/*
 * Keeps one shared registry of named sprite frames, created on first use by sharedSpriteFrameCache
 * and released by purgeSharedSpriteFrameCache, and fills it from frame-list property lists.
 * Loading runs from file to texture to dictionary: the one-argument addSpriteFramesWithFile finds
 * the texture, the two-argument form reads the list, and addSpriteFramesWithDictionary turns each
 * frame entry into a CCSpriteFrame stored under its name. Frames stay in the map until they are
 * removed by name, all at once, or by removeUnusedSpriteFrames; lookups and sprite creation read
 * the same map.
 */
#include "engine/sprites/CCSpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/base/CCFileUtils.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace {

// The shared instance, or null before the first sharedSpriteFrameCache call and after a purge; the
// constructor refuses a second cache while this is set.
CCSpriteFrameCache* gSharedFrameCache = nullptr;

// The numbers of a string form such as "{{1,2},{3,4}}", in order; nullopt
// unless there are exactly `count` of them.
std::optional<std::vector<float>> numbersIn(const std::string& text, std::size_t count) {
    std::vector<float> out;
    const char* p = text.c_str();
    while (*p) {
        // Only a digit, sign or point starts a number; braces, commas and spaces are skipped, so
        // "{{1,2},{3,4}}" gives 1, 2, 3, 4.
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // A sign or point with no number after it, as in "{-,3}", makes the whole string
            // unreadable rather than being skipped.
            if (end == p) return std::nullopt;
            // An overflowing value such as "1e999" comes back from strtod as infinity and is
            // refused here.
            if (!std::isfinite(v)) return std::nullopt;
            out.push_back(float(v));
            p = end;
        } else {
            ++p;
        }
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

// A missing key reads as zero, so a format-0 entry without "offsetX" gets offset x 0.
double numberOr0(const ns::plist::Value& entry, const char* key) {
    const ns::plist::Value* v = entry.find(key);
    return v ? v->toDouble() : 0.0;
}

// Unlike numberOr0, a missing key throws; the per-frame catch then logs and skips that frame.
const std::string& stringAt(const ns::plist::Value& entry, const char* key) {
    const ns::plist::Value* v = entry.find(key);
    if (!v) throw ns::plist::Error(std::string("missing \"") + key + "\"");
    return v->asString();
}

}  // namespace

CCSpriteFrameCache::CCSpriteFrameCache() {
    NS_ASSERT(gSharedFrameCache == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCSpriteFrameCache::~CCSpriteFrameCache() {
    // Only clears the global when it still points here; after a purge it is already null.
    if (gSharedFrameCache == this) gSharedFrameCache = nullptr;
}

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache() {
    if (!gSharedFrameCache) gSharedFrameCache = ns::make<CCSpriteFrameCache>();
    return gSharedFrameCache;
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache() {
    // The global is cleared before the release, so a sharedSpriteFrameCache call made during that
    // release builds a new cache instead of returning the dying one.
    if (CCSpriteFrameCache* cache = std::exchange(gSharedFrameCache, nullptr)) cache->release();
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    std::string texturePath = plist;
    const std::size_t slash = texturePath.rfind('/');
    const std::size_t dot = texturePath.rfind('.');
    // Only a dot after the last slash is an extension: "sheets/hero.plist" gives
    // "sheets/hero.png", while "dir.v2/frames" keeps its name and gives "dir.v2/frames.png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) texturePath.erase(dot);
    texturePath += ".png";
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePath);
    if (!texture) {
        ns::Log("CCSpriteFrameCache: the texture %@ of %@ could not be loaded", texturePath, plist);
        return;
    }
    addSpriteFramesWithFile(plist, texture);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture) {
    ns::plist::Value dict;
    try {
        dict = ns::plist::readFile(CCFileUtils::fullPathFromRelativePath(plist));
    } catch (const std::exception& e) {
        ns::Log("CCSpriteFrameCache: could not read %@: %@", plist, e.what());
        return;
    }
    addSpriteFramesWithDictionary(dict, texture);
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(const ns::plist::Value& dictionary, CCTexture2D* texture) {
    // A list with no "metadata" or no "format" is read as format 0.
    int format = 0;
    try {
        if (const ns::plist::Value* metadata = dictionary.find("metadata"))
            if (const ns::plist::Value* f = metadata->find("format")) format = int(f->toInteger());
    } catch (const std::exception& e) {
        ns::Log("CCSpriteFrameCache: unreadable metadata: %@", e.what());
        return;
    }
    // Any other format stops before any frame is added, so nothing of the list reaches the cache.
    if (format < 0 || format > 1) {
        ns::Log("CCSpriteFrameCache: format %d is not supported by addSpriteFramesWithDictionary:texture:", format);
        return;
    }
    const ns::plist::Value* frames = dictionary.find("frames");
    // A list whose "frames" is missing or not a dictionary adds nothing and logs nothing.
    if (!frames || !frames->isDictionary()) return;

    for (const auto& [name, entry] : frames->asDictionary()) {
        try {
            CGRect rect;
            CGPoint offset;
            CGSize original;
            if (format == 0) {
                rect = CGRectMake(float(numberOr0(entry, "x")), float(numberOr0(entry, "y")),
                                  float(numberOr0(entry, "width")), float(numberOr0(entry, "height")));
                offset = CGPointMake(float(numberOr0(entry, "offsetX")), float(numberOr0(entry, "offsetY")));
                const ns::plist::Value* w = entry.find("originalWidth");
                const ns::plist::Value* h = entry.find("originalHeight");
                // The untrimmed size is read as whole numbers and made positive: an
                // "originalWidth" of -40 gives a width of 40, and a missing key gives 0.
                const std::int64_t ow = w ? w->toInteger() : 0, oh = h ? h->toInteger() : 0;
                original = CGSizeMake(float(std::fabs(double(ow))), float(std::fabs(double(oh))));
            } else {
                auto r = numbersIn(stringAt(entry, "frame"), 4);
                auto o = numbersIn(stringAt(entry, "offset"), 2);
                auto s = numbersIn(stringAt(entry, "sourceSize"), 2);
                // All three strings must give exactly the expected count of numbers; "{1,2,3}" for
                // an offset fails here and skips the frame.
                if (!r || !o || !s) throw ns::plist::Error("badly formed rectangle, point or size");
                rect = CGRectMake((*r)[0], (*r)[1], (*r)[2], (*r)[3]);
                offset = CGPointMake((*o)[0], (*o)[1]);
                original = CGSizeMake((*s)[0], (*s)[1]);
            }
            // A frame of a name already in the cache replaces the earlier one.
            spriteFrames_[name] = CCSpriteFrame::frameWithTexture(texture, rect, offset, original);
        } catch (const std::exception& e) {
            ns::Log("CCSpriteFrameCache: frame %@ skipped: %@", name, e.what());
        }
    }
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const std::string& name) {
    NS_ASSERT(frame != nullptr, "Argument must be non-nil");
    spriteFrames_[name] = frame;
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const std::string& name) const {
    auto it = spriteFrames_.find(name);
    return it == spriteFrames_.end() ? nullptr : it->second.get();
}

CCSprite* CCSpriteFrameCache::createSpriteWithFrameName(const std::string& name) {
    return CCSprite::spriteWithSpriteFrame(spriteFrameByName(name));
}

void CCSpriteFrameCache::removeSpriteFrameByName(const std::string& name) { spriteFrames_.erase(name); }

void CCSpriteFrameCache::removeSpriteFrames() { spriteFrames_.clear(); }

void CCSpriteFrameCache::removeUnusedSpriteFrames() {
    // A retain count of one means the map's reference is the only one left, so a frame still shown
    // by a sprite or held elsewhere stays.
    std::erase_if(spriteFrames_, [](const auto& entry) { return entry.second->retainCount() == 1; });
}

std::string CCSpriteFrameCache::description() const {
    return ns::format("<%@ = %@ | num of sprite frames =  %i>", className(), addressString(),
                      int(spriteFrames_.size()));
}
