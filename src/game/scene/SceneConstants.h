// Sizes and depths shared by the play screen's nodes.
#pragma once

#include "platform/coregraphics/CGGeometry.h"

// The play layer's size in scene units, centred in the window.
inline constexpr CGSize SCENE_SIZE{1024, 768};
// The vertex z of the ground: backgrounds, shadows and environment objects
// lie just above it; an aircraft's depth rises with its height.
inline constexpr int GROUND_DEPTH = -1000;
// The z-order of the background images in the play layer.
inline constexpr int BACKGROUND_ZORDER = -1000;
