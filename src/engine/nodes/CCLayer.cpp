/*
 * Implements the layer nodes. CCLayer ties touch registration to onEnter and onExit. CCColorLayer
 * keeps a four-corner vertex array and a matching colour array, which it draws as a triangle
 * strip. CCMultiplexLayer holds references to several layers and keeps one of them at a time as
 * its child. Colour layers share two static flags with CCNode's child walk, so a run of adjacent
 * plain colour layers turns texturing off once and back on once.
 */
#include "engine/nodes/CCLayer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <typeinfo>

#include "engine/base/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/foundation/Exception.h"

// ---- CCLayer -------------------------------------------------------------------------

bool CCLayer::init() {
    if (!CCNode::init()) return false;
    // With the relative anchor off, the +anchor and -anchor translations in nodeToParentTransform
    // cancel. Position then places the bottom-left corner, while rotation and scale pivot on the
    // centre.
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setIsRelativeAnchorPoint(false);
    setContentSize(CCDirector::sharedDirector()->winSize());
    isTouchEnabled_ = false;
    isAccelerometerEnabled_ = false;
    return true;
}

void CCLayer::registerWithTouchDispatcher() { CCTouchDispatcher::sharedDispatcher()->addStandardDelegate(this, 0); }

void CCLayer::onEnter() {
    if (isTouchEnabled_) registerWithTouchDispatcher();
    CCNode::onEnter();
}

void CCLayer::onExit() {
    if (isTouchEnabled_) CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    CCNode::onExit();
}

void CCLayer::setIsTouchEnabled(bool enabled) {
    if (enabled == isTouchEnabled_) return;
    isTouchEnabled_ = enabled;
    // Off stage, only the flag changes; onEnter registers the layer later.
    if (!isRunning()) return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
}

void CCLayer::setIsAccelerometerEnabled(bool enabled) { isAccelerometerEnabled_ = enabled; }

bool CCLayer::ccTouchBegan(UITouch*, UIEvent*) {
    NS_ASSERT(false, "Layer#ccTouchBegan override me");
    return true;
}

// ---- CCColorLayer --------------------------------------------------------------------

CCColorLayer* CCColorLayer::layerWithColor(ccColor4B color, float width, float height) {
    return ns::create<CCColorLayer>(color, width, height);
}

CCColorLayer* CCColorLayer::layerWithColor(ccColor4B color) { return ns::create<CCColorLayer>(color); }

bool CCColorLayer::init(ccColor4B color) {
    CGSize win = CCDirector::sharedDirector()->winSize();
    return init(color, win.width, win.height);
}

bool CCColorLayer::init(ccColor4B color, float width, float height) {
    if (!CCLayer::init()) return false;
    // This matches the engine default blend, so drawSquare switches to source-alpha blending
    // whenever opacity is below 255, since these colours are not premultiplied.
    blendFunc_ = ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    color_ = ccc3(color.r, color.g, color.b);
    opacity_ = color.a;
    for (float& v : squareVertices_) v = 0;
    updateColor();
    setContentSize(CGSizeMake(width, height));
    return true;
}

void CCColorLayer::setContentSize(CGSize size) {
    // The corners are laid out x0,y0,x1,y1,... so indices 2 and 6 are the right-hand x values and
    // 5 and 7 the top y values. Indices 0, 1, 3 and 4 stay zero from init.
    squareVertices_[2] = size.width;
    squareVertices_[5] = size.height;
    squareVertices_[6] = size.width;
    squareVertices_[7] = size.height;
    CCLayer::setContentSize(size);
}

void CCColorLayer::changeWidth(float width) { setContentSize(CGSizeMake(width, contentSize_.height)); }
void CCColorLayer::changeHeight(float height) { setContentSize(CGSizeMake(contentSize_.width, height)); }
void CCColorLayer::changeWidthAndHeight(float width, float height) { setContentSize(CGSizeMake(width, height)); }

void CCColorLayer::setColor(ccColor3B color) {
    color_ = color;
    updateColor();
}

void CCColorLayer::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    updateColor();
}

void CCColorLayer::updateColor() {
    // Four vertices, each with r, g, b, a: the same colour and opacity at every corner.
    for (int i = 0; i < 4; ++i) {
        squareColors_[i * 4 + 0] = color_.r;
        squareColors_[i * 4 + 1] = color_.g;
        squareColors_[i * 4 + 2] = color_.b;
        squareColors_[i * 4 + 3] = opacity_;
    }
}

void CCColorLayer::draw() { drawSquare(squareVertices_); }

bool CCColorLayer::drawInParentSpace(const CGAffineTransform& toParent) {
    // Only an exact CCColorLayer draws this way. A subclass returns false and is drawn through the
    // normal visit with its own draw.
    if (typeid(*this) != typeid(CCColorLayer)) return false;
    float placed[8];
    for (int i = 0; i < 8; i += 2) {
        // Corners are mapped on the CPU through the node-to-parent transform, so this leaf needs
        // no matrix push, multiply or pop.
        const CGPoint p = CGPointApplyAffineTransform({squareVertices_[i], squareVertices_[i + 1]}, toParent);
        placed[i] = p.x;
        placed[i + 1] = p.y;
    }
    drawSquare(placed);
    return true;
}

void CCColorLayer::drawSquare(const float* vertices) {
    // Off already when the colour layer drawn just before left it so (see
    // CCNode::visitChildren).
    const bool keepOff = keepTexturingOff_;
    keepTexturingOff_ = false;
    // A preceding colour layer in the same run left texturing off, so disabling it again is
    // skipped.
    if (!texturingLeftOff_) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
    texturingLeftOff_ = false;

    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, squareColors_);

    const bool defaultBlend = blendFunc_.src == CC_BLEND_SRC && blendFunc_.dst == CC_BLEND_DST;
    bool changed = false;
    // Unpremultiplied colour with the default GL_ONE source factor would draw at full strength.
    // Partial opacity, e.g. 128, uses source alpha instead.
    if (defaultBlend && opacity_ != 255) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        changed = true;
    } else if (!defaultBlend) {
        glBlendFunc(blendFunc_.src, blendFunc_.dst);
        changed = true;
    }

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (changed) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);

    // The next sibling is also a plain colour layer, so texturing stays off and texturingLeftOff_
    // tells that sibling. settleTexturing turns texturing back on if the run ends some other way.
    if (keepOff) {
        texturingLeftOff_ = true;
        return;
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// ---- CCMultiplexLayer ----------------------------------------------------------------

CCMultiplexLayer* CCMultiplexLayer::layerWithLayers(std::initializer_list<CCLayer*> layers) {
    NS_ASSERT(layers.size() > 0 && *layers.begin() != nullptr, "Argument must be non-nil");
    return ns::create<CCMultiplexLayer>(std::vector<CCLayer*>(layers));
}

bool CCMultiplexLayer::init(const std::vector<CCLayer*>& layers) {
    if (!CCLayer::init()) return false;
    if (layers.empty() || layers.front() == nullptr) return false;
    // Room is reserved for at least five slots. Each slot holds a reference, so a layer stays
    // alive while it is not shown.
    layers_.reserve(std::max<std::size_t>(5, layers.size()));
    for (CCLayer* layer : layers) layers_.emplace_back(layer);
    enabledLayer_ = 0;
    addChild(layers_[0].get());
    return true;
}

void CCMultiplexLayer::switchTo(unsigned n) {
    NS_ASSERT(n < layers_.size() && layers_[n], "Invalid index in MultiplexLayer switchTo message");
    // Removing with cleanup stops the old layer's actions and selectors. Its slot still references
    // it, so it can be shown again.
    removeChild(layers_[enabledLayer_].get(), true);
    enabledLayer_ = n;
    addChild(layers_[n].get());
}

void CCMultiplexLayer::switchToAndReleaseMe(unsigned n) {
    NS_ASSERT(n < layers_.size() && layers_[n] && n != enabledLayer_,
              "Invalid index in MultiplexLayer switchTo message");
    removeChild(layers_[enabledLayer_].get(), true);
    // Dropping the slot's reference releases the layer. The assertion forbids n equal to the
    // current index because that slot is emptied here before layer n is added.
    layers_[enabledLayer_] = nullptr;
    enabledLayer_ = n;
    addChild(layers_[n].get());
}
