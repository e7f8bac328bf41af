/*
 * Holds the sprite definitions read from the bundle's Sprites.plist. This is a dictionary from
 * sprite name to a dictionary that may hold an image, an origin and size, flip flags, a frames
 * array and a sheet capacity. From these it builds sprites, sheets, textures, rectangles and
 * animations; lookups go definition, then framesOf, then frameDefinition, and a frame takes its
 * sprite's image when the sprite has one. Bad or missing data is not thrown past init: callers get
 * null, CGRectZero, 0 or a default, often with a log line. One shared instance is made lazily
 * under a mutex, and test hooks replace it.
 */
#include "game/scene/SpriteManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

namespace plist = ns::plist;

// ---- "{x, y}" strings ----------------------------------------------------------------------

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpaces(std::string_view& s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
}

// A finite decimal number at the front of `s` (strtod's form in the "C"
// locale, which the program never changes), consumed.
std::optional<float> takeNumber(std::string_view& s) {
    skipSpaces(s);
    std::string text;
    // The number's text runs to the next comma, closing brace or space.
    while (!s.empty() && s.front() != ',' && s.front() != '}' && !isSpace(s.front())) {
        text.push_back(s.front());
        s.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole token must parse and fit a float: "12px" stops strtod early, "nan" and "inf" are
    // not finite, and "1e39" exceeds float's largest value.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || std::fabs(v) > 3.4e38) return std::nullopt;
    skipSpaces(s);
    return float(v);
}

bool takeChar(std::string_view& s, char c) {
    skipSpaces(s);
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Accepts "{a, b}" with any spaces, e.g. "{ 3, -4.5 }" gives (3, -4.5); "{3 4}", "{3,}" and
// "{3,4}x" fail.
std::optional<std::pair<float, float>> parsePair(std::string_view s) {
    if (!takeChar(s, '{')) return std::nullopt;
    auto a = takeNumber(s);
    if (!a || !takeChar(s, ',')) return std::nullopt;
    auto b = takeNumber(s);
    if (!b || !takeChar(s, '}')) return std::nullopt;
    skipSpaces(s);
    if (!s.empty()) return std::nullopt;
    return std::make_pair(*a, *b);
}

const SpriteManager::Definition& emptyDefinition() {
    // Returned for a frame that is not a dictionary: it has no image, no rectangle keys and no
    // flips.
    static const SpriteManager::Definition empty;
    return empty;
}

std::mutex g_instanceMutex;
SpriteManager* g_instance = nullptr;  // owned: lives for the process (or until a test resets it)

void installInstance(SpriteManager* manager) {
    SpriteManager* old = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        old = g_instance;
        g_instance = manager;
    }
    // The old instance is released outside the lock; std::mutex is not recursive, so a call to
    // instance() reached during release would otherwise deadlock.
    if (old) old->release();
}

}  // namespace

std::optional<CGPoint> parsePointString(std::string_view text) {
    auto p = parsePair(text);
    if (!p) return std::nullopt;
    return CGPointMake(p->first, p->second);
}

std::optional<CGSize> parseSizeString(std::string_view text) {
    auto p = parsePair(text);
    if (!p) return std::nullopt;
    return CGSizeMake(p->first, p->second);
}

// ---- the shared manager ------------------------------------------------------------------------

SpriteManager* SpriteManager::instance() {
    // singletonInit runs with the lock held, so it must not call instance().
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        auto* manager = new SpriteManager;
        manager->singletonInit();
        g_instance = manager;
    }
    return g_instance;
}

// The next instance() call builds a fresh manager from the bundle.
void SpriteManager::resetSharedInstanceForTesting() { installInstance(nullptr); }

void SpriteManager::setSharedInstanceForTesting(plist::Value definitions) {
    auto* manager = new SpriteManager;
    // The definitions come straight from the caller; the bundle is not read.
    manager->initWithDefinitions(std::move(definitions));
    installInstance(manager);
}

SpriteManager* SpriteManager::init() {
    ns::Log("Warning: Attempt to traditionally instantiate an object of class %@. Returning retained instance of "
            "singleton.",
            className());
    // The object just allocated is released and the shared one retained, so the caller owns one
    // reference, as if it had made its own.
    release();
    SpriteManager* shared = instance();
    shared->retain();
    return shared;
}

bool SpriteManager::singletonInit() {
    const std::string path = ns::Bundle::mainBundle()->pathForResource("Sprites", "plist");
    // A missing or unreadable file gives an empty manager, and init still succeeds.
    if (path.empty()) {
        ns::Log("Sprite definitions \"Sprites.plist\" not found");
        return initWithDefinitions(plist::Value());
    }
    try {
        return initWithDefinitions(plist::readFile(path));
    } catch (const std::exception& e) {
        ns::Log("Sprite definitions %s cannot be read: %s", path, e.what());
        return initWithDefinitions(plist::Value());
    }
}

bool SpriteManager::initWithDefinitions(plist::Value definitions) {
    // Cleared first, so anything but a dictionary leaves no definitions; a null value is taken
    // quietly, and other kinds are logged.
    spriteDefs_.clear();
    if (definitions.isDictionary()) {
        spriteDefs_ = std::move(definitions.asDictionary());
    } else if (!definitions.isNull()) {
        ns::Log("Sprite definitions are not a dictionary");
    }
    return true;
}

std::string SpriteManager::description() const {
    return ns::format("<%@ = %@ | Sprites = %u>", className(), addressString(), unsigned(spriteDefs_.size()));
}

// ---- definitions -------------------------------------------------------------------------------

const SpriteManager::Definition* SpriteManager::definition(std::string_view name) const {
    auto it = spriteDefs_.find(name);
    // A name whose entry is not a dictionary counts as absent.
    if (it == spriteDefs_.end() || !it->second.isDictionary()) return nullptr;
    return &it->second.asDictionary();
}

const plist::Array* SpriteManager::framesOf(std::string_view name) const {
    const Definition* def = definition(name);
    if (!def) return nullptr;
    auto it = def->find("frames");
    if (it == def->end() || !it->second.isArray()) return nullptr;
    return &it->second.asArray();
}

const SpriteManager::Definition* SpriteManager::frameDefinition(std::string_view name, int frameIndex) const {
    const plist::Array* frames = framesOf(name);
    // Negative and too-large indices give null; a frame that is not a dictionary still counts, and
    // its empty definition gets the whole texture as its rectangle.
    if (!frames || frameIndex < 0 || std::size_t(frameIndex) >= frames->size()) return nullptr;
    const plist::Value& frame = (*frames)[std::size_t(frameIndex)];
    return frame.isDictionary() ? &frame.asDictionary() : &emptyDefinition();
}

const std::string* SpriteManager::imageOf(const Definition& def) {
    auto it = def.find("image");
    // An empty image string counts as no image.
    if (it == def.end() || !it->second.isString() || it->second.asString().empty()) return nullptr;
    return &it->second.asString();
}

bool SpriteManager::hasRect(const Definition& def) {
    auto origin = def.find("origin");
    auto size = def.find("size");
    // Either key, present as a string, is enough.
    return (origin != def.end() && origin->second.isString()) || (size != def.end() && size->second.isString());
}

CGRect SpriteManager::rectFromDef(const Definition& def) const {
    if (!hasRect(def)) return CGRectZero;
    CGRect rect = CGRectZero;
    auto origin = def.find("origin");
    // A missing or unparsable part stays zero: size "{32, 16}" alone gives origin (0, 0) and size
    // 32 by 16; origin "{4, 4}" alone gives a zero size.
    if (origin != def.end() && origin->second.isString())
        rect.origin = parsePointString(origin->second.asString()).value_or(CGPointZero);
    auto size = def.find("size");
    if (size != def.end() && size->second.isString())
        rect.size = parseSizeString(size->second.asString()).value_or(CGSizeZero);
    return rect;
}

CGRect SpriteManager::rectInTexture(const Definition& def, CCTexture2D* texture) const {
    // Without rectangle keys the whole texture is used; without those keys and without a texture
    // the result is CGRectZero.
    if (hasRect(def) || !texture) return rectFromDef(def);
    const CGSize size = texture->contentSize();
    return CGRectMake(0, 0, size.width, size.height);
}

namespace {

// A boolean key: a boolean, or a number (non-zero is true).
bool flag(const SpriteManager::Definition& def, const char* key) {
    auto it = def.find(key);
    if (it == def.end()) return false;
    const plist::Value& v = it->second;
    if (v.isBool()) return v.asBool();
    if (v.isInteger()) return v.asInteger() != 0;
    // Strings and other kinds count as false; 0.5 counts as true.
    if (v.isReal()) return v.asReal() != 0;
    return false;
}

}  // namespace

void SpriteManager::applyFlips(CCSprite* sprite, const Definition& def) {
    if (!sprite) return;
    // Flips are only ever turned on here, never off.
    if (flag(def, "flipX")) sprite->setFlipX(true);
    if (flag(def, "flipY")) sprite->setFlipY(true);
}

// ---- making sprites ------------------------------------------------------------------------------

CCSprite* SpriteManager::spriteFromDef(const Definition& def) {
    const std::string* image = imageOf(def);
    if (!image) {
        ns::Log("Sprite definition without an image");
        return nullptr;
    }
    return spriteFromDef(def, *image);
}

CCSprite* SpriteManager::spriteFromDef(const Definition& def, const std::string& image) {
    if (image.empty()) return nullptr;
    // With rectangle keys only that part of the image is loaded; a failed load is logged and gives
    // null, which applyFlips passes over.
    CCSprite* sprite = hasRect(def) ? CCSprite::spriteWithFile(image, rectFromDef(def)) : CCSprite::spriteWithFile(image);
    if (!sprite) ns::Log("Sprite image %s cannot be loaded", image);
    applyFlips(sprite, def);
    return sprite;
}

CCSprite* SpriteManager::spriteFromDef(const Definition& def, CCSpriteSheet* sheet) {
    if (!sheet) return nullptr;
    // The sheet's texture serves as the image, and any image key is ignored.
    CCSprite* sprite = CCSprite::spriteWithSpriteSheet(sheet, rectInTexture(def, sheet->texture()));
    applyFlips(sprite, def);
    return sprite;
}

CCSprite* SpriteManager::spriteWithName(std::string_view name) {
    const Definition* def = definition(name);
    return def ? spriteFromDef(*def) : nullptr;
}

CCSprite* SpriteManager::spriteWithName(std::string_view name, int frameIndex) {
    const Definition* def = definition(name);
    const Definition* frame = frameDefinition(name, frameIndex);
    if (!def || !frame) return nullptr;
    // The sprite's image wins over the frame's; the frame gives the rectangle and the flips.
    if (const std::string* image = imageOf(*def)) return spriteFromDef(*frame, *image);
    return spriteFromDef(*frame);
}

CCSprite* SpriteManager::spriteWithName(std::string_view name, CCSpriteSheet* sheet) {
    const Definition* def = definition(name);
    return def ? spriteFromDef(*def, sheet) : nullptr;
}

// Only the frame's rectangle and flips are used; the sheet supplies the texture.
CCSprite* SpriteManager::spriteWithName(std::string_view name, int frameIndex, CCSpriteSheet* sheet) {
    const Definition* frame = frameDefinition(name, frameIndex);
    return frame ? spriteFromDef(*frame, sheet) : nullptr;
}

CCSpriteSheet* SpriteManager::spriteSheetWithName(std::string_view name) {
    const Definition* def = definition(name);
    if (!def) return nullptr;
    const std::string* image = imageOf(*def);
    if (!image) {
        ns::Log("Sprite sheet %s has no image", std::string(name));
        return nullptr;
    }
    // The capacity must be a number from 1 to kCCTextureAtlasMaxQuads: 2.9 becomes 2, while 0 or a
    // larger value is logged and the default kept; a non-number is ignored without a log.
    unsigned capacity = kCCSpriteSheetDefaultCapacity;
    auto it = def->find("capacity");
    if (it != def->end() && (it->second.isInteger() || it->second.isReal())) {
        const double c = it->second.isInteger() ? double(it->second.asInteger()) : it->second.asReal();
        // The atlas holds at most kCCTextureAtlasMaxQuads quads; other values keep the default.
        if (c >= 1 && c <= double(kCCTextureAtlasMaxQuads))
            capacity = unsigned(c);
        else
            ns::Log("Sprite sheet %s: capacity %g ignored", std::string(name), c);
    }
    CCSpriteSheet* sheet = CCSpriteSheet::spriteSheetWithFile(*image, capacity);
    if (!sheet) ns::Log("Sprite sheet image %s cannot be loaded", *image);
    return sheet;
}

// ---- textures, rectangles, frames --------------------------------------------------------------------

CCTexture2D* SpriteManager::textureForSpriteWithName(std::string_view name) {
    const Definition* def = definition(name);
    const std::string* image = def ? imageOf(*def) : nullptr;
    // Textures come from the shared texture cache.
    return image ? CCTextureCache::sharedTextureCache()->addImage(*image) : nullptr;
}

CCTexture2D* SpriteManager::textureForSpriteWithName(std::string_view name, int frameIndex) {
    const Definition* def = definition(name);
    const Definition* frame = frameDefinition(name, frameIndex);
    if (!def || !frame) return nullptr;
    const std::string* image = imageOf(*def);
    // The frame's own image is used only when the sprite has none.
    if (!image) image = imageOf(*frame);
    return image ? CCTextureCache::sharedTextureCache()->addImage(*image) : nullptr;
}

CGRect SpriteManager::textureRectForSpriteWithName(std::string_view name) {
    const Definition* def = definition(name);
    // Reads the keys only, with no texture fallback: the result is CGRectZero when neither key is
    // given.
    return def ? rectFromDef(*def) : CGRectZero;
}

CGRect SpriteManager::textureRectForSpriteWithName(std::string_view name, int frameIndex) {
    const Definition* frame = frameDefinition(name, frameIndex);
    return frame ? rectFromDef(*frame) : CGRectZero;
}

std::optional<CGRect> SpriteManager::frameRectInTexture(std::string_view name, int frameIndex, CCTexture2D* texture) {
    const Definition* frame = frameDefinition(name, frameIndex);
    // Empty for a missing frame, so callers can tell that case from a zero rectangle.
    if (!frame) return std::nullopt;
    return rectInTexture(*frame, texture);
}

unsigned SpriteManager::numberOfFramesForSpriteWithName(std::string_view name) {
    const plist::Array* frames = framesOf(name);
    // 0 for an unknown name or a name without a frames array.
    return frames ? unsigned(frames->size()) : 0;
}

CCAnimation* SpriteManager::animationWithName(std::string_view name) {
    const plist::Array* frames = framesOf(name);
    if (!frames) return nullptr;
    // When the sprite has an image, every frame uses that texture; otherwise each frame needs its
    // own, and one frame without any makes the whole animation null.
    CCTexture2D* own = textureForSpriteWithName(name);
    CCAnimation* animation = CCAnimation::animationWithName(std::string(name));
    for (std::size_t i = 0; i < frames->size(); ++i) {
        CCTexture2D* texture = own ? own : textureForSpriteWithName(name, int(i));
        if (!texture) {
            ns::Log("Animation %s: frame %u has no image", std::string(name), unsigned(i));
            return nullptr;
        }
        // frameDefinition cannot be null here, since i is within the array.
        animation->addFrameWithTexture(texture, rectInTexture(*frameDefinition(name, int(i)), texture));
    }
    return animation;
}
