/*
 * Shows a ground object as two stacked sprites, a day look and a night look, under one node that
 * follows an EnvironmentObject's location and heading every frame. It starts with a random "cars"
 * frame and can switch to a frame of the object's trail sprite. Both looks always use the same
 * frame index k; a missing night frame falls back to the day picture. Switching between day and
 * night cross-fades the two sprites with tagged actions. A tagged, delayed callback then hides the
 * sprite that faded out.
 */
#include "game/scene/EnvironmentObjectNode.h"

#include <climits>
#include <cmath>

#include "engine/actions/CCAnimate.h"
#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "game/level/Trail.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/SceneConstants.h"
#include "game/scene/SpriteManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"

namespace {

// Frames of an animated look change twelve times a second.
constexpr float kFrameDelay = 0.083333336f;  // 1/12 s

// The same picture as `day` (or an empty sprite when it has none).
CCSprite* copyLook(CCSprite* day) {
    // The copy shares the texture and rect, so it shows the same region of the same image.
    if (day && day->texture()) return CCSprite::spriteWithTexture(day->texture(), day->textureRect());
    return CCSprite::sprite();
}

// Loops because a sprite can run several tagged actions at once (both fades, and on the day sprite
// the end callback), and each stop call removes one of them.
void stopFades(CCNode* node) {
    while (node->getActionByTag(kDayNightFadeTag)) node->stopActionByTag(kDayNightFadeTag);
}

}  // namespace

bool EnvironmentObjectNode::init() {
    if (!CCNode::init()) return false;
    SpriteManager* sprites = SpriteManager::instance();
    const unsigned n = sprites->numberOfFramesForSpriteWithName("cars");
    if (n == 0) {
        ns::Log("Sprite \"cars\" has no frames");
        daySprite_ = CCSprite::sprite();
        nightSprite_ = CCSprite::sprite();
    } else {
        // Example: with 4 frames, a rand() of 10 gives k = 2 for both looks.
        const int k = int(unsigned(ns::rand()) % n);
        daySprite_ = sprites->spriteWithName("cars", k);
        if (!daySprite_) {
            ns::Log("Sprite \"cars\" frame %i cannot be shown", k);
            daySprite_ = CCSprite::sprite();
        }
        nightSprite_ = sprites->spriteWithName("cars night", k);
        if (!nightSprite_) {
            ns::Log("Sprite \"cars night\" has no frame %i; the day look is shown at night", k);
            nightSprite_ = copyLook(daySprite_.get());
        }
    }
    addChild(daySprite_.get());
    nightSprite_->setVisible(false);
    // The night sprite is added after the day sprite, so at equal z it is drawn above it.
    addChild(nightSprite_.get());

    // The node takes the day sprite's size, and both sprites are centred in it; with a relative
    // centre anchor, the node's position is its middle.
    const CGSize size = daySprite_->contentSize();
    setContentSize(size);
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setIsRelativeAnchorPoint(true);
    daySprite_->setPosition(CGPointMake(size.width / 2, size.height / 2));
    nightSprite_->setPosition(CGPointMake(size.width / 2, size.height / 2));
    schedule(NS_SEL(EnvironmentObjectNode::update));
    return true;
}

bool EnvironmentObjectNode::showFrame(CCSprite* sprite, const std::string& name, int k, bool animated) {
    SpriteManager* sprites = SpriteManager::instance();
    CCTexture2D* texture = sprites->textureForSpriteWithName(name, k);
    std::optional<CGRect> rect = sprites->frameRectInTexture(name, k, texture);
    // The texture and the rect are both required; when either is missing the sprite is left
    // unchanged.
    if (!texture || !rect) return false;
    sprite->setTexture(texture);
    sprite->setTextureRect(*rect);
    if (animated) {
        if (CCAnimation* animation = sprites->animationWithName(name)) {
            animation->setDelay(kFrameDelay);
            // INT_MAX repeats keep the frame loop running for as long as the sprite lives.
            sprite->runAction(CCRepeat::actionWithAction(CCAnimate::actionWithAnimation(animation), INT_MAX));
        }
    }
    return true;
}

void EnvironmentObjectNode::setEnvironmentObject(const std::shared_ptr<EnvironmentObject>& object) {
    environmentObject_ = object;
    // With no trail, the node keeps its "cars" look, but update still follows a non-null object.
    if (!object || !object->trail) return;
    const std::string& name = object->trail->spritesID;
    const bool animated = object->trail->animated;
    const unsigned n = SpriteManager::instance()->numberOfFramesForSpriteWithName(name);
    if (n == 0) {
        ns::Log("Sprite \"%s\" has no frames; the object keeps the \"cars\" look", name);
        return;
    }
    // A fresh random k is drawn for the trail's sprite; the night look reuses it.
    const int k = int(unsigned(ns::rand()) % n);
    if (!showFrame(daySprite_.get(), name, k, animated)) {
        ns::Log("Sprite \"%s\" frame %i cannot be shown; the object keeps the \"cars\" look", name, k);
        return;
    }
    if (!showFrame(nightSprite_.get(), name + " night", k, animated)) {
        ns::Log("Sprite \"%s night\" has no frame %i; the day look is shown at night", name, k);
        // The night sprite then shows the day frame, animated the same way.
        showFrame(nightSprite_.get(), name, k, animated);
    }
    // The size follows the new day frame, and both sprites are re-centred in it.
    const CGSize size = daySprite_->contentSize();
    setContentSize(size);
    daySprite_->setPosition(CGPointMake(size.width / 2, size.height / 2));
    nightSprite_->setPosition(CGPointMake(size.width / 2, size.height / 2));
}

void EnvironmentObjectNode::update(float) {
    if (!environmentObject_) return;
    const EnvironmentObject& o = *environmentObject_;
    setPosition(CGPointMake(o.location.x, o.location.y));
    setVertexZ(float(GROUND_DEPTH) + 1);
    // atan2 gives radians counter-clockwise from +x, and times 57.29578 gives degrees; the sign is
    // flipped for the node's rotation. Example: direction (0,1) gives -90.
    setRotation(-(std::atan2(o.direction.y, o.direction.x) * 57.29578f));
}

void EnvironmentObjectNode::setDayAnimated(float duration) { startFade(false, duration); }

void EnvironmentObjectNode::setNightAnimated(float duration) { startFade(true, duration); }

void EnvironmentObjectNode::startFade(bool toNight, float duration) {
    for (CCSprite* s : {daySprite_.get(), nightSprite_.get()}) {
        stopFades(s);
        // Both sprites are made visible so that either can fade; the end step later hides the one
        // that faded out.
        s->setVisible(true);
    }
    night_ = toNight;
    // A zero or negative duration jumps straight to the final opacities and hides the other sprite
    // at once.
    if (duration <= 0) {
        daySprite_->setOpacity(toNight ? 0 : 255);
        nightSprite_->setOpacity(toNight ? 255 : 0);
        dayNightTransitionEnded();
        return;
    }
    auto fade = [&](CCSprite* s, bool in) {
        CCAction* a = in ? static_cast<CCAction*>(CCFadeIn::actionWithDuration(duration))
                         : static_cast<CCAction*>(CCFadeOut::actionWithDuration(duration));
        a->setTag(kDayNightFadeTag);
        s->runAction(a);
    };
    fade(daySprite_.get(), !toNight);
    fade(nightSprite_.get(), toNight);
    // The end callback runs on the day sprite under the same tag, so a later switch's stopFades
    // cancels a pending end before it can hide the wrong sprite.
    CCAction* end = CCSequence::actionOne(
        CCDelayTime::actionWithDuration(duration),
        CCCallFunc::actionWithTarget(this, NS_SEL(EnvironmentObjectNode::dayNightTransitionEnded)));
    end->setTag(kDayNightFadeTag);
    daySprite_->runAction(end);
}

void EnvironmentObjectNode::dayNightTransitionEnded() {
    // Reads night_ as set by the latest startFade, so only the sprite that faded out is hidden.
    if (night_)
        daySprite_->setVisible(false);
    else
        nightSprite_->setVisible(false);
}

std::string EnvironmentObjectNode::description() const {
    return ns::format("<%@ = %@ | Tag = %i | Night = %i>", className(), addressString(), tag(), int(night_));
}
