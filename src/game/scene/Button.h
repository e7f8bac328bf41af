// Button: an image button of the play screen with up to four state images.
//
// The state is two bits: 1 = highlighted (a finger is on it), 2 = selected
// (a toggled-on look); states 0-3 index the images, and a state without an
// image shows the state-0 image. A press that begins on the button and ends
// within twice its size (measured right and up from its lower-left corner,
// so the release area is not centred on it) runs the press invocation.
//
// Buttons register as targeted, swallowing touch handlers at INT_MIN + 1;
// added after the play layer, they are asked before it.
#pragma once

#include <array>
#include <string>

#include "engine/nodes/CCLayer.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"

class Button : public CCLayer {
public:
    static Button* node() { return ns::create<Button>(); }
    bool init();

    // A state outside 0-3 fails the assertion "Invalid button state %i". An
    // empty name (a null texture) empties the slot (slot 0 keeps an empty
    // sprite). An image that cannot be loaded is logged and leaves the slot.
    void setImageName(const std::string& name, int state);
    void setTexture(CCTexture2D* texture, int state);
    // The sprite of a state's slot, or null.
    CCSprite* spriteForState(int state) const;

    int state() const { return state_; }
    // Shows the state's image (or the state-0 one); 0-3 only.
    void setState(int state);
    bool isHighlighted() const { return (state_ & 1) != 0; }
    void setHighlighted(bool on);
    bool isSelected() const { return (state_ & 2) != 0; }
    void setSelected(bool on);

    ns::Invocation* pressInvocation() const { return pressInvocation_.get(); }
    void setPressInvocation(ns::Invocation* invocation) { pressInvocation_ = invocation; }

    // The largest width and height of the images.
    void adjustSize();
    // Also centres every image in the new size.
    void setContentSize(CGSize size) override;

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(UITouch* touch, UIEvent* event) override;
    void ccTouchMoved(UITouch* touch, UIEvent* event) override;
    void ccTouchEnded(UITouch* touch, UIEvent* event) override;
    void ccTouchCancelled(UITouch* touch, UIEvent* event) override;

    std::string description() const override;

private:
    static void checkState(int state);
    void setSlot(int state, CCSprite* sprite);
    bool touchInside(UITouch* touch, float factor);

    std::array<ns::Ref<CCSprite>, 4> sprites_;
    int state_ = 0;
    ns::Ref<ns::Invocation> pressInvocation_;
};
