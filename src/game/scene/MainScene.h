// MainScene: the root scene of the play screen, as large as the window; and
// the scale of the play scene on the screen the game runs on.
#pragma once

#include "engine/nodes/CCScene.h"

class MainScene : public CCScene {
public:
    static MainScene* node() { return ns::create<MainScene>(); }
    // 0.8 on a 480-point-wide window, 1.6 on a 960-point one, else 1.0.
    static float scale();
    bool init();
};
