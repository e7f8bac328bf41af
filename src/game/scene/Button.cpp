/*
 * Implements an image button as a layer that holds four sprite slots, one per two-bit state, all
 * centred in a content size taken from the largest image. The image setters fill or empty a slot
 * through setSlot, which swaps the child node. They then recompute the size and reapply the
 * current state, so visibility matches the new slots. Touches arrive through the targeted
 * dispatcher: begin claims and highlights, move and cancel can clear the highlight, and end runs
 * the press invocation.
 */
#include "game/scene/Button.h"

#include <algorithm>
#include <climits>

#include "engine/textures/CCTextureCache.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

bool Button::init() {
    if (!CCLayer::init()) return false;
    // Slot 0 starts with an empty sprite, so setState always has an image to fall back to; the
    // size stays zero until images arrive.
    setSlot(0, CCSprite::sprite());
    setContentSize(CGSizeZero);
    setIsTouchEnabled(true);
    setIsRelativeAnchorPoint(true);
    return true;
}

void Button::checkState(int state) {
    if (state < 0 || state > 3) {
        // The state is formatted into the message, so state 7 reports "Invalid button state 7".
        const std::string text = ns::format("Invalid button state %i", state);
        ns::assertionFailed(text.c_str(), __FILE__, __LINE__);
    }
}

CCSprite* Button::spriteForState(int state) const {
    // Unlike the setters, this does not assert: out-of-range states just give null.
    return state >= 0 && state <= 3 ? sprites_[std::size_t(state)].get() : nullptr;
}

void Button::setSlot(int state, CCSprite* sprite) {
    ns::Ref<CCSprite>& slot = sprites_[std::size_t(state)];
    // The old sprite leaves the node tree with cleanup before the reference is replaced, so a slot
    // never leaves a stale child behind.
    if (slot) removeChild(slot.get(), true);
    slot = sprite;
    if (slot) {
        addChild(slot.get());
        slot->setPosition(CGPointMake(contentSize().width / 2, contentSize().height / 2));
    }
}

void Button::setImageName(const std::string& name, int state) {
    checkState(state);
    if (name.empty()) {
        setTexture(nullptr, state);
        return;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(name);
    if (!texture) {
        ns::Log("Button image %s cannot be loaded", name);
        return;
    }
    setTexture(texture, state);
}

void Button::setTexture(CCTexture2D* texture, int state) {
    checkState(state);
    if (!texture) {
        // Slot 0 always holds a sprite.
        setSlot(state, state == 0 ? CCSprite::sprite() : nullptr);
    } else if (CCSprite* sprite = sprites_[std::size_t(state)].get()) {
        // A filled slot keeps its sprite and swaps only the texture; the rect is reset to the
        // whole new texture, so the image is not cropped to the old size.
        sprite->setTexture(texture);
        const CGSize size = texture->contentSize();
        sprite->setTextureRect(CGRectMake(0, 0, size.width, size.height));
    } else {
        CCSprite* made = CCSprite::spriteWithTexture(texture);
        // It starts hidden; the setState call below decides whether it shows.
        made->setVisible(false);
        setSlot(state, made);
    }
    adjustSize();
    setState(state_);  // the slot may now show for the current state, or be gone
}

void Button::adjustSize() {
    CGSize size = CGSizeZero;
    // Example: images of 40x30 and 50x20 give a 50x30 button.
    for (const auto& s : sprites_) {
        if (!s) continue;
        size.width = std::max(size.width, s->contentSize().width);
        size.height = std::max(size.height, s->contentSize().height);
    }
    setContentSize(size);
}

void Button::setContentSize(CGSize size) {
    CCLayer::setContentSize(size);
    for (const auto& s : sprites_)
        if (s) s->setPosition(CGPointMake(size.width / 2, size.height / 2));
}

void Button::setState(int state) {
    checkState(state);
    state_ = state;
    // Example: state 3 with only slots 0 and 1 filled shows slot 0, because the fallback goes only
    // to slot 0, never to slot 1 or 2.
    const int shown = sprites_[std::size_t(state)] ? state : 0;
    for (int i = 0; i < 4; ++i)
        if (sprites_[std::size_t(i)]) sprites_[std::size_t(i)]->setVisible(i == shown);
}

// Only bit 1 changes: a selected button (2) highlighted becomes 3, and clearing the highlight
// gives 2 again.
void Button::setHighlighted(bool on) { setState(on ? (state_ | 1) : (state_ & ~1)); }

void Button::setSelected(bool on) { setState(on ? (state_ | 2) : (state_ & ~2)); }

void Button::registerWithTouchDispatcher() {
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, INT_MIN + 1, true);
}

bool Button::touchInside(UITouch* touch, float factor) {
    const CGPoint p = convertTouchToNodeSpace(touch);
    const CGSize size = contentSize();
    // Example: factor 2 on a 40x30 button accepts points from (0,0) to (80,60), but nothing left
    // of or below the button.
    return CGRectContainsPoint(CGRectMake(0, 0, factor * size.width, factor * size.height), p);
}

bool Button::ccTouchBegan(UITouch* touch, UIEvent*) {
    // Returning false leaves the touch to other handlers; true claims the rest of this touch for
    // this button.
    if (!touchInside(touch, 1)) return false;
    setHighlighted(true);
    return true;
}

void Button::ccTouchMoved(UITouch* touch, UIEvent*) {
    // Once cleared, the highlight is not restored by moving back in, but a release inside the area
    // still fires the press.
    if (!touchInside(touch, 2)) setHighlighted(false);
}

void Button::ccTouchEnded(UITouch* touch, UIEvent*) {
    // The invocation may take the button off the screen and release it.
    ns::Ref<Button> self(this);
    setHighlighted(false);
    if (touchInside(touch, 2) && pressInvocation_) {
        // The local reference keeps the invocation alive even if running it replaces or clears
        // pressInvocation_.
        ns::Ref<ns::Invocation> invocation = pressInvocation_;
        invocation->invoke();
    }
}

void Button::ccTouchCancelled(UITouch*, UIEvent*) { setHighlighted(false); }

std::string Button::description() const {
    return ns::format("<%@ = %@ | Tag = %i | State = %i>", className(), addressString(), tag(), state_);
}
