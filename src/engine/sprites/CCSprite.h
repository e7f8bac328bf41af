// CCSprite: a node showing one rectangle of a texture with its own colour,
// opacity, blend function and mirroring.
//
// Two rendering modes:
//  - self render (from init): draw() draws the sprite's own quad, whose
//    vertices are in the node's space;
//  - sprite-sheet render (while the sprite is in a CCSpriteSheet, directly or
//    below another sprite of it): the sheet draws every quad of its atlas in
//    one call. Changes of transform or visibility mark the sprite dirty and
//    the sheet recomputes its quad (updateTransform, vertices in the sheet's
//    space) before the next draw; colour changes are written to the atlas at
//    once.
//
// The texture rectangle is in texture pixels with its origin at the image's
// top-left. A frame may be trimmed: offsetPosition() is where the rectangle's
// bottom-left lies inside the untrimmed content box.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/sprites/CCAnimation.h"
#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/base/ccBlendFunc.h"
#include "engine/base/ccTypes.h"

class CCSpriteSheet;
class CCTexture2D;
namespace cg {
struct Image;
}

// The atlas index of a sprite that is not in an atlas.
inline constexpr std::uint32_t CCSpriteIndexNotInitialized = 0xFFFFFFFF;

// Which parts of a parent sprite's transform a child sprite in a sheet takes over.
enum {
    CC_HONOR_PARENT_TRANSFORM_TRANSLATE = 1 << 0,
    CC_HONOR_PARENT_TRANSFORM_ROTATE = 1 << 1,
    CC_HONOR_PARENT_TRANSFORM_SCALE = 1 << 2,
    CC_HONOR_PARENT_TRANSFORM_ALL = 7,
};

// What getTransformValues() returns.
struct ccTransformValues {
    CGPoint pos;
    CGPoint scale;
    float rotation = 0;
    CGPoint ap;  // anchor point in pixels
};

class CCSprite : public CCNode, public CCRGBAProtocol, public CCFlipProtocol {
public:
    CCSprite() = default;

    // ---- factories (autoreleased; null where the initialiser fails) ----
    static CCSprite* sprite();
    static CCSprite* spriteWithTexture(CCTexture2D* texture);
    static CCSprite* spriteWithTexture(CCTexture2D* texture, CGRect rect);
    static CCSprite* spriteWithFile(const std::string& filename);
    static CCSprite* spriteWithFile(const std::string& filename, CGRect rect);
    static CCSprite* spriteWithSpriteFrame(CCSpriteFrame* frame);
    static CCSprite* spriteWithSpriteFrameName(const std::string& name);
    static CCSprite* spriteWithCGImage(const cg::Image* image);
    static CCSprite* spriteWithCGImage(const cg::Image* image, const std::string& key);
    static CCSprite* spriteWithSpriteSheet(CCSpriteSheet* sheet, CGRect rect);

    // ---- initialisers (call on a fresh object; false means nil) ----
    bool init();
    bool initWithTexture(CCTexture2D* texture, CGRect rect);
    bool initWithTexture(CCTexture2D* texture);
    // False when the image cannot be loaded.
    bool initWithFile(const std::string& filename);
    bool initWithFile(const std::string& filename, CGRect rect);
    bool initWithSpriteFrame(CCSpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& name);
    // The texture is made for this sprite and not cached: an image's address
    // can be reused by the next image, so it is no key.
    bool initWithCGImage(const cg::Image* image);
    // Cached in the texture cache under `key`.
    bool initWithCGImage(const cg::Image* image, const std::string& key);
    bool initWithSpriteSheet(CCSpriteSheet* sheet, CGRect rect);

    // ---- image ----
    CCTexture2D* texture() const { return texture_.get(); }
    void setTexture(CCTexture2D* texture);
    void setTextureRect(CGRect rect);
    void setTextureRect(CGRect rect, CGSize untrimmedSize);
    CGRect textureRect() const { return rect_; }
    void updateTextureCoords(CGRect rect);
    // Change the image in place (through the shared texture cache).
    void setFile(const std::string& filename);
    void setFile(const std::string& filename, CGRect rect);

    // ---- frames and animations ----
    void setDisplayFrame(CCSpriteFrame* frame);
    void setDisplayFrame(const std::string& animationName, int frameIndex);
    // A new autoreleased frame of what the sprite shows now.
    CCSpriteFrame* displayedFrame() const;
    bool isFrameDisplayed(CCSpriteFrame* frame) const;
    void addAnimation(CCAnimation* animation);
    CCAnimation* animationByName(const std::string& name) const;
    void initAnimationDictionary() {}

    // ---- colour (CCRGBAProtocol) ----
    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }
    void setOpacityModifyRGB(bool modify) override;
    void updateColor();
    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }
    void updateBlendFunc();

    // ---- mirroring (CCFlipProtocol) ----
    bool flipX() const override { return flipX_; }
    void setFlipX(bool flip) override;
    bool flipY() const override { return flipY_; }
    void setFlipY(bool flip) override;

    // ---- rendering mode ----
    void useSelfRender();
    void useSpriteSheetRender(CCSpriteSheet* sheet);
    // Recomputes the quad in the sheet's space and writes it to the atlas.
    void updateTransform();
    ccTransformValues getTransformValues() const;
    std::uint32_t atlasIndex() const { return atlasIndex_; }
    void setAtlasIndex(std::uint32_t index) { atlasIndex_ = index; }
    CCTextureAtlas* textureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }
    CCSpriteSheet* spriteSheet() const { return spriteSheet_; }
    void setSpriteSheet(CCSpriteSheet* sheet) { spriteSheet_ = sheet; }
    bool usesSpriteSheet() const { return usesSpriteSheet_; }
    // In a sheet's atlas (not merely made for a sheet that it has not entered).
    bool isInSpriteSheet() const { return usesSpriteSheet_ && atlasIndex_ != CCSpriteIndexNotInitialized; }
    void setUsesSpriteSheet(bool uses) { usesSpriteSheet_ = uses; }
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    void setDirtyRecursively(bool dirty);
    int honorParentTransform() const { return honorParentTransform_; }
    void setHonorParentTransform(int flags) { honorParentTransform_ = flags; }
    CGPoint offsetPosition() const { return offsetPosition_; }
    const ccV3F_C4B_T2F_Quad& quad() const { return quad_; }

    // ---- CCNode ----
    void setPosition(CGPoint p) override;
    void setRotation(float degrees) override;
    void setScale(float s) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setVertexZ(float z) override;
    void setAnchorPoint(CGPoint p) override;
    void setIsRelativeAnchorPoint(bool v) override;
    void setVisible(bool v) override;
    using CCNode::addChild;
    CCNode* addChild(CCNode* child, int z, int tag) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void reorderChild(CCNode* child, int z) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw() override;
    bool drawInParentSpace(const CGAffineTransform& toParent) override;
    std::string description() const override;

protected:
    ~CCSprite() override;

    // What draw does, with the quad's corners moved by `toParent` first;
    // false for a sprite its sheet draws. For subclasses whose draw is
    // CCSprite's.
    bool drawQuadInParentSpace(const CGAffineTransform& toParent);
    void drawQuad(const ccV3F_C4B_T2F_Quad& quad);

    // Marks the sprite (and its children) dirty in sprite-sheet render.
    void markDirty();
    // Sets the self-render vertices from rect_ and offsetPosition_.
    void setSelfRenderVertices();

    CCTextureAtlas* textureAtlas_ = nullptr;  // not retained: the sheet's
    std::uint32_t atlasIndex_ = CCSpriteIndexNotInitialized;
    CCSpriteSheet* spriteSheet_ = nullptr;  // not retained
    int honorParentTransform_ = CC_HONOR_PARENT_TRANSFORM_ALL;
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    bool hasChildren_ = false;
    ccBlendFunc blendFunc_;
    ns::Ref<CCTexture2D> texture_;
    bool usesSpriteSheet_ = false;
    CGRect rect_;
    CGPoint offsetPosition_;
    CGPoint unflippedOffsetPositionFromCenter_;
    ccV3F_C4B_T2F_Quad quad_{};
    std::uint8_t opacity_ = 255;
    ccColor3B color_ = ccWHITE;
    ccColor3B colorUnmodified_ = ccWHITE;
    bool opacityModifyRGB_ = true;
    bool flipX_ = false;
    bool flipY_ = false;
    std::map<std::string, ns::Ref<CCAnimation>> animations_;
};
