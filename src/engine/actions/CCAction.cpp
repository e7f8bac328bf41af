/*
 * Runs actions on nodes: a CCAction is started on a target, stepped with the frame delta and
 * stopped once isDone() holds, and CCRepeatForever, CCSpeed and CCFollow each drive one inner
 * action or followed node through that same cycle. The wrappers hold their inner action through a
 * reference, while targets are plain pointers. copy() hands back a +1 object, so callers adopt or
 * release it.
 */
#include "engine/actions/CCAction.h"

#include <algorithm>

#include "engine/base/CCDirector.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/nodes/CCNode.h"
#include "engine/support/CGPointExtension.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

// ---- CCAction ------------------------------------------------------------------

CCAction* CCAction::action() { return ns::create<CCAction>(); }

// Resets the base state, so a reused object starts with no target and no tag.
bool CCAction::init() {
    originalTarget_ = nullptr;
    target_ = nullptr;
    tag_ = kCCActionTagInvalid;
    return true;
}

// Both pointers are set; stop() clears only target_, so removal by the manager can still find the
// action through originalTarget_.
void CCAction::startWithTarget(CCNode* target) {
    originalTarget_ = target;
    target_ = target;
}

void CCAction::stop() { target_ = nullptr; }

// A plain CCAction counts as finished at once, so the manager stops and removes it after its first
// step.
bool CCAction::isDone() const { return true; }

void CCAction::step(float) { ns::Log("[Action step]. override me"); }

void CCAction::update(float) { ns::Log("[Action update]. override me"); }

// Carries over the tag only; the copy has no target until it is started.
CCAction* CCAction::copy() const {
    auto* a = ns::make<CCAction>();
    a->setTag(tag_);
    return a;
}

std::string CCAction::description() const {
    return ns::format("<%@ = %@ | Tag = %i>", className(), addressString(), tag_);
}

// ---- CCFiniteTimeAction -------------------------------------------------------

CCFiniteTimeAction* CCFiniteTimeAction::reverse() { return nullptr; }

// The duration is copied with the tag; reverse() on this base returns nullptr.
CCFiniteTimeAction* CCFiniteTimeAction::copy() const {
    auto* a = ns::make<CCFiniteTimeAction>();
    a->setTag(tag_);
    a->setDuration(duration_);
    return a;
}

// ---- CCRepeatForever ----------------------------------------------------------

CCRepeatForever* CCRepeatForever::actionWithAction(CCIntervalAction* action) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    return ns::create<CCRepeatForever>(action);
}

// Calls the base init first so tag and targets are reset before the inner action is stored.
bool CCRepeatForever::init(CCIntervalAction* action) {
    CCAction::init();
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    other_ = action;
    return true;
}

CCRepeatForever::CCRepeatForever() = default;
CCRepeatForever::~CCRepeatForever() = default;

// The inner action is started on the same node, so both report the same target.
void CCRepeatForever::startWithTarget(CCNode* target) {
    CCAction::startWithTarget(target);
    other_->startWithTarget(target);
}

// When the inner action finishes, it is restarted on target_ and stepped once more in the same
// frame, with its duration plus this frame's delta minus its elapsed time.
void CCRepeatForever::step(float dt) {
    other_->step(dt);
    if (other_->isDone()) {
        float diff = other_->duration() + dt - other_->elapsed();
        other_->startWithTarget(target_);
        // For an interval action this first step only puts it at its start.
        other_->step(diff);
    }
}

// A null reverse of the inner action trips the non-nil assertion in actionWithAction.
CCRepeatForever* CCRepeatForever::reverse() { return actionWithAction(other_->reverse()); }

// adopt balances the +1 of the inner copy; the new wrapper keeps its own reference to it.
CCRepeatForever* CCRepeatForever::copy() const {
    ns::Ref<CCIntervalAction> inner = ns::adopt(other_->copy());
    return ns::make<CCRepeatForever>(inner.get());
}

// ---- CCSpeed -------------------------------------------------------------------

CCSpeed* CCSpeed::actionWithAction(CCIntervalAction* action, float speed) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    return ns::create<CCSpeed>(action, speed);
}

bool CCSpeed::init(CCIntervalAction* action, float speed) {
    CCAction::init();
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    other_ = action;
    speed_ = speed;
    return true;
}

CCSpeed::CCSpeed() = default;
CCSpeed::~CCSpeed() = default;

void CCSpeed::startWithTarget(CCNode* target) {
    CCAction::startWithTarget(target);
    other_->startWithTarget(target);
}

// The delta is scaled before it reaches the inner action; with speed 2 and a 0.016 s frame it
// receives 0.032 s.
void CCSpeed::step(float dt) { other_->step(dt * speed_); }

bool CCSpeed::isDone() const { return other_->isDone(); }

// The inner action stops before this wrapper forgets its target.
void CCSpeed::stop() {
    other_->stop();
    CCAction::stop();
}

CCSpeed* CCSpeed::reverse() { return actionWithAction(other_->reverse(), speed_); }

CCSpeed* CCSpeed::copy() const {
    ns::Ref<CCIntervalAction> inner = ns::adopt(other_->copy());
    return ns::make<CCSpeed>(inner.get(), speed_);
}

// ---- CCFollow ------------------------------------------------------------------

CCFollow* CCFollow::actionWithTarget(CCNode* followedNode) {
    NS_ASSERT(followedNode != nullptr, "Argument must be non-nil");
    return ns::create<CCFollow>(followedNode);
}

CCFollow* CCFollow::actionWithTarget(CCNode* followedNode, CGRect worldBoundary) {
    NS_ASSERT(followedNode != nullptr, "Argument must be non-nil");
    return ns::create<CCFollow>(followedNode, worldBoundary);
}

// The screen size is read once, here, so a later change of window size does not reach this action.
bool CCFollow::init(CCNode* followedNode) {
    CCAction::init();
    NS_ASSERT(followedNode != nullptr, "Argument must be non-nil");
    followedNode_ = followedNode;
    boundarySet_ = false;
    boundaryFullyCovered_ = false;
    CGSize win = CCDirector::sharedDirector()->winSize();
    fullScreenSize_ = ccp(win.width, win.height);
    halfScreenSize_ = ccpMult(fullScreenSize_, 0.5f);
    return true;
}

// The rectangle becomes the allowed range of the layer's position. With a 480×320 screen and a
// world of origin (0,0) and size 960×640: left −480, right 0, top 0, bottom −320. A world narrower
// than the screen, e.g. 400 wide, gives left 80 > right 0, so both become 40 and the layer stays
// fixed horizontally.
bool CCFollow::init(CCNode* followedNode, CGRect rect) {
    init(followedNode);
    boundarySet_ = true;
    leftBoundary_ = -((rect.origin.x + rect.size.width) - fullScreenSize_.x);
    rightBoundary_ = -rect.origin.x;
    topBoundary_ = -rect.origin.y;
    bottomBoundary_ = -((rect.origin.y + rect.size.height) - fullScreenSize_.y);
    if (rightBoundary_ < leftBoundary_) rightBoundary_ = leftBoundary_ = (leftBoundary_ + rightBoundary_) / 2;
    if (topBoundary_ < bottomBoundary_) topBoundary_ = bottomBoundary_ = (topBoundary_ + bottomBoundary_) / 2;
    // When both axes have collapsed to a single value, step() never moves the layer.
    if (topBoundary_ == bottomBoundary_ && leftBoundary_ == rightBoundary_) boundaryFullyCovered_ = true;
    return true;
}

CCFollow::CCFollow() = default;
CCFollow::~CCFollow() = default;

// Puts the layer so that the followed node sits at screen centre. With half-screen (240,160) and
// the node at (600,200), the layer goes to (−360,−40), then is clamped to the range when a
// boundary is set.
void CCFollow::step(float) {
    if (!target_ || !followedNode_) return;
    if (boundarySet_) {
        if (boundaryFullyCovered_) return;
        CGPoint p = ccpSub(halfScreenSize_, followedNode_->position());
        target_->setPosition(ccp(std::min(std::max(p.x, leftBoundary_), rightBoundary_),
                                 std::min(std::max(p.y, bottomBoundary_), topBoundary_)));
    } else {
        target_->setPosition(ccpSub(halfScreenSize_, followedNode_->position()));
    }
}

// A null followed node also counts as done.
bool CCFollow::isDone() const { return !followedNode_ || !followedNode_->isRunning(); }

void CCFollow::stop() {
    target_ = nullptr;
    CCAction::stop();
}

// Only the tag is carried over: a follow action belongs to its followed node.
CCFollow* CCFollow::copy() const {
    auto* a = ns::make<CCFollow>();
    a->setTag(tag_);
    return a;
}
