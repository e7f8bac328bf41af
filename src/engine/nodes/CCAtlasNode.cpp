/*
 * Draws cells of equal size cut from one texture. init loads the image into a texture atlas sized
 * for itemsToRender quads, then works out how many cells fit and the texture-coordinate step per
 * cell; a subclass uses these in updateAtlasValues to fill the quads. When the texture has
 * premultiplied alpha, the opacity scales the drawing colour. draw sends every quad in the atlas
 * with that colour and the node's blend.
 */
#include "engine/nodes/CCAtlasNode.h"

#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"

bool CCAtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender) {
    if (!CCNode::init()) return false;
    // A cell of no size would divide by zero below; a missing map has no cells.
    if (tileWidth <= 0 || tileHeight <= 0 || itemsToRender < 0) return false;
    itemWidth_ = tileWidth;
    itemHeight_ = tileHeight;
    opacity_ = 255;
    color_ = colorUnmodified_ = ccWHITE;
    opacityModifyRGB_ = true;
    blendFunc_ = ccBlendFunc{CC_BLEND_SRC, CC_BLEND_DST};

    CCTextureAtlas* atlas = CCTextureAtlas::textureAtlasWithFile(tile, unsigned(itemsToRender));
    if (!atlas) return false;
    textureAtlas_ = atlas;

    // These four read texture(), which is null until textureAtlas_ is set, so they must come after
    // it. updateBlendFunc replaces the default blend only when the texture lacks premultiplied
    // alpha.
    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    calculateTexCoordsSteps();
    return true;
}

CCAtlasNode* CCAtlasNode::atlasWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender) {
    return ns::createWith<CCAtlasNode>(
        [&](CCAtlasNode* node) { return node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender); });
}

void CCAtlasNode::updateAtlasValues() {
    throw ns::Exception("CCAtlasNode:Abstract", "updateAtlasValue not overriden");  // sic
}

void CCAtlasNode::calculateMaxItems() {
    CGSize s = texture()->contentSize();
    // Truncating division: a 256x128 image with 32x16 cells gives 8 per column and 8 per row, and
    // a partial cell at the edge is not counted.
    itemsPerColumn_ = int(s.height / float(itemHeight_));
    itemsPerRow_ = int(s.width / float(itemWidth_));
}

void CCAtlasNode::calculateTexCoordsSteps() {
    CCTexture2D* tex = texture();
    // Uses the texture's pixel dimensions, not its content size, so a 32-wide cell on a
    // 256-pixel-wide texture steps 0.125 in s.
    texStepX_ = float(itemWidth_) / float(tex->pixelsWide());
    texStepY_ = float(itemHeight_) / float(tex->pixelsHigh());
}

void CCAtlasNode::updateBlendFunc() {
    if (!texture()->hasPremultipliedAlpha()) blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

void CCAtlasNode::updateOpacityModifyRGB() { opacityModifyRGB_ = texture()->hasPremultipliedAlpha(); }

void CCAtlasNode::setColor(ccColor3B color) {
    colorUnmodified_ = color_ = color;
    if (opacityModifyRGB_) {
        // Integer premultiply: red 200 at opacity 128 gives 200*128/255 = 100. colorUnmodified_
        // keeps 200, so later opacity changes start over from it.
        color_.r = std::uint8_t(color.r * opacity_ / 255);
        color_.g = std::uint8_t(color.g * opacity_ / 255);
        color_.b = std::uint8_t(color.b * opacity_ / 255);
    }
}

ccColor3B CCAtlasNode::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCAtlasNode::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    if (opacityModifyRGB_) setColor(colorUnmodified_);
}

void CCAtlasNode::setOpacityModifyRGB(bool modify) {
    // Read through color(), which gives the unpremultiplied value, before the flag flips, so
    // setColor rebuilds color_ under the new rule.
    ccColor3B old = color();
    opacityModifyRGB_ = modify;
    setColor(old);
}

void CCAtlasNode::setTexture(CCTexture2D* texture) {
    if (!texture || !textureAtlas_) return;
    textureAtlas_->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

void CCAtlasNode::drawQuadsWithState(unsigned n) {
    // The per-vertex colour array is off so that the single glColor4ub colour tints every quad.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(color_.r, color_.g, color_.b, opacity_);
    const bool newBlend = blendFunc_.src != CC_BLEND_SRC || blendFunc_.dst != CC_BLEND_DST;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawNumberOfQuads(n);
    if (newBlend) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
    glEnableClientState(GL_COLOR_ARRAY);
}

void CCAtlasNode::draw() {
    if (textureAtlas_) drawQuadsWithState(textureAtlas_->totalQuads());
}
