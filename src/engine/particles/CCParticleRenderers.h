// The two renderers of CCParticleSystem:
//  - CCQuadParticleSystem draws every particle as a textured, coloured,
//    rotatable square of two triangles (one quad per pool slot, one buffer
//    object, one glDrawElements per draw);
//  - CCPointParticleSystem draws every particle as one point sprite (size at
//    most 64, no rotation).
// Both write their geometry in place from the per-particle hook and upload
// only the live part once per step (postStep).
//
// draw() expects the engine's resting state: vertex, colour and
// texture-coordinate arrays enabled, GL_TEXTURE_2D on, blend (ONE,
// ONE_MINUS_SRC_ALPHA), which it leaves as it found it.
#pragma once

#include <GLES/gl.h>

#include <vector>

#include "engine/particles/CCParticleSystem.h"

class CCSpriteFrame;

// A particle quad: bottom-left, bottom-right, top-left, top-right (128 bytes).
struct ccV2F_C4F_T2F_Quad {
    ccV2F_C4F_T2F bl, br, tl, tr;
};
// One point sprite (28 bytes).
struct ccPointSprite {
    ccVertex2F pos;
    ccColor4F colors;
    float size = 0;
};
static_assert(sizeof(ccV2F_C4F_T2F) == 32 && sizeof(ccV2F_C4F_T2F_Quad) == 128 && sizeof(ccPointSprite) == 28);

// 16-bit indices reach 65535: 16384 quads of four vertices.
inline constexpr unsigned kCCQuadParticleMaxCapacity = 16384;

class CCQuadParticleSystem : public CCParticleSystem {
public:
    // A capacity above kCCQuadParticleMaxCapacity fails "QuadParticle: more
    // than 16384 particles overflow the 16-bit indices".
    bool initWithTotalParticles(unsigned numberOfParticles) override;
    template <class T = CCQuadParticleSystem> static T* particleWithFile(const std::string& path) {
        return CCParticleSystem::particleWithFile<T>(path);
    }

    // Texture coordinates of every slot from a rectangle in texture units
    // (origin at the picture's top-left).
    void initTexCoordsWithRect(CGRect rect);
    void initIndices();
    // A texture and the rectangle of it (pixels) that every particle shows.
    void setTexture(CCTexture2D* texture, CGRect rect);
    void setTexture(CCTexture2D* texture) override;
    // A frame of a sprite sheet: its texture and its rectangle. Frames with
    // an offset fail "QuadParticle only supports SpriteFrames with no offsets".
    void setDisplayFrame(CCSpriteFrame* frame);

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    const ccV2F_C4F_T2F_Quad* quads() const { return quads_.data(); }
    const GLushort* indices() const { return indices_.data(); }

protected:
    ~CCQuadParticleSystem() override;

    std::vector<ccV2F_C4F_T2F_Quad> quads_;
    std::vector<GLushort> indices_;
    GLuint quadsID_ = 0;
};

class CCPointParticleSystem : public CCParticleSystem {
public:
    bool initWithTotalParticles(unsigned numberOfParticles) override;
    template <class T = CCPointParticleSystem> static T* particleWithFile(const std::string& path) {
        return CCParticleSystem::particleWithFile<T>(path);
    }

    // 0 <= size <= 64 (end size also -1), else "PointParticleSystem only
    // supports 0 <= size <= 64".
    void setStartSize(float size) override;
    void setEndSize(float size) override;
    // Only 0, else "PointParticleSystem doesn't support spinning".
    void setStartSpin(float v) override;
    void setStartSpinVar(float v) override;
    void setEndSpin(float v) override;
    void setEndSpinVar(float v) override;

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    const ccPointSprite* vertices() const { return vertices_.data(); }

protected:
    ~CCPointParticleSystem() override;

    std::vector<ccPointSprite> vertices_;
    GLuint verticesID_ = 0;
};
