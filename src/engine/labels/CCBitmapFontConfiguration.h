// CCBitmapFontConfiguration reads a ".fnt" descriptor in the AngelCode text
// form: one page image, up to 2048 character codes, kerning pairs. Each line
// is recognised by its prefix ("common lineHeight", "page id", "char",
// "kerning first", ...), split at every "=" and read by position: the keys
// must stand in the standard order, their names are not checked. A number is
// the integer at the start of its piece.
#pragma once

#include <uthash.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"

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
