/*
 * Draws the sprite's single quad as a four-vertex triangle strip straight from its interleaved
 * vertex record. Blending is switched off for the draw and switched on again afterwards. With no
 * texture, texture name 0 is bound.
 */
#include "game/scene/BackgroundSprite.h"

#include <GLES/gl.h>

#include <cstddef>
#include <cstdint>

#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Exception.h"

void BackgroundSprite::draw() {
    NS_ASSERT(!usesSpriteSheet_, "If CCSprite is being rendered by CCSpriteSheet, CCSprite#draw SHOULD NOT be called");
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    constexpr GLsizei stride = sizeof(_ccV3F_C4B_T2F);
    // Each of the three pointers starts at its own field inside the one quad record and steps by
    // the whole record's size, so all four vertices are read from one interleaved block.
    const auto* base = reinterpret_cast<const std::uint8_t*>(&quad_);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(_ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(_ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(_ccV3F_C4B_T2F, texCoords));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
}
