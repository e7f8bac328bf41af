// The turn-over: one view turns away about its vertical axis while another
// turns in after it, as a page turned from the right. Both are layer
// animations on the main loop's clock: the outgoing view turns from 0 to
// 90 degrees over the first half of `duration` and stays turned away; the
// incoming one waits turned away and turns from -90 degrees to 0 over the
// second half. Drawn as the projection on the screen's plane (the width
// shrinks with the cosine of the angle).
#pragma once

namespace uikit {

class UIView;

void turnOverFromRight(UIView* outgoing, UIView* incoming, double duration);

}  // namespace uikit
