// CloudsNode: translucent clouds scattered over the whole scene, no two
// starting too close, drifting with one common wind and wrapping round the
// edges. The count can change while playing: new clouds fade in over 2 s,
// removed ones (the oldest first) fade out over 2 s and then go.
//
// Cloud sprites are frames of the sprite "clouds", picked with random();
// the wind and the places come from random() too.
#pragma once

#include "engine/nodes/CCNode.h"
#include "engine/sprites/CCSprite.h"
#include "engine/support/CCArray.h"

// Whether some node of `clouds` lies closer to `p` than `distance`.
bool isTooCoseToCloud(CGPoint p, float distance, CCArray* clouds);

class CloudsNode : public CCNode {
public:
    // The tag of a cloud's fade-out: a cloud running it is on its way out.
    static constexpr int kFadeOutTag = 0xC10D;

    static CloudsNode* nodeWithNumberOfClouds(int n) { return ns::create<CloudsNode>(n); }
    bool init() { return init(0); }
    // SCENE_SIZE, n clouds, a wind; schedules the drift.
    bool init(int numberOfClouds);

    // The clouds that should be there (those fading out no longer count).
    int numberOfClouds() const { return numberOfClouds_; }
    // Adds or removes the difference (with fades); the same count does nothing.
    void setNumberOfClouds(int count);
    void addClouds(int count);
    void removeClouds(int count);

    void createSprites();
    // x in [-12, 11] but never within (-5, 5) (those become +5), y in [-8, 7].
    void setVelocity();
    // Up to 100 random places, each allowed closer than the last
    // (300 / attempt^0.3); the last one stays.
    void placeCloud(CCSprite* cloud);
    void update(float dt) override;
    // The end of a fade-out.
    void removeSprite(ns::Object* cloud);

    float cloudVelX() const { return cloudVelX_; }
    float cloudVelY() const { return cloudVelY_; }

private:
    // A sprite of frame `frame` of "clouds"; frame 0 (logged) when there is
    // no such frame, an empty sprite when "clouds" has none at all.
    CCSprite* cloudSprite(unsigned frame);
    unsigned randomFrame();

    int numberOfClouds_ = 0;
    float cloudVelX_ = 0;
    float cloudVelY_ = 0;
};
