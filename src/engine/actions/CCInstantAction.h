// Instant actions: zero duration, their whole effect happens in
// startWithTarget() (so inside runAction(), or when a sequence reaches
// them). The action manager then steps them once and removes them.
#pragma once

#include <functional>

#include "engine/actions/CCAction.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

// A call-back taking the target node and an untyped pointer (CCCallFuncND).
using SEL_CallFuncND = void (ns::Object::*)(ns::Object*, void*);

namespace ns {
// Lets NS_SEL(Class::method) name a CCCallFuncND call-back.
template <class T> ::SEL_CallFuncND toSel(void (T::*m)(Object*, void*)) { return static_cast<::SEL_CallFuncND>(m); }
}  // namespace ns

class CCInstantAction : public CCFiniteTimeAction {
public:
    bool init();
    bool isDone() const override { return true; }
    // Calls update(1), whatever dt is.
    void step(float dt) override;
    void update(float t) override {}
    // An autoreleased copy of itself.
    CCInstantAction* reverse() override;
    CCInstantAction* copy() const override;
};

class CCShow : public CCInstantAction {
public:
    static CCShow* action() { return ns::create<CCShow>(); }
    void startWithTarget(CCNode* target) override;
    CCInstantAction* reverse() override;
    CCShow* copy() const override;
};

class CCHide : public CCInstantAction {
public:
    static CCHide* action() { return ns::create<CCHide>(); }
    void startWithTarget(CCNode* target) override;
    CCInstantAction* reverse() override;
    CCHide* copy() const override;
};

class CCToggleVisibility : public CCInstantAction {
public:
    static CCToggleVisibility* action() { return ns::create<CCToggleVisibility>(); }
    void startWithTarget(CCNode* target) override;
    CCToggleVisibility* copy() const override;
};

// The target must adopt CCFlipProtocol (sprites do).
class CCFlipX : public CCInstantAction {
public:
    static CCFlipX* actionWithFlipX(bool flip) { return ns::create<CCFlipX>(flip); }
    using CCInstantAction::init;
    bool init(bool flip);
    void startWithTarget(CCNode* target) override;
    CCInstantAction* reverse() override;
    CCFlipX* copy() const override;

private:
    bool flipX_ = false;
};

class CCFlipY : public CCInstantAction {
public:
    static CCFlipY* actionWithFlipY(bool flip) { return ns::create<CCFlipY>(flip); }
    using CCInstantAction::init;
    bool init(bool flip);
    void startWithTarget(CCNode* target) override;
    CCInstantAction* reverse() override;
    CCFlipY* copy() const override;

private:
    bool flipY_ = false;
};

class CCPlace : public CCInstantAction {
public:
    static CCPlace* actionWithPosition(CGPoint pos) { return ns::create<CCPlace>(pos); }
    using CCInstantAction::init;
    bool init(CGPoint pos);
    void startWithTarget(CCNode* target) override;
    CCPlace* copy() const override;

private:
    CGPoint position_;
};

// Sends a selector without argument to a retained object.
class CCCallFunc : public CCInstantAction {
public:
    CCCallFunc();
    static CCCallFunc* actionWithTarget(ns::Object* target, ns::SEL selector) {
        return ns::create<CCCallFunc>(target, selector);
    }
    using CCInstantAction::init;
    bool init(ns::Object* target, ns::SEL selector);
    void startWithTarget(CCNode* target) override;
    virtual void execute();
    CCCallFunc* copy() const override;

    ns::Object* targetCallback() const { return targetCallback_.get(); }

protected:
    ~CCCallFunc() override;
    ns::Ref<ns::Object> targetCallback_;

private:
    ns::SEL selector_ = nullptr;
};

// Sends a selector to a retained object with the action's target node as argument.
class CCCallFuncN : public CCCallFunc {
public:
    static CCCallFuncN* actionWithTarget(ns::Object* target, ns::SEL_O selector) {
        return ns::create<CCCallFuncN>(target, selector);
    }
    using CCCallFunc::init;
    bool init(ns::Object* target, ns::SEL_O selector);
    void execute() override;
    CCCallFuncN* copy() const override;

private:
    ns::SEL_O selectorN_ = nullptr;
};

// Calls target->method(node, data); the data pointer is neither retained nor freed.
class CCCallFuncND : public CCCallFuncN {
public:
    static CCCallFuncND* actionWithTarget(ns::Object* target, SEL_CallFuncND selector, void* data) {
        return ns::create<CCCallFuncND>(target, selector, data);
    }
    using CCCallFuncN::init;
    bool init(ns::Object* target, SEL_CallFuncND selector, void* data);
    void execute() override;
    CCCallFuncND* copy() const override;

    SEL_CallFuncND callbackMethod() const { return callbackMethod_; }
    void setCallbackMethod(SEL_CallFuncND m) { callbackMethod_ = m; }

private:
    void* data_ = nullptr;  // not owned
    SEL_CallFuncND callbackMethod_ = nullptr;
};

class CCCallBlock : public CCInstantAction {
public:
    static CCCallBlock* actionWithBlock(std::function<void()> block) { return ns::create<CCCallBlock>(std::move(block)); }
    using CCInstantAction::init;
    bool init(std::function<void()> block);
    void startWithTarget(CCNode* target) override;
    void execute();
    CCCallBlock* copy() const override;

private:
    std::function<void()> block_;
};

class CCCallBlockN : public CCInstantAction {
public:
    static CCCallBlockN* actionWithBlock(std::function<void(CCNode*)> block) {
        return ns::create<CCCallBlockN>(std::move(block));
    }
    using CCInstantAction::init;
    bool init(std::function<void(CCNode*)> block);
    void startWithTarget(CCNode* target) override;
    void execute();
    CCCallBlockN* copy() const override;

private:
    std::function<void(CCNode*)> block_;
};
