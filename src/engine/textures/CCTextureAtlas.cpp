/*
 * Keeps a texture and an array of textured quads and draws any prefix of them with one indexed
 * call. initWithTexture allocates the quad and index arrays, generates two buffer objects and has
 * initIndices fill the index array and size both buffers to the capacity. Editing calls change
 * quads and totalQuads in memory only, and drawNumberOfQuads uploads the quads it draws before
 * drawing. resizeCapacity reallocates the arrays and calls initIndices again, so the buffers
 * always match the capacity.
 */
#include "engine/textures/CCTextureAtlas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned capacity) {
    // A capacity of 0 is accepted; the arrays are then empty.
    if (!texture || capacity > kCCTextureAtlasMaxQuads) return false;
    capacity_ = capacity;
    totalQuads_ = 0;
    texture_ = texture;
    // Out of memory fails before any GL buffer is generated.
    try {
        quads_.assign(capacity, ccV3F_C4B_T2F_Quad{});
        indices_.assign(std::size_t(capacity) * 6, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    glGenBuffers(2, buffersVBO_);
    initIndices();
    return true;
}

bool CCTextureAtlas::initWithFile(const std::string& file, unsigned capacity) {
    return initWithTexture(CCTextureCache::sharedTextureCache()->addImage(file), capacity);
}

CCTextureAtlas* CCTextureAtlas::textureAtlasWithTexture(CCTexture2D* texture, unsigned capacity) {
    return ns::createWith<CCTextureAtlas>(
        [&](CCTextureAtlas* atlas) { return atlas->initWithTexture(texture, capacity); });
}

CCTextureAtlas* CCTextureAtlas::textureAtlasWithFile(const std::string& file, unsigned capacity) {
    return ns::createWith<CCTextureAtlas>([&](CCTextureAtlas* atlas) { return atlas->initWithFile(file, capacity); });
}

CCTextureAtlas::~CCTextureAtlas() {
    if (buffersVBO_[0] || buffersVBO_[1]) glDeleteBuffers(2, buffersVBO_);
}

void CCTextureAtlas::initIndices() {
    for (unsigned i = 0; i < capacity_; ++i) {
        // Four vertices per quad: for quad 2, base 8 gives indices 8, 9, 10, 11, 10, 9. At the
        // maximum capacity the last vertex is 65535, which still fits in 16 bits.
        const GLushort base = GLushort(i * 4);
        GLushort* idx = indices_.data() + std::size_t(i) * 6;
        // Triangles (tl, bl, tr) and (br, tr, bl).
        idx[0] = base;
        idx[1] = GLushort(base + 1);
        idx[2] = GLushort(base + 2);
        idx[3] = GLushort(base + 3);
        idx[4] = GLushort(base + 2);
        idx[5] = GLushort(base + 1);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Reserves the vertex buffer for the whole capacity; draws later overwrite only its start.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(ccV3F_C4B_T2F_Quad) * capacity_), quads_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(GLushort) * 6 * capacity_), indices_.data(),
                 GL_STATIC_DRAW);
    // Unbound afterwards so that client-array draws elsewhere read from memory rather than these
    // buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index) {
    NS_ASSERT(index < capacity_, "updateQuadWithTexture: Invalid index");
    // Writing past the quads in use extends the count, so the quads between become part of it.
    totalQuads_ = std::max(totalQuads_, index + 1);
    quads_[index] = *quad;
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index) {
    NS_ASSERT(index < capacity_, "insertQuadWithTexture: Invalid index");
    NS_ASSERT(totalQuads_ + 1 <= capacity_, "invalid totalQuads");
    // An index beyond the quads in use would leave a gap: count it in.
    const ccV3F_C4B_T2F_Quad copy = *quad;  // the quad may live in the array
    ++totalQuads_;
    // Total 3, insert at 1: the count becomes 4, quads 1 and 2 move to 2 and 3, and the copy goes
    // in at 1. Inserting at 5 with 3 in use moves nothing and makes the count 6.
    if (index < totalQuads_ - 1)
        std::memmove(&quads_[index + 1], &quads_[index], sizeof(ccV3F_C4B_T2F_Quad) * (totalQuads_ - 1 - index));
    else
        totalQuads_ = std::max(totalQuads_, index + 1);
    quads_[index] = copy;
}

void CCTextureAtlas::insertQuadFromIndex(unsigned from, unsigned to) {
    NS_ASSERT(to < totalQuads_, "insertQuadFromIndex:atIndex: Invalid index");
    NS_ASSERT(from < totalQuads_, "insertQuadFromIndex:atIndex: Invalid index");
    if (from == to) return;
    const ccV3F_C4B_T2F_Quad kept = quads_[from];
    // From 3 to 1: quads 1 and 2 move up to 2 and 3. From 1 to 3: quads 2 and 3 move down to 1 and
    // 2. Either way the kept quad is then written at to.
    if (to < from)
        std::memmove(&quads_[to + 1], &quads_[to], sizeof(ccV3F_C4B_T2F_Quad) * (from - to));
    else
        std::memmove(&quads_[from], &quads_[from + 1], sizeof(ccV3F_C4B_T2F_Quad) * (to - from));
    quads_[to] = kept;
}

void CCTextureAtlas::removeQuadAtIndex(unsigned index) {
    NS_ASSERT(index < totalQuads_, "removeQuadAtIndex: Invalid index");
    // The quads after the removed one: removing 1 of 5 moves 3 quads.
    const unsigned after = totalQuads_ - 1 - index;
    if (after) std::memmove(&quads_[index], &quads_[index + 1], sizeof(ccV3F_C4B_T2F_Quad) * after);
    --totalQuads_;
}

bool CCTextureAtlas::resizeCapacity(unsigned capacity) {
    if (capacity == capacity_) return true;
    if (capacity > kCCTextureAtlasMaxQuads) return false;
    // Shrinking drops the quads at the end first.
    totalQuads_ = std::min(totalQuads_, capacity);
    capacity_ = capacity;
    try {
        // The new index entries start at zero and are all rewritten by initIndices.
        quads_.resize(capacity);  // new quads are zero
        indices_.resize(std::size_t(capacity) * 6);
    } catch (const std::bad_alloc&) {
        // After a failure both arrays and counts are empty, so no later call can index past the
        // arrays.
        quads_ = {};
        indices_ = {};
        capacity_ = totalQuads_ = 0;
        return false;
    }
    // Recreates both buffer stores at the new size and rewrites every index.
    initIndices();
    return true;
}

void CCTextureAtlas::drawNumberOfQuads(unsigned n) {
    n = std::min(n, totalQuads_);
    // Without a texture, texture 0 is bound.
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);

    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Uploads the first n quads on every draw, starting at the beginning of the buffer.
    if (n) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(ccV3F_C4B_T2F_Quad) * n), quads_.data());
    constexpr GLsizei stride = sizeof(_ccV3F_C4B_T2F);
    // With the vertex buffer bound, the pointers are byte offsets into it; the stride is one
    // 24-byte corner.
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, vertices)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(_ccV3F_C4B_T2F, texCoords)));

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    // Six indices per quad; with n at 0 nothing is drawn.
    glDrawElements(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_SHORT, nullptr);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

std::string CCTextureAtlas::description() const {
    return ns::format("<%@ = %@ | totalQuads =  %i>", className(), addressString(), totalQuads_);
}
