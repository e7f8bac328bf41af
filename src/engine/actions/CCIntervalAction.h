// Interval actions: change a node over a fixed duration. The base turns the
// time since start into a progress t in [0, 1] and calls update(t); members
// record start values in startWithTarget() and map t onto the node.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/actions/CCAction.h"
#include "engine/base/ccTypes.h"

// The float epsilon: the duration stored for a requested duration of 0, so
// progress never divides by zero.
inline constexpr float kCCIntervalMinDuration = 1.1920929e-07f;

class CCIntervalAction : public CCFiniteTimeAction {
public:
    CCIntervalAction() = default;

    static CCIntervalAction* actionWithDuration(float duration);
    // Throws ns::Exception "IntervalActionInit": a duration is required.
    bool init();
    bool init(float duration);

    float elapsed() const { return elapsed_; }

    void startWithTarget(CCNode* target) override;
    // The first step after start sets elapsed to 0 whatever dt is; later
    // steps add dt. Then update(min(1, elapsed / duration)).
    void step(float dt) override;
    bool isDone() const override;
    // Throws ns::Exception "ReverseActionNotImplemented" unless overridden.
    CCIntervalAction* reverse() override;
    CCIntervalAction* copy() const override;

protected:
    float elapsed_ = 0;
    bool firstTick_ = true;
};

// ---- composition -------------------------------------------------------------

// Runs one action, then the other. The second starts when the progress
// reaches split = first duration / total duration (the boundary belongs to
// the second); a member that a frame jumps over is still finished with
// update(1) and stopped before the next one starts.
class CCSequence : public CCIntervalAction {
public:
    CCSequence();
    static CCSequence* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    // Folds the list from the left, ((a, b), c) ..., up to the first null
    // entry; a single action is returned as it is, an empty list gives null.
    static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> list);
    using CCIntervalAction::init;
    bool init(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    CCSequence* reverse() override;
    CCSequence* copy() const override;

    CCFiniteTimeAction* first() const { return actions_[0].get(); }
    CCFiniteTimeAction* second() const { return actions_[1].get(); }

protected:
    ~CCSequence() override;

private:
    ns::Ref<CCFiniteTimeAction> actions_[2];
    float split_ = 0;
    int last_ = -1;
};

// Runs two actions at once; the shorter is padded with a delay so both see
// the same progress.
class CCSpawn : public CCIntervalAction {
public:
    CCSpawn();
    static CCSpawn* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> list);
    using CCIntervalAction::init;
    bool init(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    CCSpawn* reverse() override;
    CCSpawn* copy() const override;

protected:
    ~CCSpawn() override;

private:
    ns::Ref<CCFiniteTimeAction> one_;
    ns::Ref<CCFiniteTimeAction> two_;
};

// Runs an action `times` times; done when every repetition has ended.
class CCRepeat : public CCIntervalAction {
public:
    CCRepeat();
    static CCRepeat* actionWithAction(CCFiniteTimeAction* action, unsigned times);
    using CCIntervalAction::init;
    bool init(CCFiniteTimeAction* action, unsigned times);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override { return total_ >= times_; }
    CCRepeat* reverse() override;
    CCRepeat* copy() const override;

    unsigned times() const { return times_; }
    unsigned total() const { return total_; }

protected:
    ~CCRepeat() override;

private:
    unsigned times_ = 0;
    unsigned total_ = 0;
    ns::Ref<CCFiniteTimeAction> other_;
};

// Runs an action backwards in time (update with 1 − t).
class CCReverseTime : public CCIntervalAction {
public:
    CCReverseTime();
    static CCReverseTime* actionWithAction(CCFiniteTimeAction* action);
    using CCIntervalAction::init;
    bool init(CCFiniteTimeAction* action);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    // A copy of the inner action (of this action when the inner one is instant).
    CCIntervalAction* reverse() override;
    CCReverseTime* copy() const override;

protected:
    ~CCReverseTime() override;

private:
    ns::Ref<CCFiniteTimeAction> other_;
};

class CCDelayTime : public CCIntervalAction {
public:
    static CCDelayTime* actionWithDuration(float d) { return ns::create<CCDelayTime>(d); }
    void update(float t) override {}
    CCDelayTime* reverse() override;
    CCDelayTime* copy() const override;
};

// ---- node properties -----------------------------------------------------------

// Turns to an angle (degrees) the shorter way round.
class CCRotateTo : public CCIntervalAction {
public:
    static CCRotateTo* actionWithDuration(float d, float angle) { return ns::create<CCRotateTo>(d, angle); }
    using CCIntervalAction::init;
    bool init(float d, float angle);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCRotateTo* copy() const override;

private:
    float dstAngle_ = 0, startAngle_ = 0, diffAngle_ = 0;
};

class CCRotateBy : public CCIntervalAction {
public:
    static CCRotateBy* actionWithDuration(float d, float angle) { return ns::create<CCRotateBy>(d, angle); }
    using CCIntervalAction::init;
    bool init(float d, float angle);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCRotateBy* reverse() override;
    CCRotateBy* copy() const override;

private:
    float angle_ = 0, startAngle_ = 0;
};

class CCMoveTo : public CCIntervalAction {
public:
    static CCMoveTo* actionWithDuration(float d, CGPoint position) { return ns::create<CCMoveTo>(d, position); }
    using CCIntervalAction::init;
    bool init(float d, CGPoint position);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCMoveTo* copy() const override;

protected:
    CGPoint endPosition_, startPosition_, delta_;
};

class CCMoveBy : public CCMoveTo {
public:
    static CCMoveBy* actionWithDuration(float d, CGPoint delta) { return ns::create<CCMoveBy>(d, delta); }
    using CCMoveTo::init;
    bool init(float d, CGPoint delta);
    void startWithTarget(CCNode* target) override;
    CCMoveBy* reverse() override;
    CCMoveBy* copy() const override;
};

// `jumps` parabolic hops of `height` while moving by `delta`.
class CCJumpBy : public CCIntervalAction {
public:
    static CCJumpBy* actionWithDuration(float d, CGPoint delta, float height, int jumps) {
        return ns::create<CCJumpBy>(d, delta, height, jumps);
    }
    using CCIntervalAction::init;
    bool init(float d, CGPoint delta, float height, int jumps);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCJumpBy* reverse() override;
    CCJumpBy* copy() const override;

protected:
    CGPoint startPosition_, delta_;
    float height_ = 0;
    int jumps_ = 0;
};

// As CCJumpBy, to an absolute end position (kept, so a restart jumps to it again).
class CCJumpTo : public CCJumpBy {
public:
    static CCJumpTo* actionWithDuration(float d, CGPoint position, float height, int jumps) {
        return ns::create<CCJumpTo>(d, position, height, jumps);
    }
    using CCJumpBy::init;
    bool init(float d, CGPoint position, float height, int jumps);
    void startWithTarget(CCNode* target) override;
    CCJumpTo* copy() const override;

private:
    CGPoint endPosition_;
};

struct _ccBezierConfig {
    CGPoint endPosition;
    CGPoint controlPoint_1;
    CGPoint controlPoint_2;
};
using ccBezierConfig = _ccBezierConfig;

// The cubic Bézier (1 − t)³a + 3t(1 − t)²b + 3t²(1 − t)c + t³d.
float bezierat(float a, float b, float c, float d, float t);

// A cubic curve relative to the start position.
class CCBezierBy : public CCIntervalAction {
public:
    static CCBezierBy* actionWithDuration(float d, ccBezierConfig config) { return ns::create<CCBezierBy>(d, config); }
    using CCIntervalAction::init;
    bool init(float d, ccBezierConfig config);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCBezierBy* reverse() override;
    CCBezierBy* copy() const override;

protected:
    ccBezierConfig config_;
    CGPoint startPosition_;
};

// As CCBezierBy, with absolute points (kept, so a restart follows them again).
class CCBezierTo : public CCBezierBy {
public:
    static CCBezierTo* actionWithDuration(float d, ccBezierConfig config) { return ns::create<CCBezierTo>(d, config); }
    using CCBezierBy::init;
    bool init(float d, ccBezierConfig config);
    void startWithTarget(CCNode* target) override;
    CCBezierTo* copy() const override;

private:
    ccBezierConfig toConfig_;
};

class CCScaleTo : public CCIntervalAction {
public:
    static CCScaleTo* actionWithDuration(float d, float s) { return ns::create<CCScaleTo>(d, s); }
    static CCScaleTo* actionWithDuration(float d, float sx, float sy) { return ns::create<CCScaleTo>(d, sx, sy); }
    using CCIntervalAction::init;
    bool init(float d, float s);
    bool init(float d, float sx, float sy);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCScaleTo* copy() const override;

protected:
    float endScaleX_ = 1, endScaleY_ = 1;
    float startScaleX_ = 1, startScaleY_ = 1;
    float deltaX_ = 0, deltaY_ = 0;
};

class CCScaleBy : public CCScaleTo {
public:
    static CCScaleBy* actionWithDuration(float d, float s) { return ns::create<CCScaleBy>(d, s); }
    static CCScaleBy* actionWithDuration(float d, float sx, float sy) { return ns::create<CCScaleBy>(d, sx, sy); }
    using CCScaleTo::init;
    void startWithTarget(CCNode* target) override;
    CCScaleBy* reverse() override;
    CCScaleBy* copy() const override;
};

// Hidden in the first half and visible in the second half of each of
// `times` slices; when stopped the target gets back the visibility it had
// at start.
class CCBlink : public CCIntervalAction {
public:
    static CCBlink* actionWithDuration(float d, unsigned blinks) { return ns::create<CCBlink>(d, blinks); }
    using CCIntervalAction::init;
    bool init(float d, unsigned blinks);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    void stop() override;
    CCBlink* reverse() override;
    CCBlink* copy() const override;

private:
    unsigned times_ = 0;
    bool originalVisible_ = true;
};

// Opacity and colour actions: the target must adopt CCRGBAProtocol. Byte
// results are truncated and clamped to 0-255.
std::uint8_t ccByteFromFloat(float v);

class CCFadeIn : public CCIntervalAction {
public:
    static CCFadeIn* actionWithDuration(float d) { return ns::create<CCFadeIn>(d); }
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCFadeIn* copy() const override;
};

class CCFadeOut : public CCIntervalAction {
public:
    static CCFadeOut* actionWithDuration(float d) { return ns::create<CCFadeOut>(d); }
    void update(float t) override;
    CCIntervalAction* reverse() override;
    CCFadeOut* copy() const override;
};

class CCFadeTo : public CCIntervalAction {
public:
    static CCFadeTo* actionWithDuration(float d, std::uint8_t opacity) { return ns::create<CCFadeTo>(d, opacity); }
    using CCIntervalAction::init;
    bool init(float d, std::uint8_t opacity);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCFadeTo* copy() const override;

private:
    std::uint8_t toOpacity_ = 0, fromOpacity_ = 0;
};

class CCTintTo : public CCIntervalAction {
public:
    static CCTintTo* actionWithDuration(float d, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return ns::create<CCTintTo>(d, r, g, b);
    }
    using CCIntervalAction::init;
    bool init(float d, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCTintTo* copy() const override;

private:
    ccColor3B to_, from_;
};

class CCTintBy : public CCIntervalAction {
public:
    static CCTintBy* actionWithDuration(float d, std::int16_t r, std::int16_t g, std::int16_t b) {
        return ns::create<CCTintBy>(d, r, g, b);
    }
    using CCIntervalAction::init;
    bool init(float d, std::int16_t r, std::int16_t g, std::int16_t b);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCTintBy* reverse() override;
    CCTintBy* copy() const override;

private:
    std::int16_t deltaR_ = 0, deltaG_ = 0, deltaB_ = 0;
    std::int16_t fromR_ = 0, fromG_ = 0, fromB_ = 0;
};
