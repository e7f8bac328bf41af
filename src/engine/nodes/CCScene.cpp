/*
 * Sets the scene to cover the window, anchored at its centre, with its origin on its position.
 */
#include "engine/nodes/CCScene.h"

#include "engine/base/CCDirector.h"

bool CCScene::init() {
    if (!CCNode::init()) return false;
    setIsRelativeAnchorPoint(false);
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(CCDirector::sharedDirector()->winSize());
    return true;
}
