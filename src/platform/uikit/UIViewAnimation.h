// The stepping of view animations (UIView's animation blocks), driven by
// the application's display driver.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIView.h"

namespace uikit {

// One animation block (the changes between begin and commit).
struct AnimationGroup {
    double duration = kUIViewDefaultAnimationDuration;
    double delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    std::function<void(bool)> completion;
    ns::Ref<ns::Object> delegate;
    ns::SEL didStop = nullptr;
    std::string name;
    std::function<void(const std::string&, bool)> didStopHandler;
    double start = 0;  // when committed, on the main loop's clock
    bool committed = false;
    int live = 0;  // property animations not yet ended
    bool interrupted = false;
    bool fired = false;

    double end() const { return start + delay + duration; }
};

struct PropertyAnimation {
    std::shared_ptr<AnimationGroup> group;
    float from[4] = {};
};

// A view's running animations, one per property.
struct UIView::Animations {
    std::optional<PropertyAnimation> center, bounds, alpha;
    bool empty() const { return !center && !bounds && !alpha; }
};


struct AnimationEngine {
    // Ends the property animations that are over at time `t` (the main run
    // loop's clock) and runs the completions of blocks that are done. True
    // while something still animates or waits for its completion.
    static bool step(double t);
    static bool isBusy();
    // Drops every animation without running completions (tests).
    static void reset();
};

}  // namespace uikit
