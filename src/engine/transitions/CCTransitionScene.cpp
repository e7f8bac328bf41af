/*
 * Implements the base scene transition and its stock variants. A transition holds the incoming and
 * outgoing scenes and draws both in the order sceneOrder sets. It turns touch dispatch off while
 * running and drives animations tagged kSceneTransitionAction on the scenes. Each variant's
 * onEnter starts actions that end by calling finish, which resets both scenes and schedules
 * setNewScene; that hands the incoming scene to the director with replaceScene. onExit and cleanup
 * then choose which scenes get onExit, onEnterTransitionDidFinish and cleanup, depending on
 * whether the hand-over happened or the transition left the stage first.
 */
#include "engine/transitions/CCTransitionScene.h"

#include "engine/actions/CCCameraAction.h"
#include "engine/actions/CCEaseAction.h"
#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCDirector.h"
#include "engine/grid/CCGridBase.h"
#include "engine/grid/CCTiledGridEffects.h"
#include "engine/nodes/CCCamera.h"
#include "engine/nodes/CCLayer.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCRenderTexture.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/foundation/Exception.h"

namespace {

CCFiniteTimeAction* sequence(std::initializer_list<CCFiniteTimeAction*> actions) { return CCSequence::actions(actions); }
CCFiniteTimeAction* spawn(std::initializer_list<CCFiniteTimeAction*> actions) { return CCSpawn::actions(actions); }

CGSize winSize() { return CCDirector::sharedDirector()->winSize(); }

// The tile grids of the tile transitions: 12 rows, as many columns as keep
// the cells square.
ccGridSize tileGrid() {
    const CGSize s = winSize();
    // Rows are fixed at 12 and columns follow the aspect: 480 x 320 gives int(12 * 480 / 320) = 18
    // columns, 320 x 480 gives 8.
    return ccg(int(12 * s.width / s.height), 12);
}

// Undoes what the transitions do to a scene: position, scale, rotation and camera go back to their
// defaults, and visibility is set to the given value.
void rest(CCScene* scene, bool visible) {
    scene->setVisible(visible);
    scene->setPosition(CGPointZero);
    scene->setScale(1);
    scene->setRotation(0);
    scene->camera()->restore();
}

}  // namespace

// ---- CCTransitionScene -----------------------------------------------------------------------------

CCTransitionScene::CCTransitionScene() = default;
CCTransitionScene::~CCTransitionScene() = default;

// The scene must be non-null and not the running scene; sceneOrder is called last, so any subclass
// field it reads must be set before this base init is called.
bool CCTransitionScene::init(float duration, CCScene* scene) {
    NS_ASSERT(scene != nullptr, "Argument scene must be non-nil");
    if (!CCScene::init()) return false;
    duration_ = duration;
    inScene_ = scene;
    CCScene* running = CCDirector::sharedDirector()->runningScene();
    // Without a running scene there is nothing to leave: an empty stand-in.
    outScene_ = running ? running : CCScene::node();
    NS_ASSERT(inScene_ != outScene_, "Incoming scene must be different from the outgoing scene");
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder() { inSceneOnTop_ = true; }

CCFiniteTimeAction* CCTransitionScene::easeActionWithAction(CCFiniteTimeAction* action) { return action; }

// The scene visited second is painted over the first, so inSceneOnTop_ decides which scene covers
// the other.
void CCTransitionScene::draw() {
    if (inSceneOnTop_) {
        outScene_->visit();
        inScene_->visit();
    } else {
        inScene_->visit();
        outScene_->visit();
    }
}

void CCTransitionScene::onEnter() {
    CCScene::onEnter();
    // No touches while the scenes move; back on when the transition hands
    // over or leaves the stage.
    if (!touchesLocked_) {
        CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(false);
        touchesLocked_ = true;
    }
    abandoned_ = false;
    inScene_->onEnter();
    // If the outgoing scene is not running (for instance the empty scene made in init), it is
    // entered here, and enteredOutScene_ records that.
    if (!outScene_->isRunning()) {
        outScene_->onEnter();
        enteredOutScene_ = true;
    }
}

void CCTransitionScene::unlockTouches() {
    // Only the call that holds the lock turns dispatch back on; later calls do nothing.
    if (!touchesLocked_) return;
    touchesLocked_ = false;
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
}

CCAction* CCTransitionScene::runOnScene(CCNode* scene, CCAction* action) {
    // The tag lets onExit find and stop these actions if the outgoing scene comes back.
    action->setTag(kSceneTransitionAction);
    return scene->runAction(action);
}

void CCTransitionScene::onExit() {
    // Hold both: the scenes' callbacks may let go of the transition.
    ns::Ref<CCTransitionScene> self(this);
    ns::Ref<CCScene> in = inScene_, out = outScene_;
    CCScene::onExit();
    // Only a running outgoing scene is told to exit.
    if (out->isRunning()) out->onExit();
    enteredOutScene_ = false;
    CCDirector* director = CCDirector::sharedDirector();
    // Replaced by someone else than setNewScene: the director's wish now.
    if (!handedOver_) sendCleanupToScene_ = director->sendCleanupToScene();
    // Cleared so that a later exit without setNewScene again takes the director's setting.
    handedOver_ = false;
    // Popped before it handed over: the scene it covered comes back, without
    // the transition's actions, grid and placing, and is not cleaned up.
    outSceneReturns_ = director->nextScene() == out.get();
    if (outSceneReturns_) {
        while (out->getActionByTag(kSceneTransitionAction)) out->stopActionByTag(kSceneTransitionAction);
        // A grid left active by a page-turn or tile action would keep distorting the returning
        // scene.
        if (CCGridBase* grid = out->grid(); grid && grid->active()) grid->setActive(false);
        rest(out.get(), true);
    }
    // The hand-over happened only if the director is about to show inScene; then inScene's
    // transition-finished hook runs.
    if (director->nextScene() == in.get()) {
        in->onEnterTransitionDidFinish();
    } else {
        // Left before handing over: inScene will not be the running scene.
        abandoned_ = true;
        if (in->isRunning()) in->onExit();
    }
    unlockTouches();
}

void CCTransitionScene::cleanup() {
    CCScene::cleanup();
    // sendCleanupToScene_ comes from setNewScene when it handed over, otherwise from onExit.
    if (sendCleanupToScene_) {
        // A returning outgoing scene is kept alive for reuse; an abandoned incoming scene is
        // cleaned up along with the transition.
        if (!outSceneReturns_) outScene_->cleanup();
        if (abandoned_) inScene_->cleanup();
    }
}

void CCTransitionScene::hideOutShowIn() {
    inScene_->setVisible(true);
    outScene_->setVisible(false);
}

void CCTransitionScene::finish() {
    // The incoming scene ends visible and the outgoing one hidden, both back at default position,
    // scale, rotation and camera.
    rest(inScene_.get(), true);
    rest(outScene_.get(), false);
    // The swap is not done inside the action callback; an interval of 0 fires setNewScene on a
    // later scheduler tick.
    schedule(NS_SEL(CCTransitionScene::setNewScene), 0);
}

void CCTransitionScene::setNewScene(float) {
    // Holds the transition for the rest of this method, across replaceScene and the calls after
    // it.
    ns::Ref<CCTransitionScene> self(this);
    // Unscheduled first so the hand-over runs only once.
    unschedule(NS_SEL(CCTransitionScene::setNewScene));
    CCDirector* director = CCDirector::sharedDirector();
    sendCleanupToScene_ = director->sendCleanupToScene();
    // Marks the hand-over so that onExit keeps this cleanup setting instead of reading it again
    // from the director.
    handedOver_ = true;
    director->replaceScene(inScene_.get());
    unlockTouches();
    // Gives back the outgoing scene's visibility, which finish turned off, once the incoming scene
    // has been handed over.
    outScene_->setVisible(true);
}

// ---- oriented transitions and the flips --------------------------------------------------------------

bool CCOrientedTransitionScene::init(float duration, CCScene* scene, int orientation) {
    // Set before the base init, which calls sceneOrder.
    orientation_ = orientation;
    return CCTransitionScene::init(duration, scene);
}

namespace {

struct FlipAngles {
    float inAngleZ, inDeltaZ, outAngleZ, outDeltaZ;
};

FlipAngles flipAngles(bool positive) {
    // Positive: the in scene orbits from 270 by 90 and the out scene from 0 by 90; negative: from
    // 90 by -90 and from 0 by -90. Each scene turns a quarter.
    return positive ? FlipAngles{270, 90, 0, 90} : FlipAngles{90, -90, 0, -90};
}

// The in and out orbits of the flips, with and without the zoom.
void runFlip(CCTransitionScene* t, const FlipAngles& a, float inAngleX, float outAngleX, bool zoom) {
    // The outgoing scene turns away in the first half, and the incoming one turns in during the
    // second half.
    const float half = t->duration() / 2;
    CCScene* in = t->inScene();
    CCScene* out = t->outScene();
    in->setVisible(false);
    CCFiniteTimeAction* inOrbit = CCOrbitCamera::actionWithDuration(half, 1, 0, a.inAngleZ, a.inDeltaZ, inAngleX, 0);
    CCFiniteTimeAction* outOrbit =
        CCOrbitCamera::actionWithDuration(half, 1, 0, a.outAngleZ, a.outDeltaZ, outAngleX, 0);
    CCFiniteTimeAction* finish = CCCallFunc::actionWithTarget(t, NS_SEL(CCTransitionScene::finish));
    if (zoom) {
        // With zoom, the in scene starts at half scale and grows back to 1 while it orbits, and
        // the out scene shrinks to half while it leaves.
        in->setScale(0.5f);
        CCTransitionScene::runOnScene(
            in, sequence({CCDelayTime::actionWithDuration(half),
                          spawn({inOrbit, CCScaleTo::actionWithDuration(half, 1), CCShow::action()}), finish}));
        // The trailing delay makes the out scene's sequence as long as the in scene's.
        CCTransitionScene::runOnScene(out, sequence({spawn({outOrbit, CCScaleTo::actionWithDuration(half, 0.5f)}),
                                                     CCHide::action(), CCDelayTime::actionWithDuration(half)}));
    } else {
        CCTransitionScene::runOnScene(
            in, sequence({CCDelayTime::actionWithDuration(half), CCShow::action(), inOrbit, finish}));
        CCTransitionScene::runOnScene(out,
                                      sequence({outOrbit, CCHide::action(), CCDelayTime::actionWithDuration(half)}));
    }
}

}  // namespace

void CCFlipXTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationRightOver), 0, 0, false);
}

void CCFlipYTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationUpOver), 90, 90, false);
}

void CCFlipAngularTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationRightOver), -45, 45, false);
}

void CCZoomFlipXTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationRightOver), 0, 0, true);
}

void CCZoomFlipYTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationUpOver), 90, 90, true);
}

void CCZoomFlipAngularTransition::onEnter() {
    CCTransitionScene::onEnter();
    runFlip(this, flipAngles(orientation_ == kOrientationRightOver), -45, 45, true);
}

// ---- roto-zoom and jump-zoom ---------------------------------------------------------------------------------

void CCRotoZoomTransition::onEnter() {
    CCTransitionScene::onEnter();
    const float half = duration_ / 2;
    // The in scene runs the reverse of the out scene's sequence: after a half delay it scales by
    // 1/0.001 = 1000 and rotates -720, so 0.001 becomes 1.
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    auto* rotozoom = static_cast<CCIntervalAction*>(sequence(
        {spawn({CCScaleBy::actionWithDuration(half, 0.001f), CCRotateBy::actionWithDuration(half, 720)}),
         CCDelayTime::actionWithDuration(half)}));
    runOnScene(outScene_.get(), rotozoom);
    runOnScene(inScene_.get(),
               sequence({rotozoom->reverse(), CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

void CCJumpZoomTransition::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    const float quarter = duration_ / 4;
    inScene_->setScale(0.5f);
    inScene_->setPosition(CGPointMake(s.width, 0));
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // Each scene gets its own jump: one action object cannot have two targets.
    auto jump = [&] { return CCJumpBy::actionWithDuration(quarter, CGPointMake(-s.width, 0), s.width / 4, 2); };
    // The out scene shrinks to half, then jumps left by one width in the first half. The in scene
    // starts at half scale one width to the right, waits half the duration, jumps to x 0 and grows
    // back to 1 in the last quarter.
    runOnScene(outScene_.get(), sequence({CCScaleTo::actionWithDuration(quarter, 0.5f), jump()}));
    runOnScene(inScene_.get(), sequence({CCDelayTime::actionWithDuration(duration_ / 2), jump(),
                                         CCScaleTo::actionWithDuration(quarter, 1),
                                         CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

// ---- move in ----------------------------------------------------------------------------------------------------

void CCMoveInLTransition::initScenes() { inScene_->setPosition(CGPointMake(-winSize().width, 0)); }
void CCMoveInRTransition::initScenes() { inScene_->setPosition(CGPointMake(winSize().width, 0)); }
void CCMoveInTTransition::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height)); }
void CCMoveInBTransition::initScenes() { inScene_->setPosition(CGPointMake(0, -winSize().height)); }

// Ease-out with rate 2 makes the scene slow down as it arrives.
CCFiniteTimeAction* CCMoveInLTransition::easeActionWithAction(CCFiniteTimeAction* action) {
    return CCEaseOut::actionWithAction(static_cast<CCIntervalAction*>(action), 2);
}

void CCMoveInLTransition::onEnter() {
    CCTransitionScene::onEnter();
    initScenes();
    runOnScene(inScene_.get(), sequence({easeActionWithAction(CCMoveTo::actionWithDuration(duration_, CGPointZero)),
                                         CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

// ---- slide in -------------------------------------------------------------------------------------------------------

void CCSlideInLTransition::sceneOrder() { inSceneOnTop_ = false; }
void CCSlideInRTransition::sceneOrder() { inSceneOnTop_ = true; }
void CCSlideInTTransition::sceneOrder() { inSceneOnTop_ = false; }
void CCSlideInBTransition::sceneOrder() { inSceneOnTop_ = true; }

// The in scene starts 0.5 short of a full width away and action() moves it by that amount: with a
// width of 480 it goes from -479.5 to 0 while the out scene goes from 0 to 479.5.
void CCSlideInLTransition::initScenes() { inScene_->setPosition(CGPointMake(-(winSize().width - 0.5f), 0)); }
void CCSlideInRTransition::initScenes() { inScene_->setPosition(CGPointMake(winSize().width - 0.5f, 0)); }
void CCSlideInTTransition::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height - 0.5f)); }
void CCSlideInBTransition::initScenes() { inScene_->setPosition(CGPointMake(0, -(winSize().height - 0.5f))); }

CCIntervalAction* CCSlideInLTransition::action() {
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(winSize().width - 0.5f, 0));
}
CCIntervalAction* CCSlideInRTransition::action() {
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(-(winSize().width - 0.5f), 0));
}
CCIntervalAction* CCSlideInTTransition::action() {
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, -(winSize().height - 0.5f)));
}
CCIntervalAction* CCSlideInBTransition::action() {
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, winSize().height - 0.5f));
}

CCFiniteTimeAction* CCSlideInLTransition::easeActionWithAction(CCFiniteTimeAction* action) {
    return CCEaseOut::actionWithAction(static_cast<CCIntervalAction*>(action), 2);
}

void CCSlideInLTransition::onEnter() {
    CCTransitionScene::onEnter();
    initScenes();
    // Both scenes get the same move, so they slide together; finish rides only on the out scene's
    // sequence.
    runOnScene(inScene_.get(), easeActionWithAction(action()));
    runOnScene(outScene_.get(), sequence({easeActionWithAction(action()),
                                          CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

// ---- shrink and grow ------------------------------------------------------------------------------------------------

CCFiniteTimeAction* CCShrinkGrowTransition::easeActionWithAction(CCFiniteTimeAction* action) {
    return CCEaseOut::actionWithAction(static_cast<CCIntervalAction*>(action), 2);
}

void CCShrinkGrowTransition::onEnter() {
    CCTransitionScene::onEnter();
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    // The out scene shrinks toward a point one third across its width, and the in scene grows from
    // a point two thirds across.
    inScene_->setAnchorPoint(CGPointMake(2 / 3.0f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(1 / 3.0f, 0.5f));
    runOnScene(inScene_.get(), easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 1)));
    runOnScene(outScene_.get(), sequence({easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 0.01f)),
                                          CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

// ---- fade and cross-fade ------------------------------------------------------------------------------------------------

bool CCFadeTransition::init(float duration, CCScene* scene) { return init(duration, scene, ccBLACK); }

bool CCFadeTransition::init(float duration, CCScene* scene, ccColor3B color) {
    // Only the colour: the layer starts transparent.
    color_ = ccc4(color.r, color.g, color.b, 0);
    return CCTransitionScene::init(duration, scene);
}

void CCFadeTransition::onEnter() {
    CCTransitionScene::onEnter();
    CCColorLayer* layer = CCColorLayer::layerWithColor(color_);
    // Hidden until hideOutShowIn runs halfway, when the layer covers the screen fully.
    inScene_->setVisible(false);
    addChild(layer, 2, kSceneFade);
    CCNode* f = getChildByTag(kSceneFade);
    f->runAction(sequence({CCFadeIn::actionWithDuration(duration_ / 2),
                           CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::hideOutShowIn)),
                           CCFadeOut::actionWithDuration(duration_ / 2),
                           CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
}

void CCFadeTransition::onExit() {
    CCTransitionScene::onExit();
    removeChildByTag(kSceneFade, true);  // with its actions, which hold the transition
}

void CCCrossFadeTransition::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    CCColorLayer* layer = CCColorLayer::layerWithColor(ccc4(0, 0, 0, 0));

    CCRenderTexture* inTexture = CCRenderTexture::renderTextureWithWidth(int(s.width), int(s.height));
    CCRenderTexture* outTexture = CCRenderTexture::renderTextureWithWidth(int(s.width), int(s.height));
    for (CCRenderTexture* rt : {inTexture, outTexture}) {
        rt->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        rt->setPosition(CGPointMake(s.width / 2, s.height / 2));
        rt->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    }
    inTexture->begin();
    inScene_->visit();
    inTexture->end();
    outTexture->begin();
    outScene_->visit();
    outTexture->end();

    // The in snapshot is drawn additively and the out snapshot is alpha-blended over it, so as the
    // out sprite's opacity falls to 0 the in scene shows through.
    inTexture->sprite()->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);
    outTexture->sprite()->runAction(
        sequence({CCFadeTo::actionWithDuration(duration_, 0),
                  CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::hideOutShowIn)),
                  CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
    // The layer with both snapshots sits above the scenes at z 2 and is found again by kSceneFade
    // in onExit.
    addChild(layer, 2, kSceneFade);
}

void CCCrossFadeTransition::onExit() {
    removeChildByTag(kSceneFade, true);  // with its actions, which hold the transition
    CCTransitionScene::onExit();
}

// ---- tiles ---------------------------------------------------------------------------------------------------------

void CCTurnOffTilesTransition::sceneOrder() { inSceneOnTop_ = false; }

void CCTurnOffTilesTransition::onEnter() {
    CCTransitionScene::onEnter();
    // The tile grid is on the outgoing scene, which sceneOrder draws on top, so turning off its
    // tiles uncovers the incoming scene.
    runOnScene(outScene_.get(),
               sequence({easeActionWithAction(CCTurnOffTiles::actionWithSize(tileGrid(), duration_)),
                         CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish)), CCStopGrid::action()}));
}

// Each split lasts half the duration: the out scene splits apart, the scenes swap, and the
// reversed split brings the in scene together.
CCIntervalAction* CCSplitColsTransition::action() { return CCSplitCols::actionWithCols(3, duration_ / 2); }
CCIntervalAction* CCSplitRowsTransition::action() { return CCSplitRows::actionWithRows(3, duration_ / 2); }

CCFiniteTimeAction* CCSplitColsTransition::easeActionWithAction(CCFiniteTimeAction* action) {
    return CCEaseInOut::actionWithAction(static_cast<CCIntervalAction*>(action), 3);
}

void CCSplitColsTransition::onEnter() {
    CCTransitionScene::onEnter();
    inScene_->setVisible(false);
    CCIntervalAction* split = action();
    CCFiniteTimeAction* seq = sequence(
        {split, CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::hideOutShowIn)), split->reverse()});
    // The grid goes on the transition itself, so it takes in both scenes.
    runAction(sequence({easeActionWithAction(seq),
                        CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish)),
                        CCStopGrid::action()}));
}

// The outgoing scene is drawn on top, so its fading tiles uncover the incoming scene.
void CCFadeTRTransition::sceneOrder() { inSceneOnTop_ = false; }

CCGridAction* CCFadeTRTransition::actionWithSize(ccGridSize size) {
    return CCFadeOutTRTiles::actionWithSize(size, duration_);
}
CCGridAction* CCFadeBLTransition::actionWithSize(ccGridSize size) {
    return CCFadeOutBLTiles::actionWithSize(size, duration_);
}
CCGridAction* CCFadeUpTransition::actionWithSize(ccGridSize size) {
    return CCFadeOutUpTiles::actionWithSize(size, duration_);
}
CCGridAction* CCFadeDownTransition::actionWithSize(ccGridSize size) {
    return CCFadeOutDownTiles::actionWithSize(size, duration_);
}

void CCFadeTRTransition::onEnter() {
    CCTransitionScene::onEnter();
    runOnScene(outScene_.get(),
               sequence({easeActionWithAction(actionWithSize(tileGrid())),
                         CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish)), CCStopGrid::action()}));
}
