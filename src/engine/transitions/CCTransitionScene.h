// CCTransitionScene: the base of scene transitions. The director only asks
// whether a scene is one (isKindOf<CCTransitionScene>()): a transition tells
// the outgoing and incoming scenes itself. The transition effects build on it.
#pragma once

#include "engine/nodes/CCScene.h"

class CCTransitionScene : public CCScene {
public:
    static CCTransitionScene* node() { return ns::create<CCTransitionScene>(); }
};
