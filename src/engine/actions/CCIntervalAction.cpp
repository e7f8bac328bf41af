/*
 * Implements the timed actions. CCIntervalAction::step turns each frame's dt into elapsed time and
 * calls update with t = elapsed / duration, clamped to 1. The leaf actions read the node's
 * starting state in startWithTarget and set one property from t in update. CCSequence, CCSpawn,
 * CCRepeat and CCReverseTime hold other finite-time actions and drive them directly through
 * startWithTarget, update and stop, so each member is started before it is updated and stopped
 * after. reverse builds the opposite action through the public factories, and copy builds one with
 * the same parameters, deep-copying any members.
 */
#include "engine/actions/CCIntervalAction.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "engine/support/CGPointExtension.h"
#include "platform/foundation/Exception.h"

// ---- CCIntervalAction ------------------------------------------------------------

CCIntervalAction* CCIntervalAction::actionWithDuration(float duration) {
    return ns::create<CCIntervalAction>(duration);
}

bool CCIntervalAction::init() {
    // A duration-less interval action is refused; every subclass init goes through init(float).
    throw ns::Exception("IntervalActionInit", "Init not supported. Use InitWithDuration");
}

bool CCIntervalAction::init(float duration) {
    CCFiniteTimeAction::init();
    // A zero duration becomes kCCIntervalMinDuration so elapsed_ / duration_ in step never divides
    // by zero; negative durations are kept as given.
    duration_ = duration == 0 ? kCCIntervalMinDuration : duration;
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

void CCIntervalAction::startWithTarget(CCNode* target) {
    CCFiniteTimeAction::startWithTarget(target);
    // Resetting here lets one action object be started again from t = 0 after it has run.
    elapsed_ = 0;
    firstTick_ = true;
}

void CCIntervalAction::step(float dt) {
    // The first step after a start ignores its dt, so update always sees t = 0 first. Example:
    // duration 2 stepped by dt 0.5 gives t = 0, 0.25, 0.5, 0.75, 1, five steps in all.
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // A duration set to 0 (or below) after construction counts as already over.
    float t = duration_ > 0 ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
    // Overshoot is clamped: an elapsed 2.3 of a 2-second action still updates with exactly 1.
    update(t);
}

// elapsed_ stays 0 on the first step, so the action is done only once the later dts add up to the
// duration.
bool CCIntervalAction::isDone() const { return elapsed_ >= duration_; }

CCIntervalAction* CCIntervalAction::reverse() {
    // Only subclasses that override reverse can be reversed; for the rest, this throws.
    throw ns::Exception("ReverseActionNotImplemented", "Reverse Action not implemented");
}

CCIntervalAction* CCIntervalAction::copy() const { return ns::make<CCIntervalAction>(duration_); }

namespace {
// Copies an action into an owning reference.
template <class T> ns::Ref<T> copyOf(const T* a) { return ns::adopt(a->copy()); }

// Folds a null-terminated list from the left with `Pair::actionOne`.
template <class Pair> CCFiniteTimeAction* fold(std::initializer_list<CCFiniteTimeAction*> list) {
    // Stops at the first null, so {a, b, c, nullptr} gives actionOne(actionOne(a, b), c); a single
    // action is returned unwrapped, and an empty list or a leading null gives nullptr.
    CCFiniteTimeAction* prev = nullptr;
    for (CCFiniteTimeAction* a : list) {
        if (!a) break;
        prev = prev ? Pair::actionOne(prev, a) : a;
    }
    return prev;
}

// Used by the fade and tint actions; a node that doesn't adopt CCRGBAProtocol fails the assertion.
CCRGBAProtocol* rgbaTarget(CCNode* target) {
    auto* rgba = dynamic_cast<CCRGBAProtocol*>(target);
    NS_ASSERT(rgba != nullptr, "Target must support colour and opacity");
    return rgba;
}
}  // namespace

// ---- CCSequence ---------------------------------------------------------------------

CCSequence::CCSequence() = default;
CCSequence::~CCSequence() = default;

CCSequence* CCSequence::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    // Checked before the object is made, so a failed check leaves nothing behind.
    NS_ASSERT(one != nullptr, "Sequence: argument one must be non-nil");
    NS_ASSERT(two != nullptr, "Sequence: argument two must be non-nil");
    return ns::create<CCSequence>(one, two);
}

CCFiniteTimeAction* CCSequence::actions(std::initializer_list<CCFiniteTimeAction*> list) {
    return fold<CCSequence>(list);
}

bool CCSequence::init(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    // init repeats the checks for callers that reach it without going through actionOne.
    NS_ASSERT(one != nullptr, "Sequence: argument one must be non-nil");
    NS_ASSERT(two != nullptr, "Sequence: argument two must be non-nil");
    // Total time is the sum of the two; two zero-length members get the minimum duration from
    // init(float).
    CCIntervalAction::init(one->duration() + two->duration());
    actions_[0] = one;
    actions_[1] = two;
    return true;
}

void CCSequence::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // split_ is the t at which the first member hands over. Example: members of 1 s and 3 s give
    // 0.25; a zero-length first member gives 0, a zero-length second gives 1.
    split_ = actions_[0]->duration() / duration_;
    // -1 means neither member has been started in this run.
    last_ = -1;
}

void CCSequence::stop() {
    actions_[0]->stop();
    actions_[1]->stop();
    CCIntervalAction::stop();
}

void CCSequence::update(float t) {
    // Members may run call-backs that remove this sequence.
    ns::Ref<CCSequence> hold(this);
    int found;
    float local;
    // From the split on, t is remapped into the second member: with split 0.25, t = 0.625 gives
    // local (0.625 - 0.25) / 0.75 = 0.5. A split of 1 would divide by zero, so local is 1 there.
    if (t >= split_) {
        found = 1;
        local = split_ == 1 ? 1 : (t - split_) / (1 - split_);
        // This happens when the first update already lies past the split, as with a zero-length
        // first member or a frame longer than it; the first member's end state is applied before
        // the second starts.
        if (last_ == -1) {
            // The first member never ran: run it through at once.
            actions_[0]->startWithTarget(target_);
            actions_[0]->update(1.0f);
            actions_[0]->stop();
        }
    } else {
        found = 0;
        // Before the split, t is scaled up: split 0.25 and t = 0.125 give local 0.5.
        local = split_ == 0 ? 1 : t / split_;
    }
    // When the member changes, the old one is finished with update(1) and stopped before the new
    // one starts, so a frame that jumps over the split still leaves the first member's end state.
    if (last_ != found) {
        if (last_ != -1) {
            actions_[last_]->update(1.0f);
            actions_[last_]->stop();
        }
        actions_[found]->startWithTarget(target_);
    }
    actions_[found]->update(local);
    // Recording the member lets the next update tell whether it switched.
    last_ = found;
}

// Order and direction both flip: the reverse of A then B is B reversed, then A reversed.
CCSequence* CCSequence::reverse() { return actionOne(actions_[1]->reverse(), actions_[0]->reverse()); }

CCSequence* CCSequence::copy() const {
    // Members are copied, not shared, since each holds its own per-run state such as start values.
    auto one = copyOf(actions_[0].get());
    auto two = copyOf(actions_[1].get());
    return ns::make<CCSequence>(one.get(), two.get());
}

// ---- CCSpawn ------------------------------------------------------------------------

CCSpawn::CCSpawn() = default;
CCSpawn::~CCSpawn() = default;

CCSpawn* CCSpawn::actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    NS_ASSERT(one != nullptr, "Spawn: argument one must be non-nil");
    NS_ASSERT(two != nullptr, "Spawn: argument two must be non-nil");
    return ns::create<CCSpawn>(one, two);
}

CCFiniteTimeAction* CCSpawn::actions(std::initializer_list<CCFiniteTimeAction*> list) { return fold<CCSpawn>(list); }

bool CCSpawn::init(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    NS_ASSERT(one != nullptr, "Spawn: argument one must be non-nil");
    NS_ASSERT(two != nullptr, "Spawn: argument two must be non-nil");
    // The duration is the longer member's, and the shorter member is padded with a CCDelayTime in
    // a sequence so both have the same duration and one t fits both. Example: 2 s and 0.5 s make
    // two_ a sequence of the 0.5 s action and a 1.5 s delay; equal durations need no padding.
    const float d1 = one->duration(), d2 = two->duration();
    CCIntervalAction::init(std::max(d1, d2));
    one_ = one;
    two_ = two;
    if (d1 > d2) {
        two_ = CCSequence::actionOne(two, CCDelayTime::actionWithDuration(d1 - d2));
    } else if (d1 < d2) {
        one_ = CCSequence::actionOne(one, CCDelayTime::actionWithDuration(d2 - d1));
    }
    return true;
}

void CCSpawn::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // Both members start together on the same node.
    one_->startWithTarget(target);
    two_->startWithTarget(target);
}

void CCSpawn::stop() {
    one_->stop();
    two_->stop();
    CCIntervalAction::stop();
}

void CCSpawn::update(float t) {
    // Held across the calls because a member's call-back may remove this spawn; both members get
    // the same t.
    ns::Ref<CCSpawn> hold(this);
    one_->update(t);
    two_->update(t);
}

// The padded members are reversed, so the shorter action's reverse comes after its delay and ends
// together with the longer one.
CCSpawn* CCSpawn::reverse() { return actionOne(one_->reverse(), two_->reverse()); }

CCSpawn* CCSpawn::copy() const {
    // The copies already have equal durations, so the new spawn's init adds no further padding.
    auto one = copyOf(one_.get());
    auto two = copyOf(two_.get());
    return ns::make<CCSpawn>(one.get(), two.get());
}

// ---- CCRepeat -----------------------------------------------------------------------

CCRepeat::CCRepeat() = default;
CCRepeat::~CCRepeat() = default;

CCRepeat* CCRepeat::actionWithAction(CCFiniteTimeAction* action, unsigned times) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    return ns::create<CCRepeat>(action, times);
}

bool CCRepeat::init(CCFiniteTimeAction* action, unsigned times) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    // The duration is the inner action's times the count; zero repetitions get the minimum
    // duration.
    CCIntervalAction::init(action->duration() * static_cast<float>(times));
    times_ = times;
    other_ = action;
    // total_ counts the repetitions already finished.
    total_ = 0;
    return true;
}

void CCRepeat::startWithTarget(CCNode* target) {
    total_ = 0;
    CCIntervalAction::startWithTarget(target);
    // Zero repetitions run nothing at all.
    if (times_ > 0) other_->startWithTarget(target);
}

void CCRepeat::stop() {
    if (times_ > 0) other_->stop();
    CCIntervalAction::stop();
}

void CCRepeat::update(float t) {
    if (times_ == 0) return;
    ns::Ref<CCRepeat> hold(this);
    // nt is the position in repetitions: with 3 repetitions, t = 0.5 gives nt = 1.5, the middle of
    // the second one.
    const float nt = static_cast<float>(times_) * t;
    // Finish every repetition whose end this update has passed (several when
    // one frame spans them): each ends with 1.0 and the next one starts.
    bool crossed = false;
    // total_ + 1 < times_ keeps the loop off the last repetition, which only the t >= 1 branch
    // finishes. Trace for 3 repetitions with t = 0.5 right after the start: the first repetition
    // ends (total_ 1), the check 1.5 > 2 fails, and the restarted inner action gets 1.5 - 1 = 0.5.
    while (total_ + 1 < times_ && nt > static_cast<float>(total_ + 1)) {
        other_->update(1.0f);
        total_++;
        other_->stop();
        other_->startWithTarget(target_);
        crossed = true;
    }
    if (t >= 1.0f) {
        // The last repetition ends at its end, not back at its start.
        if (total_ < times_) total_++;
        // Example with 2 repetitions and a final t = 1 on a frame inside the first: the loop
        // finishes the first (total_ 1), this branch counts the second (total_ 2) and updates it
        // to 1.
        other_->update(1.0f);
    } else if (crossed) {
        // After a crossing, the new repetition's progress is nt minus the finished count.
        other_->update(std::min(1.0f, nt - static_cast<float>(total_)));
    } else {
        // Without a crossing, the fractional part of nt is the progress within the current
        // repetition.
        other_->update(std::min(1.0f, std::fmod(nt, 1.0f)));
    }
}

// The inner action is reversed and repeated the same number of times.
CCRepeat* CCRepeat::reverse() { return actionWithAction(other_->reverse(), times_); }

CCRepeat* CCRepeat::copy() const {
    auto inner = copyOf(other_.get());
    return ns::make<CCRepeat>(inner.get(), times_);
}

// ---- CCReverseTime -----------------------------------------------------------------

CCReverseTime::CCReverseTime() = default;
CCReverseTime::~CCReverseTime() = default;

CCReverseTime* CCReverseTime::actionWithAction(CCFiniteTimeAction* action) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    return ns::create<CCReverseTime>(action);
}

bool CCReverseTime::init(CCFiniteTimeAction* action) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    CCIntervalAction::init(action->duration());
    other_ = action;
    return true;
}

void CCReverseTime::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // The inner action is started once and then driven backward.
    other_->startWithTarget(target);
}

void CCReverseTime::stop() {
    other_->stop();
    CCIntervalAction::stop();
}

// t = 0 shows the inner action's end and t = 1 its start.
void CCReverseTime::update(float t) { other_->update(1 - t); }

CCIntervalAction* CCReverseTime::reverse() {
    // Reversing a reversal plays the inner action forward again, as an autoreleased copy of it; an
    // inner action that isn't an interval action gets a copy of this reverse-time instead.
    if (auto* interval = dynamic_cast<CCIntervalAction*>(other_.get())) return ns::autoreleased(interval->copy());
    return ns::autoreleased(copy());
}

CCReverseTime* CCReverseTime::copy() const {
    auto inner = copyOf(other_.get());
    return ns::make<CCReverseTime>(inner.get());
}

// ---- CCDelayTime -------------------------------------------------------------------

CCDelayTime* CCDelayTime::reverse() { return actionWithDuration(duration_); }
CCDelayTime* CCDelayTime::copy() const { return ns::make<CCDelayTime>(duration_); }

// ---- rotation ------------------------------------------------------------------------

bool CCRotateTo::init(float d, float angle) {
    CCIntervalAction::init(d);
    dstAngle_ = angle;
    return true;
}

void CCRotateTo::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    const float rotation = target->rotation();
    // The current rotation is reduced below one turn, keeping its sign; 0 goes through fmod(0,
    // -360) and stays 0.
    startAngle_ = rotation > 0 ? std::fmod(rotation, 360.0f) : std::fmod(rotation, -360.0f);
    diffAngle_ = dstAngle_ - startAngle_;
    // The change is then folded toward the short way round. Example: from 350 to 10 the raw change
    // is -340, which becomes +20, so the node turns from 350 to 370, the same heading as 10.
    if (diffAngle_ > 180) diffAngle_ -= 360;
    if (diffAngle_ < -180) diffAngle_ += 360;
}

void CCRotateTo::update(float t) {
    // Updates that come with no target set do nothing.
    if (target_) target_->setRotation(startAngle_ + diffAngle_ * t);
}

CCRotateTo* CCRotateTo::copy() const { return ns::make<CCRotateTo>(duration_, dstAngle_); }

bool CCRotateBy::init(float d, float angle) {
    CCIntervalAction::init(d);
    angle_ = angle;
    return true;
}

void CCRotateBy::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // The added angle counts from the rotation at start, so it builds on any earlier turns.
    startAngle_ = target->rotation();
}

void CCRotateBy::update(float t) {
    if (target_) target_->setRotation(startAngle_ + angle_ * t);
}

// The reverse turns the same angle the other way over the same time.
CCRotateBy* CCRotateBy::reverse() { return actionWithDuration(duration_, -angle_); }
CCRotateBy* CCRotateBy::copy() const { return ns::make<CCRotateBy>(duration_, angle_); }

// ---- moves -------------------------------------------------------------------------------

bool CCMoveTo::init(float d, CGPoint position) {
    CCIntervalAction::init(d);
    endPosition_ = position;
    return true;
}

void CCMoveTo::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    startPosition_ = target->position();
    // delta_ is taken at start, so the end point is reached from wherever the node is then, and
    // each run recomputes it.
    delta_ = ccpSub(endPosition_, startPosition_);
}

void CCMoveTo::update(float t) {
    if (target_) target_->setPosition(ccp(startPosition_.x + delta_.x * t, startPosition_.y + delta_.y * t));
}

CCMoveTo* CCMoveTo::copy() const { return ns::make<CCMoveTo>(duration_, endPosition_); }

bool CCMoveBy::init(float d, CGPoint delta) {
    CCIntervalAction::init(d);
    delta_ = delta;
    return true;
}

void CCMoveBy::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // Only the start point comes from the node; delta_ stays as given, which is why reverse can
    // simply negate it.
    startPosition_ = target->position();
}

CCMoveBy* CCMoveBy::reverse() { return actionWithDuration(duration_, ccpNeg(delta_)); }
CCMoveBy* CCMoveBy::copy() const { return ns::make<CCMoveBy>(duration_, delta_); }

// ---- jumps ---------------------------------------------------------------------------------

bool CCJumpBy::init(float d, CGPoint delta, float height, int jumps) {
    CCIntervalAction::init(d);
    delta_ = delta;
    height_ = height;
    jumps_ = jumps;
    return true;
}

void CCJumpBy::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    startPosition_ = target->position();
}

void CCJumpBy::update(float t) {
    if (!target_) return;
    // frac is the progress within the current jump; 4 h frac (1 - frac) is 0 at each jump's ends
    // and h at its middle, added to the straight-line rise delta_.y t. Example: height 50 and 2
    // jumps put the node 50 above the line at t = 0.25 and back on it at t = 0.5. With 0 jumps
    // frac is always 0 and the move is a straight line.
    const float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    const float y = height_ * 4 * frac * (1 - frac) + delta_.y * t;
    const float x = delta_.x * t;
    target_->setPosition(ccp(startPosition_.x + x, startPosition_.y + y));
}

CCJumpBy* CCJumpBy::reverse() { return actionWithDuration(duration_, ccpNeg(delta_), height_, jumps_); }
CCJumpBy* CCJumpBy::copy() const { return ns::make<CCJumpBy>(duration_, delta_, height_, jumps_); }

bool CCJumpTo::init(float d, CGPoint position, float height, int jumps) {
    // The delta_ set here is overwritten in startWithTarget by the distance from the start point
    // to position.
    CCJumpBy::init(d, position, height, jumps);
    endPosition_ = position;
    return true;
}

void CCJumpTo::startWithTarget(CCNode* target) {
    CCJumpBy::startWithTarget(target);
    delta_ = ccpSub(endPosition_, startPosition_);
}

CCJumpTo* CCJumpTo::copy() const { return ns::make<CCJumpTo>(duration_, endPosition_, height_, jumps_); }

// ---- Bézier curves -------------------------------------------------------------------------

float bezierat(float a, float b, float c, float d, float t) {
    // A cubic Bézier in Bernstein form on one coordinate: t = 0 gives a and t = 1 gives d, with b
    // and c pulling the curve between them.
    return std::pow(1 - t, 3.0f) * a + 3 * t * std::pow(1 - t, 2.0f) * b + 3 * std::pow(t, 2.0f) * (1 - t) * c +
           std::pow(t, 3.0f) * d;
}

bool CCBezierBy::init(float d, ccBezierConfig config) {
    CCIntervalAction::init(d);
    config_ = config;
    return true;
}

void CCBezierBy::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    startPosition_ = target->position();
}

void CCBezierBy::update(float t) {
    if (!target_) return;
    // The curve starts at 0, so its points are relative to the start position: the node begins
    // where it is and ends at start plus endPosition.
    const float x = bezierat(0, config_.controlPoint_1.x, config_.controlPoint_2.x, config_.endPosition.x, t);
    const float y = bezierat(0, config_.controlPoint_1.y, config_.controlPoint_2.y, config_.endPosition.y, t);
    target_->setPosition(ccpAdd(startPosition_, ccp(x, y)));
}

CCBezierBy* CCBezierBy::reverse() {
    // The reversed curve starts at the old end: every point is shifted by -endPosition and the
    // control points swap. Example: end (100, 0) with controls (0, 50) and (100, 50) gives end
    // (-100, 0) with controls (0, 50) and (-100, 50), the same path backward.
    ccBezierConfig r;
    r.endPosition = ccpNeg(config_.endPosition);
    r.controlPoint_1 = ccpAdd(config_.controlPoint_2, ccpNeg(config_.endPosition));
    r.controlPoint_2 = ccpAdd(config_.controlPoint_1, ccpNeg(config_.endPosition));
    return actionWithDuration(duration_, r);
}

CCBezierBy* CCBezierBy::copy() const { return ns::make<CCBezierBy>(duration_, config_); }

bool CCBezierTo::init(float d, ccBezierConfig config) {
    CCBezierBy::init(d, config);
    // toConfig_ keeps the absolute points; config_ is rewritten relative to the node at every
    // start, and copy builds from toConfig_.
    toConfig_ = config;
    return true;
}

void CCBezierTo::startWithTarget(CCNode* target) {
    CCBezierBy::startWithTarget(target);
    config_.endPosition = ccpSub(toConfig_.endPosition, startPosition_);
    config_.controlPoint_1 = ccpSub(toConfig_.controlPoint_1, startPosition_);
    config_.controlPoint_2 = ccpSub(toConfig_.controlPoint_2, startPosition_);
}

CCBezierTo* CCBezierTo::copy() const { return ns::make<CCBezierTo>(duration_, toConfig_); }

// ---- scales -----------------------------------------------------------------------------------

bool CCScaleTo::init(float d, float s) { return init(d, s, s); }

bool CCScaleTo::init(float d, float sx, float sy) {
    CCIntervalAction::init(d);
    endScaleX_ = sx;
    endScaleY_ = sy;
    return true;
}

void CCScaleTo::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    startScaleX_ = target->scaleX();
    startScaleY_ = target->scaleY();
    // The deltas are taken at start, so the end scale is reached from the node's scale at that
    // moment.
    deltaX_ = endScaleX_ - startScaleX_;
    deltaY_ = endScaleY_ - startScaleY_;
}

void CCScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(startScaleX_ + deltaX_ * t);
    target_->setScaleY(startScaleY_ + deltaY_ * t);
}

CCScaleTo* CCScaleTo::copy() const { return ns::make<CCScaleTo>(duration_, endScaleX_, endScaleY_); }

void CCScaleBy::startWithTarget(CCNode* target) {
    CCScaleTo::startWithTarget(target);
    // Here the end scale values act as factors: a start of 2 with factor 1.5 gives delta 1, ending
    // at 3.
    deltaX_ = startScaleX_ * endScaleX_ - startScaleX_;
    deltaY_ = startScaleY_ * endScaleY_ - startScaleY_;
}

// The reverse uses the inverse factors, so a factor of 1.5 reverses to 1 / 1.5.
CCScaleBy* CCScaleBy::reverse() { return actionWithDuration(duration_, 1 / endScaleX_, 1 / endScaleY_); }
CCScaleBy* CCScaleBy::copy() const { return ns::make<CCScaleBy>(duration_, endScaleX_, endScaleY_); }

// ---- blink -------------------------------------------------------------------------------------

bool CCBlink::init(float d, unsigned blinks) {
    CCIntervalAction::init(d);
    times_ = blinks;
    return true;
}

void CCBlink::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    originalVisible_ = target->visible();
}

void CCBlink::update(float t) {
    if (!target_) return;
    // Each blink takes slice = 1 / times of t, and the node is visible in the second half of each
    // slice. Example: 4 blinks give slice 0.25; t = 0.1 is hidden and t = 0.2 is visible.
    const float slice = 1.0f / static_cast<float>(times_);
    const float m = std::fmod(t, slice);
    target_->setVisible(m > slice / 2);
}

void CCBlink::stop() {
    // The visibility read at start is restored, so the node is left as it was found, whatever
    // frame the blink stopped on.
    if (target_) target_->setVisible(originalVisible_);
    CCIntervalAction::stop();
}

CCBlink* CCBlink::reverse() { return actionWithDuration(duration_, times_); }
CCBlink* CCBlink::copy() const { return ns::make<CCBlink>(duration_, times_); }

// ---- opacity and colour -----------------------------------------------------------------------

std::uint8_t ccByteFromFloat(float v) {
    if (!(v > 0)) return 0;  // negative and NaN
    if (v >= 255) return 255;
    // Values are clamped to 0..255 and fractions truncated, so 127.9 becomes 127.
    return static_cast<std::uint8_t>(v);
}

void CCFadeIn::update(float t) {
    // Fades from 0 to 255 whatever the current opacity is.
    if (target_) rgbaTarget(target_)->setOpacity(ccByteFromFloat(255 * t));
}
CCIntervalAction* CCFadeIn::reverse() { return CCFadeOut::actionWithDuration(duration_); }
CCFadeIn* CCFadeIn::copy() const { return ns::make<CCFadeIn>(duration_); }

void CCFadeOut::update(float t) {
    if (target_) rgbaTarget(target_)->setOpacity(ccByteFromFloat(255 * (1 - t)));
}
CCIntervalAction* CCFadeOut::reverse() { return CCFadeIn::actionWithDuration(duration_); }
CCFadeOut* CCFadeOut::copy() const { return ns::make<CCFadeOut>(duration_); }

bool CCFadeTo::init(float d, std::uint8_t opacity) {
    CCIntervalAction::init(d);
    toOpacity_ = opacity;
    return true;
}

void CCFadeTo::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // The start opacity is read at start, so the fade runs from the node's value at that moment.
    fromOpacity_ = rgbaTarget(target)->opacity();
}

void CCFadeTo::update(float t) {
    // The byte difference is computed in int, so fading down works: from 200 to 100 at t = 0.5
    // gives 150.
    if (target_)
        rgbaTarget(target_)->setOpacity(
            ccByteFromFloat(static_cast<float>(fromOpacity_) +
                            static_cast<float>(toOpacity_ - fromOpacity_) * t));
}

CCFadeTo* CCFadeTo::copy() const { return ns::make<CCFadeTo>(duration_, toOpacity_); }

bool CCTintTo::init(float d, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    CCIntervalAction::init(d);
    to_ = ccc3(r, g, b);
    return true;
}

void CCTintTo::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    from_ = rgbaTarget(target)->color();
}

void CCTintTo::update(float t) {
    if (!target_) return;
    // Each channel is interpolated the same way; to - from is computed in int, so a channel can
    // fall as well as rise.
    auto lerp = [t](std::uint8_t from, std::uint8_t to) {
        return ccByteFromFloat(static_cast<float>(from) + static_cast<float>(to - from) * t);
    };
    rgbaTarget(target_)->setColor(ccc3(lerp(from_.r, to_.r), lerp(from_.g, to_.g), lerp(from_.b, to_.b)));
}

CCTintTo* CCTintTo::copy() const { return ns::make<CCTintTo>(duration_, to_.r, to_.g, to_.b); }

bool CCTintBy::init(float d, std::int16_t r, std::int16_t g, std::int16_t b) {
    CCIntervalAction::init(d);
    deltaR_ = r;
    deltaG_ = g;
    deltaB_ = b;
    return true;
}

void CCTintBy::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    ccColor3B c = rgbaTarget(target)->color();
    fromR_ = c.r;
    fromG_ = c.g;
    fromB_ = c.b;
}

void CCTintBy::update(float t) {
    if (!target_) return;
    // A delta may reach beyond a byte, and the sum is clamped, so 200 plus 100 at t = 1 gives 255.
    auto add = [t](std::int16_t from, std::int16_t delta) {
        return ccByteFromFloat(static_cast<float>(from) + static_cast<float>(delta) * t);
    };
    rgbaTarget(target_)->setColor(ccc3(add(fromR_, deltaR_), add(fromG_, deltaG_), add(fromB_, deltaB_)));
}

CCTintBy* CCTintBy::reverse() {
    // The reverse negates each delta and applies it to whatever colour the node has when it
    // starts.
    return actionWithDuration(duration_, static_cast<std::int16_t>(-deltaR_), static_cast<std::int16_t>(-deltaG_),
                              static_cast<std::int16_t>(-deltaB_));
}

CCTintBy* CCTintBy::copy() const { return ns::make<CCTintBy>(duration_, deltaR_, deltaG_, deltaB_); }
