// CCAnimate: shows the frames of a CCAnimation on a sprite over the action's
// duration (by default the number of frames times the animation's delay).
// With restoreOriginalFrame the sprite shows the frame it had at start again
// when the action is stopped.
#pragma once

#include "engine/actions/CCIntervalAction.h"
#include "platform/foundation/Ref.h"

class CCAnimation;
class CCSpriteFrame;

class CCAnimate : public CCIntervalAction {
public:
    CCAnimate();
    // Restores the original frame.
    static CCAnimate* actionWithAnimation(CCAnimation* animation);
    static CCAnimate* actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    static CCAnimate* actionWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame);

    using CCIntervalAction::init;
    // Each fails "Animate: argument Animation must be non-nil" for a null animation.
    bool init(CCAnimation* animation);
    bool init(CCAnimation* animation, bool restoreOriginalFrame);
    bool init(float duration, CCAnimation* animation, bool restoreOriginalFrame);

    // The target must be a CCSprite.
    void startWithTarget(CCNode* target) override;
    void stop() override;
    // Shows frame floor(n * t) (at most n - 1); an animation without frames
    // shows nothing.
    void update(float t) override;
    // The frames in reverse order (copies), same name, delay, duration and flag.
    CCAnimate* reverse() override;
    CCAnimate* copy() const override;

    CCAnimation* animation() const { return animation_.get(); }
    void setAnimation(CCAnimation* animation) { animation_ = animation; }
    bool restoreOriginalFrame() const { return restoreOriginalFrame_; }

protected:
    ~CCAnimate() override;

private:
    ns::Ref<CCAnimation> animation_;
    bool restoreOriginalFrame_ = true;
    ns::Ref<CCSpriteFrame> origFrame_;
};
