/*
 * Turns a UTF-8 string into one positioned sprite per UTF-16 code unit on a font page texture.
 * FNTConfigLoadFile keeps parsed descriptors in a process-wide map keyed by path, which
 * purgeCachedData discards. initWithString gets the configuration and page texture and sizes the
 * sheet by code-unit count. setString then hides every child, and createFontChars reuses or adds
 * the sprite tagged with each position. Colour, opacity and premultiplied-alpha settings are
 * stored on the label, pushed to every child, and reapplied to each sprite createFontChars lays
 * out.
 */
#include "engine/labels/CCBitmapFontAtlas.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

// ---- the configuration cache -----------------------------------------------------------------

namespace {
// Created on the first lookup and deleted by purgeCachedData, and null in between, so every use
// goes through FNTConfigLoadFile's allocation check.
std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>* gConfigurations = nullptr;
}  // namespace

CCBitmapFontConfiguration* FNTConfigLoadFile(const std::string& fntFile) {
    if (!gConfigurations) gConfigurations = new std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>();
    // Keys are the path strings exactly as passed, so two spellings of the same file load and
    // cache two configurations.
    if (auto it = gConfigurations->find(fntFile); it != gConfigurations->end()) return it->second.get();
    CCBitmapFontConfiguration* config = CCBitmapFontConfiguration::configurationWithFNTFile(fntFile);
    // Only successful loads are stored, so a file that failed is read and parsed again on every
    // call.
    if (config) (*gConfigurations)[fntFile] = config;
    return config;
}

void CCBitmapFontAtlas::purgeCachedData() {
    // Released after the static is cleared: a configuration's release runs
    // no code that reads the cache, but keep the order safe anyway.
    std::map<std::string, ns::Ref<CCBitmapFontConfiguration>>* old = std::exchange(gConfigurations, nullptr);
    // The next FNTConfigLoadFile allocates a fresh map and parses again any file it is asked for.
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
        // The lead byte decides the sequence length and its payload bits: 0xxxxxxx is one byte,
        // 110xxxxx two, 1110xxxx three, 11110xxx four.
        if (b0 < 0x80) {
            cp = b0, len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F, len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F, len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07, len = 4;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead byte from 0xF8 to 0xFF becomes one
            // replacement unit, and decoding resumes at the next byte.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here. Each following byte must be
        // 10xxxxxx and adds six payload bits.
        bool ok = i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        // Holds the smallest code point each length may encode, indexed by len, which rejects
        // overlong forms. Example: C0 80 decodes to 0, below 0x80, so it yields U+FFFD, and the
        // lone 80 byte then yields a second one.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // On any failure only the lead byte is consumed, so the bytes after it are decoded again
        // on their own. Surrogate code points and values past U+10FFFF are rejected as well.
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Example: U+1F600 minus 0x10000 is 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D
        // and a low unit of 0xDC00 + 0x200 = 0xDE00.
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
    // The configuration must be in place before setAnchorPoint below, because that call runs
    // createFontChars, which reads it.
    configuration_ = FNTConfigLoadFile(fntFile);
    NS_ASSERT(configuration_ != nullptr, "Error creating config for BitmapFontAtlas");

    const std::string& page = configuration_->atlasName();
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(page);
    if (!texture) {
        ns::Log("CCBitmapFontAtlas: the page image %@ of %@ could not be loaded", page, fntFile);
        return false;
    }
    // The sheet's capacity is the string's UTF-16 unit count, the same count createFontChars uses
    // for sprites.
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
    // Hides every sprite, so those past the new string's length stay invisible; createFontChars
    // shows again the ones it reuses.
    if (children_) {
        for (ns::Object* child : *children_) static_cast<CCNode*>(child)->setVisible(false);
    }
    createFontChars();
}

void CCBitmapFontAtlas::createFontChars() {
    // 64-bit pen and signed line arithmetic: a font's offsets and advances
    // are whatever its file says.
    std::int64_t penX = 0;
    // Serves as the predecessor of the first character, so its kerning lookup uses the pair
    // (0xFFFF, c), which has an amount only when the file lists first=65535.
    std::uint16_t previous = 0xFFFF;
    float width = 0, height = 0;
    const std::int64_t lineHeight = configuration_->commonHeight();

    const std::u16string units = ccUTF16FromUTF8(string_);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t c = units[i];
        // Every unit must index the glyph table, so code units of 2048 or more fail here, and that
        // includes both halves of a surrogate pair.
        NS_ASSERT(c < kCCBitmapFontAtlasMaxChars, "BitmapFontAtlas: character outside bounds");
        const int kerning = kerningAmountForFirst(previous, c);
        const ccBitmapFontDef& def = configuration_->definition(c);
        const int tag = int(i);

        // A child's tag equals its position in the string. An existing sprite is retargeted and
        // reset to full opacity; otherwise a new one is added with that tag.
        CCSprite* sprite = static_cast<CCSprite*>(getChildByTag(tag));
        if (sprite) {
            sprite->setTextureRect(def.rect);
            sprite->setVisible(true);
            sprite->setOpacity(255);
        } else {
            sprite = CCSprite::spriteWithSpriteSheet(this, def.rect);
            addChild(sprite, 0, tag);
        }

        // This is the centre of the glyph's box, with y counted up from the bottom of the line
        // while yOffset counts down from its top. Example: penX 10, xOffset 1, width 8 and kerning
        // -2 give x 13; lineHeight 32, yOffset 4 and height 20 give y 18.
        const float x = float(penX + def.xOffset) + def.rect.size.width / 2 + float(kerning);
        const float y = float(lineHeight - def.yOffset) - def.rect.size.height / 2;
        sprite->setPosition(CGPointMake(x, y));

        penX += std::int64_t(def.xAdvance) + kerning;
        // The content width is the sum of advances plus kerning. The height becomes the line
        // height once any character is laid out, so an empty string gives a zero size.
        width += float(std::int64_t(def.xAdvance) + kerning);
        height = float(lineHeight);
        previous = c;

        sprite->setOpacityModifyRGB(opacityModifyRGB_);
        sprite->setColor(color_);
        // Reused sprites were just reset to 255, so only an opacity other than 255 needs
        // reapplying.
        if (opacity_ != 255) sprite->setOpacity(opacity_);
    }
    setContentSize(CGSizeMake(width, height));
}

void CCBitmapFontAtlas::setAnchorPoint(CGPoint p) {
    // An unchanged anchor skips the relayout.
    if (CGPointEqualToPoint(p, anchorPoint_)) return;
    CCSpriteSheet::setAnchorPoint(p);
    createFontChars();
}

void CCBitmapFontAtlas::setColor(ccColor3B color) {
    color_ = color;
    if (!children_) return;
    // Every child is cast to CCSprite, since createFontChars adds only sprites.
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
