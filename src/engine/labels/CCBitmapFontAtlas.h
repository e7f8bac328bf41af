// Bitmap-font labels.
//
// The ".fnt" descriptor is read by CCBitmapFontConfiguration
// (CCBitmapFontConfiguration.h). FNTConfigLoadFile caches one configuration
// per path (as given) until CCBitmapFontAtlas::purgeCachedData.
//
// CCBitmapFontAtlas is a sprite sheet on the font's page: the child sprite
// with tag i shows the character at position i (UTF-16 code units) of the
// string. Sprites are kept between strings and reused by position; the ones
// beyond the string's length stay invisible. One line, no line breaking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/CCProtocols.h"
#include "engine/base/ccTypes.h"
#include "engine/labels/CCBitmapFontConfiguration.h"
#include "engine/labels/CCLabel.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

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
