/*
 * Builds and draws the partial-sprite geometry. A setter changes the percentage, type or sprite.
 * updateProgress then hands off to updateRadial or updateBar, which allocate vertexData_ when it
 * is empty and fill it through setVertex, and draw sends the array to GL. Each vertex takes its
 * position from the unflipped texture point and its texture coordinate from the flipped one, so a
 * sprite flip mirrors the texels but not the shape.
 */
#include "engine/nodes/CCProgressTimer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/sprites/CCSprite.h"
#include "engine/support/CGPointExtension.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr unsigned kProgressTextureCoordsCount = 4;
// The corners of the unit square, two bits each: (0,0) (0,1) (1,1) (1,0)
// read one way, (1,0) (1,1) (0,1) (0,0) the other.
constexpr unsigned kProgressTextureCoords = 0x1e;

bool isRadial(int type) { return type == kCCProgressTimerTypeRadialCCW || type == kCCProgressTimerTypeRadialCW; }

}  // namespace

CCProgressTimer::CCProgressTimer() = default;
CCProgressTimer::~CCProgressTimer() = default;

// On a failed init, the release balances the new; only a fully initialised timer is autoreleased.
CCProgressTimer* CCProgressTimer::progressWithFile(const std::string& filename) {
    auto* timer = new CCProgressTimer();
    if (!timer->initWithFile(filename)) {
        timer->release();
        return nullptr;
    }
    return ns::autoreleased(timer);
}

CCProgressTimer* CCProgressTimer::progressWithTexture(CCTexture2D* texture) {
    auto* timer = new CCProgressTimer();
    if (!timer->initWithTexture(texture)) {
        timer->release();
        return nullptr;
    }
    return ns::autoreleased(timer);
}

bool CCProgressTimer::initWithFile(const std::string& filename) {
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    return texture && initWithTexture(texture);
}

// vertexData_ is cleared so that a reinitialised timer draws nothing until a percentage change
// rebuilds it. The centred anchor is also the pivot of the radial sweep.
bool CCProgressTimer::initWithTexture(CCTexture2D* texture) {
    if (!CCNode::init()) return false;
    CCSprite* sprite = CCSprite::spriteWithTexture(texture);
    if (!sprite) return false;
    sprite_ = sprite;
    percentage_ = 0;
    vertexData_.clear();
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(sprite_->contentSize());
    type_ = kCCProgressTimerTypeRadialCCW;
    return true;
}

// On a new timer, setPercentage(0) returns here, so the vertices stay unbuilt until a different
// value arrives.
void CCProgressTimer::setPercentage(float percentage) {
    if (percentage_ == percentage) return;
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
    updateProgress();
}

// The array must be emptied because updateBar keeps its fixed edge, and updateRadial keeps its
// fixed vertices while the count stays the same.
void CCProgressTimer::setType(int type) {
    if (type == type_) return;
    vertexData_.clear();
    type_ = type;
}

void CCProgressTimer::setSprite(CCSprite* sprite) {
    if (sprite == sprite_.get()) return;
    sprite_ = sprite;
    vertexData_.clear();
}

void CCProgressTimer::updateProgress() {
    if (isRadial(type_))
        updateRadial();
    else if (type_ >= kCCProgressTimerTypeHorizontalBarLR && type_ <= kCCProgressTimerTypeVerticalBarTB)
        updateBar();
}

// u maps from 0..maxS onto the width, and v maps from 0..maxT onto the height upside down. With
// width 100, height 80, maxS 0.5 and maxT 1, (0.25, 0.25) becomes (50, 60).
ccVertex2F CCProgressTimer::vertexFromTexCoord(CGPoint tex) const {
    CCTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    if (!texture) return {0, 0};
    const CGSize size = texture->contentSize();
    return {tex.x * size.width / texture->maxS(), (1 - tex.y / texture->maxT()) * size.height};
}

void CCProgressTimer::updateColor() {
    if (!sprite_) return;
    const ccColor3B c = sprite_->color();
    const std::uint8_t opacity = sprite_->opacity();
    const bool premultiplied = sprite_->texture() && sprite_->texture()->hasPremultipliedAlpha();
    const float a = float(opacity) / 255;
    ccColor4F colour{float(c.r) / 255, float(c.g) / 255, float(c.b) / 255, a};
    // Premultiplied textures need rgb scaled by alpha too: opacity 128 gives a of about 0.502, so
    // full red becomes about 0.502.
    if (premultiplied) {
        colour.r *= a;
        colour.g *= a;
        colour.b *= a;
    }
    for (ccV2F_C4F_T2F& v : vertexData_) v.colors = colour;
    drawnColor_ = c;
    drawnOpacity_ = opacity;
    drawnPremultiplied_ = premultiplied;
}

// The two radial types read the table from opposite ends, which reverses the corner order. Each
// coordinate is 0 or 1, and callers scale it by tMax.
CGPoint CCProgressTimer::boundaryTexCoord(unsigned index) const {
    if (index < kProgressTextureCoordsCount) {
        if (type_ == kCCProgressTimerTypeRadialCW)
            return CGPointMake(float((kProgressTextureCoords >> (index * 2 + 1)) & 1),
                               float((kProgressTextureCoords >> (index * 2)) & 1));
        if (type_ == kCCProgressTimerTypeRadialCCW)
            return CGPointMake(float((kProgressTextureCoords >> (7 - index * 2)) & 1),
                               float((kProgressTextureCoords >> (7 - (index * 2 + 1))) & 1));
    }
    return CGPointZero;
}

// Callers must already have checked that sprite_ and its texture exist.
CGPoint CCProgressTimer::flipped(CGPoint tex) const {
    CCTexture2D* texture = sprite_->texture();
    if (sprite_->flipX()) tex.x = texture->maxS() - tex.x;
    if (sprite_->flipY()) tex.y = texture->maxT() - tex.y;
    return tex;
}

void CCProgressTimer::setVertex(std::size_t i, CGPoint tex) {
    ccV2F_C4F_T2F& v = vertexData_[i];
    v.vertices = vertexFromTexCoord(tex);
    const CGPoint t = flipped(tex);
    v.texCoords = {t.x, t.y};
}

void CCProgressTimer::updateRadial() {
    if (!sprite_ || !sprite_->texture()) return;
    CCTexture2D* texture = sprite_->texture();
    const CGPoint tMax = CGPointMake(texture->maxS(), texture->maxT());
    // The pivot is in texture coordinates. topMid lies straight above it on the v = 0 edge, the
    // top of the image, so the ray starts at 12 o'clock.
    const CGPoint midpoint = ccpCompMult(anchorPoint_, tMax);
    const float alpha = percentage_ / 100;
    // The counter-clockwise type uses 1 - alpha, so 25 % rotates the ray by 1.5 pi rather than 0.5
    // pi.
    const float angle = 2 * kPi * (type_ == kCCProgressTimerTypeRadialCW ? alpha : 1 - alpha);
    const CGPoint topMid = CGPointMake(midpoint.x, 0);
    const CGPoint percentagePt = ccpRotateByAngle(topMid, midpoint, angle);

    // Without an edge in the ray's way (an anchor outside the texture) the
    // sweep shows nothing, as at 0 %.
    unsigned index = 0;
    CGPoint hit = topMid;
    // The exact ends skip the search. At 0 %, three vertices remain, two of them at topMid, so
    // nothing shows. At 100 %, all four corners are taken and the fan closes back at topMid.
    if (alpha == 0) {
        index = 0;
    } else if (alpha == 1) {
        index = 4;
    } else {
        float minT = FLT_MAX;
        // Edge i joins corner i to the corner before it, with i = 0 and i = 4 each taking one half
        // of the top edge. The winning i is therefore the number of whole corners the sweep has
        // passed.
        for (unsigned i = 0; i <= kProgressTextureCoordsCount; ++i) {
            const unsigned pIndex = (i + (kProgressTextureCoordsCount - 1)) % kProgressTextureCoordsCount;
            CGPoint a = ccpCompMult(boundaryTexCoord(i % kProgressTextureCoordsCount), tMax);
            CGPoint b = ccpCompMult(boundaryTexCoord(pIndex), tMax);
            // The top edge is split at 12 o'clock.
            if (i == 0)
                b = ccpLerp(a, b, 0.5f);
            else if (i == 4)
                a = ccpLerp(a, b, 0.5f);
            float s = 0, t = 0;
            if (!ccpLineIntersect(a, b, midpoint, percentagePt, &s, &t)) continue;
            // Only the half-edges need the hit inside the segment; for the others, the nearest
            // non-negative t picks the edge. Example: a centred anchor at 50 % points the ray
            // straight down. The sides are parallel to it and the top lies behind it, so index
            // becomes 2.
            if ((i == 0 || i == 4) && !(s >= 0 && s <= 1)) continue;
            if (t >= 0 && t < minT) {
                minT = t;
                index = i;
            }
        }
        if (minT != FLT_MAX) hit = ccpAdd(midpoint, ccpMult(ccpSub(percentagePt, midpoint), minT));
    }

    // The array holds index + 3 vertices: pivot, topMid, index corners and the hit. Halfway round
    // with a centred anchor, that is 5.
    bool sameIndexCount = true;
    if (vertexData_.size() != index + 3) {
        sameIndexCount = false;
        vertexData_.clear();
    }
    if (vertexData_.empty()) {
        try {
            vertexData_.resize(index + 3);
        } catch (const std::bad_alloc&) {
            NS_ASSERT(false, "CCProgressTimer. Not enough memory");
        }
        updateColor();
    }
    // With an unchanged count, the pivot, topMid and corners are already right, and only the
    // moving last vertex is rewritten.
    if (!sameIndexCount) {
        setVertex(0, midpoint);
        setVertex(1, topMid);
        for (unsigned i = 0; i < index; ++i) setVertex(i + 2, ccpCompMult(boundaryTexCoord(i), tMax));
    }
    setVertex(vertexData_.size() - 1, hit);
}

void CCProgressTimer::updateBar() {
    if (!sprite_ || !sprite_->texture()) return;
    CCTexture2D* texture = sprite_->texture();
    const float alpha = percentage_ / 100;
    const float maxS = texture->maxS(), maxT = texture->maxT();
    // The fixed edge is written only on allocation, followed by the colours, which fresh vertices
    // lack.
    if (vertexData_.empty()) {
        try {
            vertexData_.resize(4);
        } catch (const std::bad_alloc&) {
            NS_ASSERT(false, "CCProgressTimer. Not enough memory");
        }
        switch (type_) {
            case kCCProgressTimerTypeHorizontalBarLR:
                setVertex(0, CGPointMake(0, 0));
                setVertex(1, CGPointMake(0, maxT));
                break;
            case kCCProgressTimerTypeHorizontalBarRL:
                setVertex(2, CGPointMake(maxS, maxT));
                setVertex(3, CGPointMake(maxS, 0));
                break;
            case kCCProgressTimerTypeVerticalBarBT:
                setVertex(1, CGPointMake(0, maxT));
                setVertex(3, CGPointMake(maxS, maxT));
                break;
            case kCCProgressTimerTypeVerticalBarTB:
                setVertex(0, CGPointMake(0, 0));
                setVertex(2, CGPointMake(maxS, 0));
                break;
            default: break;
        }
        updateColor();
    }
    // For the horizontal bars, vertices 0, 1 form one edge and 2, 3 the other; for the vertical
    // bars, 0, 2 and 1, 3. Example: left to right at 25 % with maxS 1 puts vertices 2 and 3 at u
    // 0.25.
    switch (type_) {
        case kCCProgressTimerTypeHorizontalBarLR:
            setVertex(3, CGPointMake(maxS * alpha, maxT));
            setVertex(2, CGPointMake(maxS * alpha, 0));
            break;
        case kCCProgressTimerTypeHorizontalBarRL:
            setVertex(1, CGPointMake(maxS * (1 - alpha), 0));
            setVertex(0, CGPointMake(maxS * (1 - alpha), maxT));
            break;
        case kCCProgressTimerTypeVerticalBarBT:
            setVertex(0, CGPointMake(0, maxT * (1 - alpha)));
            setVertex(2, CGPointMake(maxS, maxT * (1 - alpha)));
            break;
        case kCCProgressTimerTypeVerticalBarTB:
            setVertex(1, CGPointMake(0, maxT * alpha));
            setVertex(3, CGPointMake(maxS, maxT * alpha));
            break;
        default: break;
    }
}

void CCProgressTimer::draw() {
    if (vertexData_.empty() || !sprite_ || !sprite_->texture()) return;
    // The sprite's colour or opacity may have changed since the vertices were made.
    const bool premultiplied = sprite_->texture()->hasPremultipliedAlpha();
    if (!(sprite_->color() == drawnColor_) || sprite_->opacity() != drawnOpacity_ ||
        premultiplied != drawnPremultiplied_)
        updateColor();

    const ccBlendFunc blend = sprite_->blendFunc();
    // GL_ONE, GL_ONE_MINUS_SRC_ALPHA is taken to be the current blend. Only a sprite with another
    // pair sets its own, and the default is put back after drawing.
    const bool newBlend = blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blend.src, blend.dst);

    glBindTexture(GL_TEXTURE_2D, sprite_->texture()->name());
    // All three pointers share the interleaved buffer, using the struct size as stride.
    const auto* base = reinterpret_cast<const std::uint8_t*>(vertexData_.data());
    const GLsizei stride = sizeof(ccV2F_C4F_T2F);
    glVertexPointer(2, GL_FLOAT, stride, base + offsetof(ccV2F_C4F_T2F, vertices));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV2F_C4F_T2F, texCoords));
    glColorPointer(4, GL_FLOAT, stride, base + offsetof(ccV2F_C4F_T2F, colors));
    // A fan suits the radial layout because vertex 0 is the pivot; the bars use a four-vertex
    // strip.
    if (isRadial(type_))
        glDrawArrays(GL_TRIANGLE_FAN, 0, GLsizei(vertexData_.size()));
    else
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertexData_.size()));

    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
