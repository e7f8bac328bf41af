/*
 * Runs the page-turn and radial-wipe scene transitions. The page turn picks a grid from the
 * window's aspect and runs CCPageTurn3D, time-reversed when backwards, on the outgoing scene (or,
 * backwards, on the incoming one); then it calls finish and stops the grid. The radial wipes
 * render the outgoing scene into a texture and switch the real scenes over. A progress timer over
 * that texture then runs from 100 to 0 percent before finishing.
 */
#include "engine/transitions/CCPageTurnTransition.h"

#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/actions/CCProgressTimerActions.h"
#include "engine/base/CCDirector.h"
#include "engine/grid/CCGrid3DEffects.h"
#include "engine/nodes/CCProgressTimer.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCRenderTexture.h"

// ---- page turn --------------------------------------------------------------------------------------------

bool CCPageTurnTransition::init(float duration, CCScene* scene, bool backwards) {
    // Before the base, whose sceneOrder() reads it.
    back_ = backwards;
    return CCTransitionScene::init(duration, scene);
}

// Backwards, the incoming scene uncurls, so it must be drawn over the outgoing one; forwards the
// outgoing page curls away above the new scene.
void CCPageTurnTransition::sceneOrder() { inSceneOnTop_ = back_; }

CCIntervalAction* CCPageTurnTransition::actionWithSize(ccGridSize size) {
    CCIntervalAction* turn = CCPageTurn3D::actionWithSize(size, duration_);
    return back_ ? CCReverseTime::actionWithAction(turn) : turn;
}

void CCPageTurnTransition::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = CCDirector::sharedDirector()->winSize();
    // A 480 x 320 window gets 16 columns by 12 rows; a 320 x 480 portrait window gets 12 x 16.
    const ccGridSize grid = s.width > s.height ? ccg(16, 12) : ccg(12, 16);
    CCIntervalAction* action = actionWithSize(grid);
    CCFiniteTimeAction* finish = CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish));
    if (back_) {
        // Kept hidden until the CCShow at the head of its sequence, so the incoming scene does not
        // appear flat before its page action starts.
        inScene_->setVisible(false);
        runOnScene(inScene_.get(), CCSequence::actions({CCShow::action(), action, finish, CCStopGrid::action()}));
    } else {
        runOnScene(outScene_.get(), CCSequence::actions({action, finish, CCStopGrid::action()}));
    }
}

// ---- radial wipes ---------------------------------------------------------------------------------------------

void CCRadialCCWTransition::sceneOrder() { inSceneOnTop_ = false; }

// CCRadialCWTransition overrides only this, so both wipes share the same onEnter and onExit.
int CCRadialCCWTransition::radialType() const { return kCCProgressTimerTypeRadialCCW; }
int CCRadialCWTransition::radialType() const { return kCCProgressTimerTypeRadialCW; }

void CCRadialCCWTransition::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = CCDirector::sharedDirector()->winSize();

    // A snapshot of the outgoing scene, which is hidden from now on.
    CCRenderTexture* snapshot = CCRenderTexture::renderTextureWithWidth(int(s.width), int(s.height));
    snapshot->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    snapshot->setPosition(CGPointMake(s.width / 2, s.height / 2));
    snapshot->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // Cleared to opaque black, so any area the outgoing scene leaves undrawn shows as black in the
    // wipe.
    snapshot->clear(0, 0, 0, 1);
    snapshot->begin();
    outScene_->visit();
    snapshot->end();
    // From here the real scenes show only the incoming one; the old scene is seen only through the
    // snapshot timer added above them at z 2.
    hideOutShowIn();

    CCProgressTimer* timer = CCProgressTimer::progressWithTexture(snapshot->sprite()->texture());
    // The snapshot texture is flipped vertically so the wiped image shows the scene upright.
    timer->sprite()->setFlipY(true);
    timer->setType(radialType());
    // Starts fully covering and runs down to 0 percent, radially uncovering the incoming scene;
    // finish follows when it reaches 0.
    timer->setPercentage(100);
    timer->setPosition(CGPointMake(s.width / 2, s.height / 2));
    timer->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    timer->runAction(CCSequence::actions({CCProgressFromTo::actionWithDuration(duration_, 100, 0),
                                          CCCallFunc::actionWithTarget(this, NS_SEL(CCTransitionScene::finish))}));
    addChild(timer, 2, kSceneRadial);
}

void CCRadialCCWTransition::onExit() {
    removeChildByTag(kSceneRadial, true);  // with its actions, which hold the transition
    CCTransitionScene::onExit();
}
