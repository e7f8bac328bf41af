#include "engine/labels/CCBitmapFontAtlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <limits>
#include <map>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCFileUtils.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"

namespace {

// ---- line reading ----------------------------------------------------------------------------

// The pieces of a line between its "=" signs.
std::vector<std::string_view> piecesOf(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t eq = line.find('=', start);
        if (eq == std::string_view::npos) {
            pieces.push_back(line.substr(start));
            return pieces;
        }
        pieces.push_back(line.substr(start, eq - start));
        start = eq + 1;
    }
}

// The integer at the start of a piece (blanks and a sign allowed before the
// digits), saturated to the range of int; 0 when there is none.
int leadingInt(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) negative = piece[i++] == '-';
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1)
            value = std::int64_t(std::numeric_limits<int>::max()) + 1;
    }
    if (negative) value = -value;
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The integer of piece k (0 when the line has no such piece).
int intAt(const std::vector<std::string_view>& pieces, std::size_t k) {
    return k < pieces.size() ? leadingInt(pieces[k]) : 0;
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the configuration cache -----------------------------------------------------------------

std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>* gConfigurations = nullptr;

}  // namespace

// ---- CCBitmapFontConfiguration ---------------------------------------------------------------

CCBitmapFontConfiguration* CCBitmapFontConfiguration::configurationWithFNTFile(const std::string& fntFile) {
    return ns::createWith<CCBitmapFontConfiguration>(
        [&](CCBitmapFontConfiguration* config) { return config->initWithFNTfile(fntFile); });
}

bool CCBitmapFontConfiguration::initWithFNTfile(const std::string& fntFile) { return parseConfigFile(fntFile); }

CCBitmapFontConfiguration::~CCBitmapFontConfiguration() { purgeKerningDictionary(); }

std::string CCBitmapFontConfiguration::description() const {
    return ns::format("<%@ = %@ | Kernings:%d | Image = %@>", className(), addressString(), int(kerningCount()),
                      lastPathComponent(atlasName_));
}

bool CCBitmapFontConfiguration::parseConfigFile(const std::string& fntFile) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ns::plist::readFileBytes(CCFileUtils::fullPathFromRelativePath(fntFile));
    } catch (const std::exception& e) {
        ns::Log("CCBitmapFontAtlas: could not read the font file %@: %@", fntFile, e.what());
        return false;
    }
    return parseConfigText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fntFile);
}

bool CCBitmapFontConfiguration::parseConfigText(std::string_view text, const std::string& fntFile) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        if (startsWith(line, "info face")) {
            // Not used.
        } else if (startsWith(line, "common lineHeight")) {
            parseCommonArguments(line);
        } else if (startsWith(line, "page id")) {
            parseImageFileName(line, fntFile);
        } else if (startsWith(line, "chars c")) {
            // Not used.
        } else if (startsWith(line, "char")) {
            ccBitmapFontDef def;
            parseCharacterDefinition(line, &def);
            bitmapFontArray[def.charID] = def;
        } else if (startsWith(line, "kernings count")) {
            parseKerningCapacity(line);
        } else if (startsWith(line, "kerning first")) {
            parseKerningEntry(line);
        }
    }
    if (atlasName_.empty()) {
        ns::Log("CCBitmapFontAtlas: the font file %@ names no page image", fntFile);
        return false;
    }
    return true;
}

// common lineHeight=L base=B scaleW=W scaleH=H pages=P ...
void CCBitmapFontConfiguration::parseCommonArguments(std::string_view line) {
    const auto pieces = piecesOf(line);
    const int lineHeight = intAt(pieces, 1);
    commonHeight_ = unsigned(std::max(lineHeight, 0));
    const int maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    NS_ASSERT(intAt(pieces, 3) <= maxSize, "CCBitmapFontAtlas: page can't be larger than supported");
    NS_ASSERT(intAt(pieces, 4) <= maxSize, "CCBitmapFontAtlas: page can't be larger than supported");
    NS_ASSERT(intAt(pieces, 5) == 1, "CCBitfontAtlas: only supports 1 page");
}

// page id=0 file="name.png"
//
// The page image is looked for beside the ".fnt" file: in the directory of
// the file's resource path, or, for a ".fnt" found nowhere and given without
// a directory, as a resource of its own.
void CCBitmapFontConfiguration::parseImageFileName(std::string_view line, const std::string& fntFile) {
    const auto pieces = piecesOf(line);
    NS_ASSERT(intAt(pieces, 1) == 0, "XXX: BitmapFontAtlas only supports 1 page");
    std::string_view file = pieces.size() > 2 ? pieces[2] : std::string_view();
    const std::size_t open = file.find('"');
    const std::size_t close = open == std::string_view::npos ? open : file.find('"', open + 1);
    NS_ASSERT(close != std::string_view::npos && close > open + 1, "BitmapFontAtlas file could not be found");
    const std::string name(file.substr(open + 1, close - open - 1));

    const std::string fullFnt = CCFileUtils::fullPathFromRelativePath(fntFile);
    const std::size_t slash = fullFnt.rfind('/');
    if (slash == std::string::npos)
        atlasName_ = CCFileUtils::fullPathFromRelativePath(name);
    else
        atlasName_ = fullFnt.substr(0, slash + 1) + name;
}

// char id=C x=X y=Y width=W height=H xoffset=XO yoffset=YO xadvance=XA page=P chnl=N
void CCBitmapFontConfiguration::parseCharacterDefinition(std::string_view line, ccBitmapFontDef* def) {
    const auto pieces = piecesOf(line);
    const int id = intAt(pieces, 1);
    NS_ASSERT(id >= 0 && id < kCCBitmapFontAtlasMaxChars, "BitmpaFontAtlas: CharID bigger than supported");
    def->charID = unsigned(id);
    def->rect = CGRectMake(float(intAt(pieces, 2)), float(intAt(pieces, 3)), float(intAt(pieces, 4)),
                           float(intAt(pieces, 5)));
    def->xOffset = intAt(pieces, 6);
    def->yOffset = intAt(pieces, 7);
    def->xAdvance = intAt(pieces, 8);
}

// kerning first=F second=S amount=A. A repeated pair keeps the last amount.
void CCBitmapFontConfiguration::parseKerningEntry(std::string_view line) {
    const auto pieces = piecesOf(line);
    const unsigned first = unsigned(intAt(pieces, 1)), second = unsigned(intAt(pieces, 2));
    const int amount = intAt(pieces, 3);
    int key = int((first << 16) | (second & 0xFFFF));

    _KerningHashElement* element = nullptr;
    HASH_FIND_INT(kerningDictionary_, &key, element);
    if (element) {
        element->amount = amount;
        return;
    }
    element = static_cast<_KerningHashElement*>(calloc(1, sizeof(_KerningHashElement)));
    if (!element) throw std::bad_alloc();
    element->key = key;
    element->amount = amount;
    HASH_ADD_INT(kerningDictionary_, key, element);
}

void CCBitmapFontConfiguration::purgeKerningDictionary() {
    _KerningHashElement *element, *tmp;
    HASH_ITER(hh, kerningDictionary_, element, tmp) {
        HASH_DEL(kerningDictionary_, element);
        free(element);
    }
}

int CCBitmapFontConfiguration::kerningAmount(std::uint16_t first, std::uint16_t second) const {
    if (!kerningDictionary_) return 0;
    int key = int((unsigned(first) << 16) | (unsigned(second) & 0xFFFF));
    _KerningHashElement* element = nullptr;
    HASH_FIND_INT(kerningDictionary_, &key, element);
    return element ? element->amount : 0;
}

unsigned CCBitmapFontConfiguration::kerningCount() const { return HASH_COUNT(kerningDictionary_); }

// ---- the cache -------------------------------------------------------------------------------

CCBitmapFontConfiguration* FNTConfigLoadFile(const std::string& fntFile) {
    if (!gConfigurations) gConfigurations = new std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>();
    if (auto it = gConfigurations->find(fntFile); it != gConfigurations->end()) return it->second.get();
    CCBitmapFontConfiguration* config = CCBitmapFontConfiguration::configurationWithFNTFile(fntFile);
    if (config) (*gConfigurations)[fntFile] = config;
    return config;
}

void CCBitmapFontAtlas::purgeCachedData() {
    // Released after the static is cleared: a configuration's release runs
    // no code that reads the cache, but keep the order safe anyway.
    std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>* old = std::exchange(gConfigurations, nullptr);
    delete old;
}

// ---- UTF-16 ----------------------------------------------------------------------------------

std::u16string ccUTF16FromUTF8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t len;
        if (b0 < 0x80) {
            cp = b0, len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F, len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F, len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07, len = 4;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

// ---- CCBitmapFontAtlas -----------------------------------------------------------------------

CCBitmapFontAtlas* CCBitmapFontAtlas::bitmapFontAtlasWithString(const std::string& string,
                                                                const std::string& fntFile) {
    return ns::createWith<CCBitmapFontAtlas>(
        [&](CCBitmapFontAtlas* label) { return label->initWithString(string, fntFile); });
}

CCBitmapFontAtlas::~CCBitmapFontAtlas() = default;

bool CCBitmapFontAtlas::initWithString(const std::string& string, const std::string& fntFile) {
    configuration_ = FNTConfigLoadFile(fntFile);
    NS_ASSERT(configuration_ != nullptr, "Error creating config for BitmapFontAtlas");

    const std::string& page = configuration_->atlasName();
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(page);
    if (!texture) {
        ns::Log("CCBitmapFontAtlas: the page image %@ of %@ could not be loaded", page, fntFile);
        return false;
    }
    if (!CCSpriteSheet::initWithTexture(texture, unsigned(ccUTF16FromUTF8(string).size()))) return false;

    opacity_ = 255;
    color_ = ccWHITE;
    contentSize_ = CGSizeZero;
    opacityModifyRGB_ = texture->hasPremultipliedAlpha();
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setString(string);
    return true;
}

int CCBitmapFontAtlas::kerningAmountForFirst(std::uint16_t first, std::uint16_t second) const {
    return configuration_ ? configuration_->kerningAmount(first, second) : 0;
}

void CCBitmapFontAtlas::setString(const std::string& string) {
    string_ = string;
    if (children_) {
        for (ns::Object* child : *children_) static_cast<CCNode*>(child)->setVisible(false);
    }
    createFontChars();
}

void CCBitmapFontAtlas::createFontChars() {
    // 64-bit pen and signed line arithmetic: a font's offsets and advances
    // are whatever its file says.
    std::int64_t penX = 0;
    std::uint16_t previous = 0xFFFF;
    float width = 0, height = 0;
    const std::int64_t lineHeight = configuration_->commonHeight();

    const std::u16string units = ccUTF16FromUTF8(string_);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t c = units[i];
        NS_ASSERT(c < kCCBitmapFontAtlasMaxChars, "BitmapFontAtlas: character outside bounds");
        const int kerning = kerningAmountForFirst(previous, c);
        const ccBitmapFontDef& def = configuration_->definition(c);
        const int tag = int(i);

        CCSprite* sprite = static_cast<CCSprite*>(getChildByTag(tag));
        if (sprite) {
            sprite->setTextureRect(def.rect);
            sprite->setVisible(true);
            sprite->setOpacity(255);
        } else {
            sprite = CCSprite::spriteWithSpriteSheet(this, def.rect);
            addChild(sprite, 0, tag);
        }

        const float x = float(penX + def.xOffset) + def.rect.size.width / 2 + float(kerning);
        const float y = float(lineHeight - def.yOffset) - def.rect.size.height / 2;
        sprite->setPosition(CGPointMake(x, y));

        penX += std::int64_t(def.xAdvance) + kerning;
        width += float(std::int64_t(def.xAdvance) + kerning);
        height = float(lineHeight);
        previous = c;

        sprite->setOpacityModifyRGB(opacityModifyRGB_);
        sprite->setColor(color_);
        if (opacity_ != 255) sprite->setOpacity(opacity_);
    }
    setContentSize(CGSizeMake(width, height));
}

void CCBitmapFontAtlas::setAnchorPoint(CGPoint p) {
    if (CGPointEqualToPoint(p, anchorPoint_)) return;
    CCSpriteSheet::setAnchorPoint(p);
    createFontChars();
}

void CCBitmapFontAtlas::setColor(ccColor3B color) {
    color_ = color;
    if (!children_) return;
    for (ns::Object* child : *children_) static_cast<CCSprite*>(child)->setColor(color);
}

void CCBitmapFontAtlas::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    if (!children_) return;
    for (ns::Object* child : *children_) static_cast<CCSprite*>(child)->setOpacity(opacity);
}

void CCBitmapFontAtlas::setOpacityModifyRGB(bool modify) {
    opacityModifyRGB_ = modify;
    if (!children_) return;
    for (ns::Object* child : *children_) static_cast<CCSprite*>(child)->setOpacityModifyRGB(modify);
}
