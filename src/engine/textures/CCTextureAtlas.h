// CCTextureAtlas: one texture and a growable array of textured quads, drawn
// (any prefix of them) with one indexed draw call from two vertex-buffer
// objects. Sprite sheets, bitmap-font labels and atlas nodes keep their quads
// in one.
//
// Quads 0 .. totalQuads-1 are in use; the arrays hold `capacity` quads.
// Indices are 16-bit, so an atlas holds at most 16384 quads. The index
// buffer is written at set-up and on resize; a draw uploads to the vertex
// buffer only the quads changed since the last upload (the span from the
// first to the last changed one). Whoever writes through the mutable quads()
// pointer has every quad uploaded at the next draw.
#pragma once

#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

struct _ccVertex3F {
    float x, y, z;
};
struct _ccTex2F {
    float u, v;
};
struct _ccColor4B {
    std::uint8_t r, g, b, a;
};
// One corner: 24 bytes.
struct _ccV3F_C4B_T2F {
    _ccVertex3F vertices;
    _ccColor4B colors;
    _ccTex2F texCoords;
};
// One quad: the corners top-left, bottom-left, top-right, bottom-right; 96 bytes.
struct _ccV3F_C4B_T2F_Quad {
    _ccV3F_C4B_T2F tl, bl, tr, br;
};
using ccV3F_C4B_T2F_Quad = _ccV3F_C4B_T2F_Quad;
static_assert(sizeof(_ccV3F_C4B_T2F) == 24 && sizeof(_ccV3F_C4B_T2F_Quad) == 96);

inline constexpr unsigned kCCTextureAtlasMaxQuads = 16384;

class CCTextureAtlas : public ns::Object {
public:
    CCTextureAtlas() = default;

    // False (nil) for a null texture or a capacity above 16384.
    bool initWithTexture(CCTexture2D* texture, unsigned capacity);
    // The texture from the shared texture cache; false when it cannot be loaded.
    bool initWithFile(const std::string& file, unsigned capacity);
    static CCTextureAtlas* textureAtlasWithTexture(CCTexture2D* texture, unsigned capacity);
    static CCTextureAtlas* textureAtlasWithFile(const std::string& file, unsigned capacity);

    void updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index);
    void insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index);
    // Moves quad `from` to `to`; the quads between shift by one.
    void insertQuadFromIndex(unsigned from, unsigned to);
    void removeQuadAtIndex(unsigned index);
    void removeAllQuads() { totalQuads_ = 0; }
    // Equal capacity: true. Above 16384: false, the atlas unchanged. When the
    // memory cannot be had: false and the atlas left empty (capacity 0).
    bool resizeCapacity(unsigned capacity);

    void drawQuads() { drawNumberOfQuads(totalQuads_); }
    // Draws the first n quads (at most totalQuads).
    void drawNumberOfQuads(unsigned n);

    unsigned totalQuads() const { return totalQuads_; }
    unsigned capacity() const { return capacity_; }
    CCTexture2D* texture() const { return texture_.get(); }
    void setTexture(CCTexture2D* texture) { texture_ = texture; }
    // The caller may change any quad through it: all count as changed.
    ccV3F_C4B_T2F_Quad* quads() {
        markChanged(0, capacity_);
        return quads_.data();
    }
    const ccV3F_C4B_T2F_Quad* quads() const { return quads_.data(); }
    const GLushort* indices() const { return indices_.data(); }
    // [0] the vertex buffer, [1] the index buffer.
    const GLuint* buffersVBO() const { return buffersVBO_; }

    std::string description() const override;

protected:
    ~CCTextureAtlas() override;

private:
    void initIndices();
    // Quads [from, to) differ from what the vertex buffer holds.
    void markChanged(unsigned from, unsigned to) {
        if (from >= to) return;
        if (changedFrom_ >= changedTo_) {
            changedFrom_ = from;
            changedTo_ = to;
        } else {
            changedFrom_ = std::min(changedFrom_, from);
            changedTo_ = std::max(changedTo_, to);
        }
    }

    unsigned totalQuads_ = 0;
    unsigned capacity_ = 0;
    std::vector<ccV3F_C4B_T2F_Quad> quads_;
    std::vector<GLushort> indices_;
    ns::Ref<CCTexture2D> texture_;
    GLuint buffersVBO_[2] = {0, 0};
    // The quads not yet uploaded; empty when from >= to.
    unsigned changedFrom_ = 0;
    unsigned changedTo_ = 0;
};
