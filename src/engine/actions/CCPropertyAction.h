// CCPropertyAction: tweens a float property of the target, named by a key,
// from one value to another.
//
// Keys are looked up in a table of setters. The table knows the node's
// "rotation", "scale", "scaleX", "scaleY" and "vertexZ", "opacity" of nodes
// that take a colour (rounded to a byte, clamped to 0-255), and "percentage"
// of progress timers; other classes add theirs with registerSetter. Starting
// on a target the key does not fit throws ns::Exception
// ("NSUnknownKeyException", "<class> is not key value coding-compliant for
// the key <key>.").
#pragma once

#include <functional>
#include <string>

#include "engine/actions/CCIntervalAction.h"

class CCPropertyAction : public CCIntervalAction {
public:
    // Sets the value on the node; false when the node has no such property.
    using Setter = std::function<bool(CCNode* target, float value)>;
    static void registerSetter(const std::string& key, Setter setter);

    static CCPropertyAction* actionWithDuration(float duration, const std::string& key, float from, float to) {
        return ns::create<CCPropertyAction>(duration, key, from, to);
    }
    using CCIntervalAction::init;
    bool init(float duration, const std::string& key, float from, float to);

    void startWithTarget(CCNode* target) override;
    // Sets to - (to - from)(1 - t).
    void update(float t) override;
    // From `to` back to `from`.
    CCIntervalAction* reverse() override;
    CCPropertyAction* copy() const override;

    const std::string& key() const { return key_; }

private:
    std::string key_;
    float from_ = 0, to_ = 0, delta_ = 0;
    Setter setter_;
};
