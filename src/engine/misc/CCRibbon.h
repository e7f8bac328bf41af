// CCRibbon: a textured band through a series of points, each added with a
// width. The band is a triangle strip whose texture repeats every
// `textureLength` along it; each point fades out `fade` seconds after it was
// added. Points live in fixed segments of 50 (CCRibbonSegment) that are
// recycled once every point in them has faded.
//
// The ribbon keeps its own clock: update(dt) advances it, and nothing
// schedules it (CCMotionStreak calls it every frame).
//
// A fade time of 0 (or less) fades every point at once; a texture length of
// 0 (or less) keeps the texture coordinate where it is instead of running
// to infinity.
#pragma once

#include <GLES/gl.h>

#include <string>
#include <vector>

#include "engine/base/ccBlendFunc.h"
#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Ref.h"

inline constexpr unsigned kCCRibbonSegmentCapacity = 50;

class CCRibbonSegment : public ns::Object {
public:
    bool init();
    void reset();
    // Draws the unfaded points as one triangle strip; alpha follows the age
    // of each point. Marks the segment finished once all 50 have faded.
    void draw(float curTime, float fadeTime, ccColor4B color);
    std::string description() const override;

    GLfloat verts[kCCRibbonSegmentCapacity * 6] = {};   // left and right vertex (x, y, z)
    GLfloat coords[kCCRibbonSegmentCapacity * 4] = {};  // left (0, v), right (1, v)
    GLubyte colors[kCCRibbonSegmentCapacity * 8] = {};  // left and right RGBA
    float creationTime[kCCRibbonSegmentCapacity] = {};
    bool finished = false;
    unsigned end = 0;    // points written
    unsigned begin = 0;  // first point not yet faded
};

class CCRibbon : public CCNode {
public:
    static CCRibbon* ribbonWithWidth(float width, const std::string& image, float length, ccColor4B color,
                                     float fade);
    bool initWithWidth(float width, const std::string& image, float length, ccColor4B color, float fade);

    // Advances the ribbon's clock.
    void update(float dt) override;
    // The first point only records where the band starts; every later one
    // extends it.
    void addPointAt(CGPoint location, float width);
    static CGPoint rotatePoint(CGPoint vec, float rotation);
    static float sideOfLine(CGPoint p, CGPoint l1, CGPoint l2);
    void draw() override;

    CCTexture2D* texture() const { return texture_.get(); }
    // Also sets the content size to the texture's.
    void setTexture(CCTexture2D* texture);
    float textureLength() const { return textureLength_; }
    void setTextureLength(float length) { textureLength_ = length; }
    ccColor4B color() const { return color_; }
    void setColor(ccColor4B color) { color_ = color; }
    ccBlendFunc blendFunc() const { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blend) { blendFunc_ = blend; }

    // For tests: the segments in use (oldest first), the recycled ones, the clock.
    const std::vector<ns::Ref<CCRibbonSegment>>& segments() const { return segments_; }
    const std::vector<ns::Ref<CCRibbonSegment>>& deletedSegments() const { return deletedSegments_; }
    float currentTime() const { return curTime_; }
    float texVPos() const { return texVPos_; }

protected:
    ~CCRibbon() override = default;

private:
    std::vector<ns::Ref<CCRibbonSegment>> segments_;
    std::vector<ns::Ref<CCRibbonSegment>> deletedSegments_;
    CGPoint lastLocation_;
    float texVPos_ = 0;
    float curTime_ = 0;
    float fadeTime_ = 0;
    float delta_ = 0;
    float lastWidth_ = 0;
    bool pastFirstPoint_ = false;
    ns::Ref<CCTexture2D> texture_;
    float textureLength_ = 0;
    ccColor4B color_;
    ccBlendFunc blendFunc_{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
};
