/*
 * Parses a text font descriptor into the glyph table, line height, page image path and kerning
 * hash table that CCBitmapFontConfiguration holds. parseConfigFile reads the whole file into
 * memory and hands it to parseConfigText. That method walks the text line by line and sends each
 * recognised line to a parse method. Those methods cut the line at every '=' with piecesOf and
 * read numbers by piece index through intAt and leadingInt. Kerning pairs live in a uthash table
 * of calloc'd nodes; purgeKerningDictionary frees them, and the destructor calls it.
 */
#include "engine/labels/CCBitmapFontConfiguration.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCFileUtils.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"

namespace {

// ---- line reading ----------------------------------------------------------------------------

// The pieces of a line between its "=" signs.
std::vector<std::string_view> piecesOf(std::string_view line) {
    // Piece k holds the value of key k followed by the name of key k+1. Example: "kerning first=32
    // second=65 amount=-2" gives "kerning first", "32 second", "65 amount" and "-2".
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
    // Only one sign is accepted, and a piece with no digits after the blanks and sign yields 0;
    // reading stops at the first non-digit, so "  -12abc" gives -12.
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) negative = piece[i++] == '-';
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Capping at INT_MAX + 1 keeps the digits from overflowing and lets "-2147483648" negate
        // to exactly INT_MIN; a positive value that large clamps back to INT_MAX below.
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1)
            value = std::int64_t(std::numeric_limits<int>::max()) + 1;
    }
    if (negative) value = -value;
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The integer of piece k (0 when the line has no such piece).
int intAt(const std::vector<std::string_view>& pieces, std::size_t k) {
    // Missing keys read as 0 rather than failing, so a short line leaves its later fields at zero.
    return k < pieces.size() ? leadingInt(pieces[k]) : 0;
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Example: "/res/fonts/a.png" gives "a.png"; a path without '/' comes back whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- CCBitmapFontConfiguration ---------------------------------------------------------------

CCBitmapFontConfiguration* CCBitmapFontConfiguration::configurationWithFNTFile(const std::string& fntFile) {
    return ns::createWith<CCBitmapFontConfiguration>(
        [&](CCBitmapFontConfiguration* config) { return config->initWithFNTfile(fntFile); });
}

bool CCBitmapFontConfiguration::initWithFNTfile(const std::string& fntFile) { return parseConfigFile(fntFile); }

CCBitmapFontConfiguration::~CCBitmapFontConfiguration() { purgeKerningDictionary(); }

std::string CCBitmapFontConfiguration::description() const {
    // Shows only the page image's file name, not its resolved path.
    return ns::format("<%@ = %@ | Kernings:%d | Image = %@>", className(), addressString(), int(kerningCount()),
                      lastPathComponent(atlasName_));
}

bool CCBitmapFontConfiguration::parseConfigFile(const std::string& fntFile) {
    std::vector<std::uint8_t> bytes;
    try {
        // Any exception from the read is logged and turned into a false result instead of
        // propagating.
        bytes = ns::plist::readFileBytes(CCFileUtils::fullPathFromRelativePath(fntFile));
    } catch (const std::exception& e) {
        ns::Log("CCBitmapFontAtlas: could not read the font file %@: %@", fntFile, e.what());
        return false;
    }
    return parseConfigText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fntFile);
}

bool CCBitmapFontConfiguration::parseConfigText(std::string_view text, const std::string& fntFile) {
    std::size_t start = 0;
    // The <= lets the text after the last newline, or an empty text, count as one line; start then
    // passes the end and the loop stops. A carriage return before a newline stays on the line, but
    // leadingInt stops at it.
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
            // Glyphs are stored by id, so a later line with the same id overwrites an earlier one.
            // Codes that are never defined keep their default-constructed definition.
            bitmapFontArray[def.charID] = def;
        } else if (startsWith(line, "kernings count")) {
            parseKerningCapacity(line);
        } else if (startsWith(line, "kerning first")) {
            parseKerningEntry(line);
        }
    }
    // The page line is the only one the result depends on; glyph, common and kerning lines are all
    // optional here.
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
    // A negative lineHeight is stored as 0.
    commonHeight_ = unsigned(std::max(lineHeight, 0));
    const int maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    // Pieces 3, 4 and 5 hold scaleW, scaleH and pages. They are checked against the device's
    // largest texture size and a single page.
    NS_ASSERT(intAt(pieces, 3) <= maxSize, "CCBitmapFontAtlas: page can't be larger than supported");
    NS_ASSERT(intAt(pieces, 4) <= maxSize, "CCBitmapFontAtlas: page can't be larger than supported");
    NS_ASSERT(intAt(pieces, 5) == 1, "CCBitfontAtlas: only supports 1 page");  // sic
}

// page id=0 file="name.png"
//
// The page image is looked for beside the ".fnt" file: in the directory of
// the file's resource path, or, for a ".fnt" found nowhere and given without
// a directory, as a resource of its own.
void CCBitmapFontConfiguration::parseImageFileName(std::string_view line, const std::string& fntFile) {
    const auto pieces = piecesOf(line);
    NS_ASSERT(intAt(pieces, 1) == 0, "XXX: BitmapFontAtlas only supports 1 page");
    // Piece 2 holds the quoted file name. The name is taken from between its first two double
    // quotes and must not be empty.
    std::string_view file = pieces.size() > 2 ? pieces[2] : std::string_view();
    const std::size_t open = file.find('"');
    const std::size_t close = open == std::string_view::npos ? open : file.find('"', open + 1);
    NS_ASSERT(close != std::string_view::npos && close > open + 1, "BitmapFontAtlas file could not be found");
    const std::string name(file.substr(open + 1, close - open - 1));

    // Example: if the descriptor resolves to "/res/fonts/a.fnt" and names "a.png", the page path
    // is "/res/fonts/a.png".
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
    NS_ASSERT(id >= 0 && id < kCCBitmapFontAtlasMaxChars, "BitmpaFontAtlas: CharID bigger than supported");  // sic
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
    // Example: first=65 and second=86 give key 65 << 16 | 86 = 4259926. kerningAmount builds the
    // same key from the two code units.
    const unsigned first = unsigned(intAt(pieces, 1)), second = unsigned(intAt(pieces, 2));
    const int amount = intAt(pieces, 3);
    int key = int((first << 16) | (second & 0xFFFF));

    _KerningHashElement* element = nullptr;
    HASH_FIND_INT(kerningDictionary_, &key, element);
    if (element) {
        element->amount = amount;
        return;
    }
    // calloc zero-fills the uthash handle before HASH_ADD_INT links it, and a null result is
    // reported as std::bad_alloc. Because nodes come from calloc, purgeKerningDictionary releases
    // them with free.
    element = static_cast<_KerningHashElement*>(calloc(1, sizeof(_KerningHashElement)));
    if (!element) throw std::bad_alloc();
    element->key = key;
    element->amount = amount;
    HASH_ADD_INT(kerningDictionary_, key, element);
}

void CCBitmapFontConfiguration::purgeKerningDictionary() {
    _KerningHashElement *element, *tmp;
    // HASH_ITER keeps the next node in tmp, so the current one can be unlinked and freed mid-walk;
    // the head ends up null, leaving an empty table.
    HASH_ITER(hh, kerningDictionary_, element, tmp) {
        HASH_DEL(kerningDictionary_, element);
        free(element);
    }
}

int CCBitmapFontConfiguration::kerningAmount(std::uint16_t first, std::uint16_t second) const {
    // A null head is uthash's empty table, so fonts without kerning lines skip the hashing.
    if (!kerningDictionary_) return 0;
    int key = int((unsigned(first) << 16) | (unsigned(second) & 0xFFFF));
    _KerningHashElement* element = nullptr;
    HASH_FIND_INT(kerningDictionary_, &key, element);
    return element ? element->amount : 0;
}

// HASH_COUNT gives 0 on an empty (null) table.
unsigned CCBitmapFontConfiguration::kerningCount() const { return HASH_COUNT(kerningDictionary_); }
