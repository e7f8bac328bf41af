/*
 * Shows a string as one textured quad per byte, each cut from a grid character map. setString
 * grows the atlas when the string is longer than its quads, stores the string, rewrites the quads
 * through updateAtlasValues and sets the content size to one cell per byte. draw renders only as
 * many quads as the string has bytes, so quads left from an earlier, longer string stay hidden.
 */
#include "engine/labels/CCLabelAtlas.h"

bool CCLabelAtlas::initWithString(const std::string& string, const std::string& charMapFile, int itemWidth,
                                  int itemHeight, char startCharMap) {
    // A string longer than the atlas can ever hold fails the init, and the factory then returns
    // null.
    if (string.size() > kCCTextureAtlasMaxQuads) return false;
    // The atlas starts with exactly one quad per byte of the first string.
    if (!initWithTileFile(charMapFile, itemWidth, itemHeight, int(string.size()))) return false;
    mapStartChar_ = startCharMap;
    setString(string);
    return true;
}

CCLabelAtlas* CCLabelAtlas::labelAtlasWithString(const std::string& string, const std::string& charMapFile,
                                                 int itemWidth, int itemHeight, char startCharMap) {
    return ns::createWith<CCLabelAtlas>([&](CCLabelAtlas* label) {
        return label->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap);
    });
}

void CCLabelAtlas::setString(const std::string& string) {
    if (string.size() > textureAtlas_->totalQuads()) textureAtlas_->resizeCapacity(unsigned(string.size()));
    string_ = string;
    updateAtlasValues();
    // One cell width per byte: "12" with 16×24 cells gives a 32×24 label.
    setContentSize(CGSizeMake(float(string_.size()) * float(itemWidth_), float(itemHeight_)));
}

void CCLabelAtlas::updateAtlasValues() {
    // A string the atlas cannot hold (more than 16384 bytes, or no memory)
    // shows as much as fits.
    const std::size_t n = std::min<std::size_t>(string_.size(), textureAtlas_->capacity());
    for (std::size_t i = 0; i < n; ++i) {
        // The byte's distance from the map's first character, wrapped to 0–255: with start '0',
        // '5' gives 5 and ' ' gives 240.
        const unsigned a = std::uint8_t(std::uint8_t(string_[i]) - std::uint8_t(mapStartChar_));
        // A map narrower than one cell has no cells: every character takes
        // cell 0 rather than dividing by zero.
        const unsigned row = itemsPerRow_ > 0 ? a / unsigned(itemsPerRow_) : 0;
        // With 10 cells per row, index 23 is row 2, column 3.
        const unsigned col = itemsPerRow_ > 0 ? a % unsigned(itemsPerRow_) : 0;
        const float left = float(col) * texStepX_, right = left + texStepX_;
        const float top = float(row) * texStepY_, bottom = top + texStepY_;
        // Byte i sits i cells from the left: with 16-point cells, byte 2 spans x 32 to 48.
        const float x0 = float(i) * float(itemWidth_), x1 = float(i + 1) * float(itemWidth_);
        const float h = float(itemHeight_);

        ccV3F_C4B_T2F_Quad quad{};
        quad.tl = {{x0, h, 0}, {0, 0, 0, 0}, {left, top}};
        quad.bl = {{x0, 0, 0}, {0, 0, 0, 0}, {left, bottom}};
        quad.tr = {{x1, h, 0}, {0, 0, 0, 0}, {right, top}};
        quad.br = {{x1, 0, 0}, {0, 0, 0, 0}, {right, bottom}};
        textureAtlas_->updateQuad(&quad, unsigned(i));
    }
}

void CCLabelAtlas::draw() {
    // Bounded by the quads in use, not the capacity, so bytes past the stored quads draw nothing.
    drawQuadsWithState(unsigned(std::min<std::size_t>(string_.size(), textureAtlas_->totalQuads())));
}
