// Bitmap-font labels.
//
// CCBitmapFontConfiguration reads a ".fnt" descriptor in the AngelCode text
// form: one page image, up to 2048 character codes, kerning pairs. Each line
// is recognised by its prefix ("common lineHeight", "page id", "char",
// "kerning first", ...), split at every "=" and read by position: the keys
// must stand in the standard order, their names are not checked. A number is
// the integer at the start of its piece. FNTConfigLoadFile caches one
// configuration per path (as given) until CCBitmapFontAtlas::purgeCachedData.
//
// CCBitmapFontAtlas is a sprite sheet on the font's page: the child sprite
// with tag i shows the character at position i (UTF-16 code units) of the
// string. Sprites are kept between strings and reused by position; the ones
// beyond the string's length stay invisible. One line, no line breaking.
#pragma once

#include <uthash.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/labels/CCLabel.h"
#include "engine/base/CCProtocols.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/base/ccTypes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

inline constexpr int kCCBitmapFontAtlasMaxChars = 2048;

// One glyph: its rectangle on the page (pixels, origin at the page's
// top-left), where it sits relative to the pen and the top of the line, and
// how far the pen then moves.
struct _bitmapFontDef {
    unsigned charID = 0;
    CGRect rect;
    int xOffset = 0;
    int yOffset = 0;
    int xAdvance = 0;
};
using ccBitmapFontDef = _bitmapFontDef;

struct _bitmapFontPadding {
    int left = 0, top = 0, right = 0, bottom = 0;
};
using ccBitmapFontPadding = _bitmapFontPadding;

// A kerning pair: key = (first << 16) | (second & 0xFFFF).
struct _KerningHashElement {
    int key;
    int amount;
    UT_hash_handle hh;
};

class CCBitmapFontConfiguration : public ns::Object {
public:
    CCBitmapFontConfiguration() = default;

    // Autoreleased; null when the file cannot be read (logged).
    static CCBitmapFontConfiguration* configurationWithFNTFile(const std::string& fntFile);
    bool initWithFNTfile(const std::string& fntFile);

    // Reads the file at its resource path; false (logged) when it cannot be
    // read or names no page image.
    bool parseConfigFile(const std::string& fntFile);
    // The same on descriptor text in memory; `fntFile` locates the page image.
    bool parseConfigText(std::string_view text, const std::string& fntFile);
    void parseCommonArguments(std::string_view line);
    void parseImageFileName(std::string_view line, const std::string& fntFile);
    void parseCharacterDefinition(std::string_view line, ccBitmapFontDef* characterDefinition);
    void parseKerningCapacity(std::string_view line) {}
    void parseKerningEntry(std::string_view line);
    void purgeKerningDictionary();

    // The amount for the pair, 0 when there is none.
    int kerningAmount(std::uint16_t first, std::uint16_t second) const;
    unsigned kerningCount() const;

    const ccBitmapFontDef& definition(unsigned charCode) const { return bitmapFontArray[charCode]; }
    unsigned commonHeight() const { return commonHeight_; }
    const ccBitmapFontPadding& padding() const { return padding_; }
    const std::string& atlasName() const { return atlasName_; }

    std::string description() const override;

protected:
    ~CCBitmapFontConfiguration() override;

private:
    ccBitmapFontDef bitmapFontArray[kCCBitmapFontAtlasMaxChars];
    unsigned commonHeight_ = 0;
    ccBitmapFontPadding padding_;
    std::string atlasName_;
    _KerningHashElement* kerningDictionary_ = nullptr;  // owned (uthash)
};

// The cached configuration of the file, read on first use; null when it
// cannot be read. The caller does not own it.
CCBitmapFontConfiguration* FNTConfigLoadFile(const std::string& fntFile);

class CCBitmapFontAtlas : public CCSpriteSheet, public CCRGBAProtocol, public CCLabelProtocol {
public:
    CCBitmapFontAtlas() = default;

    // Autoreleased; null when the page image cannot be loaded. Fails "Error
    // creating config for BitmapFontAtlas" when the ".fnt" cannot be read.
    static CCBitmapFontAtlas* bitmapFontAtlasWithString(const std::string& string, const std::string& fntFile);
    bool initWithString(const std::string& string, const std::string& fntFile);

    // Drops every cached configuration (labels keep theirs).
    static void purgeCachedData();

    void setString(const std::string& string) override;
    const std::string& string() const override { return string_; }
    // Lays the string out on the character sprites.
    void createFontChars();
    int kerningAmountForFirst(std::uint16_t first, std::uint16_t second) const;

    void setAnchorPoint(CGPoint p) override;

    // ---- colour (passed on to every character) ----
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }
    void setOpacityModifyRGB(bool modify) override;

    CCBitmapFontConfiguration* configuration() const { return configuration_.get(); }

protected:
    ~CCBitmapFontAtlas() override;

private:
    std::string string_;
    ns::Ref<CCBitmapFontConfiguration> configuration_;
    std::uint8_t opacity_ = 255;
    ccColor3B color_ = ccWHITE;
    bool opacityModifyRGB_ = true;
};

// The string's UTF-16 code units (invalid UTF-8 bytes become U+FFFD).
std::u16string ccUTF16FromUTF8(std::string_view text);
