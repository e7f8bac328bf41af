// Easing: wrappers that run an interval action with a reshaped time. The
// wrapper has the inner action's duration; its update(t) updates the inner
// action with f(t). Each reverse() is the ease the table of the family says
// around the inner action's reverse.
//
//   CCEaseIn / Out / InOut             t^rate shapes (rate family)
//   CCEaseExponentialIn / Out / InOut  2^(10(t - 1)) shapes (In ends at 0.999)
//   CCEaseSineIn / Out / InOut         quarter and half sine waves
//   CCEaseElasticIn / Out / InOut      a spring of `period` (0.3 by default)
//   CCEaseBounceIn / Out / InOut       a ball bouncing to rest
//   CCEaseBackIn / Out / InOut         overshooting by 1.70158
#pragma once

#include "engine/actions/CCIntervalAction.h"
#include "platform/foundation/Ref.h"

class CCEaseAction : public CCIntervalAction {
public:
    CCEaseAction();
    // Fails "Ease: arguments must be non-nil" without an action.
    static CCEaseAction* actionWithAction(CCIntervalAction* action) { return ns::create<CCEaseAction>(action); }
    using CCIntervalAction::init;
    bool init(CCIntervalAction* action);

    CCIntervalAction* innerAction() const { return other_.get(); }

    void startWithTarget(CCNode* target) override;
    void stop() override;
    // Passes t on unchanged here.
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCEaseAction* copy() const override;

protected:
    ~CCEaseAction() override;
    // A copy of the inner action (owned) and its reverse (autoreleased).
    CCIntervalAction* innerCopy() const;
    CCIntervalAction* innerReverse() const;

    ns::Ref<CCIntervalAction> other_;
};

// ---- rate family ----------------------------------------------------------------------

class CCEaseRateAction : public CCEaseAction {
public:
    static CCEaseRateAction* actionWithAction(CCIntervalAction* action, float rate) {
        return ns::create<CCEaseRateAction>(action, rate);
    }
    using CCEaseAction::init;
    bool init(CCIntervalAction* action, float rate);
    float rate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }
    CCEaseRateAction* copy() const override;

protected:
    float rate_ = 0;
};

// t^rate; reverse: CCEaseIn of 1/rate.
class CCEaseIn : public CCEaseRateAction {
public:
    static CCEaseIn* actionWithAction(CCIntervalAction* action, float rate) { return ns::create<CCEaseIn>(action, rate); }
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCEaseIn* copy() const override;
};

// t^(1/rate); reverse: CCEaseOut of 1/rate.
class CCEaseOut : public CCEaseRateAction {
public:
    static CCEaseOut* actionWithAction(CCIntervalAction* action, float rate) {
        return ns::create<CCEaseOut>(action, rate);
    }
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCEaseOut* copy() const override;
};

// The two halves of t^rate: 0.5 (2t)^rate, then 1 - 0.5 (2 - 2t)^rate, for
// any rate (also between whole numbers); reverse keeps the rate.
class CCEaseInOut : public CCEaseRateAction {
public:
    static CCEaseInOut* actionWithAction(CCIntervalAction* action, float rate) {
        return ns::create<CCEaseInOut>(action, rate);
    }
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCEaseInOut* copy() const override;
};

// ---- exponential, sine, back ----------------------------------------------------------------

#define CC_EASE_CLASS(Name)                                                                              \
    class Name : public CCEaseAction {                                                                   \
    public:                                                                                              \
        static Name* actionWithAction(CCIntervalAction* action) { return ns::create<Name>(action); }     \
        void update(float t) override;                                                                   \
        CCIntervalAction* reverse() override;                                                            \
        Name* copy() const override;                                                                     \
    }

CC_EASE_CLASS(CCEaseExponentialIn);
CC_EASE_CLASS(CCEaseExponentialOut);
CC_EASE_CLASS(CCEaseExponentialInOut);
CC_EASE_CLASS(CCEaseSineIn);
CC_EASE_CLASS(CCEaseSineOut);
CC_EASE_CLASS(CCEaseSineInOut);
CC_EASE_CLASS(CCEaseBackIn);
CC_EASE_CLASS(CCEaseBackOut);
CC_EASE_CLASS(CCEaseBackInOut);

// ---- bounce -------------------------------------------------------------------------------------

class CCEaseBounce : public CCEaseAction {
public:
    static CCEaseBounce* actionWithAction(CCIntervalAction* action) { return ns::create<CCEaseBounce>(action); }
    // The ball's height at t: four arcs, the last ending at 1.
    static float bounceTime(float t);
    CCEaseBounce* copy() const override;
};

#define CC_BOUNCE_CLASS(Name)                                                                            \
    class Name : public CCEaseBounce {                                                                   \
    public:                                                                                              \
        static Name* actionWithAction(CCIntervalAction* action) { return ns::create<Name>(action); }     \
        void update(float t) override;                                                                   \
        CCIntervalAction* reverse() override;                                                            \
        Name* copy() const override;                                                                     \
    }

CC_BOUNCE_CLASS(CCEaseBounceIn);
CC_BOUNCE_CLASS(CCEaseBounceOut);
CC_BOUNCE_CLASS(CCEaseBounceInOut);

#undef CC_EASE_CLASS
#undef CC_BOUNCE_CLASS

// ---- elastic ---------------------------------------------------------------------------------------

inline constexpr float kCCEaseElasticDefaultPeriod = 0.3f;

class CCEaseElastic : public CCEaseAction {
public:
    static CCEaseElastic* actionWithAction(CCIntervalAction* action) { return ns::create<CCEaseElastic>(action); }
    static CCEaseElastic* actionWithAction(CCIntervalAction* action, float period) {
        return ns::create<CCEaseElastic>(action, period);
    }
    // Period 0.3.
    bool init(CCIntervalAction* action);
    bool init(CCIntervalAction* action, float period);
    float period() const { return period_; }
    void setPeriod(float period) { period_ = period; }
    // Fails "Override me": only the In, Out and InOut forms reverse.
    CCIntervalAction* reverse() override;
    CCEaseElastic* copy() const override;

protected:
    float period_ = kCCEaseElasticDefaultPeriod;
};

// A period of 0 (which would divide by zero) becomes the default period
// (0.3 for In and Out, 0.45 for InOut) at the first update inside (0, 1).
#define CC_ELASTIC_CLASS(Name)                                                                           \
    class Name : public CCEaseElastic {                                                                  \
    public:                                                                                              \
        static Name* actionWithAction(CCIntervalAction* action) { return ns::create<Name>(action); }     \
        static Name* actionWithAction(CCIntervalAction* action, float period) {                          \
            return ns::create<Name>(action, period);                                                     \
        }                                                                                                \
        void update(float t) override;                                                                   \
        CCIntervalAction* reverse() override;                                                            \
        Name* copy() const override;                                                                     \
    }

CC_ELASTIC_CLASS(CCEaseElasticIn);
CC_ELASTIC_CLASS(CCEaseElasticOut);
CC_ELASTIC_CLASS(CCEaseElasticInOut);

#undef CC_ELASTIC_CLASS
