// The blend-factor record of the engine's drawing nodes, and the engine's
// resting blend function.
#pragma once

#include <GLES/gl.h>

struct ccBlendFunc {
    GLenum src = GL_ONE;
    GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
    friend bool operator==(const ccBlendFunc&, const ccBlendFunc&) = default;
};

// What every node leaves set after drawing: premultiplied-alpha blending.
inline constexpr GLenum CC_BLEND_SRC = GL_ONE;
inline constexpr GLenum CC_BLEND_DST = GL_ONE_MINUS_SRC_ALPHA;
