/*
 * Plays a CCAnimation's frames on a sprite. Every init overload funnels into the three-argument
 * init, which sets the interval duration and holds the animation. startWithTarget checks that the
 * target is a sprite and, when restoring, remembers the frame it shows. Each update turns progress
 * t into a frame index, and stop puts the remembered frame back before the base class stops.
 */
#include "engine/actions/CCAnimate.h"

#include <algorithm>

#include "engine/sprites/CCAnimation.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteFrame.h"
#include "platform/foundation/Exception.h"

namespace {
// Each of startWithTarget, stop and update goes through this, so any target that is not a CCSprite
// hits the assertion.
CCSprite* spriteTarget(CCNode* target) {
    auto* sprite = dynamic_cast<CCSprite*>(target);
    NS_ASSERT(sprite != nullptr, "Animate: target must be a CCSprite");
    return sprite;
}
}  // namespace

CCAnimate::CCAnimate() = default;
CCAnimate::~CCAnimate() = default;

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation) { return ns::create<CCAnimate>(animation); }

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame) {
    return ns::create<CCAnimate>(animation, restoreOriginalFrame);
}

CCAnimate* CCAnimate::actionWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame) {
    return ns::create<CCAnimate>(duration, animation, restoreOriginalFrame);
}

bool CCAnimate::init(CCAnimation* animation) { return init(animation, true); }

bool CCAnimate::init(CCAnimation* animation, bool restoreOriginalFrame) {
    NS_ASSERT(animation != nullptr, "Animate: argument Animation must be non-nil");
    // The duration is the frame count times the delay. For example, 8 frames at 0.1 give 0.8.
    const float frames = float(animation->frames()->count());
    return init(frames * animation->delay(), animation, restoreOriginalFrame);
}

bool CCAnimate::init(float duration, CCAnimation* animation, bool restoreOriginalFrame) {
    NS_ASSERT(animation != nullptr, "Animate: argument Animation must be non-nil");
    CCIntervalAction::init(duration);
    animation_ = animation;
    restoreOriginalFrame_ = restoreOriginalFrame;
    return true;
}

void CCAnimate::startWithTarget(CCNode* target) {
    CCSprite* sprite = spriteTarget(target);
    // The sprite check runs before the base start, so a wrong target is rejected before anything
    // is started.
    CCIntervalAction::startWithTarget(target);
    // Reset on each start so that only the frame of the current run is held.
    origFrame_ = nullptr;
    if (restoreOriginalFrame_) origFrame_ = sprite->displayedFrame();
}

void CCAnimate::stop() {
    // A stop before any start, or with nothing remembered, leaves the sprite as it is.
    if (restoreOriginalFrame_ && target_ && origFrame_) spriteTarget(target_)->setDisplayFrame(origFrame_.get());
    CCIntervalAction::stop();
}

void CCAnimate::update(float t) {
    if (!target_) return;
    const std::uint32_t n = animation_->frames()->count();
    if (n == 0) return;
    // Progress t ≤ 0 gives index 0. With n = 4, t = 0.6 gives 2.4, which truncates to 2, and t = 1
    // gives 4, which the next line caps at 3.
    std::uint32_t index = t > 0 ? std::uint32_t(std::min(float(n) * t, float(n))) : 0;
    if (index >= n) index = n - 1;
    CCSprite* sprite = spriteTarget(target_);
    CCSpriteFrame* frame = animation_->frameAtIndex(index);
    // The frame is set only when it changes, and a null frame is skipped.
    if (frame && !sprite->isFrameDisplayed(frame)) sprite->setDisplayFrame(frame);
}

CCAnimate* CCAnimate::reverse() {
    CCArray* frames = animation_->frames();
    ns::Ref<CCArray> reversed = ns::adopt(ns::make<CCArray>(std::uint32_t(frames->count())));
    // `i-- > 0` walks from n - 1 down to 0 with no unsigned wrap. With no frames the loop does not
    // run.
    for (std::uint32_t i = frames->count(); i-- > 0;) {
        // copy() hands back an owned object. adopt releases that reference at scope end, leaving
        // the array's retain.
        ns::Ref<ns::Object> copy = ns::adopt(frames->objectAtIndex(i)->copy());
        reversed->addObject(copy.get());
    }
    CCAnimation* animation = CCAnimation::animationWithName(animation_->name(), animation_->delay(), reversed.get());
    // This reuses duration_ rather than recomputing it, so an explicitly set duration carries
    // over.
    return actionWithDuration(duration_, animation, restoreOriginalFrame_);
}

CCAnimate* CCAnimate::copy() const {
    // Returns an owned action that shares the same CCAnimation, whereas reverse copies the frames.
    return ns::make<CCAnimate>(duration_, animation_.get(), restoreOriginalFrame_);
}
