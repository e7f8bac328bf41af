/*
 * Root scene sized to the director's window, plus the play layer's scale, chosen from the window
 * width alone.
 */
#include "game/scene/MainScene.h"

#include "engine/base/CCDirector.h"

float MainScene::scale() {
    const int w = int(CCDirector::sharedDirector()->winSize().width);
    if (w == 480) return 0.8f;
    if (w == 960) return 1.6f;
    return 1.0f;
}

bool MainScene::init() {
    if (!CCScene::init()) return false;
    setContentSize(CCDirector::sharedDirector()->winSize());
    return true;
}
