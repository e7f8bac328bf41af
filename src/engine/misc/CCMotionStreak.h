// CCMotionStreak: a node that leaves a fading ribbon behind wherever it
// moves. Every frame it adds a point at its world position once it has moved
// more than `minSeg` since the last one; the ribbon (its child) is shifted so
// that the points, kept in world coordinates, stay where they were put.
#pragma once

#include <string>

#include "engine/misc/CCRibbon.h"

class CCMotionStreak : public CCNode {
public:
    static CCMotionStreak* streakWithFade(float fade, float minSeg, const std::string& image, float width,
                                          float length, ccColor4B color);
    bool initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                      ccColor4B color);

    // Scheduled every frame.
    void update(float dt) override;

    CCRibbon* ribbon() const { return ribbon_; }
    CCTexture2D* texture() const { return ribbon_->texture(); }
    void setTexture(CCTexture2D* texture) { ribbon_->setTexture(texture); }
    ccBlendFunc blendFunc() const { return ribbon_->blendFunc(); }
    void setBlendFunc(ccBlendFunc blend) { ribbon_->setBlendFunc(blend); }

protected:
    ~CCMotionStreak() override = default;

private:
    CCRibbon* ribbon_ = nullptr;  // not retained: the child keeps it
    float segThreshold_ = 0;
    float width_ = 0;
    CGPoint lastLocation_;
};
