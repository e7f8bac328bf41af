// CCScene: the root node the director runs. It covers the window: its
// content size is the director's window size, its anchor point the centre,
// and its origin lies on its position.
#pragma once

#include "engine/nodes/CCNode.h"

class CCScene : public CCNode {
public:
    static CCScene* node() { return ns::create<CCScene>(); }
    bool init();
};
