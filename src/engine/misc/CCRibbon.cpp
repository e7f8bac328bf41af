/*
 * Keeps a ribbon's points in fixed segments and draws them as fading triangle strips. addPointAt
 * first recycles any earlier segment marked finished, then writes two vertices, two texture
 * coordinates and a time per point into the last segment, moving to a recycled or new segment when
 * that one is full. draw sets the texture and blending once. Each segment then draws its unfaded
 * points, with alpha taken from the point's age on the clock that update advances, and marks
 * itself finished once all its points have faded.
 */
#include "engine/misc/CCRibbon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/support/CGPointExtension.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Format.h"

// ---- segments ------------------------------------------------------------

bool CCRibbonSegment::init() {
    reset();
    return true;
}

// Resets only the counts and the flag; the arrays keep old data, which is overwritten as points
// are written again from index 0.
void CCRibbonSegment::reset() {
    end = 0;
    begin = 0;
    finished = false;
}

std::string CCRibbonSegment::description() const {
    return ns::format("<%@ = %@ | end = %i, begin = %i>", className(), addressString(), end, begin);
}

void CCRibbonSegment::draw(float curTime, float fadeTime, ccColor4B color) {
    // begin reaches capacity only after all 50 points have faded, so the segment is then left for
    // addPointAt to recycle.
    if (begin >= kCCRibbonSegmentCapacity) {
        finished = true;
        return;
    }
    // A clock of 0 means update has not run yet; the ribbon's draw has switched the colour array
    // off, so one flat colour is used.
    if (curTime == 0) {
        // The colour array is off: the whole segment in the one colour.
        glColor4ub(color.r, color.g, color.b, color.a);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        for (unsigned i = begin; i < end; ++i) {
            const float age = curTime - creationTime[i];
            // No fade time: every point has faded at once.
            const float t = fadeTime > 0 ? age / fadeTime : 2.0f;
            GLubyte alpha = 0;
            // Example with fadeTime 2: an age of 0.5 gives t 0.25 and alpha 191, while an age of 3
            // gives t 1.5 and the point counts as faded by moving begin past it.
            if (t > 1) {
                ++begin;
            } else {
                alpha = GLubyte(std::clamp(255.0f - t * 255.0f, 0.0f, 255.0f));
            }
            // Each point has two colour entries, one for the left vertex and one for the right, of
            // four bytes each.
            GLubyte* c = &colors[i * 8];
            c[0] = c[4] = color.r;
            c[1] = c[5] = color.g;
            c[2] = c[6] = color.b;
            c[3] = c[7] = alpha;
        }
        // The colour, vertex and texture pointers all start at begin, so they stay aligned on the
        // same first unfaded point.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, &colors[begin * 8]);
    }
    if (end <= begin) return;
    glVertexPointer(3, GL_FLOAT, 0, &verts[begin * 6]);
    glTexCoordPointer(2, GL_FLOAT, 0, &coords[begin * 4]);
    // There are two vertices per point, so end - begin points make a strip of twice that many
    // vertices.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei((end - begin) * 2));
}

// ---- ribbon -----------------------------------------------------------------

CCRibbon* CCRibbon::ribbonWithWidth(float width, const std::string& image, float length, ccColor4B color,
                                    float fade) {
    auto* ribbon = new CCRibbon();
    if (!ribbon->initWithWidth(width, image, length, color, fade)) {
        ribbon->release();
        return nullptr;
    }
    return ns::autoreleased(ribbon);
}

bool CCRibbon::initWithWidth(float width, const std::string& image, float length, ccColor4B color, float fade) {
    if (!CCNode::init()) return false;
    segments_.clear();
    deletedSegments_.clear();
    // Starts with one empty segment; addPointAt writes into the last segment and never recycles
    // it, so the list stays non-empty.
    segments_.push_back(ns::Ref<CCRibbonSegment>::adopt(ns::make<CCRibbonSegment>()));
    textureLength_ = length;
    color_ = color;
    fadeTime_ = fade;
    lastLocation_ = CGPointZero;
    // Stored as half the width, which is the offset from the centre line to each edge.
    lastWidth_ = width / 2;
    texVPos_ = 0;
    curTime_ = 0;
    pastFirstPoint_ = false;
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setTexture(CCTextureCache::sharedTextureCache()->addImage(image));
    if (texture_) {
        // Repeat wrapping lets the texture coordinate v run past 1 and tile the image along the
        // band.
        const ccTexParams params{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
        texture_->setTexParameters(&params);
    }
    return true;
}

void CCRibbon::setTexture(CCTexture2D* texture) {
    texture_ = texture;
    setContentSize(texture ? texture->contentSize() : CGSizeMake(0, 0));
}

void CCRibbon::update(float dt) {
    curTime_ += dt;
    delta_ = dt;
}

// Rotates vec counter-clockwise about the origin by a radians.
CGPoint CCRibbon::rotatePoint(CGPoint vec, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return ccp(vec.x * c - vec.y * s, vec.x * s + vec.y * c);
}

// The sign tells which side of the line through l1 and l2 the point p lies on; 0 means p is on the
// line.
float CCRibbon::sideOfLine(CGPoint p, CGPoint l1, CGPoint l2) {
    return (l1.x - l2.x) * (p.y - l1.y) - (l1.y - l2.y) * (p.x - l1.x);
}

void CCRibbon::addPointAt(CGPoint location, float width) {
    const float h = width / 2;
    // The first point has no direction yet, so it only records where the band begins and how wide
    // it is.
    if (!pastFirstPoint_) {
        lastWidth_ = h;
        lastLocation_ = location;
        pastFirstPoint_ = true;
        return;
    }

    // Takes the angle of the step from the new point back to the last one and turns it a quarter
    // turn, so the offsets point across the band.
    const float a = ccpToAngle(ccpSub(lastLocation_, location)) + 1.5707964f;
    const CGPoint oL = rotatePoint(ccp(-h, 0), a);
    const CGPoint oR = rotatePoint(ccp(h, 0), a);
    const float distance = ccpDistance(lastLocation_, location);
    // Example: a textureLength of 32, a step of 16 and a texVPos of 0.25 give v 0.75.
    const float v = (textureLength_ > 0 ? distance / textureLength_ : 0.0f) + texVPos_;

    // Finished segments (never the one being written) go to the recycling list.
    for (std::size_t i = 0; i + 1 < segments_.size(); ++i)
        if (segments_[i]->finished) deletedSegments_.push_back(segments_[i]);
    // Removes from the active list every segment just queued for recycling.
    std::erase_if(segments_, [&](const ns::Ref<CCRibbonSegment>& s) {
        return std::find(deletedSegments_.begin(), deletedSegments_.end(), s) != deletedSegments_.end();
    });

    CCRibbonSegment* seg = segments_.back().get();
    if (seg->end >= kCCRibbonSegmentCapacity) {
        ns::Ref<CCRibbonSegment> next;
        // Reuses the oldest recycled segment before allocating a new one.
        if (!deletedSegments_.empty()) {
            next = deletedSegments_.front();
            deletedSegments_.erase(deletedSegments_.begin());
            next->reset();
        } else {
            next = ns::Ref<CCRibbonSegment>::adopt(ns::make<CCRibbonSegment>());
        }
        // The new segment starts with the full one's last point: the strip
        // stays continuous.
        const unsigned last = kCCRibbonSegmentCapacity - 1;
        next->creationTime[0] = seg->creationTime[last];
        std::memcpy(&next->verts[0], &seg->verts[last * 6], 6 * sizeof(GLfloat));
        std::memcpy(&next->coords[0], &seg->coords[last * 4], 4 * sizeof(GLfloat));
        next->end = 1;
        segments_.push_back(next);
        seg = next.get();
    }

    // Only the very first segment reaches here empty; it needs the previous point, with its own
    // half-width, as the start of the strip.
    if (seg->end == 0) {
        // The first point of the band comes from the previous location.
        const CGPoint l = ccpAdd(lastLocation_, rotatePoint(ccp(-lastWidth_, 0), a));
        const CGPoint r = ccpAdd(lastLocation_, rotatePoint(ccp(lastWidth_, 0), a));
        const GLfloat first[6] = {l.x, l.y, 0, r.x, r.y, 0};
        std::memcpy(&seg->verts[0], first, sizeof first);
        const GLfloat tex[4] = {0, texVPos_, 1, texVPos_};
        std::memcpy(&seg->coords[0], tex, sizeof tex);
        // Stamped one update step earlier, so this start point fades just ahead of the new point.
        seg->creationTime[0] = curTime_ - delta_;
        seg->end = 1;
    }

    const unsigned i = seg->end;
    const CGPoint l = ccpAdd(location, oL);
    const CGPoint r = ccpAdd(location, oR);
    const GLfloat point[6] = {l.x, l.y, 0, r.x, r.y, 0};
    std::memcpy(&seg->verts[i * 6], point, sizeof point);
    const GLfloat tex[4] = {0, v, 1, v};
    std::memcpy(&seg->coords[i * 4], tex, sizeof tex);
    seg->creationTime[i] = curTime_;
    // The next step's texture coordinate continues from here, so the texture runs on without a
    // seam.
    texVPos_ = v;
    lastLocation_ = location;
    lastWidth_ = h;
    seg->end += 1;
}

void CCRibbon::draw() {
    if (segments_.empty()) return;
    // Switched off so that a segment on a clock of 0 uses the flat glColor4ub colour; otherwise
    // each segment enables it itself.
    glDisableClientState(GL_COLOR_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    // Blending is only switched when it differs from the default, and the default is put back
    // after the segments draw.
    const bool newBlend = blendFunc_.src != CC_BLEND_SRC || blendFunc_.dst != CC_BLEND_DST;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    for (const ns::Ref<CCRibbonSegment>& seg : segments_) seg->draw(curTime_, fadeTime_, color_);
    if (newBlend) glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
    // Re-enabled on the way out, after the segments' draws.
    glEnableClientState(GL_COLOR_ARRAY);
}
