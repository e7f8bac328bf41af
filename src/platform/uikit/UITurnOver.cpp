/*
 * Builds the page-turn pair of layer animations about the vertical axis. The outgoing view turns
 * away over the first half and keeps its final frame. The incoming view holds its turned-away
 * first frame until the second half begins.
 */
#include "platform/uikit/UITurnOver.h"

#include <cmath>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIView.h"

namespace uikit {

namespace {
constexpr float kQuarterTurn = 1.5707964f;

ns::Ref<CAKeyframeAnimation> turn(float from, float to, double begin, double duration, CAFillMode fill) {
    auto a = ns::makeRef<CAKeyframeAnimation>(std::string("transform"));
    // Keyframes every 10 degrees: a component-wise blend of two rotations
    // would not stay a rotation.
    std::vector<CAValue> values;
    // Ten keyframes give nine steps, so each step is a tenth of the quarter turn; for example, i =
    // 3 is one third of the way from `from` to `to`.
    for (int i = 0; i <= 9; ++i) {
        const float angle = from + (to - from) * float(i) / 9.0f;
        values.push_back(CAValue::transform(CATransform3DMakeRotation(angle, 0, 1, 0)));
    }
    a->setValues(std::move(values));
    a->setBeginTime(begin);
    a->setDuration(duration);
    a->setFillMode(fill);
    // Only a forwards-filled animation stays on the layer after it ends, which keeps the outgoing
    // view turned away.
    a->setRemovedOnCompletion(fill != CAFillMode::Forwards ? true : false);
    return a;
}
}  // namespace

void turnOverFromRight(UIView* outgoing, UIView* incoming, double duration) {
    // A non-finite or non-positive duration falls back to 0.35 s per half; a duration of 1.0 gives
    // halves of 0.5 s, and the incoming turn begins at 0.5.
    const double half = std::isfinite(duration) && duration > 0 ? duration / 2 : 0.35;
    if (outgoing) outgoing->layer()->addAnimation(turn(0, kQuarterTurn, 0, half, CAFillMode::Forwards).get(), "turnOver");
    if (incoming)
        incoming->layer()->addAnimation(turn(-kQuarterTurn, 0, half, half, CAFillMode::Backwards).get(), "turnOver");
}

}  // namespace uikit
