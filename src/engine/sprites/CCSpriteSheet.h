// CCSpriteSheet: a batch node. Its children, and their children to any
// depth, are sprites of the sheet's one texture; the sheet draws all of them
// with one call from its texture atlas.
//
// The atlas is kept in drawing order: a depth-first walk in which a sprite's
// children of negative z-order come before it and the others after it.
// `descendants()` holds every sprite of the sheet in that order; the sprite
// at position i has atlas index i and its quad in atlas slot i.
//
// The atlas grows by a third (plus a little) when full: 29 -> 40 -> 54 ...
#pragma once

#include <cstdint>
#include <string>

#include "engine/nodes/CCNode.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/base/ccBlendFunc.h"

class CCSprite;
class CCTexture2D;

inline constexpr unsigned kCCSpriteSheetDefaultCapacity = 29;

class CCSpriteSheet : public CCNode {
public:
    CCSpriteSheet() = default;

    // Autoreleased; null when the texture is missing or cannot be loaded.
    static CCSpriteSheet* spriteSheetWithTexture(CCTexture2D* texture,
                                                 unsigned capacity = kCCSpriteSheetDefaultCapacity);
    static CCSpriteSheet* spriteSheetWithFile(const std::string& filename,
                                              unsigned capacity = kCCSpriteSheetDefaultCapacity);
    // False (nil) for a null texture or a capacity the atlas refuses.
    bool initWithTexture(CCTexture2D* texture, unsigned capacity);
    // The texture from the shared texture cache; false when it cannot be loaded.
    bool initWithFile(const std::string& filename, unsigned capacity);

    // An autoreleased sprite of the sheet's texture, in sprite-sheet render
    // with this sheet but not yet a child.
    CCSprite* createSpriteWithRect(CGRect rect);
    // Initialises the given (fresh) sprite the same way.
    void initSprite(CCSprite* sprite, CGRect rect);

    // ---- CCNode ----
    using CCNode::addChild;
    CCNode* addChild(CCNode* child, int z, int tag) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeChildAtIndex(std::uint32_t index, bool cleanup);
    void reorderChild(CCNode* child, int z) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit() override;
    void draw() override;
    std::string description() const override;

    // ---- index bookkeeping ----
    // The atlas index for `sprite` (already among its parent's children) at z.
    std::uint32_t atlasIndexForChild(CCSprite* sprite, int z);
    std::uint32_t highestAtlasIndexInChild(CCSprite* sprite);
    std::uint32_t lowestAtlasIndexInChild(CCSprite* sprite);
    // Renumbers the subtree of `node` in drawing order from `index`; returns
    // the next free index. With the sheet and 0 it renumbers everything.
    std::uint32_t rebuildIndexInOrder(CCNode* node, std::uint32_t index);
    // Puts the sprite (and its subtree) into the atlas at `index`.
    void insertChild(CCSprite* sprite, std::uint32_t index);
    // Takes the sprite (and its subtree) out of the atlas, back to self render.
    void removeSpriteFromAtlas(CCSprite* sprite);
    void increaseAtlasCapacity();
    // For sheets whose atlas holds more quads than sprites (tile-map layers):
    // puts the sprite's quad into the atlas at `index` (growing the atlas
    // until the index fits and a quad is free) and writes its transform; the
    // sprite renders through this sheet but does not become a child.
    void addQuadFromSprite(CCNode* sprite, std::uint32_t index);
    // Makes the sprite a child (tag `tag`) that reuses the quad already at
    // `index`: it takes that atlas index and its place among the
    // descendants (before the first whose index is not below it).
    void addSpriteWithoutQuad(CCNode* sprite, std::uint32_t index, int tag);
    // Fails `notSpriteText` unless `node` and everything below it are sprites,
    // and "CCSprite is not using the same texture id" unless they all show
    // `texture` (the sheet's, for the member form).
    static void checkSubtree(CCNode* node, CCTexture2D* texture, const char* notSpriteText);
    void checkSubtree(CCNode* node, const char* notSpriteText) const {
        checkSubtree(node, texture(), notSpriteText);
    }

    // ---- texture and blending ----
    CCTexture2D* texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }
    void setTexture(CCTexture2D* texture);
    void updateBlendFunc();
    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }
    CCTextureAtlas* textureAtlas() const { return textureAtlas_.get(); }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }
    CCArray* descendants() const { return descendants_.get(); }

protected:
    ~CCSpriteSheet() override;

    ns::Ref<CCTextureAtlas> textureAtlas_;
    ccBlendFunc blendFunc_;
    ns::Ref<CCArray> descendants_;

private:
    CCSprite* descendantAt(std::uint32_t i) const;
};
