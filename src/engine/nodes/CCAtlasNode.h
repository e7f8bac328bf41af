// CCAtlasNode: a node that draws equal-sized cells of one image through a
// texture atlas. Subclasses fill the atlas's quads in updateAtlasValues().
//
// Colour follows the sprite's rules: on a texture with premultiplied alpha
// the opacity premultiplies the drawing colour and the node keeps the
// engine's blend (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); on other textures it
// blends with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and keeps the colour.
#pragma once

#include <string>

#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/base/ccBlendFunc.h"
#include "engine/base/ccTypes.h"

class CCAtlasNode : public CCNode, public CCRGBAProtocol {
public:
    CCAtlasNode() = default;

    // False (nil) when the tile file cannot be loaded or a cell size is not
    // positive.
    bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);
    static CCAtlasNode* atlasWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);

    // Fills the atlas's quads. The base throws "CCAtlasNode:Abstract".
    virtual void updateAtlasValues();

    void calculateMaxItems();
    void calculateTexCoordsSteps();
    void updateBlendFunc();
    void updateOpacityModifyRGB();

    // ---- colour ----
    void setColor(ccColor3B color) override;
    ccColor3B color() const override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }
    CCTexture2D* texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }
    void setTexture(CCTexture2D* texture);
    CCTextureAtlas* textureAtlas() const { return textureAtlas_.get(); }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }

    int itemsPerRow() const { return itemsPerRow_; }
    int itemsPerColumn() const { return itemsPerColumn_; }
    float texStepX() const { return texStepX_; }
    float texStepY() const { return texStepY_; }
    int itemWidth() const { return itemWidth_; }
    int itemHeight() const { return itemHeight_; }
    // The colour the quads are drawn with (premultiplied when that applies).
    ccColor3B drawColor() const { return color_; }

    void draw() override;

protected:
    // Draws the first n quads with the node's colour and blend.
    void drawQuadsWithState(unsigned n);

    ns::Ref<CCTextureAtlas> textureAtlas_;
    int itemsPerRow_ = 0;
    int itemsPerColumn_ = 0;
    float texStepX_ = 0;
    float texStepY_ = 0;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    ccBlendFunc blendFunc_;
    std::uint8_t opacity_ = 255;
    ccColor3B color_ = ccWHITE;
    ccColor3B colorUnmodified_ = ccWHITE;
    bool opacityModifyRGB_ = true;
};
