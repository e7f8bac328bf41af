// Layers: nodes that take part in touch dispatch while they are on stage.
//
//  - CCLayer: window-sized, origin on its position. With isTouchEnabled it
//    registers with the touch dispatcher when it enters the stage (as a
//    standard delegate of priority 0, unless registerWithTouchDispatcher is
//    overridden, e.g. to register as a targeted, swallowing delegate) and
//    removes itself when it leaves.
//  - CCColorLayer: a plain rectangle of one colour and opacity.
//  - CCMultiplexLayer: shows one of several layers at a time.
//
// The accelerometer flag is kept, but this platform has no accelerometer:
// no readings ever arrive.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "engine/touch/CCTouchDelegateProtocol.h"
#include "engine/base/ccBlendFunc.h"
#include "engine/base/ccTypes.h"

class CCLayer : public CCNode, public CCStandardTouchDelegate, public CCTargetedTouchDelegate {
public:
    static CCLayer* node() { return ns::create<CCLayer>(); }
    bool init();

    // Adds the layer to the shared touch dispatcher as a standard delegate of
    // priority 0. Override to register otherwise.
    virtual void registerWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

    bool isTouchEnabled() const { return isTouchEnabled_; }
    // Registers or unregisters at once while the layer is running.
    virtual void setIsTouchEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return isAccelerometerEnabled_; }
    virtual void setIsAccelerometerEnabled(bool enabled);

    // A layer registered as a targeted delegate must override this: the base
    // fails the assertion "Layer#ccTouchBegan override me".
    bool ccTouchBegan(UITouch* touch, UIEvent* event) override;

private:
    bool isTouchEnabled_ = false;
    bool isAccelerometerEnabled_ = false;
};

class CCColorLayer : public CCLayer, public CCRGBAProtocol {
public:
    // Autoreleased; the size is the director's window size unless given.
    static CCColorLayer* layerWithColor(ccColor4B color, float width, float height);
    static CCColorLayer* layerWithColor(ccColor4B color);
    bool init(ccColor4B color, float width, float height);
    bool init(ccColor4B color);

    // Also moves the rectangle's corners.
    void setContentSize(CGSize size) override;
    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    // CCRGBAProtocol
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    // The colour is never premultiplied by the opacity here.
    void setOpacityModifyRGB(bool) override {}
    bool doesOpacityModifyRGB() const override { return false; }

    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }

    void draw() override;
    bool drawInParentSpace(const CGAffineTransform& toParent) override;

    // The corners (0,0) (w,0) (0,h) (w,h) and their r,g,b,a colours.
    const float* squareVertices() const { return squareVertices_; }
    const std::uint8_t* squareColors() const { return squareColors_; }

private:
    void updateColor();
    // Draws the square with these corners (x, y pairs, in the order above).
    void drawSquare(const float* vertices);

    std::uint8_t opacity_ = 255;
    ccColor3B color_;
    float squareVertices_[8] = {};
    std::uint8_t squareColors_[16] = {};
    ccBlendFunc blendFunc_;
};

class CCMultiplexLayer : public CCLayer {
public:
    // Autoreleased; shows the first layer. The list must not be empty.
    static CCMultiplexLayer* layerWithLayers(std::initializer_list<CCLayer*> layers);
    bool init(const std::vector<CCLayer*>& layers);

    // Removes the shown layer (with cleanup) and shows layer n. Fails "Invalid
    // index in MultiplexLayer switchTo message" when there is no layer n (also
    // when layer n was released by switchToAndReleaseMe).
    void switchTo(unsigned n);
    // The same, and the layer shown so far is dropped from the list.
    void switchToAndReleaseMe(unsigned n);

    unsigned enabledLayer() const { return enabledLayer_; }
    std::size_t layerCount() const { return layers_.size(); }
    // Null for a slot that was released.
    CCLayer* layerAt(std::size_t i) const { return layers_.at(i).get(); }

private:
    unsigned enabledLayer_ = 0;
    std::vector<ns::Ref<CCLayer>> layers_;
};
