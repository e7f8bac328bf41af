// The action bases: CCAction (started on a node, stepped once per frame by
// the action manager, stopped when done) and CCFiniteTimeAction (with a
// duration), plus the wrappers that live with them: CCRepeatForever,
// CCSpeed and CCFollow.
//
// Actions never retain their target; the action manager retains both the
// action and its target while the action runs.
#pragma once

#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCNode;
class CCIntervalAction;

// The "no tag" value of actions and nodes.
inline constexpr int kCCActionTagInvalid = -1;

class CCAction : public ns::Object {
public:
    CCAction() = default;

    static CCAction* action();
    bool init();

    // Stores the node as target and original target. Subclasses call this
    // first, then record their own start values.
    virtual void startWithTarget(CCNode* target);
    // Forgets the target (the original target is kept).
    virtual void stop();
    virtual bool isDone() const;
    // Once per frame, with the frame delta.
    virtual void step(float dt);
    // With the action's progress.
    virtual void update(float t);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    CCNode* target() const { return target_; }
    CCNode* originalTarget() const { return originalTarget_; }

    // A new, idle action of the same kind (+1). The base copies the tag.
    CCAction* copy() const override;
    std::string description() const override;

protected:
    CCNode* originalTarget_ = nullptr;  // not retained
    CCNode* target_ = nullptr;          // not retained
    int tag_ = kCCActionTagInvalid;
};

class CCFiniteTimeAction : public CCAction {
public:
    float duration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    // A new autoreleased action that runs this one backwards; nil when the
    // action cannot.
    virtual CCFiniteTimeAction* reverse();
    CCFiniteTimeAction* copy() const override;

protected:
    float duration_ = 0;
};

// Repeats an interval action until it is removed.
class CCRepeatForever : public CCAction {
public:
    CCRepeatForever();
    static CCRepeatForever* actionWithAction(CCIntervalAction* action);
    using CCAction::init;
    bool init(CCIntervalAction* action);

    void startWithTarget(CCNode* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    CCRepeatForever* reverse();
    CCRepeatForever* copy() const override;

    CCIntervalAction* innerAction() const { return other_.get(); }

protected:
    ~CCRepeatForever() override;

private:
    ns::Ref<CCIntervalAction> other_;
};

// Steps an interval action with the frame delta times a factor.
class CCSpeed : public CCAction {
public:
    CCSpeed();
    static CCSpeed* actionWithAction(CCIntervalAction* action, float speed);
    using CCAction::init;
    bool init(CCIntervalAction* action, float speed);

    float speed() const { return speed_; }
    void setSpeed(float s) { speed_ = s; }

    void startWithTarget(CCNode* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void stop() override;
    CCSpeed* reverse();
    CCSpeed* copy() const override;

    CCIntervalAction* innerAction() const { return other_.get(); }

protected:
    ~CCSpeed() override;

private:
    ns::Ref<CCIntervalAction> other_;
    float speed_ = 1;
};

// Run on a layer: keeps the followed node centred on screen by moving the
// layer, optionally clamped to a world rectangle.
class CCFollow : public CCAction {
public:
    CCFollow();
    static CCFollow* actionWithTarget(CCNode* followedNode);
    static CCFollow* actionWithTarget(CCNode* followedNode, CGRect worldBoundary);
    using CCAction::init;
    bool init(CCNode* followedNode);
    bool init(CCNode* followedNode, CGRect worldBoundary);

    bool boundarySet() const { return boundarySet_; }
    void setBoundarySet(bool b) { boundarySet_ = b; }
    bool boundaryFullyCovered() const { return boundaryFullyCovered_; }
    float leftBoundary() const { return leftBoundary_; }
    float rightBoundary() const { return rightBoundary_; }
    float topBoundary() const { return topBoundary_; }
    float bottomBoundary() const { return bottomBoundary_; }

    void step(float dt) override;
    // Done once the followed node has left the running scene.
    bool isDone() const override;
    void stop() override;
    CCFollow* copy() const override;

protected:
    ~CCFollow() override;

private:
    ns::Ref<CCNode> followedNode_;
    bool boundarySet_ = false;
    bool boundaryFullyCovered_ = false;
    CGPoint halfScreenSize_;
    CGPoint fullScreenSize_;
    float leftBoundary_ = 0, rightBoundary_ = 0, topBoundary_ = 0, bottomBoundary_ = 0;
};
