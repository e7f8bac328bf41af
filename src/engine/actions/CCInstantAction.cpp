/*
 * Implements the zero-duration actions, each of which does its work in startWithTarget right after
 * the base call. Visibility, flip and place actions set one node property. The call-back actions
 * keep a retained object with a member-function pointer, or a std::function, and invoke it from
 * execute(), which startWithTarget calls. reverse gives the opposite action where there is one
 * (show and hide, the other flip flag); otherwise it gives a fresh copy of the same action.
 */
#include "engine/actions/CCInstantAction.h"

#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "platform/foundation/Exception.h"

// ---- CCInstantAction ---------------------------------------------------------

bool CCInstantAction::init() {
    CCFiniteTimeAction::init();
    // A duration of 0 makes the action take no time inside sequences and spawns, which add and
    // compare member durations.
    duration_ = 0;
    return true;
}

// dt is ignored and one step applies update(1); the subclasses here do their work in
// startWithTarget, so this update does nothing for them.
void CCInstantAction::step(float) { update(1); }

// CCToggleVisibility and CCPlace inherit this; copy() is virtual, so the result is a fresh action
// of the same type that toggles again or places at the same point.
CCInstantAction* CCInstantAction::reverse() { return ns::autoreleased(copy()); }

CCInstantAction* CCInstantAction::copy() const { return ns::make<CCInstantAction>(); }

// ---- visibility -----------------------------------------------------------------

void CCShow::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    target->setVisible(true);
}
// The opposite of showing is hiding, not a return to the node's earlier visibility.
CCInstantAction* CCShow::reverse() { return CCHide::action(); }
CCShow* CCShow::copy() const { return ns::make<CCShow>(); }

void CCHide::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    target->setVisible(false);
}
CCInstantAction* CCHide::reverse() { return CCShow::action(); }
CCHide* CCHide::copy() const { return ns::make<CCHide>(); }

void CCToggleVisibility::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    // Visibility is read when the action starts, so each run flips whatever the node shows then.
    target->setVisible(!target->visible());
}
CCToggleVisibility* CCToggleVisibility::copy() const { return ns::make<CCToggleVisibility>(); }

// ---- flips ------------------------------------------------------------------------

namespace {
// Both flip actions call this in startWithTarget; a node without CCFlipProtocol fails the
// assertion.
CCFlipProtocol* flipTarget(CCNode* target) {
    auto* f = dynamic_cast<CCFlipProtocol*>(target);
    NS_ASSERT(f != nullptr, "Flip: target must support flipping");
    return f;
}
}  // namespace

bool CCFlipX::init(bool flip) {
    CCInstantAction::init();
    flipX_ = flip;
    return true;
}
void CCFlipX::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    flipTarget(target)->setFlipX(flipX_);
}
// Reverse sets the opposite flag, not the node's earlier state: FlipX(true) reverses to
// FlipX(false) even on a node that was already flipped.
CCInstantAction* CCFlipX::reverse() { return actionWithFlipX(!flipX_); }
CCFlipX* CCFlipX::copy() const { return ns::make<CCFlipX>(flipX_); }

bool CCFlipY::init(bool flip) {
    CCInstantAction::init();
    flipY_ = flip;
    return true;
}
void CCFlipY::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    flipTarget(target)->setFlipY(flipY_);
}
CCInstantAction* CCFlipY::reverse() { return actionWithFlipY(!flipY_); }
CCFlipY* CCFlipY::copy() const { return ns::make<CCFlipY>(flipY_); }

// ---- place --------------------------------------------------------------------------

bool CCPlace::init(CGPoint pos) {
    CCInstantAction::init();
    position_ = pos;
    return true;
}
void CCPlace::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    target->setPosition(position_);
}
CCPlace* CCPlace::copy() const { return ns::make<CCPlace>(position_); }

// ---- call-backs ------------------------------------------------------------------------

CCCallFunc::CCCallFunc() = default;
CCCallFunc::~CCCallFunc() = default;

bool CCCallFunc::init(ns::Object* target, ns::SEL selector) {
    CCInstantAction::init();
    // targetCallback_ is a Ref, so the object stays alive with this action; copy() hands the same
    // object to its copy.
    targetCallback_ = target;
    selector_ = selector;
    return true;
}

void CCCallFunc::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    // execute is virtual, so CCCallFuncN and CCCallFuncND, which keep this startWithTarget, run
    // their own execute here.
    execute();
}

void CCCallFunc::execute() {
    // A missing object or selector makes the call do nothing.
    if (!targetCallback_ || !selector_) return;
    // The call may remove this action or drop the object: hold both for it.
    ns::Ref<ns::Object> holdSelf(this);
    ns::Ref<ns::Object> callee = targetCallback_;
    (callee.get()->*selector_)();
}

CCCallFunc* CCCallFunc::copy() const { return ns::make<CCCallFunc>(targetCallback_.get(), selector_); }

bool CCCallFuncN::init(ns::Object* target, ns::SEL_O selector) {
    CCInstantAction::init();
    targetCallback_ = target;
    // Only selectorN_ is set and the base selector_ stays null; this class's own execute is the
    // one that runs.
    selectorN_ = selector;
    return true;
}

void CCCallFuncN::execute() {
    if (!targetCallback_ || !selectorN_) return;
    ns::Ref<ns::Object> holdSelf(this);
    ns::Ref<ns::Object> callee = targetCallback_;
    (callee.get()->*selectorN_)(target_);
}

CCCallFuncN* CCCallFuncN::copy() const { return ns::make<CCCallFuncN>(targetCallback_.get(), selectorN_); }

bool CCCallFuncND::init(ns::Object* target, SEL_CallFuncND selector, void* data) {
    CCInstantAction::init();
    targetCallback_ = target;
    callbackMethod_ = selector;
    // copy() passes the same pointer on, so every copy shares one data block.
    data_ = data;
    return true;
}

void CCCallFuncND::execute() {
    if (!targetCallback_ || !callbackMethod_) return;
    ns::Ref<ns::Object> holdSelf(this);
    ns::Ref<ns::Object> callee = targetCallback_;
    (callee.get()->*callbackMethod_)(target_, data_);
}

CCCallFuncND* CCCallFuncND::copy() const {
    return ns::make<CCCallFuncND>(targetCallback_.get(), callbackMethod_, data_);
}

bool CCCallBlock::init(std::function<void()> block) {
    CCInstantAction::init();
    block_ = std::move(block);
    return true;
}
void CCCallBlock::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    execute();
}
void CCCallBlock::execute() {
    if (!block_) return;
    // Call a copy: the call may free this action and with it block_.
    auto block = block_;
    ns::Ref<ns::Object> hold(this);
    block();
}
CCCallBlock* CCCallBlock::copy() const { return ns::make<CCCallBlock>(block_); }

bool CCCallBlockN::init(std::function<void(CCNode*)> block) {
    CCInstantAction::init();
    block_ = std::move(block);
    return true;
}
void CCCallBlockN::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    execute();
}
void CCCallBlockN::execute() {
    if (!block_) return;
    auto block = block_;
    ns::Ref<ns::Object> hold(this);
    // The block gets the node the action runs on.
    block(target_);
}
CCCallBlockN* CCCallBlockN::copy() const { return ns::make<CCCallBlockN>(block_); }
