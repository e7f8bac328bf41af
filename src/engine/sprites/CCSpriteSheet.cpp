/*
 * Keeps a sprite tree and its texture atlas in step, so that one atlas draw shows every sprite of
 * the sheet. Adding runs through addChild, which checks the subtree, links it as a child, picks an
 * atlas index with atlasIndexForChild and calls insertChild; insertChild puts the quads in and
 * shifts the indices of later sprites. Removing goes through removeSpriteFromAtlas before the node
 * tree lets go. The descendants array and the atlas share one order, so every step that inserts or
 * removes a quad must renumber the sprites after it; highestAtlasIndexInChild,
 * lowestAtlasIndexInChild and rebuildIndexInOrder read or restore that order. addQuadFromSprite
 * and addSpriteWithoutQuad serve sheets whose atlas holds quads that are not sprites.
 */
#include "engine/sprites/CCSpriteSheet.h"

#include <GLES/gl.h>

#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

namespace {
// The child list of a node as sprites (every child of a sheet or of a sprite
// in it is one).
CCSprite* childSprite(const CCNode* node, std::uint32_t i) {
    // No bounds check: callers keep i below childCount(node).
    return static_cast<CCSprite*>(node->children()->data()->arr[i]);
}
// A node whose child list was never made has no children.
std::uint32_t childCount(const CCNode* node) { return node->children() ? node->children()->count() : 0; }
}  // namespace

// ---- set-up ----------------------------------------------------------------------------------

CCSpriteSheet* CCSpriteSheet::spriteSheetWithTexture(CCTexture2D* texture, unsigned capacity) {
    return ns::createWith<CCSpriteSheet>(
        [&](CCSpriteSheet* sheet) { return sheet->initWithTexture(texture, capacity); });
}

CCSpriteSheet* CCSpriteSheet::spriteSheetWithFile(const std::string& filename, unsigned capacity) {
    return ns::createWith<CCSpriteSheet>([&](CCSpriteSheet* sheet) { return sheet->initWithFile(filename, capacity); });
}

bool CCSpriteSheet::initWithTexture(CCTexture2D* texture, unsigned capacity) {
    if (!CCNode::init()) return false;
    // The default blend is kept only for textures with premultiplied alpha; updateBlendFunc
    // switches to source-alpha blending for the others.
    blendFunc_ = ccBlendFunc{CC_BLEND_SRC, CC_BLEND_DST};
    CCTextureAtlas* atlas = CCTextureAtlas::textureAtlasWithTexture(texture, capacity);
    if (!atlas) return false;
    textureAtlas_ = atlas;
    updateBlendFunc();
    // Both arrays start with room for `capacity` sprites, the same number of quads the atlas was
    // made with.
    children_ = ns::adopt(ns::make<CCArray>(std::uint32_t(capacity)));
    descendants_ = ns::adopt(ns::make<CCArray>(std::uint32_t(capacity)));
    return true;
}

bool CCSpriteSheet::initWithFile(const std::string& filename, unsigned capacity) {
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    return initWithTexture(texture, capacity);
}

// The sprites may outlive the sheet (someone else may hold them): none of
// them may keep a pointer to it or to its atlas.
CCSpriteSheet::~CCSpriteSheet() {
    if (descendants_) {
        for (ns::Object* obj : *descendants_) static_cast<CCSprite*>(obj)->useSelfRender();
    }
}

std::string CCSpriteSheet::description() const {
    return ns::format("<%@ = %@ | Tag = %i>", className(), addressString(), tag_);
}

CCSprite* CCSpriteSheet::descendantAt(std::uint32_t i) const {
    return static_cast<CCSprite*>(descendants_->data()->arr[i]);
}

CCSprite* CCSpriteSheet::createSpriteWithRect(CGRect rect) {
    CCSprite* sprite = CCSprite::spriteWithTexture(texture(), rect);
    sprite->useSpriteSheetRender(this);
    return sprite;
}

void CCSpriteSheet::initSprite(CCSprite* sprite, CGRect rect) {
    NS_ASSERT(sprite != nullptr, "Argument must be non-nil");
    sprite->initWithTexture(texture(), rect);
    sprite->useSpriteSheetRender(this);
}

void CCSpriteSheet::setTexture(CCTexture2D* texture) {
    textureAtlas_->setTexture(texture);
    updateBlendFunc();
}

void CCSpriteSheet::updateBlendFunc() {
    CCTexture2D* t = texture();
    if (t && !t->hasPremultipliedAlpha()) blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

// ---- children --------------------------------------------------------------------------------

void CCSpriteSheet::checkSubtree(CCNode* node, CCTexture2D* texture, const char* notSpriteText) {
    auto* sprite = dynamic_cast<CCSprite*>(node);
    NS_ASSERT(sprite != nullptr, notSpriteText);
    NS_ASSERT(sprite->texture() && texture && sprite->texture()->name() == texture->name(),
              "CCSprite is not using the same texture id");
    if (CCArray* children = node->children())
        for (ns::Object* child : *children) checkSubtree(static_cast<CCNode*>(child), texture, notSpriteText);
}

CCNode* CCSpriteSheet::addChild(CCNode* child, int z, int tag) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    // The whole subtree is checked, because insertChild puts every sprite below the child into the
    // atlas as well.
    checkSubtree(child, "CCSpriteSheet only supports CCSprites as children");
    auto* sprite = static_cast<CCSprite*>(child);
    // The node tree is linked first: atlasIndexForChild needs the sprite among its parent's
    // children to find its neighbours.
    CCNode::addChild(child, z, tag);
    insertChild(sprite, atlasIndexForChild(sprite, z));
    return this;
}

void CCSpriteSheet::removeChild(CCNode* child, bool cleanup) {
    if (!child) return;
    NS_ASSERT(children_ && children_->containsObject(child),
              "CCSpriteSheet doesn't contain the sprite. Can't remove it");
    // Held: leaving the atlas and the child list may release it.
    ns::Ref<CCNode> hold(child);
    // The quads go first, while the sprite is still a child, so the removal walks the subtree as
    // it was added.
    removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    CCNode::removeChild(child, cleanup);
}

void CCSpriteSheet::removeChildAtIndex(std::uint32_t index, bool cleanup) {
    NS_ASSERT(children_ && index < children_->count(), "Invalid index. Out of bounds");
    removeChild(static_cast<CCNode*>(children_->objectAtIndex(index)), cleanup);
}

void CCSpriteSheet::reorderChild(CCNode* child, int z) {
    NS_ASSERT(child != nullptr, "Child must be non-nil");
    NS_ASSERT(children_ && children_->containsObject(child), "Child doesn't belong to Sprite");
    // Same z: nothing moves. Otherwise the sprite and its subtree leave the atlas and come back at
    // the index for the new z, which also renumbers everything between.
    if (z == child->zOrder()) return;
    ns::Ref<CCNode> hold(child);
    removeChild(child, false);
    addChild(child, z);
}

// Every sprite of the sheet, grandchildren included, goes back to self
// render: none keeps a pointer to this sheet or its atlas.
void CCSpriteSheet::removeAllChildrenWithCleanup(bool cleanup) {
    // Sprites are switched back to self render before the node tree releases them, while the
    // descendants array still holds each one.
    if (descendants_) {
        for (ns::Object* obj : *descendants_) static_cast<CCSprite*>(obj)->useSelfRender();
    }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    if (descendants_) descendants_->removeAllObjects();
    // The atlas is emptied last, so no quad is left for a sprite that is no longer a descendant.
    textureAtlas_->removeAllQuads();
}

// ---- index bookkeeping -----------------------------------------------------------------------

// The last quad of the sprite's subtree in drawing order: the sprite itself
// unless its last child is drawn after it (z-order zero or more).
std::uint32_t CCSpriteSheet::highestAtlasIndexInChild(CCSprite* sprite) {
    const std::uint32_t n = childCount(sprite);
    // Example: sprite A at index 3 with children B (z -1) and C (z 2, index 5, no children) gives
    // 5; if the last child had negative z, every child would come before A and A's 3 would be the
    // answer.
    if (n == 0 || childSprite(sprite, n - 1)->zOrder() < 0) return sprite->atlasIndex();
    return highestAtlasIndexInChild(childSprite(sprite, n - 1));
}

// The first quad of the sprite's subtree: the sprite itself unless its first
// child is drawn before it (negative z-order).
std::uint32_t CCSpriteSheet::lowestAtlasIndexInChild(CCSprite* sprite) {
    // Recurses into the first child only while it is drawn before its parent, down to the
    // subtree's first quad.
    if (childCount(sprite) == 0 || childSprite(sprite, 0)->zOrder() >= 0) return sprite->atlasIndex();
    return lowestAtlasIndexInChild(childSprite(sprite, 0));
}

std::uint32_t CCSpriteSheet::atlasIndexForChild(CCSprite* sprite, int z) {
    CCNode* parent = sprite->parent();
    NS_ASSERT(parent != nullptr && parent->children(), "Child doesn't belong to Sprite");
    CCArray* brothers = parent->children();
    const std::uint32_t i = brothers->indexOfObject(sprite);
    NS_ASSERT(i != NSNotFound, "Child doesn't belong to Sprite");
    // The sibling just before the sprite; its subtree's last quad is the usual place to insert
    // after.
    CCSprite* previous = i > 0 ? childSprite(parent, i - 1) : nullptr;

    // Direct children of the sheet follow the whole subtree of the sibling before them: if sibling
    // A's subtree ends at 2, the next child gets 3.
    if (parent == this) return i == 0 ? 0 : highestAtlasIndexInChild(previous) + 1;

    auto* p = static_cast<CCSprite*>(parent);
    if (i == 0) {
        // The first child drawn after its parent goes right after it: parent at 4 gives 5.
        if (z >= 0) return p->atlasIndex() + 1;
        // First of the children drawn before the parent: before the subtree
        // of the next one when that is already in the atlas, else just
        // before the parent.
        if (i + 1 < brothers->count()) {
            CCSprite* next = childSprite(parent, i + 1);
            if (next->zOrder() < 0 && next->atlasIndex() != CCSpriteIndexNotInitialized)
                return lowestAtlasIndexInChild(next);
        }
        return p->atlasIndex();
    }
    // When the previous sibling is drawn on the same side of the parent, the sprite follows that
    // sibling's subtree.
    if ((previous->zOrder() < 0 && z < 0) || (previous->zOrder() >= 0 && z >= 0))
        return highestAtlasIndexInChild(previous) + 1;
    // Otherwise the previous sibling lies before the parent and the sprite is the first after it.
    return p->atlasIndex() + 1;
}

std::uint32_t CCSpriteSheet::rebuildIndexInOrder(CCNode* node, std::uint32_t index) {
    const std::uint32_t n = childCount(node);
    std::uint32_t i = 0;
    // Children of negative z first, then the node itself, then the rest: for a sheet with child A
    // whose children are B (z -1) and C (z 1), B gets 0, A 1, C 2 and the call returns 3.
    for (; i < n && childSprite(node, i)->zOrder() < 0; ++i) index = rebuildIndexInOrder(childSprite(node, i), index);
    // The sheet has no quad of its own and takes no index.
    if (node != this) {
        static_cast<CCSprite*>(node)->setAtlasIndex(index);
        ++index;
    }
    for (; i < n; ++i) index = rebuildIndexInOrder(childSprite(node, i), index);
    return index;
}

void CCSpriteSheet::increaseAtlasCapacity() {
    // Grows by at least one at every size: 0 becomes 1, 1 becomes 2, 2 becomes 4.
    const unsigned quantity = (textureAtlas_->capacity() + 1) * 4 / 3;
    if (!textureAtlas_->resizeCapacity(quantity))
        NS_ASSERT(false, "XXX: SpriteSheet#increaseAtlasCapacity SHALL handle this assert");
}

void CCSpriteSheet::addQuadFromSprite(CCNode* node, std::uint32_t index) {
    NS_ASSERT(node != nullptr, "Argument must be non-nil");
    auto* sprite = dynamic_cast<CCSprite*>(node);
    NS_ASSERT(sprite != nullptr, "CCSpriteSheet only supports CCSprites as children");
    // Each pass adds at least one slot, so the loop ends once the index fits and a slot is free.
    while (index >= textureAtlas_->capacity() || textureAtlas_->capacity() == textureAtlas_->totalQuads())
        increaseAtlasCapacity();
    sprite->useSpriteSheetRender(this);
    sprite->setAtlasIndex(index);
    textureAtlas_->insertQuad(&sprite->quad(), index);
    // Marked dirty and transformed at once so the new quad holds the sprite's real corners before
    // the next draw.
    sprite->setDirty(true);
    sprite->updateTransform();
}

void CCSpriteSheet::addSpriteWithoutQuad(CCNode* node, std::uint32_t index, int tag) {
    NS_ASSERT(node != nullptr, "Argument must be non-nil");
    auto* sprite = dynamic_cast<CCSprite*>(node);
    NS_ASSERT(sprite != nullptr, "CCSpriteSheet only supports CCSprites as children");
    sprite->setAtlasIndex(index);
    const std::uint32_t count = descendants_->count();
    std::uint32_t i = 0;
    while (i < count && descendantAt(i)->atlasIndex() < index) ++i;
    descendants_->insertObject(sprite, i);
    // The atlas index doubles as the child's z-order here.
    CCNode::addChild(sprite, int(index), tag);
}

void CCSpriteSheet::insertChild(CCSprite* sprite, std::uint32_t index) {
    NS_ASSERT(index <= descendants_->count(), "Invalid index. Out of bounds");
    sprite->useSpriteSheetRender(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);

    // One growth is enough for a single quad, since increaseAtlasCapacity always adds at least one
    // slot.
    if (textureAtlas_->totalQuads() == textureAtlas_->capacity()) increaseAtlasCapacity();
    textureAtlas_->insertQuad(&sprite->quad(), index);

    descendants_->insertObject(sprite, index);
    const std::uint32_t count = descendants_->count();
    // Every sprite after the insertion point moves up one slot, keeping position and atlas index
    // equal; a negative-z child inserted at its parent's index 4 takes 4 and pushes the parent to
    // 5.
    for (std::uint32_t i = index + 1; i < count; ++i) {
        CCSprite* later = descendantAt(i);
        later->setAtlasIndex(later->atlasIndex() + 1);
    }

    const std::uint32_t n = childCount(sprite);
    // Children go in one by one in child order, so each child's index is computed after its parent
    // and earlier siblings are already placed.
    for (std::uint32_t i = 0; i < n; ++i) {
        CCSprite* child = childSprite(sprite, i);
        insertChild(child, atlasIndexForChild(child, child->zOrder()));
    }
}

void CCSpriteSheet::removeSpriteFromAtlas(CCSprite* sprite) {
    // Held: dropping it from the descendants may release it.
    ns::Ref<CCSprite> hold(sprite);
    const std::uint32_t position = descendants_->indexOfObject(sprite);
    // A sprite that is not a descendant still goes back to self render and has its children
    // handled.
    if (position != NSNotFound) {
        // The sprite's own quad: in a plain sheet that is its position among
        // the descendants; a tile-map layer holds quads of no sprite as well.
        textureAtlas_->removeQuadAtIndex(sprite->atlasIndex());
        descendants_->removeObjectAtIndex(position);
        const std::uint32_t count = descendants_->count();
        // Sprites after the removed one move down one slot to close the gap.
        for (std::uint32_t i = position; i < count; ++i) {
            CCSprite* later = descendantAt(i);
            later->setAtlasIndex(later->atlasIndex() - 1);
        }
    }
    sprite->useSelfRender();

    const std::uint32_t n = childCount(sprite);
    // The children stay children of the sprite; only their quads leave the atlas.
    for (std::uint32_t i = 0; i < n; ++i) removeSpriteFromAtlas(childSprite(sprite, i));
}

// ---- drawing ---------------------------------------------------------------------------------

void CCSpriteSheet::draw() {
    if (textureAtlas_->totalQuads() == 0) return;
    const std::uint32_t count = descendants_->count();
    for (std::uint32_t i = 0; i < count; ++i) {
        CCSprite* sprite = descendantAt(i);
        // Only sprites that changed since the last draw rewrite their quads.
        if (sprite->dirty()) sprite->updateTransform();
    }

    const bool newBlend = blendFunc_.src != CC_BLEND_SRC || blendFunc_.dst != CC_BLEND_DST;
    // The blend state is changed only for a non-default blend, and restored after the draw so
    // later nodes see the default.
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawQuads();
    if (newBlend) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
}

void CCSpriteSheet::visit() {
    if (!visible_) return;
    glPushMatrix();
    ns::Ref<CCGridBase> grid = grid_;
    const bool gridActive = grid && grid->active();
    // Its grid's end of the walk needs it, whatever its draw does.
    ns::Ref<CCSpriteSheet> self = gridActive ? ns::Ref<CCSpriteSheet>(this) : nullptr;
    if (gridActive) {
        grid->beforeDraw();
        transformAncestors();
    }
    transform();
    // Children are not visited one by one: draw() renders every descendant from the atlas in one
    // call.
    draw();
    if (gridActive) grid->afterDraw(this);
    glPopMatrix();
}
