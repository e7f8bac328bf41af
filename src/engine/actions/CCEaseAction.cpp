/*
 * Each ease wraps an inner interval action and adopts its duration. It forwards start and stop to
 * the inner action, and in update passes it a reshaped progress. reverse wraps the inner action's
 * reverse in the mirror ease. In and Out swap, InOut keeps its own kind, and the rate versions
 * invert their rate. copy copies the inner action through innerCopy and rebuilds the ease with
 * `made`, keeping its rate or period.
 */
#include "engine/actions/CCEaseAction.h"

#include <cmath>

#include "platform/foundation/Exception.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kPi2 = kPi * 2;

// An ease of class T (owned, +1) around `inner`, an owned copy that it takes
// over, with the extra initialiser arguments (rate or period).
template <class T, class... A> T* made(CCIntervalAction* inner, A... args) {
    // hold gives up the copy's +1 when this returns, so the copy lives on only through what T's
    // init keeps of it.
    ns::Ref<CCIntervalAction> hold = ns::adopt(inner);
    return ns::make<T>(hold.get(), args...);
}

}  // namespace

// ---- CCEaseAction ---------------------------------------------------------------------------

CCEaseAction::CCEaseAction() = default;
CCEaseAction::~CCEaseAction() = default;

bool CCEaseAction::init(CCIntervalAction* action) {
    NS_ASSERT(action != nullptr, "Ease: arguments must be non-nil");
    // The duration is read once here. Later changes to the inner action's duration are not seen.
    if (!CCIntervalAction::init(action->duration())) return false;
    other_ = action;
    return true;
}

void CCEaseAction::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // The inner action starts after the base, so target_ is already set for it.
    other_->startWithTarget(target_);
}

void CCEaseAction::stop() {
    other_->stop();
    CCIntervalAction::stop();
}

// The plain ease passes progress through unchanged.
void CCEaseAction::update(float t) { other_->update(t); }

CCIntervalAction* CCEaseAction::innerCopy() const { return other_->copy(); }
CCIntervalAction* CCEaseAction::innerReverse() const { return other_->reverse(); }

CCIntervalAction* CCEaseAction::reverse() { return CCEaseAction::actionWithAction(innerReverse()); }
CCEaseAction* CCEaseAction::copy() const { return made<CCEaseAction>(innerCopy()); }

// ---- rate family ------------------------------------------------------------------------------

bool CCEaseRateAction::init(CCIntervalAction* action, float rate) {
    if (!CCEaseAction::init(action)) return false;
    rate_ = rate;
    return true;
}

CCEaseRateAction* CCEaseRateAction::copy() const { return made<CCEaseRateAction>(innerCopy(), rate_); }

// Rate 2 at t = 0.5 gives 0.25.
void CCEaseIn::update(float t) { other_->update(std::pow(t, rate_)); }
// Inverting the rate undoes the curve. Rate 2 reverses to rate 0.5.
CCIntervalAction* CCEaseIn::reverse() { return CCEaseIn::actionWithAction(innerReverse(), 1 / rate_); }
CCEaseIn* CCEaseIn::copy() const { return made<CCEaseIn>(innerCopy(), rate_); }

// Rate 2 at t = 0.25 gives 0.5.
void CCEaseOut::update(float t) { other_->update(std::pow(t, 1 / rate_)); }
CCIntervalAction* CCEaseOut::reverse() { return CCEaseOut::actionWithAction(innerReverse(), 1 / rate_); }
CCEaseOut* CCEaseOut::copy() const { return made<CCEaseOut>(innerCopy(), rate_); }

// The second half mirrors the first about (0.5, 0.5): for whole rates this is
// the signed form sign * 0.5 * ((u - 2)^rate + sign * 2), and it needs no
// power of a negative number, so rates between whole numbers work too.
void CCEaseInOut::update(float t) {
    // With rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 1 - 0.5 * 0.5² = 0.875.
    const float u = t * 2;
    if (u < 1)
        other_->update(0.5f * std::pow(u, rate_));
    else
        other_->update(1.0f - 0.5f * std::pow(2 - u, rate_));
}
CCIntervalAction* CCEaseInOut::reverse() { return CCEaseInOut::actionWithAction(innerReverse(), rate_); }
CCEaseInOut* CCEaseInOut::copy() const { return made<CCEaseInOut>(innerCopy(), rate_); }

// ---- exponential ---------------------------------------------------------------------------------

void CCEaseExponentialIn::update(float t) {
    // Without the t == 0 case, the formula would give 2^-10 - 0.001 rather than exactly 0.
    other_->update(t == 0 ? 0 : std::pow(2.0f, 10 * (t - 1)) - 0.001f);
}
CCIntervalAction* CCEaseExponentialIn::reverse() { return CCEaseExponentialOut::actionWithAction(innerReverse()); }
CCEaseExponentialIn* CCEaseExponentialIn::copy() const { return made<CCEaseExponentialIn>(innerCopy()); }

// The t == 1 case gives exactly 1, where the formula would give 1 - 2^-10.
void CCEaseExponentialOut::update(float t) { other_->update(t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t)); }
CCIntervalAction* CCEaseExponentialOut::reverse() { return CCEaseExponentialIn::actionWithAction(innerReverse()); }
CCEaseExponentialOut* CCEaseExponentialOut::copy() const { return made<CCEaseExponentialOut>(innerCopy()); }

void CCEaseExponentialInOut::update(float t) {
    // Both branches meet at t = 0.5: u = 1 gives 0.5 * (2 - 2^0) = 0.5.
    const float u = t * 2;
    if (u < 1)
        other_->update(0.5f * std::pow(2.0f, 10 * (u - 1)));
    else
        other_->update(0.5f * (2 - std::pow(2.0f, -10 * (u - 1))));
}
CCIntervalAction* CCEaseExponentialInOut::reverse() {
    return CCEaseExponentialInOut::actionWithAction(innerReverse());
}
CCEaseExponentialInOut* CCEaseExponentialInOut::copy() const { return made<CCEaseExponentialInOut>(innerCopy()); }

// ---- sine ---------------------------------------------------------------------------------------------

void CCEaseSineIn::update(float t) { other_->update(1 - std::cos(t * kPi / 2)); }
CCIntervalAction* CCEaseSineIn::reverse() { return CCEaseSineOut::actionWithAction(innerReverse()); }
CCEaseSineIn* CCEaseSineIn::copy() const { return made<CCEaseSineIn>(innerCopy()); }

void CCEaseSineOut::update(float t) { other_->update(std::sin(t * kPi / 2)); }
CCIntervalAction* CCEaseSineOut::reverse() { return CCEaseSineIn::actionWithAction(innerReverse()); }
CCEaseSineOut* CCEaseSineOut::copy() const { return made<CCEaseSineOut>(innerCopy()); }

// t = 0.5 gives 0.5, and the ends give 0 and 1.
void CCEaseSineInOut::update(float t) { other_->update(-0.5f * (std::cos(kPi * t) - 1)); }
CCIntervalAction* CCEaseSineInOut::reverse() { return CCEaseSineInOut::actionWithAction(innerReverse()); }
CCEaseSineInOut* CCEaseSineInOut::copy() const { return made<CCEaseSineInOut>(innerCopy()); }

// ---- back ------------------------------------------------------------------------------------------------

void CCEaseBackIn::update(float t) {
    const float overshoot = 1.70158f;
    // The curve dips below 0 before rising. For example, t = 0.5 gives 0.25 * (1.35079 - 1.70158)
    // ≈ -0.0877, and t = 1 gives 1.
    other_->update(t * t * ((overshoot + 1) * t - overshoot));
}
CCIntervalAction* CCEaseBackIn::reverse() { return CCEaseBackOut::actionWithAction(innerReverse()); }
CCEaseBackIn* CCEaseBackIn::copy() const { return made<CCEaseBackIn>(innerCopy()); }

void CCEaseBackOut::update(float t) {
    const float overshoot = 1.70158f;
    const float u = t - 1;
    // This mirrors back-in: t = 0 gives -1 + 1 = 0, and t = 1 gives 1.
    other_->update(u * u * ((overshoot + 1) * u + overshoot) + 1);
}
CCIntervalAction* CCEaseBackOut::reverse() { return CCEaseBackIn::actionWithAction(innerReverse()); }
CCEaseBackOut* CCEaseBackOut::copy() const { return made<CCEaseBackOut>(innerCopy()); }

void CCEaseBackInOut::update(float t) {
    // Each half is scaled by 1/2, and the second half is lifted by 1. At t = 0.5, w = -1 gives
    // -0.5 + 1 = 0.5.
    const float overshoot = 1.70158f * 1.525f;
    const float u = t * 2;
    if (u < 1) {
        other_->update(u * u * ((overshoot + 1) * u - overshoot) / 2);
    } else {
        const float w = u - 2;
        other_->update(w * w * ((overshoot + 1) * w + overshoot) / 2 + 1);
    }
}
CCIntervalAction* CCEaseBackInOut::reverse() { return CCEaseBackInOut::actionWithAction(innerReverse()); }
CCEaseBackInOut* CCEaseBackInOut::copy() const { return made<CCEaseBackInOut>(innerCopy()); }

// ---- bounce -------------------------------------------------------------------------------------------------

float CCEaseBounce::bounceTime(float t) {
    // Four parabolic pieces, with the boundary comparisons done in double. For t = 1, the last
    // piece gives 7.5625 * (1 - 0.9545)² + 0.984375 = 1.
    if (double(t) < 1 / 2.75) return 7.5625f * t * t;
    if (double(t) < 2 / 2.75) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (double(t) < 2.5 / 2.75) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

CCEaseBounce* CCEaseBounce::copy() const { return made<CCEaseBounce>(innerCopy()); }

// The bounce-out curve mirrored about (0.5, 0.5).
void CCEaseBounceIn::update(float t) { other_->update(1 - bounceTime(1 - t)); }
CCIntervalAction* CCEaseBounceIn::reverse() { return CCEaseBounceOut::actionWithAction(innerReverse()); }
CCEaseBounceIn* CCEaseBounceIn::copy() const { return made<CCEaseBounceIn>(innerCopy()); }

void CCEaseBounceOut::update(float t) { other_->update(bounceTime(t)); }
CCIntervalAction* CCEaseBounceOut::reverse() { return CCEaseBounceIn::actionWithAction(innerReverse()); }
CCEaseBounceOut* CCEaseBounceOut::copy() const { return made<CCEaseBounceOut>(innerCopy()); }

void CCEaseBounceInOut::update(float t) {
    // t = 0.25 gives bounceTime(0.5) = 0.765625, so the result is (1 - 0.765625) * 0.5 ≈ 0.117.
    if (t < 0.5f)
        other_->update((1 - bounceTime(1 - t * 2)) * 0.5f);
    else
        other_->update(bounceTime(t * 2 - 1) * 0.5f + 0.5f);
}
CCIntervalAction* CCEaseBounceInOut::reverse() { return CCEaseBounceInOut::actionWithAction(innerReverse()); }
CCEaseBounceInOut* CCEaseBounceInOut::copy() const { return made<CCEaseBounceInOut>(innerCopy()); }

// ---- elastic ----------------------------------------------------------------------------------------------------

bool CCEaseElastic::init(CCIntervalAction* action) { return init(action, kCCEaseElasticDefaultPeriod); }

bool CCEaseElastic::init(CCIntervalAction* action, float period) {
    if (!CCEaseAction::init(action)) return false;
    period_ = period;
    return true;
}

CCIntervalAction* CCEaseElastic::reverse() {
    // The elastic subclasses each supply their own reverse, and the base asserts.
    NS_ASSERT(false, "Override me");
    return nullptr;
}

CCEaseElastic* CCEaseElastic::copy() const { return made<CCEaseElastic>(innerCopy(), period_); }

void CCEaseElasticIn::update(float t) {
    // The end points are passed through exactly, so the inner action lands on its start and end
    // states.
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    // A zero period, which would divide below, is replaced on the first update and stored, so
    // later copies and reverses carry it.
    if (period_ == 0) period_ = kCCEaseElasticDefaultPeriod;
    // The quarter-period shift makes the sine -1 at u = 0, so the result approaches 1 as t nears
    // 1.
    const float s = period_ / 4;
    const float u = t - 1;
    other_->update(-std::pow(2.0f, 10 * u) * std::sin((u - s) * kPi2 / period_));
}
CCIntervalAction* CCEaseElasticIn::reverse() { return CCEaseElasticOut::actionWithAction(innerReverse(), period_); }
CCEaseElasticIn* CCEaseElasticIn::copy() const { return made<CCEaseElasticIn>(innerCopy(), period_); }

void CCEaseElasticOut::update(float t) {
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    if (period_ == 0) period_ = kCCEaseElasticDefaultPeriod;
    const float s = period_ / 4;
    // Near t = 0, sin(-pi/2) + 1 makes the result approach 0.
    other_->update(std::pow(2.0f, -10 * t) * std::sin((t - s) * kPi2 / period_) + 1);
}
CCIntervalAction* CCEaseElasticOut::reverse() { return CCEaseElasticIn::actionWithAction(innerReverse(), period_); }
CCEaseElasticOut* CCEaseElasticOut::copy() const { return made<CCEaseElasticOut>(innerCopy(), period_); }

void CCEaseElasticInOut::update(float t) {
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    // In-out defaults to 1.5 times the elastic default period.
    if (period_ == 0) period_ = kCCEaseElasticDefaultPeriod * 1.5f;
    const float s = period_ / 4;
    // u runs from -1 to 1. Both branches tend to 0.5 at u = 0, so the halves join.
    const float u = t * 2 - 1;
    if (u < 0)
        other_->update(-0.5f * std::pow(2.0f, 10 * u) * std::sin((u - s) * kPi2 / period_));
    else
        other_->update(std::pow(2.0f, -10 * u) * std::sin((u - s) * kPi2 / period_) * 0.5f + 1);
}
// The in-out ease reverses to itself with the same period.
CCIntervalAction* CCEaseElasticInOut::reverse() {
    return CCEaseElasticInOut::actionWithAction(innerReverse(), period_);
}
CCEaseElasticInOut* CCEaseElasticInOut::copy() const { return made<CCEaseElasticInOut>(innerCopy(), period_); }
