/*
 * Implements the two renderers that CCParticleSystem::update() feeds. Each init allocates a CPU
 * array with one vertex record per pool slot, then a buffer object of the same size. During a
 * step, update() calls updateQuadWithParticle with particleIdx_ naming the slot to write, then
 * postStep() copies the live prefix into the buffer. draw() binds that buffer and draws as many
 * slots as were written. On an allocation failure, init unschedules the update that the base init
 * scheduled and returns false. ScopedBlend brackets each draw, so a non-resting blend pair lasts
 * only for that draw call.
 */
#include "engine/particles/CCParticleRenderers.h"

#include <GLES/glext.h>

#include <cmath>
#include <new>

#include "engine/sprites/CCSpriteFrame.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace {

// π / 180.
constexpr float kDegreesToRadians = 0.017453292f;

// Sets the node's blend function for one draw when it is not the resting one.
class ScopedBlend {
public:
    // Calls GL only when the pair differs, and the destructor restores CC_BLEND_SRC/CC_BLEND_DST,
    // so the state outside a draw must be that pair.
    explicit ScopedBlend(ccBlendFunc blend) : changed_(blend.src != CC_BLEND_SRC || blend.dst != CC_BLEND_DST) {
        if (changed_) glBlendFunc(blend.src, blend.dst);
    }
    ~ScopedBlend() {
        if (changed_) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
    }
    ScopedBlend(const ScopedBlend&) = delete;
    ScopedBlend& operator=(const ScopedBlend&) = delete;

private:
    bool changed_;
};

}  // namespace

// ---- quads -------------------------------------------------------------------

bool CCQuadParticleSystem::initWithTotalParticles(unsigned n) {
    // Checked before the base init: 16384 quads × 4 vertices = 65536, so the highest index, 65535,
    // still fits a GLushort.
    NS_ASSERT(n <= kCCQuadParticleMaxCapacity, "QuadParticle: more than 16384 particles overflow the 16-bit indices");
    if (!CCParticleSystem::initWithTotalParticles(n)) return false;
    try {
        quads_.assign(n, ccV2F_C4F_T2F_Quad{});
        indices_.assign(std::size_t(n) * 6, 0);
    } catch (const std::bad_alloc&) {
        ns::Log("engine: Particle system: not enough memory");
        quads_ = {};
        indices_ = {};
        // The base init has already scheduled update(); unscheduling stops the scheduler from
        // stepping a system that has no geometry.
        unscheduleUpdate();
        return false;
    }
    // Covers the whole texture until setTexture supplies a sub-rectangle.
    initTexCoordsWithRect(CGRectMake(0, 0, 1, 1));
    initIndices();
    glGenBuffers(1, &quadsID_);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    // Sized for the full capacity once; postStep only overwrites the live front part with
    // glBufferSubData.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad) * n), quads_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

CCQuadParticleSystem::~CCQuadParticleSystem() {
    // quadsID_ stays 0 when init failed before glGenBuffers, so nothing is deleted then.
    if (quadsID_) glDeleteBuffers(1, &quadsID_);
}

void CCQuadParticleSystem::initTexCoordsWithRect(CGRect rect) {
    const float left = rect.origin.x;
    const float right = rect.origin.x + rect.size.width;
    // t grows downwards in the texture: the quad's bottom takes the
    // rectangle's lower edge, y + height.
    const float bottom = rect.origin.y + rect.size.height;
    const float top = rect.origin.y;
    for (ccV2F_C4F_T2F_Quad& q : quads_) {
        q.bl.texCoords = {left, bottom};
        q.br.texCoords = {right, bottom};
        q.tl.texCoords = {left, top};
        q.tr.texCoords = {right, top};
    }
}

// Two triangles per quad over bl, br, tl, tr: (bl, br, tl) and (tr, tl, br). For quad 2, b = 8,
// and indices_[12..17] = 8, 9, 10, 11, 10, 9.
void CCQuadParticleSystem::initIndices() {
    for (std::size_t i = 0; i < quads_.size(); ++i) {
        const GLushort b = GLushort(i * 4);
        GLushort* idx = &indices_[i * 6];
        idx[0] = b;
        idx[1] = GLushort(b + 1);
        idx[2] = GLushort(b + 2);
        idx[3] = GLushort(b + 3);
        idx[4] = GLushort(b + 2);
        idx[5] = GLushort(b + 1);
    }
}

void CCQuadParticleSystem::setTexture(CCTexture2D* texture, CGRect rect) {
    const GLuint current = texture_ ? texture_->name() : 0;
    const GLuint next = texture ? texture->name() : 0;
    // The base setter, with its blend adjustment, runs only for a different GL texture or a null
    // one; the same texture with a new rectangle only recomputes coordinates.
    if (current != next || !texture) CCParticleSystem::setTexture(texture);
    // A missing or zero-sized texture returns here, before the divisions below. Example: rect (32,
    // 0, 32, 32) on a 128×64 texture becomes (0.25, 0, 0.25, 0.5).
    if (!texture || texture->pixelsWide() == 0 || texture->pixelsHigh() == 0) return;
    const float w = float(texture->pixelsWide()), h = float(texture->pixelsHigh());
    initTexCoordsWithRect(CGRectMake(rect.origin.x / w, rect.origin.y / h, rect.size.width / w, rect.size.height / h));
}

void CCQuadParticleSystem::setTexture(CCTexture2D* texture) {
    setTexture(texture, texture ? CGRectMake(0, 0, float(texture->pixelsWide()), float(texture->pixelsHigh()))
                                : CGRectMake(0, 0, 0, 0));
}

void CCQuadParticleSystem::setDisplayFrame(CCSpriteFrame* frame) {
    NS_ASSERT(frame != nullptr, "Argument must be non-nil");
    NS_ASSERT(frame->offset().x == 0 && frame->offset().y == 0,
              "QuadParticle only supports SpriteFrames with no offsets");
    // The frame's own rectangle, not the whole sheet it lies on.
    setTexture(frame->texture(), frame->rect());
}

// Writes slot particleIdx_, the index update() is at, so quads stay packed in the same order as
// the live particles.
void CCQuadParticleSystem::updateQuadWithParticle(sCCParticle* p, CGPoint pos) {
    ccV2F_C4F_T2F_Quad& q = quads_[particleIdx_];
    q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = p->color;
    const float h = p->size / 2;
    const float x = pos.x, y = pos.y;
    if (p->rotation != 0) {
        // Negated so a positive rotation turns clockwise. At 90, c = 0 and s = -1: bl (-h, -h)
        // maps to (-h, h), the top-left corner.
        const float r = -p->rotation * kDegreesToRadians;
        const float c = std::cos(r), s = std::sin(r);
        const float x1 = -h, y1 = -h, x2 = h, y2 = h;
        q.bl.vertices = {x1 * c - y1 * s + x, x1 * s + y1 * c + y};
        q.br.vertices = {x2 * c - y1 * s + x, x2 * s + y1 * c + y};
        q.tr.vertices = {x2 * c - y2 * s + x, x2 * s + y2 * c + y};
        q.tl.vertices = {x1 * c - y2 * s + x, x1 * s + y2 * c + y};
    } else {
        q.bl.vertices = {x - h, y - h};
        q.br.vertices = {x + h, y - h};
        q.tl.vertices = {x - h, y + h};
        q.tr.vertices = {x + h, y + h};
    }
}

void CCQuadParticleSystem::postStep() {
    if (!particleCount_) return;
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    // Only the first particleCount_ quads are live; the rest of the buffer is left as it was.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccV2F_C4F_T2F_Quad) * particleCount_), quads_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCQuadParticleSystem::draw() {
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    constexpr GLsizei stride = sizeof(ccV2F_C4F_T2F);
    // The offsets point into the buffer bound just above, not into client memory.
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, vertices)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, texCoords)));
    {
        ScopedBlend blend(blendFunc_);
        if (particleIdx_ != particleCount_) ns::Log("pd:%d, pc:%d", particleIdx_, particleCount_);
        // Draws only the slots written in the last update, six indices each.
        if (particleIdx_) glDrawElements(GL_TRIANGLES, GLsizei(particleIdx_ * 6), GL_UNSIGNED_SHORT, indices_.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// ---- point sprites -------------------------------------------------------------

bool CCPointParticleSystem::initWithTotalParticles(unsigned n) {
    // No capacity limit is needed here, since points are drawn without an index array.
    if (!CCParticleSystem::initWithTotalParticles(n)) return false;
    try {
        vertices_.assign(n, ccPointSprite{});
    } catch (const std::bad_alloc&) {
        ns::Log("engine: Particle system: not enough memory");
        unscheduleUpdate();
        return false;
    }
    glGenBuffers(1, &verticesID_);
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccPointSprite) * n), vertices_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

CCPointParticleSystem::~CCPointParticleSystem() {
    if (verticesID_) glDeleteBuffers(1, &verticesID_);
}

void CCPointParticleSystem::setStartSize(float size) {
    NS_ASSERT(size >= 0 && size <= 64, "PointParticleSystem only supports 0 <= size <= 64");
    CCParticleSystem::setStartSize(size);
}

void CCPointParticleSystem::setEndSize(float size) {
    NS_ASSERT(size == kCCParticleStartSizeEqualToEndSize || (size >= 0 && size <= 64),
              "PointParticleSystem only supports 0 <= size <= 64");
    CCParticleSystem::setEndSize(size);
}

// Point sprites cannot rotate, so each spin setter accepts only 0.
#define CC_NO_SPIN(setter)                                                               \
    void CCPointParticleSystem::setter(float v) {                                        \
        NS_ASSERT(v == 0, "PointParticleSystem doesn't support spinning");               \
        CCParticleSystem::setter(v);                                                     \
    }
CC_NO_SPIN(setStartSpin)
CC_NO_SPIN(setStartSpinVar)
CC_NO_SPIN(setEndSpin)
CC_NO_SPIN(setEndSpinVar)
#undef CC_NO_SPIN

void CCPointParticleSystem::updateQuadWithParticle(sCCParticle* p, CGPoint pos) {
    ccPointSprite& v = vertices_[particleIdx_];
    v.pos = {pos.x, pos.y};
    v.size = p->size;
    v.colors = p->color;
}

void CCPointParticleSystem::postStep() {
    if (!particleCount_) return;
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccPointSprite) * particleCount_), vertices_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCPointParticleSystem::draw() {
    if (particleIdx_ == 0) return;
    // GL_COORD_REPLACE_OES generates texture coordinates across each point, so the coordinate
    // array is turned off here and turned back on at the end to restore the resting state.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    glEnable(GL_POINT_SPRITE_OES);
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    constexpr GLsizei stride = sizeof(ccPointSprite);
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, pos)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, colors)));
    glEnableClientState(GL_POINT_SIZE_ARRAY_OES);
    // Each point takes its own size from the size field of its record.
    glPointSizePointerOES(GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, size)));
    {
        ScopedBlend blend(blendFunc_);
        glDrawArrays(GL_POINTS, 0, GLsizei(particleIdx_));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glDisable(GL_POINT_SPRITE_OES);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}
