// Scene transitions: a scene the director runs between the scene that leaves
// (outScene, the running scene when the transition is made) and the one that
// arrives (inScene). The transition draws both itself, animates them for
// `duration` seconds, then hands over to inScene through the director.
//
// Life cycle: the director enters the transition (it does not exit the
// outgoing scene); onEnter enters inScene and locks touch dispatch; the
// subclass's actions run; finish() puts both scenes back to rest and, at the
// next frame, setNewScene() replaces the transition with inScene and unlocks
// touches; when the director installs inScene, the transition's onExit exits
// outScene and tells inScene its transition is over, and its cleanup cleans
// outScene up when the director asked for cleanup.
//
// Robustness:
//  - Touches are locked only while the transition runs: one that is made and
//    never run leaves them alone; one that leaves the stage before it has
//    handed over (replaced, or the director ends) unlocks them, and exits
//    inScene, which then never becomes the running scene.
//  - Without a running scene the outgoing scene is an empty stand-in; an
//    outgoing scene that is not running when the transition starts is
//    entered (and later exited) by the transition, so its actions run.
#pragma once

#include "engine/base/ccTypes.h"
#include "engine/grid/CCGridAction.h"
#include "engine/nodes/CCScene.h"
#include "platform/foundation/Ref.h"

class CCIntervalAction;
class CCFiniteTimeAction;

// A factory per class: transitionWithDuration(t, scene) makes that class.
#define CC_TRANSITION_FACTORY(Name)                                                                      \
    static Name* transitionWithDuration(float t, CCScene* scene) { return ns::create<Name>(t, scene); }

class CCTransitionScene : public CCScene {
public:
    CCTransitionScene();
    CC_TRANSITION_FACTORY(CCTransitionScene)
    // Fails "Argument scene must be non-nil" and, for the running scene,
    // "Incoming scene must be different from the outgoing scene".
    bool init(float duration, CCScene* scene);

    CCScene* inScene() const { return inScene_.get(); }
    CCScene* outScene() const { return outScene_.get(); }
    float duration() const { return duration_; }
    bool isInSceneOnTop() const { return inSceneOnTop_; }

    // Hooks.
    // Sets which scene is drawn last: here inScene.
    virtual void sceneOrder();
    // The action as it is here; the easing transitions wrap it.
    virtual CCFiniteTimeAction* easeActionWithAction(CCFiniteTimeAction* action);

    // Run by the subclasses' actions.
    // Both scenes back to rest (inScene shown, outScene hidden, position,
    // scale, rotation and camera reset), then setNewScene at the next frame.
    void finish();
    void hideOutShowIn();
    void setNewScene(float dt);
    // Runs an action of the transition on one of its scenes, tagged
    // kSceneTransitionAction so that it can be told from the scene's own.
    static CCAction* runOnScene(CCNode* scene, CCAction* action);

    void draw() override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

protected:
    ~CCTransitionScene() override;

    ns::Ref<CCScene> inScene_;
    ns::Ref<CCScene> outScene_;
    float duration_ = 0;
    bool inSceneOnTop_ = true;
    bool sendCleanupToScene_ = false;

private:
    void unlockTouches();

    bool touchesLocked_ = false;
    bool enteredOutScene_ = false;
    bool abandoned_ = false;
    bool handedOver_ = false;  // setNewScene ran
    bool outSceneReturns_ = false;  // left for the scene it covered
};

// The tag of the actions a transition runs on its scenes.
inline constexpr int kSceneTransitionAction = int(0x7A5CE7A5);

// Transitions with a direction for the flip family.
enum tOrientation {
    kOrientationLeftOver = 0,
    kOrientationRightOver = 1,
    kOrientationUpOver = 0,
    kOrientationDownOver = 1,
};

class CCOrientedTransitionScene : public CCTransitionScene {
public:
    static CCOrientedTransitionScene* transitionWithDuration(float t, CCScene* scene, int orientation) {
        return ns::create<CCOrientedTransitionScene>(t, scene, orientation);
    }
    using CCTransitionScene::init;
    bool init(float duration, CCScene* scene, int orientation);
    int orientation() const { return orientation_; }

protected:
    int orientation_ = kOrientationLeftOver;
};

#define CC_ORIENTED_TRANSITION(Name)                                                                      \
    class Name : public CCOrientedTransitionScene {                                                       \
    public:                                                                                               \
        CC_TRANSITION_FACTORY(Name)                                                                       \
        static Name* transitionWithDuration(float t, CCScene* scene, int orientation) {                   \
            return ns::create<Name>(t, scene, orientation);                                               \
        }                                                                                                 \
        void onEnter() override;                                                                          \
    }

// Turns both scenes about their vertical axis (orbit camera), out then in.
CC_ORIENTED_TRANSITION(CCFlipXTransition);
// About the horizontal axis.
CC_ORIENTED_TRANSITION(CCFlipYTransition);
// About a diagonal.
CC_ORIENTED_TRANSITION(CCFlipAngularTransition);
// The flips with the scenes shrinking to half size and back.
CC_ORIENTED_TRANSITION(CCZoomFlipXTransition);
CC_ORIENTED_TRANSITION(CCZoomFlipYTransition);
CC_ORIENTED_TRANSITION(CCZoomFlipAngularTransition);

#undef CC_ORIENTED_TRANSITION

#define CC_SIMPLE_TRANSITION(Name)                                                                        \
    class Name : public CCTransitionScene {                                                               \
    public:                                                                                               \
        CC_TRANSITION_FACTORY(Name)                                                                       \
        void onEnter() override;                                                                          \
    }

// The outgoing scene spins away small, the incoming one spins in.
CC_SIMPLE_TRANSITION(CCRotoZoomTransition);
// The outgoing scene shrinks and jumps away, the incoming one jumps in.
CC_SIMPLE_TRANSITION(CCJumpZoomTransition);

#undef CC_SIMPLE_TRANSITION

// The incoming scene moves in over the outgoing one from the left (R, T, B:
// from the right, top, bottom), eased out.
class CCMoveInLTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCMoveInLTransition)
    // Places inScene where it starts.
    virtual void initScenes();
    CCFiniteTimeAction* easeActionWithAction(CCFiniteTimeAction* action) override;
    void onEnter() override;
};

#define CC_MOVE_IN_TRANSITION(Name)                                                                       \
    class Name : public CCMoveInLTransition {                                                             \
    public:                                                                                               \
        CC_TRANSITION_FACTORY(Name)                                                                       \
        void initScenes() override;                                                                       \
    }

CC_MOVE_IN_TRANSITION(CCMoveInRTransition);
CC_MOVE_IN_TRANSITION(CCMoveInTTransition);
CC_MOVE_IN_TRANSITION(CCMoveInBTransition);

#undef CC_MOVE_IN_TRANSITION

// Both scenes slide together, the incoming one from the left (R, T, B: from
// the right, top, bottom), eased out; they move by the window less half a point.
class CCSlideInLTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCSlideInLTransition)
    void sceneOrder() override;
    virtual void initScenes();
    // The move both scenes make (a new action each call).
    virtual CCIntervalAction* action();
    CCFiniteTimeAction* easeActionWithAction(CCFiniteTimeAction* action) override;
    void onEnter() override;
};

#define CC_SLIDE_IN_TRANSITION(Name)                                                                      \
    class Name : public CCSlideInLTransition {                                                            \
    public:                                                                                               \
        CC_TRANSITION_FACTORY(Name)                                                                       \
        void sceneOrder() override;                                                                       \
        void initScenes() override;                                                                       \
        CCIntervalAction* action() override;                                                              \
    }

CC_SLIDE_IN_TRANSITION(CCSlideInRTransition);
CC_SLIDE_IN_TRANSITION(CCSlideInTTransition);
CC_SLIDE_IN_TRANSITION(CCSlideInBTransition);

#undef CC_SLIDE_IN_TRANSITION

// The outgoing scene shrinks away to the left, the incoming one grows from the right.
class CCShrinkGrowTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCShrinkGrowTransition)
    CCFiniteTimeAction* easeActionWithAction(CCFiniteTimeAction* action) override;
    void onEnter() override;
};

// The tag of the fade and cross-fade transitions' child.
inline constexpr int kSceneFade = int(0xFADEFADE);

// Through a colour (black by default): fade to it, swap, fade from it.
class CCFadeTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCFadeTransition)
    static CCFadeTransition* transitionWithDuration(float t, CCScene* scene, ccColor3B color) {
        return ns::create<CCFadeTransition>(t, scene, color);
    }
    bool init(float duration, CCScene* scene);
    bool init(float duration, CCScene* scene, ccColor3B color);
    ccColor4B color() const { return color_; }
    void onEnter() override;
    void onExit() override;

private:
    ccColor4B color_;
};

// The outgoing scene's snapshot fades out over the incoming one's.
class CCCrossFadeTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCCrossFadeTransition)
    // Only the snapshots show.
    void draw() override {}
    void onEnter() override;
    void onExit() override;
};

// The outgoing scene's tiles go off in a random order.
class CCTurnOffTilesTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCTurnOffTilesTransition)
    void sceneOrder() override;
    void onEnter() override;
};

// Columns (rows) of the whole picture slide apart, the scenes swap, they
// slide back; eased in and out.
class CCSplitColsTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCSplitColsTransition)
    virtual CCIntervalAction* action();
    CCFiniteTimeAction* easeActionWithAction(CCFiniteTimeAction* action) override;
    void onEnter() override;
};

class CCSplitRowsTransition : public CCSplitColsTransition {
public:
    CC_TRANSITION_FACTORY(CCSplitRowsTransition)
    CCIntervalAction* action() override;
};

// The outgoing scene's tiles shrink away towards the top right (BL: bottom
// left, Up, Down).
class CCFadeTRTransition : public CCTransitionScene {
public:
    CC_TRANSITION_FACTORY(CCFadeTRTransition)
    void sceneOrder() override;
    virtual CCGridAction* actionWithSize(ccGridSize size);
    void onEnter() override;
};

#define CC_FADE_TILES_TRANSITION(Name)                                                                    \
    class Name : public CCFadeTRTransition {                                                              \
    public:                                                                                               \
        CC_TRANSITION_FACTORY(Name)                                                                       \
        CCGridAction* actionWithSize(ccGridSize size) override;                                           \
    }

CC_FADE_TILES_TRANSITION(CCFadeBLTransition);
CC_FADE_TILES_TRANSITION(CCFadeUpTransition);
CC_FADE_TILES_TRANSITION(CCFadeDownTransition);

#undef CC_FADE_TILES_TRANSITION
