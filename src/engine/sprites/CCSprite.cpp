/*
 * Implements a sprite node that shows one rectangle of a texture through a four-corner quad of
 * positions, colours and texture coordinates. Every factory runs one initialiser, and every
 * initialiser passes through init, which resets state and picks self render, and initWithTexture,
 * which then sets texture and rectangle. setTextureRect, the flip setters and setDisplayFrame
 * recompute texture coordinates and offset, and in self render also the vertices. In sheet render,
 * transform and visibility setters only mark the sprite dirty and updateTransform later writes the
 * quad into the sheet's atlas; in self render draw passes the quad to GL directly.
 */
#include "engine/sprites/CCSprite.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstddef>
#include <typeinfo>

#include "engine/sprites/CCAnimation.h"
#include "engine/sprites/CCSpriteFrame.h"
#include "engine/sprites/CCSpriteFrameCache.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

namespace {

// Degrees to radians with the sign reversed (node rotations turn clockwise).
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

// ---- factories -------------------------------------------------------------------------------

CCSprite* CCSprite::sprite() { return ns::create<CCSprite>(); }
// Each factory hands the new object to one initialiser; the header states that a failing
// initialiser yields null.
CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithTexture(texture); });
}
CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture, CGRect rect) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithTexture(texture, rect); });
}
CCSprite* CCSprite::spriteWithFile(const std::string& filename) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithFile(filename); });
}
CCSprite* CCSprite::spriteWithFile(const std::string& filename, CGRect rect) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithFile(filename, rect); });
}
CCSprite* CCSprite::spriteWithSpriteFrame(CCSpriteFrame* frame) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithSpriteFrame(frame); });
}
CCSprite* CCSprite::spriteWithSpriteFrameName(const std::string& name) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithSpriteFrameName(name); });
}
CCSprite* CCSprite::spriteWithCGImage(const cg::Image* image) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithCGImage(image); });
}
CCSprite* CCSprite::spriteWithCGImage(const cg::Image* image, const std::string& key) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithCGImage(image, key); });
}
CCSprite* CCSprite::spriteWithSpriteSheet(CCSpriteSheet* sheet, CGRect rect) {
    return ns::createWith<CCSprite>([&](CCSprite* s) { return s->initWithSpriteSheet(sheet, rect); });
}

// ---- set-up ----------------------------------------------------------------------------------

bool CCSprite::init() {
    // Order matters below: useSelfRender clears usesSpriteSheet_ before setTexture, whose
    // assertion requires self render.
    if (!CCNode::init()) return false;
    dirty_ = recursiveDirty_ = false;
    useSelfRender();

    // setTexture(nullptr) further down runs updateBlendFunc, which with no texture picks SRC_ALPHA
    // blending and turns opacityModifyRGB off; these values are the state it starts from.
    opacityModifyRGB_ = true;
    opacity_ = 255;
    color_ = colorUnmodified_ = ccWHITE;
    blendFunc_ = ccBlendFunc{CC_BLEND_SRC, CC_BLEND_DST};
    setTexture(nullptr);

    // The quad is zeroed before the white corner colours are written, and
    // setTextureRect(CGRectZero) last gives a zero content size and zero-area vertices.
    quad_ = ccV3F_C4B_T2F_Quad{};
    flipX_ = flipY_ = false;
    animations_.clear();
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    offsetPosition_ = CGPointZero;
    honorParentTransform_ = CC_HONOR_PARENT_TRANSFORM_ALL;
    hasChildren_ = false;

    const _ccColor4B white{255, 255, 255, 255};
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = white;
    setTextureRect(CGRectZero);
    return true;
}

// Runs init first, so a sprite re-initialised this way returns to self render before the texture
// is set.
bool CCSprite::initWithTexture(CCTexture2D* texture, CGRect rect) {
    NS_ASSERT(texture != nullptr, "Invalid texture for sprite");
    if (!init()) return false;
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

bool CCSprite::initWithTexture(CCTexture2D* texture) {
    NS_ASSERT(texture != nullptr, "Invalid texture for sprite");
    // The rectangle covers the whole image, sized from the texture's content size, not its pixel
    // size.
    CGSize size = texture->contentSize();
    return initWithTexture(texture, CGRectMake(0, 0, size.width, size.height));
}

bool CCSprite::initWithFile(const std::string& filename) {
    NS_ASSERT(!filename.empty(), "Invalid filename for sprite");
    // The shared cache loads the file or returns the texture already loaded for it; a null result
    // makes the initialiser fail.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture);
}

bool CCSprite::initWithFile(const std::string& filename, CGRect rect) {
    NS_ASSERT(!filename.empty(), "Invalid filename for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
    NS_ASSERT(frame != nullptr, "Invalid spriteFrame for sprite");
    // initWithTexture uses only the frame's rectangle; setDisplayFrame then applies the trim
    // offset and the untrimmed size, so a trimmed frame gets its full content box.
    if (!initWithTexture(frame->texture(), frame->rect())) return false;
    setDisplayFrame(frame);
    return true;
}

bool CCSprite::initWithSpriteFrameName(const std::string& name) {
    NS_ASSERT(!name.empty(), "Invalid spriteFrameName for sprite");
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    return initWithSpriteFrame(frame);
}

bool CCSprite::initWithCGImage(const cg::Image* image) {
    NS_ASSERT(image != nullptr, "Invalid CGImageRef for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addCGImage(image, "");
    if (!texture) return false;
    return initWithTexture(texture);
}

bool CCSprite::initWithCGImage(const cg::Image* image, const std::string& key) {
    NS_ASSERT(image != nullptr, "Invalid CGImageRef for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addCGImage(image, key);
    if (!texture) return false;
    return initWithTexture(texture);
}

bool CCSprite::initWithSpriteSheet(CCSpriteSheet* sheet, CGRect rect) {
    NS_ASSERT(sheet != nullptr, "Invalid spriteSheet for sprite");
    // Switching to sheet render only after initWithTexture keeps setTexture's self-render
    // assertion satisfied; the atlas index stays unset until the sheet inserts the sprite.
    if (!initWithTexture(sheet->texture(), rect)) return false;
    useSpriteSheetRender(sheet);
    return true;
}

CCSprite::~CCSprite() {
    texture_ = nullptr;
    animations_.clear();
}

std::string CCSprite::description() const {
    return ns::format("<%@ = %@ | Rect = (%.2f,%.2f,%.2f,%.2f) | tag = %i | atlasIndex = %i>", className(),
                      addressString(), rect_.origin.x, rect_.origin.y, rect_.size.width, rect_.size.height, tag_,
                      int(atlasIndex_));
}

// ---- rendering mode --------------------------------------------------------------------------

void CCSprite::setSelfRenderVertices() {
    // Vertices in node space: the rectangle sits at offsetPosition_, e.g. offset (25,17) and a
    // 60x40 rect give corners from (25,17) to (85,57), all at z 0.
    const float x1 = offsetPosition_.x, y1 = offsetPosition_.y;
    const float x2 = x1 + rect_.size.width, y2 = y1 + rect_.size.height;
    quad_.bl.vertices = _ccVertex3F{x1, y1, 0};
    quad_.br.vertices = _ccVertex3F{x2, y1, 0};
    quad_.tl.vertices = _ccVertex3F{x1, y2, 0};
    quad_.tr.vertices = _ccVertex3F{x2, y2, 0};
}

void CCSprite::useSelfRender() {
    // Drops every link to a sheet; isInSpriteSheet is false from here on.
    atlasIndex_ = CCSpriteIndexNotInitialized;
    usesSpriteSheet_ = false;
    textureAtlas_ = nullptr;
    spriteSheet_ = nullptr;
    dirty_ = recursiveDirty_ = false;
    setSelfRenderVertices();
}

void CCSprite::useSpriteSheetRender(CCSpriteSheet* sheet) {
    // The atlas index is left as it is; the sheet assigns it when it inserts the sprite, and until
    // then isInSpriteSheet is false.
    usesSpriteSheet_ = true;
    textureAtlas_ = sheet->textureAtlas();
    spriteSheet_ = sheet;
}

// ---- image -----------------------------------------------------------------------------------

void CCSprite::setTexture(CCTexture2D* texture) {
    // In sheet render the atlas's texture is what gets drawn, so a per-sprite texture change is
    // refused.
    NS_ASSERT(!usesSpriteSheet_, "CCSprite: setTexture doesn't work when the sprite is rendered using a CCSpriteSheet");
    texture_ = texture;
    updateBlendFunc();
}

void CCSprite::updateBlendFunc() {
    NS_ASSERT(!usesSpriteSheet_,
              "CCSprite: updateBlendFunc doesn't work when the sprite is rendered using a CCSpriteSheet");
    // Premultiplied textures need GL_ONE source blending and colours scaled by opacity, so
    // opacity-modifies-RGB is switched on with it; a null texture takes the straight-alpha branch.
    if (texture_ && texture_->hasPremultipliedAlpha()) {
        blendFunc_ = ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    } else {
        blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
}

// Untrimmed case: the content size equals the rectangle's size.
void CCSprite::setTextureRect(CGRect rect) { setTextureRect(rect, rect.size); }

void CCSprite::setTextureRect(CGRect rect, CGSize untrimmedSize) {
    rect_ = rect;
    // The node's content size is the untrimmed size, so anchor and bounds refer to the whole
    // picture, not the trimmed rectangle.
    setContentSize(untrimmedSize);
    updateTextureCoords(rect);

    // The trimmed rectangle is centred in the untrimmed box and then moved by the frame's offset
    // from centre, mirrored per flip axis. Example: untrimmed 100x80, rect 60x40, offset (5,-3)
    // gives (20+5, 20-3) = (25,17); with flipX it becomes (15,17).
    CGPoint relative = unflippedOffsetPositionFromCenter_;
    if (flipX_) relative.x = -relative.x;
    if (flipY_) relative.y = -relative.y;
    offsetPosition_.x = (untrimmedSize.width - rect.size.width) / 2 + relative.x;
    offsetPosition_.y = (untrimmedSize.height - rect.size.height) / 2 + relative.y;

    // In a sheet the vertices depend on the whole transform chain, so the sheet recomputes them
    // through updateTransform.
    if (usesSpriteSheet_)
        dirty_ = true;
    else
        setSelfRenderVertices();
}

void CCSprite::updateTextureCoords(CGRect rect) {
    // With no texture, or one of zero pixel width or height, all coordinates stay 0 and no
    // division by zero occurs.
    float left = 0, right = 0, top = 0, bottom = 0;
    if (texture_ && texture_->pixelsWide() && texture_->pixelsHigh()) {
        const float w = float(texture_->pixelsWide()), h = float(texture_->pixelsHigh());
        // Pixel rectangle to 0..1 fractions: in a 256-pixel-wide texture, x 64 and width 32 give
        // left 0.25 and right 0.375.
        left = rect.origin.x / w;
        right = (rect.origin.x + rect.size.width) / w;
        // The rectangle's origin is at the image's top, so top comes from origin.y and bottom from
        // origin.y plus height.
        top = rect.origin.y / h;
        bottom = (rect.origin.y + rect.size.height) / h;
    }
    // Mirroring swaps the coordinates, not the vertices, so the quad's corners stay in place.
    if (flipX_) std::swap(left, right);
    if (flipY_) std::swap(top, bottom);
    quad_.bl.texCoords = _ccTex2F{left, bottom};
    quad_.br.texCoords = _ccTex2F{right, bottom};
    quad_.tl.texCoords = _ccTex2F{left, top};
    quad_.tr.texCoords = _ccTex2F{right, top};
}

void CCSprite::setFile(const std::string& filename) {
    NS_ASSERT(!filename.empty(), "Invalid filename for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    // Unlike initWithFile, a failed load here is an assertion rather than a false result.
    NS_ASSERT(texture != nullptr, "Texture not found for sprite");
    setTexture(texture);
    CGSize size = texture->contentSize();
    // The old rectangle is dropped: the new image is shown whole.
    setTextureRect(CGRectMake(0, 0, size.width, size.height));
}

void CCSprite::setFile(const std::string& filename, CGRect rect) {
    NS_ASSERT(!filename.empty(), "Invalid filename for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    NS_ASSERT(texture != nullptr, "Texture not found for sprite");
    setTexture(texture);
    setTextureRect(rect);
}

// ---- mirroring -------------------------------------------------------------------------------

// The content box keeps its size: a trimmed frame stays in place, mirrored
// about the centre of its untrimmed picture.
void CCSprite::setFlipX(bool flip) {
    // Re-applying the current rectangle and content size recomputes both the swapped texture
    // coordinates and the mirrored offset.
    if (flipX_ == flip) return;
    flipX_ = flip;
    setTextureRect(rect_, contentSize_);
}

void CCSprite::setFlipY(bool flip) {
    if (flipY_ == flip) return;
    flipY_ = flip;
    setTextureRect(rect_, contentSize_);
}

// ---- colour ----------------------------------------------------------------------------------

void CCSprite::updateColor() {
    // All four corners share one colour; opacity goes into alpha.
    const _ccColor4B c{color_.r, color_.g, color_.b, opacity_};
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = c;
    if (usesSpriteSheet_) {
        // An atlas slot is rewritten at once; a sheet sprite without a slot yet is marked dirty so
        // its colour reaches the atlas when the sheet next updates it.
        if (atlasIndex_ != CCSpriteIndexNotInitialized && textureAtlas_)
            textureAtlas_->updateQuad(&quad_, atlasIndex_);
        else
            dirty_ = recursiveDirty_ = true;
    }
}

// With opacity modifying RGB, color_ holds the premultiplied values, so the colour as set is
// returned instead.
ccColor3B CCSprite::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCSprite::setColor(ccColor3B color) {
    // colorUnmodified_ always keeps the value given; color_ is scaled by opacity when
    // opacityModifyRGB_ is set. Example: red 200 at opacity 128 gives 200*128/255 = 100.
    color_ = colorUnmodified_ = color;
    if (opacityModifyRGB_) {
        color_.r = std::uint8_t(color.r * opacity_ / 255);
        color_.g = std::uint8_t(color.g * opacity_ / 255);
        color_.b = std::uint8_t(color.b * opacity_ / 255);
    }
    updateColor();
}

void CCSprite::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    // setColor rescales the stored unmodified colour with the new opacity; updateColor then writes
    // the new alpha.
    if (opacityModifyRGB_) setColor(colorUnmodified_);
    updateColor();
}

void CCSprite::setOpacityModifyRGB(bool modify) {
    // The colour is read before the flag changes, so it is the colour as set; setColor then
    // re-applies it under the new mode, e.g. 200 at opacity 128 goes back from 100 to 200 when
    // switched off.
    ccColor3B old = color();
    opacityModifyRGB_ = modify;
    setColor(old);
}

// ---- frames and animations -------------------------------------------------------------------

void CCSprite::setDisplayFrame(CCSpriteFrame* frame) {
    NS_ASSERT(frame != nullptr, "Invalid spriteFrame for sprite");
    // Taken before setTextureRect, which reads it to place a trimmed frame.
    unflippedOffsetPositionFromCenter_ = frame->offset();
    CCTexture2D* newTexture = frame->texture();
    // The texture is replaced only when its GL name differs, or either side is null, avoiding a
    // redundant updateBlendFunc when frames share a texture.
    if (!texture_ || !newTexture || newTexture->name() != texture_->name()) setTexture(newTexture);
    setTextureRect(frame->rect(), frame->originalSize());
}

void CCSprite::setDisplayFrame(const std::string& animationName, int frameIndex) {
    CCAnimation* animation = animationByName(animationName);
    // A missing animation or a negative index gives a null frame, which the assertion below
    // rejects.
    CCSpriteFrame* frame =
        animation && frameIndex >= 0 ? animation->frameAtIndex(std::uint32_t(frameIndex)) : nullptr;
    NS_ASSERT(frame != nullptr, "CCSprite#setDisplayFrame. Invalid frame");
    setDisplayFrame(frame);
}

// The frame keeps the trim offset and the untrimmed size, so that showing it
// again (as CCAnimate does when it restores the original frame) puts the
// picture back exactly where it was.
CCSpriteFrame* CCSprite::displayedFrame() const {
    return CCSpriteFrame::frameWithTexture(texture_.get(), rect_, unflippedOffsetPositionFromCenter_, contentSize_);
}

bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame) const {
    if (!frame) return false;
    // A null texture counts as name 0 on either side. The untrimmed size is not compared.
    const GLuint mine = texture_ ? texture_->name() : 0;
    const GLuint theirs = frame->texture() ? frame->texture()->name() : 0;
    return CGRectEqualToRect(frame->rect(), rect_) && mine == theirs &&
           CGPointEqualToPoint(frame->offset(), unflippedOffsetPositionFromCenter_);
}

void CCSprite::addAnimation(CCAnimation* animation) {
    NS_ASSERT(animation != nullptr, "Argument must be non-nil");
    // A later animation with the same name replaces the earlier one.
    animations_[animation->name()] = animation;
}

CCAnimation* CCSprite::animationByName(const std::string& name) const {
    NS_ASSERT(!name.empty(), "animationName parameter must be non nil");
    auto it = animations_.find(name);
    // Null when no animation has that name.
    return it == animations_.end() ? nullptr : it->second.get();
}

// ---- dirty marking ---------------------------------------------------------------------------

void CCSprite::markDirty() {
    // recursiveDirty_ stops repeated setter calls within one update from walking the subtree
    // again; self-render sprites are never marked.
    if (usesSpriteSheet_ && !recursiveDirty_) {
        dirty_ = recursiveDirty_ = true;
        if (hasChildren_) setDirtyRecursively(true);
    }
}

void CCSprite::setDirtyRecursively(bool dirty) {
    dirty_ = recursiveDirty_ = dirty;
    // Children that are not CCSprites are skipped by the dynamic_cast.
    if (!children_) return;
    for (ns::Object* child : *children_)
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) sprite->setDirtyRecursively(true);
}

void CCSprite::setPosition(CGPoint p) {
    // The base setter runs first so that the values updateTransform reads later are already the
    // new ones; the same holds for each setter below.
    CCNode::setPosition(p);
    markDirty();
}

void CCSprite::setRotation(float degrees) {
    CCNode::setRotation(degrees);
    markDirty();
}

void CCSprite::setScale(float s) {
    CCNode::setScale(s);
    markDirty();
}

void CCSprite::setScaleX(float s) {
    CCNode::setScaleX(s);
    markDirty();
}

void CCSprite::setScaleY(float s) {
    CCNode::setScaleY(s);
    markDirty();
}

void CCSprite::setVertexZ(float z) {
    CCNode::setVertexZ(z);
    markDirty();
}

void CCSprite::setAnchorPoint(CGPoint p) {
    CCNode::setAnchorPoint(p);
    markDirty();
}

void CCSprite::setIsRelativeAnchorPoint(bool v) {
    // updateTransform ignores this setting, so it is refused in sheet render.
    NS_ASSERT(!usesSpriteSheet_, "relativeTransformAnchor is invalid in CCSprite");
    CCNode::setIsRelativeAnchorPoint(v);
}

// In a sheet the children are drawn by the sheet whatever their parent's
// visibility, so the parent passes its visibility on to them; it does so
// also when it is already marked dirty this frame.
void CCSprite::setVisible(bool v) {
    // Unchanged visibility returns early, so no child is touched.
    if (v == visible_) return;
    CCNode::setVisible(v);
    if (!usesSpriteSheet_) return;
    if (!recursiveDirty_) dirty_ = recursiveDirty_ = true;
    if (!children_) return;
    // A snapshot is iterated because each child's setVisible may change the children collection.
    for (ns::Object* child : children_->snapshot()) static_cast<CCNode*>(child)->setVisible(v);
}

// ---- sheet transform -------------------------------------------------------------------------

ccTransformValues CCSprite::getTransformValues() const {
    ccTransformValues tv;
    tv.pos = position_;
    tv.scale = CGPointMake(scaleX_, scaleY_);
    tv.rotation = rotation_;
    // The anchor is given in pixels, as updateTransform subtracts it directly from positions.
    tv.ap = anchorPointInPixels_;
    return tv;
}

void CCSprite::updateTransform() {
    NS_ASSERT(usesSpriteSheet_, "updateTransform is only valid when CCSprite is being renderd using an CCSpriteSheet");
    NS_ASSERT(textureAtlas_ != nullptr && atlasIndex_ != CCSpriteIndexNotInitialized,
              "updateTransform is only valid when CCSprite is being renderd using an CCSpriteSheet");

    // A hidden sprite's slot stays in the atlas; collapsing all corners to the origin leaves a
    // zero-area quad, so the sheet's single draw shows nothing for it.
    if (!visible_) {
        quad_.bl.vertices = quad_.br.vertices = quad_.tl.vertices = quad_.tr.vertices = _ccVertex3F{0, 0, 0};
        textureAtlas_->updateQuad(&quad_, atlasIndex_);
        dirty_ = recursiveDirty_ = false;
        return;
    }

    CGAffineTransform matrix;
    // Direct child of the sheet (or no parent): translate to position, rotate, scale, then shift
    // by the anchor. Example: scale 2, no rotation, position (100,50), anchor (10,10) gives tx,ty
    // = (80,30), so the anchor point lands on (100,50).
    if (!parent_ || parent_ == static_cast<CCNode*>(spriteSheet_)) {
        // Negated because node rotations turn clockwise while the matrix rotates
        // counter-clockwise.
        const float radians = -rotation_ * kDegreesToRadians;
        const float c = std::cos(radians), s = std::sin(radians);
        matrix = CGAffineTransformMake(c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, position_.x, position_.y);
        matrix = CGAffineTransformTranslate(matrix, -anchorPointInPixels_.x, -anchorPointInPixels_.y);
    } else {
        matrix = CGAffineTransformIdentity;
        // Walks from this sprite up to the sheet. The sprite's own transform is applied in full;
        // each ancestor's only in the parts the sprite just below it honours, taken from that
        // sprite's honorParentTransform_.
        int flags = CC_HONOR_PARENT_TRANSFORM_ALL;
        for (CCNode* n = this; n && n != static_cast<CCNode*>(spriteSheet_); n = n->parent()) {
            auto* sprite = dynamic_cast<CCSprite*>(n);
            NS_ASSERT(sprite != nullptr, "CCSprite only supports CCSprites as children when using SpriteSheet");
            const ccTransformValues tv = sprite->getTransformValues();
            CGAffineTransform m = CGAffineTransformIdentity;
            if (flags & CC_HONOR_PARENT_TRANSFORM_TRANSLATE) m = CGAffineTransformTranslate(m, tv.pos.x, tv.pos.y);
            if (flags & CC_HONOR_PARENT_TRANSFORM_ROTATE)
                m = CGAffineTransformRotate(m, -tv.rotation * kDegreesToRadians);
            if (flags & CC_HONOR_PARENT_TRANSFORM_SCALE) m = CGAffineTransformScale(m, tv.scale.x, tv.scale.y);
            // The anchor shift is applied at every level, whatever the flags.
            m = CGAffineTransformTranslate(m, -tv.ap.x, -tv.ap.y);
            // Concat applies the accumulated matrix first and this level's after, so points go
            // from the sprite's space outward through each parent to the sheet's space.
            matrix = CGAffineTransformConcat(matrix, m);
            flags = sprite->honorParentTransform_;
        }
    }

    // The same corners as in self render, here mapped through the matrix into the sheet's space
    // and given the sprite's vertexZ.
    const float x1 = offsetPosition_.x, y1 = offsetPosition_.y;
    const float x2 = x1 + rect_.size.width, y2 = y1 + rect_.size.height;
    auto corner = [&](float x, float y) {
        return _ccVertex3F{x * matrix.a + y * matrix.c + matrix.tx, x * matrix.b + y * matrix.d + matrix.ty, vertexZ_};
    };
    quad_.bl.vertices = corner(x1, y1);
    quad_.br.vertices = corner(x2, y1);
    quad_.tl.vertices = corner(x1, y2);
    quad_.tr.vertices = corner(x2, y2);

    textureAtlas_->updateQuad(&quad_, atlasIndex_);
    // Clearing both flags lets the next setter call mark the sprite again.
    dirty_ = recursiveDirty_ = false;
}

// ---- children --------------------------------------------------------------------------------

CCNode* CCSprite::addChild(CCNode* child, int z, int tag) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    CCSprite* sprite = nullptr;
    if (usesSpriteSheet_) {
        // Checked before anything changes: the sheet draws the whole subtree.
        // A sprite made for a sheet but not in it checks against its own
        // texture (the sheet's) and leaves the sheet alone: the sheet holds
        // no reference to it, and may be gone.
        CCSpriteSheet::checkSubtree(child, isInSpriteSheet() ? spriteSheet_->texture() : texture_.get(),
                                    "CCSprite only supports CCSprites as children when using SpriteSheet");
        // checkSubtree has already rejected a child that is not a sprite.
        sprite = static_cast<CCSprite*>(child);
    }
    CCNode::addChild(child, z, tag);
    // A sprite made for a sheet but not yet added to it takes its children
    // into the atlas when it enters.
    if (sprite && isInSpriteSheet())
        spriteSheet_->insertChild(sprite, spriteSheet_->atlasIndexForChild(sprite, z));
    // Set for any child, in either render mode, so markDirty knows to walk the subtree.
    hasChildren_ = true;
    return this;
}

void CCSprite::removeChild(CCNode* child, bool cleanup) {
    // A null child or one that is not a child of this sprite is ignored quietly.
    if (!child || !children_ || !children_->containsObject(child)) return;
    // Taken out of the atlas before the base removal, which may release the child.
    if (isInSpriteSheet()) spriteSheet_->removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    CCNode::removeChild(child, cleanup);
    // Recomputed from the remaining count, since other children may remain.
    hasChildren_ = children_->count() > 0;
}

void CCSprite::reorderChild(CCNode* child, int z) {
    NS_ASSERT(child != nullptr, "Child must be non-nil");
    NS_ASSERT(children_ && children_->containsObject(child), "Child doesn't belong to Sprite");
    // Same z: nothing to do.
    if (z == child->zOrder()) return;
    if (usesSpriteSheet_) {
        // Holds a reference so the child outlives removeChild, which may drop the last one;
        // removing and re-adding lets the sheet assign an atlas index for the new z.
        ns::Ref<CCNode> hold(child);
        removeChild(child, false);
        addChild(child, z);
    } else {
        CCNode::reorderChild(child, z);
    }
}

void CCSprite::removeAllChildrenWithCleanup(bool cleanup) {
    // Every child's slot is removed before the base call empties the collection; a snapshot is
    // iterated so the removal cannot disturb it.
    if (isInSpriteSheet() && children_) {
        for (const auto& child : children_->snapshot())
            spriteSheet_->removeSpriteFromAtlas(static_cast<CCSprite*>(child.get()));
    }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    hasChildren_ = false;
}

// ---- drawing ---------------------------------------------------------------------------------

void CCSprite::draw() {
    // In sheet render the sheet draws the atlas quad; drawing the node-space quad here would draw
    // the sprite twice and in the wrong place.
    NS_ASSERT(!usesSpriteSheet_, "If CCSprite is being rendered by CCSpriteSheet, CCSprite#draw SHOULD NOT be called");
    drawQuad(quad_);
}

bool CCSprite::drawInParentSpace(const CGAffineTransform& toParent) {
    // The exact-type check keeps subclasses with their own draw out; subclasses that draw as
    // CCSprite does call drawQuadInParentSpace themselves.
    return typeid(*this) == typeid(CCSprite) && drawQuadInParentSpace(toParent);
}

bool CCSprite::drawQuadInParentSpace(const CGAffineTransform& toParent) {
    if (usesSpriteSheet_) return false;
    // A copy is transformed so quad_ keeps its node-space vertices; z is left unchanged.
    ccV3F_C4B_T2F_Quad placed = quad_;
    for (_ccV3F_C4B_T2F* corner : {&placed.tl, &placed.bl, &placed.tr, &placed.br}) {
        const CGPoint p = CGPointApplyAffineTransform({corner->vertices.x, corner->vertices.y}, toParent);
        corner->vertices.x = p.x;
        corner->vertices.y = p.y;
    }
    drawQuad(placed);
    return true;
}

void CCSprite::drawQuad(const ccV3F_C4B_T2F_Quad& quad) {
    // Relies on the default blend being in effect: a custom one is set only for this draw and the
    // default restored afterwards.
    const bool newBlend = blendFunc_.src != CC_BLEND_SRC || blendFunc_.dst != CC_BLEND_DST;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);

    // No texture binds name 0.
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    // Positions, colours and texture coordinates are interleaved in one vertex struct, so each
    // pointer starts at its field offset with the struct's size as stride.
    constexpr GLsizei stride = sizeof(_ccV3F_C4B_T2F);
    const auto* base = reinterpret_cast<const std::uint8_t*>(&quad);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(_ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(_ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(_ccV3F_C4B_T2F, texCoords));
    // The corners are stored tl, bl, tr, br: a triangle strip as they stand.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (newBlend) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
}
