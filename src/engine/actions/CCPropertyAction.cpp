/*
 * Tweens a float property named by a key. A process-wide table maps keys to setters.
 * startWithTarget looks up the key's setter and probes it on the target, and update then calls the
 * stored setter on each step. registerSetter adds or replaces entries, so it must run before an
 * action using that key starts. The setter is copied into the action at start, so a later
 * replacement does not reach an action that is already running.
 */
#include "engine/actions/CCPropertyAction.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/base/CCProtocols.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCProgressTimer.h"
#include "platform/foundation/Exception.h"

namespace {

// Built on the first call by a function-local static. Each setter returns false when the node
// lacks the needed class, and startWithTarget turns that false into an exception.
std::map<std::string, CCPropertyAction::Setter>& setters() {
    static std::map<std::string, CCPropertyAction::Setter> table = [] {
        std::map<std::string, CCPropertyAction::Setter> t;
        t["rotation"] = [](CCNode* n, float v) { return n->setRotation(v), true; };
        t["scale"] = [](CCNode* n, float v) { return n->setScale(v), true; };
        t["scaleX"] = [](CCNode* n, float v) { return n->setScaleX(v), true; };
        t["scaleY"] = [](CCNode* n, float v) { return n->setScaleY(v), true; };
        t["vertexZ"] = [](CCNode* n, float v) { return n->setVertexZ(v), true; };
        t["opacity"] = [](CCNode* n, float v) {
            auto* rgba = dynamic_cast<CCRGBAProtocol*>(n);
            if (!rgba) return false;
            // Rounds to the nearest value, then clamps: 127.6 → 128, 300 → 255, −4 → 0.
            rgba->setOpacity(std::uint8_t(std::clamp(std::lround(v), 0L, 255L)));
            return true;
        };
        t["percentage"] = [](CCNode* n, float v) {
            auto* timer = dynamic_cast<CCProgressTimer*>(n);
            if (!timer) return false;
            timer->setPercentage(v);
            return true;
        };
        return t;
    }();
    return table;
}

}  // namespace

void CCPropertyAction::registerSetter(const std::string& key, Setter setter) { setters()[key] = std::move(setter); }

bool CCPropertyAction::init(float duration, const std::string& key, float from, float to) {
    if (!CCIntervalAction::init(duration)) return false;
    key_ = key;
    from_ = from;
    to_ = to;
    return true;
}

void CCPropertyAction::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // Computed before the probe, which writes to_ − delta_ (the start value), so the node shows
    // from_ as soon as the action starts.
    delta_ = to_ - from_;
    auto it = setters().find(key_);
    setter_ = it == setters().end() ? Setter() : it->second;
    // Probe the key now, so a wrong key fails at start with a clear message.
    if (!setter_ || !setter_(target, to_ - delta_))
        throw ns::Exception("NSUnknownKeyException",
                            target->className() + " is not key value coding-compliant for the key " + key_ + ".");
}

// Example: from 10, to 50, t 0.25 gives 50 − 40·0.75 = 20. At t 1 it gives exactly to_.
void CCPropertyAction::update(float t) { setter_(target_, to_ - delta_ * (1 - t)); }

CCIntervalAction* CCPropertyAction::reverse() { return actionWithDuration(duration_, key_, to_, from_); }

CCPropertyAction* CCPropertyAction::copy() const { return ns::make<CCPropertyAction>(duration_, key_, from_, to_); }
