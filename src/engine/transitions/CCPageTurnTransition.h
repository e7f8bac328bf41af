// Page-turn and radial transitions.
//
// CCPageTurnTransition curls the outgoing scene away (or, backwards, uncurls
// the incoming one over it) with CCPageTurn3D on a 16 x 12 grid (12 x 16 in
// a portrait window). The radial transitions wipe a snapshot of the outgoing
// scene away with a progress timer, counter-clockwise (CCW) or clockwise (CW).
#pragma once

#include "engine/transitions/CCTransitionScene.h"

class CCPageTurnTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCPageTurnTransition)
    static CCPageTurnTransition* transitionWithDuration(float t, CCScene* scene, bool backwards) {
        return ns::create<CCPageTurnTransition>(t, scene, backwards);
    }
    using CCTransitionScene::init;
    bool init(float duration, CCScene* scene, bool backwards);

    bool backwards() const { return back_; }
    // The new scene on top when turning backwards.
    void sceneOrder() override;
    // The page action of that grid (reversed when turning backwards).
    CCIntervalAction* actionWithSize(ccGridSize size);
    void onEnter() override;

private:
    bool back_ = false;
};

// The tag of the radial transitions' timer.
inline constexpr int kSceneRadial = 0xC001;

class CCRadialCCWTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCRadialCCWTransition)
    void sceneOrder() override;
    // The progress timer type: radial counter-clockwise here.
    virtual int radialType() const;
    void onEnter() override;
    void onExit() override;
};

class CCRadialCWTransition : public CCRadialCCWTransition {
public:
    CC_TRANSITION_FACTORY(CCRadialCWTransition)
    int radialType() const override;
};
